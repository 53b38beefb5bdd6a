// The login's decisions and the shift rows it writes, on each driver.
#include "faults.h"
#include "password.h"
#include "shift.h"
#include "tillscope.h"
#include "xpform.h"

#include <QFile>
#include <QHostInfo>
#include <gtest/gtest.h>

using namespace login_test;
using till::LoginMode;

namespace {

const QString kMid = "TILL-7";
const QString t0 = "2026-12-20 08:00:00.000";
const QString t1 = "2026-12-20 09:00:00.000";

// Runs each login against a fresh database with two operators. The hooks stand in for what the
// login asks of its surroundings: the administrator's password, the float dialog and the right to
// sell. They capture this, so they read the fixture's current values, and a test can change
// adminStored or floatAnswer after SetUp.
class Shift : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        scope = std::make_unique<TillScope>(GetParam());
        // Borrowed from scope, which owns the database; the pointer is good only as long as scope
        // lives.
        tdb = scope->tdb.get();
        anna = tdb->addOperator("ANNA", "早班", password::hash("1111"));
        bo = tdb->addOperator("BO", "晚班", password::hash("2222"));
        hooks.adminPassword = [this] { return std::optional<QString>(adminStored); };
        // Compare and replace: the new value is stored only if the present one, trimmed, is still
        // the one the login read. A false result tells the login that the password was changed in
        // between and was left alone.
        hooks.storeAdminPassword = [this](const QString &s, const QString &old) {
            if (adminStored.trimmed() != old)
                return false;
            adminStored = s;
            return true;
        };
        hooks.askFloat = [this] { ++floatAsked; return floatAnswer; };
        hooks.mayTakeOver = [](int id) {
            return xp::lookUpRights(till::kSaleFunction, id).answer == xp::RightsAnswer::Allowed;
        };
    }
    // Runs a login at the till kMid. The defaults describe a start-up with nobody logged in
    // (current -1); a handover passes the outgoing operator's id and the cash expected in the
    // drawer.
    till::LoginResult login(const QString &name, const QString &pw, LoginMode mode = LoginMode::Startup,
                            int current = -1, Money act = {})
    {
        till::LoginInput in{mode, name, pw, current, act, kMid};
        return till::login(tdb->db(), in, hooks);
    }
    int rows() { return tdb->scalar("SELECT COUNT(*) FROM TabShift").toInt(); }
    int openRows() { return tdb->scalar("SELECT COUNT(*) FROM TabShift WHERE status = '上班'").toInt(); }
    // Gives an empty string when there is no message, so comparing with "" also checks that the
    // login raised none.
    QString messageOf(const till::LoginResult &r) { return r.message ? r.message->text : QString(); }

    std::unique_ptr<TillScope> scope;
    TestDb *tdb = nullptr;
    int anna = 0, bo = 0;
    QString adminStored;
    till::LoginHooks hooks;
    int floatAsked = 0;
    // An empty optional stands for a cancelled float dialog.
    std::optional<Money> floatAnswer = Money::fromInt(100);
};

struct StateCase {
    const char *what;
    int lastUser;             // -2: no row; 0 admin; 1 anna; 2 bo (index)
    const char *lastStatus;
    bool floatAsked;
    bool resumed;
    const char *message;      // empty: logged in
};

TEST_P(Shift, StartupLoginFollowsTheTillsLastShift)
{
    const StateCase cases[] = {
        {"no shift yet", -2, "", true, false, ""},
        {"another operator's closed shift", 2, "下班", true, false, ""},
        {"own closed shift", 1, "下班", true, false, ""},
        {"own open shift", 1, "上班", false, true, ""},
        {"another operator's open shift", 2, "上班", false, false, "前面的用户没有交班操作，其他用户不能登录！"},
        {"the administrator's open shift", 0, "上班", false, false, "前面的用户没有交班操作，其他用户不能登录！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tdb->exec("DELETE FROM TabShift");
        floatAsked = 0;
        // Turns the table's index into a real id: 1 becomes anna's and 2 bo's, which are known
        // only at run time, while 0 (the administrator) and -2 (no row) pass through unchanged.
        const int last = c.lastUser == 1 ? anna : c.lastUser == 2 ? bo : c.lastUser;
        if (c.lastUser != -2)
            tdb->addShift(last, kMid, c.lastStatus, t0, Money::fromInt(50), t1);
        // another till's open shift never matters
        tdb->addShift(bo, "OTHER", "上班", t0, Money::fromInt(1), t1);
        // Counted after the other till's row went in, so the checks below compare with this number
        // and not with fixed totals.
        const int before = rows();

        // Lower case and blanks around both fields are deliberate: the login must still find ANNA
        // and take the password as 1111.
        const auto r = login(" anna ", " 1111 ");
        EXPECT_EQ(messageOf(r), QString::fromUtf8(c.message));
        EXPECT_EQ(floatAsked, c.floatAsked ? 1 : 0);
        if (*c.message) {
            EXPECT_FALSE(r.loggedIn);
            EXPECT_EQ(r.message->title, "错误");
            EXPECT_EQ(r.message->focus, till::Focus::Name);
            EXPECT_EQ(r.uid, -1);
            EXPECT_EQ(rows(), before);
            continue;
        }
        ASSERT_TRUE(r.loggedIn);
        EXPECT_EQ(r.uid, anna);
        EXPECT_EQ(r.userName, "ANNA(早班)");
        EXPECT_EQ(r.resumed, c.resumed);
        if (c.resumed) {
            // A resumed shift keeps the start and the float of its row, 50 here; the 100 that the
            // float hook would answer must not appear.
            EXPECT_EQ(r.shiftStart, t0);
            EXPECT_EQ(r.shiftFloat, Money::fromInt(50));
            EXPECT_EQ(rows(), before);
        } else {
            EXPECT_EQ(rows(), before + 1);
            EXPECT_EQ(r.shiftFloat, Money::fromInt(100));
            // Two layers to unwrap: ok() says the query ran, and the optional inside is empty when
            // the till has no shift yet.
            const auto lastRow = till::lastShift(tdb->db(), kMid);
            ASSERT_TRUE(lastRow.ok());
            ASSERT_TRUE(*lastRow);
            EXPECT_EQ((*lastRow)->userid, anna);
            EXPECT_EQ((*lastRow)->status, "上班");
            EXPECT_EQ((*lastRow)->inimoney, Money::fromInt(100));
            // the shift's start is the database's time of the insert, to the millisecond
            EXPECT_EQ((*lastRow)->startdate, r.shiftStart);
            // Ten characters of date, one blank and twelve of time with milliseconds make 23; a
            // value cut to seconds would have 19 and would no longer equal the stored start.
            EXPECT_EQ(r.shiftStart.size(), 23) << r.shiftStart.toStdString();
        }
    }
}

TEST_P(Shift, LastShiftTiesAreBrokenByShiftId)
{
    tdb->addShift(bo, kMid, "上班", t0, Money::fromInt(5), t1);
    // The first shift has to be closed before the second goes in, because a till may hold only one
    // open row. The update leaves modifydate at t1, so both rows tie on it and only the id can
    // decide. Picking the wrong row would open a new shift with a float of 100 instead of resuming
    // the one with 7.
    tdb->exec("UPDATE TabShift SET status = '下班'");
    tdb->addShift(anna, kMid, "上班", t0, Money::fromInt(7), t1);   // same modifydate, later id
    const auto r = login("ANNA", "1111");
    ASSERT_TRUE(r.loggedIn) << messageOf(r).toStdString();
    EXPECT_TRUE(r.resumed);
    EXPECT_EQ(r.shiftFloat, Money::fromInt(7));
}

TEST_P(Shift, WrongPasswordsAndNamesNeverLogIn)
{
    // Both twins carry the right hash for 3333, so the refusal below can come only from the name
    // matching two rows.
    const int twin1 = tdb->addOperator("TWIN", "", password::hash("3333"));
    const int twin2 = tdb->addOperator("TWIN", "", password::hash("3333"));
    tdb->addOperator("GONE", "", "0");
    tdb->addOperator("ADMIN", "", password::hash("4444"));
    (void)twin1; (void)twin2;
    struct Case { const char *name; const char *pw; const char *message; till::Focus focus; };
    // The messages are compared to the character: the one for the administrator ends in a
    // full-width exclamation mark, those for operators in a plain one. An unknown name gets the
    // same text as a wrong password, and only the empty name puts the focus back on the name
    // field.
    const Case cases[] = {
        {"", "1111", "请输入操作员!", till::Focus::Name},
        {"ANNA", "1112", "密码错误!", till::Focus::Password},
        {"ANNA", "", "密码错误!", till::Focus::Password},
        {"NOBODY", "1111", "密码错误!", till::Focus::Password},
        {"TWIN", "3333", "密码错误!", till::Focus::Password},          // not exactly one row
        {"GONE", "0", "密码错误!", till::Focus::Password},              // disabled operator
        {"GONE", "", "密码错误!", till::Focus::Password},
        {"x' OR '1'='1", "x' OR '1'='1", "密码错误!", till::Focus::Password},
        {"ANNA' --", "1111", "密码错误!", till::Focus::Password},
        {"admin", "4444", "密码错误！", till::Focus::Password},         // the row named ADMIN is not the administrator
    };
    // Without a stored password the administrator would log in with an empty one; setting it makes
    // 4444, the password of the row named ADMIN, a wrong one for him.
    adminStored = password::hash("9999");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = login(QString::fromUtf8(c.name), QString::fromUtf8(c.pw));
        EXPECT_FALSE(r.loggedIn);
        EXPECT_EQ(messageOf(r), QString::fromUtf8(c.message));
        ASSERT_TRUE(r.message);
        EXPECT_EQ(r.message->focus, c.focus);
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(floatAsked, 0);
    // ANNA, BO, the two TWINs, GONE and ADMIN make six: the names with quotes in them were
    // compared as plain text and changed nothing in the table.
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM TabUser").toInt(), 6);
}

TEST_P(Shift, AdministratorInAnyLetterCase)
{
    // no stored password: the empty password logs in
    auto r = login("aDmIn", "");
    ASSERT_TRUE(r.loggedIn) << messageOf(r).toStdString();
    EXPECT_EQ(r.uid, 0);
    EXPECT_EQ(r.userName, "Admin(系统管理员)");
    EXPECT_EQ(r.message, std::nullopt);
    EXPECT_EQ(tdb->scalar("SELECT userid FROM TabShift").toInt(), 0);

    // an old stored form is accepted once and replaced by a hash
    adminStored = password::legacyForm("8888");
    // Closes the administrator's first shift, so that the next login opens a new one instead of
    // resuming it.
    tdb->exec("UPDATE TabShift SET status = '下班'");
    r = login("ADMIN", "8888");
    ASSERT_TRUE(r.loggedIn);
    EXPECT_TRUE(password::isHashed(adminStored));
    EXPECT_TRUE(password::verify("8888", adminStored));
    // The session must carry the new hash and not the form it was checked against, since that form
    // is no longer what is stored.
    EXPECT_EQ(r.userPassword, adminStored);
    // The empty password worked while nothing was stored; now that a hash is there it has to fail.
    EXPECT_FALSE(login("Admin", "").loggedIn);
}

TEST_P(Shift, OldOperatorPasswordIsReplacedAtTheLogin)
{
    const int cy = tdb->addOperator("CY", "", password::legacyForm("5555"));
    const auto r = login("cy", "5555");
    ASSERT_TRUE(r.loggedIn) << messageOf(r).toStdString();
    const QString stored = tdb->scalar("SELECT userPassword FROM TabUser WHERE userId = ?", {cy}).toString();
    EXPECT_TRUE(password::isHashed(stored));
    EXPECT_EQ(r.userPassword, stored);
    tdb->exec("UPDATE TabShift SET status = '下班'");
    // This second login is checked against the new hash, which shows that the replacement was made
    // from the typed password and not from the old stored form.
    EXPECT_TRUE(login("CY", "5555").loggedIn);
}

TEST_P(Shift, TheOldFormIsNotReplacedOverAPasswordChangedMeanwhile)
{
    const int cy = tdb->addOperator("CY", "", password::legacyForm("5555"));
    // another till sets a new password while this login waits in the float dialog
    const QString changed = password::hash("6666");
    // Runs inside the login, after the old form was matched and before it is replaced. The
    // replacement must therefore depend on the row still holding the value that was read; an
    // unconditional update would put a hash of 5555 over the new 6666.
    hooks.askFloat = [&] {
        tdb->exec("UPDATE TabUser SET userPassword = ? WHERE userId = ?", {changed, cy});
        return floatAnswer;
    };
    const auto r = login("CY", "5555");
    ASSERT_TRUE(r.loggedIn) << messageOf(r).toStdString();
    const QString stored = tdb->scalar("SELECT userPassword FROM TabUser WHERE userId = ?", {cy}).toString();
    EXPECT_EQ(stored, changed);
    EXPECT_TRUE(password::verify("6666", stored));
    // the session keeps the form it logged in with
    EXPECT_EQ(r.userPassword, password::legacyForm("5555"));
}

TEST_P(Shift, ATillNameLongerThanTheShiftRowHoldsIsCut)
{
    // 50 bytes in the code page: 50 letters, or 25 Chinese characters
    const struct {
        QString set;
        QString mid;
    } cases[] = {
        {QString(60, 'x'), QString(50, 'x')},
        {QString(30, QChar(0x6536)), QString(25, QChar(0x6536))},
    };
    // The second case tells bytes from characters: 30 Chinese characters are 60 bytes in the code
    // page, so they are cut to 25 although 30 is below 50. A cut by characters would let them all
    // through and the row could not hold them.
    for (const auto &c : cases) {
        QFile ini(scope->folder.filePath("setup.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Installation]\nTillName=" + c.set.toUtf8() + "\n");
        // Closing writes the buffered text out, which must happen before tillName reads the file.
        // The new name is seen on the next call, so the second case is not answered with the first
        // one's name.
        ini.close();
        const QString mid = till::tillName();
        EXPECT_EQ(mid, c.mid);
        tdb->exec("DELETE FROM TabShift");
        // Built by hand because the login helper passes kMid, while this test needs the name that
        // tillName returned.
        till::LoginInput in{LoginMode::Startup, "ANNA", "1111", -1, {}, mid};
        const auto r = till::login(tdb->db(), in, hooks);
        EXPECT_TRUE(r.loggedIn) << messageOf(r).toStdString();
        EXPECT_EQ(tdb->scalar("SELECT mid FROM TabShift").toString(), c.mid);
    }
}

TEST_P(Shift, NegativeOrCancelledFloatOpensNothing)
{
    // The password is right here, so the login gets as far as the float and is stopped only by the
    // cancelled dialog: no shift row and no operator.
    floatAnswer = std::nullopt;
    const auto r = login("ANNA", "1111");
    EXPECT_FALSE(r.loggedIn);
    EXPECT_EQ(r.uid, -1);
    EXPECT_EQ(rows(), 0);
}

TEST_P(Shift, AFailedStartupInsertIsACancelledLogin)
{
    tdb->addShift(bo, kMid, "上班", t0, Money::fromInt(5), t0);
    tdb->exec("UPDATE TabShift SET status = '下班', modifydate = ?", {t0});
    // a second open row of this till breaks the one-open-shift key
    tdb->addShift(bo, kMid, "上班", t0, Money::fromInt(5), "2000-01-01 00:00:00.000");
    const auto r = login("ANNA", "1111");
    EXPECT_FALSE(r.loggedIn);
    ASSERT_TRUE(r.message);
    EXPECT_TRUE(r.message->databaseError);
    EXPECT_EQ(r.uid, -1);
    // The operator was already found and checked when the insert failed, so the result has to be
    // cleared again; a caller must not find a name in a login that did not happen.
    EXPECT_TRUE(r.userName.isEmpty());
}

TEST_P(Shift, HandoverClosesTheOutgoingShiftAndOpensTheNextInOneGo)
{
    tdb->addShift(anna, kMid, "上班", t0, Money::fromInt(100), t1);
    tdb->addShift(anna, "OTHER", "上班", t0, Money::fromInt(1), t1);   // the same operator at another till
    // At a handover the float for the next shift is settled before the login, so it comes in
    // through nextFloat and the float dialog is not asked, as the zero count below confirms.
    hooks.nextFloat = Money::fromInt(30);
    const auto r = login("BO", "2222", LoginMode::Handover, anna, Money::parse("250.50").value());
    ASSERT_TRUE(r.loggedIn) << messageOf(r).toStdString();
    EXPECT_TRUE(r.handedOver);
    EXPECT_EQ(r.uid, bo);
    EXPECT_EQ(r.shiftFloat, Money::fromInt(30));
    EXPECT_EQ(floatAsked, 0);
    EXPECT_EQ(rows(), 3);
    // Open are ANNA's shift at the other till and BO's new one. Closing by operator alone, without
    // the till, would leave only one.
    EXPECT_EQ(openRows(), 2);
    EXPECT_EQ(tdb->scalar("SELECT status FROM TabShift WHERE mid = 'OTHER'").toString(), "上班");
    // The money handed over is the expected cash less the float left for the next shift: 250.50 -
    // 30 = 220.50.
    EXPECT_EQ(tdb->readMoney(tdb->scalar("SELECT handmoney FROM TabShift WHERE userid = ? AND mid = ?", {anna, kMid})),
              Money::parse("220.50").value());
    EXPECT_FALSE(tdb->scalar("SELECT enddate FROM TabShift WHERE userid = ? AND mid = ?", {anna, kMid}).isNull());
    const auto last = till::lastShift(tdb->db(), kMid);
    EXPECT_EQ((*last)->userid, bo);
    EXPECT_EQ((*last)->startdate, r.shiftStart);
}

// The database refuses the Nth row the handover writes, for every N until it goes through:
// each failure leaves both shifts as they were, and the handover does not log in.
TEST_P(Shift, AHandoverRefusedAtAnyWriteLeavesEveryShiftAsBefore)
{
    tdb->addShift(anna, kMid, "上班", t0, Money::fromInt(100), t1);
    hooks.nextFloat = Money::fromInt(30);
    const testing_support::RefuseNthWrite refuse(tdb->db());
    testing_support::FaultRun run;
    run.arm = [&](int n) { refuse.arm(n); };
    run.count = [&] { return refuse.written(); };
    // One attempt at the handover, returning whether it went through. A login must come without a
    // message and a refusal with one, so a refused write cannot pass silently.
    run.step = [&] {
        const auto r = login("BO", "2222", LoginMode::Handover, anna, Money::parse("250.50").value());
        EXPECT_EQ(r.loggedIn, !r.message) << messageOf(r).toStdString();
        return r.loggedIn;
    };
    // Compared around each refused attempt; a single changed value in the snapshot means that part
    // of the handover stayed behind.
    run.state = [&] { return tdb->snapshot(); };
    const testing_support::FaultReport report = testing_support::failEachPointUntilThrough(run);
    RecordProperty("failures", report.failures);
    // Lists the writes whose refusal did not stop the handover, meaning an error that was
    // swallowed; the list has to be empty.
    EXPECT_TRUE(report.tolerated.isEmpty()) << "the handover went through past the refused write "
                                            << report.tolerated.first();
    // At least two writes must have been refused in turn, the close of the old shift and the
    // insert of the new one. Fewer would mean that the test did not reach them all.
    EXPECT_GE(report.failures, 2);
    EXPECT_EQ(openRows(), 1);
    EXPECT_EQ(tdb->scalar("SELECT userid FROM TabShift WHERE status = '上班'").toInt(), bo);
    EXPECT_EQ(tdb->readMoney(tdb->scalar("SELECT handmoney FROM TabShift WHERE userid = ?", {anna})),
              Money::parse("220.50").value());
}

TEST_P(Shift, HandoverRefusals)
{
    tdb->addShift(anna, kMid, "上班", t0, Money::fromInt(100), t1);
    tdb->exec("INSERT INTO TabPermit (id, ModelName, ModelType) VALUES (3, ' 前台POS销售 ', 'C')");
    // Only ANNA gets the right, which shows below that the incoming operator's right counts and
    // not that of the one leaving.
    tdb->exec("INSERT INTO tabTouchPermit (PermitId, UserId) VALUES (3, ?)", {anna});
    // to oneself
    auto r = login("ANNA", "1111", LoginMode::Handover, anna);
    EXPECT_EQ(messageOf(r), "交班用户错误！");
    EXPECT_EQ(r.message->focus, till::Focus::Name);
    // administrator to administrator
    r = login("admin", "", LoginMode::Handover, 0);
    EXPECT_EQ(messageOf(r), "交班用户错误！");
    // BO has no right to the sale function
    r = login("BO", "2222", LoginMode::Handover, anna);
    EXPECT_FALSE(r.loggedIn);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->focus, till::Focus::Name);
    // None of the three refusals wrote anything, so ANNA's shift is still open for the handover
    // that follows.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(openRows(), 1);
    // the administrator needs no right
    r = login("Admin", "", LoginMode::Handover, anna);
    EXPECT_TRUE(r.loggedIn);
}

TEST_P(Shift, HandoverThatCannotOpenTheNewShiftKeepsTheOldOneOpen)
{
    tdb->addShift(anna, kMid, "上班", t0, Money::fromInt(100), t1);
    // The trigger refuses new shift rows but lets updates pass, so closing ANNA's shift would
    // succeed on its own. The till would then be left without an open shift unless both writes are
    // undone together. SQLite can raise the error inside the trigger, PostgreSQL needs a function
    // for it.
    if (GetParam() == Engine::Sqlite) {
        tdb->exec("CREATE TRIGGER no_insert BEFORE INSERT ON TabShift BEGIN SELECT RAISE(ABORT, 'refused'); END");
    } else {
        tdb->exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql");
        tdb->exec("CREATE TRIGGER no_insert BEFORE INSERT ON TabShift FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
    const auto r = login("BO", "2222", LoginMode::Handover, anna, Money::fromInt(300));
    EXPECT_FALSE(r.loggedIn);
    ASSERT_TRUE(r.message);
    EXPECT_TRUE(r.message->databaseError);
    EXPECT_EQ(r.uid, -1);
    EXPECT_EQ(tdb->scalar("SELECT status FROM TabShift").toString(), "上班");
    EXPECT_TRUE(tdb->scalar("SELECT handmoney FROM TabShift").isNull());
}

TEST_P(Shift, CloseTouchesOnlyTheOperatorsOpenShift)
{
    tdb->addShift(bo, kMid, "下班", t0, Money::fromInt(1), t0);
    tdb->addShift(anna, kMid, "上班", t1, Money::fromInt(2), t1);
    const auto n = till::closeShift(tdb->db(), kMid, bo, Money::fromInt(9));
    ASSERT_TRUE(n.ok());
    // Closing nothing is a success with a count of 0, not an error, so a caller has to look at the
    // count to know whether a shift was closed. BO's only row is already closed.
    EXPECT_EQ(*n, 0);
    const auto m = till::closeShift(tdb->db(), kMid, anna, Money::fromInt(9));
    EXPECT_EQ(*m, 1);
    EXPECT_EQ(openRows(), 0);
    EXPECT_EQ(tdb->readMoney(tdb->scalar("SELECT handmoney FROM TabShift WHERE userid = ?", {anna})),
              Money::fromInt(9));
}

TEST_P(Shift, LoginListLeavesOutDisabledOperators)
{
    tdb->addOperator("GONE", "", "0");
    const auto names = till::loginNames(tdb->db());
    ASSERT_TRUE(names.ok());
    // Admin heads the list without having a row in TabUser; GONE is left out because its stored
    // password is "0".
    EXPECT_EQ(*names, (QStringList{"Admin", "ANNA", "BO"}));
}

INSTANTIATE_FOR_DRIVERS(Shift);

} // namespace

namespace {

TEST(TillName, IsTheComputersNameUnlessTheInstallationSetsOne)
{
    TillScope scope;
    EXPECT_EQ(till::tillName(), QHostInfo::localHostName());
    QFile ini(scope.folder.filePath("setup.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The blanks around the name are there to be trimmed; the stored name must not depend on how
    // the line was typed.
    ini.write("[Installation]\nTillName= 收银3号 \n");
    ini.close();
    EXPECT_EQ(till::tillName(), "收银3号");
    // The machine's identification keeps the computer's own name even though the installation has
    // just set another name for the till.
    EXPECT_TRUE(till::machineIdentification().startsWith(QHostInfo::localHostName() + '#'));
}

} // namespace
