// The customer record's checks and its save, without the window, on each driver.
#include "customerrecord.h"
#include "database.h"
#include "faults.h"
#include "busywait.h"
#include "procedures.h"
#include "settings.h"
#include "transaction.h"

#include <QDateTime>

#include <optional>
#include <thread>

#include <gtest/gtest.h>

using namespace testing_support;
using records::CustomerField;
using records::CustomerRecord;

namespace {

// A record that passes the field checks as it is, so a test changes only the values it is about.
CustomerRecord sample()
{
    CustomerRecord c;
    c.code = QStringLiteral("KH260101001");
    c.name = QStringLiteral("张三");
    c.sort = 1;
    c.sortName = QStringLiteral("会员");
    return c;
}

// For amounts written in the tests, which are known to parse; the result is taken without a look
// at failure.
Money money(const char *text) { return Money::parse(QString::fromLatin1(text)).value(); }

// Each case changes a fresh sample. Those with two faults fix the order of the checks: category
// before name, name before code, code before discount.
TEST(CustomerChecks, FieldChecksInOrderWithTheirBoxes)
{
    struct Case {
        const char *what;
        std::function<void(CustomerRecord &)> change;
        const char *message;   // empty: passes
        const char *title;
        platform::Icon icon;
        CustomerField focus;
    };
    using platform::Icon;
    // A category needs an id other than 0 and a name that is not blank; the system category -1 is
    // a valid choice. Both ends of the discount range, 0.01 and 1.00, pass. Lengths are counted in
    // bytes with two for a Chinese character: 15 characters make 30 bytes and just fit the name,
    // 16 make 32 and do not, and 101 make 202 against the address's 200.
    const Case cases[] = {
        {"all given", [](CustomerRecord &) {}, "", "", Icon::None, CustomerField::None},
        {"no category, no name", [](CustomerRecord &c) { c.sort = 0; c.name.clear(); }, "请选择类别!", "提示", Icon::Stop,
         CustomerField::Sort},
        {"a category without a name", [](CustomerRecord &c) { c.sortName = " "; c.name.clear(); }, "请选择类别!", "提示",
         Icon::Stop, CustomerField::Sort},
        {"a system category", [](CustomerRecord &c) { c.sort = -1; c.sortName = "零售客户"; }, "", "", Icon::None,
         CustomerField::None},
        {"name blank, code empty", [](CustomerRecord &c) { c.name = "  "; c.code.clear(); }, "请输入客户名称！", "提示",
         Icon::Information, CustomerField::Name},
        {"code blank, discount 0", [](CustomerRecord &c) { c.code = " "; c.bargin = Money(); }, "请输入客户编号!", "错误",
         Icon::Stop, CustomerField::Code},
        {"discount 0", [](CustomerRecord &c) { c.bargin = Money(); }, "折扣范围0.01~1.00 ", "错误", Icon::Stop,
         CustomerField::Bargin},
        {"discount 1.5", [](CustomerRecord &c) { c.bargin = money("1.5"); }, "折扣范围0.01~1.00 ", "错误", Icon::Stop,
         CustomerField::Bargin},
        {"discount 0.01", [](CustomerRecord &c) { c.bargin = money("0.01"); }, "", "", Icon::None, CustomerField::None},
        {"discount 1.00", [](CustomerRecord &c) { c.bargin = money("1.00"); }, "", "", Icon::None, CustomerField::None},
        {"opening points below zero", [](CustomerRecord &c) { c.points = -100; }, "当前积分不能为负数！", "错误", Icon::Stop,
         CustomerField::Points},
        {"opening debt below zero", [](CustomerRecord &c) { c.moneyIn = money("-0.01"); }, "初始应收款不能为负数！", "错误",
         Icon::Stop, CustomerField::MoneyIn},
        {"an edit does not write the opening values",
         [](CustomerRecord &c) { c.customerId = 5; c.points = -100; c.moneyIn = Money::fromInt(-50); }, "", "", Icon::None,
         CustomerField::None},
        {"a NUL in the code", [](CustomerRecord &c) { c.code = QStringLiteral("KH") + QChar(0); }, "客户编号不能包含控制字符！",
         "错误", Icon::Stop, CustomerField::Code},
        {"a NUL in the name", [](CustomerRecord &c) { c.name = QStringLiteral("张") + QChar(0) + QStringLiteral("三"); },
         "客户名称不能包含控制字符！", "错误", Icon::Stop, CustomerField::Name},
        {"a line break in the address", [](CustomerRecord &c) { c.address = QStringLiteral("北京路\r\n1号"); },
         "联系地址不能包含控制字符！", "错误", Icon::Stop, CustomerField::Text},
        {"a tab in the e-mail", [](CustomerRecord &c) { c.email = QStringLiteral("a\tb@c"); }, "电子邮箱不能包含控制字符！",
         "错误", Icon::Stop, CustomerField::Text},
        {"name of 15 Chinese characters", [](CustomerRecord &c) { c.name = QString(15, QChar(0x5F20)); }, "", "",
         Icon::None, CustomerField::None},
        {"name of 16 Chinese characters", [](CustomerRecord &c) { c.name = QString(16, QChar(0x5F20)); },
         "客户名称太长，最多30个字节（一个汉字占两个字节）！", "错误", Icon::Stop, CustomerField::Name},
        {"address of 101 Chinese characters", [](CustomerRecord &c) { c.address = QString(101, QChar(0x8DEF)); },
         "联系地址太长，最多200个字节（一个汉字占两个字节）！", "错误", Icon::Stop, CustomerField::Text},
        {"mobile of 31 digits", [](CustomerRecord &c) { c.mobile = QString(31, u'1'); },
         "手机号码太长，最多30个字节（一个汉字占两个字节）！", "错误", Icon::Stop, CustomerField::Text},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CustomerRecord c = sample();
        k.change(c);
        const auto r = records::checkFields(c);
        // A missing result is compared as an empty string, so a case that should pass and one that
        // should fail share this line. Title, icon and focus exist only with a refusal.
        EXPECT_EQ(r ? r->message : QString(), QString::fromUtf8(k.message));
        if (r) {
            EXPECT_EQ(r->title, QString::fromUtf8(k.title));
            EXPECT_EQ(r->icon, k.icon);
            EXPECT_EQ(r->focus, k.focus);
        }
    }
}

// The conversion is not symmetric: storing writes 1 January 1900 for no date, while reading treats
// a later day of 1900, such as 8 July, as no birthday too. The first day of 1901 is shown as it
// is.
TEST(CustomerChecks, NoBirthdayIsStoredAs1900AndShownEmpty)
{
    EXPECT_EQ(records::storedBirthday(QDate()), QDate(1900, 1, 1));
    EXPECT_EQ(records::storedBirthday(QDate(1980, 5, 6)), QDate(1980, 5, 6));
    EXPECT_FALSE(records::shownBirthday(QDate(1900, 1, 1)).isValid());
    EXPECT_FALSE(records::shownBirthday(QDate(1900, 7, 8)).isValid());
    EXPECT_EQ(records::shownBirthday(QDate(1901, 1, 1)), QDate(1901, 1, 1));
}

// Gives each test, on each driver, the schema and two customer categories: 1 as an ordinary one
// and -1 as the system's. The base set-up has to run first, because the tables are created in the
// database it prepares.
class CustomerRecordTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        database().createSchema();
        exec("INSERT INTO TabSortCustomer (customerId, customerName) VALUES (1, '会员'), (-1, '零售客户')");
    }
    // A table name cannot be a bound value, so it is put into the text of the statement; callers
    // pass literals.
    int count(const char *table) { return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt(); }
    // The date part of a document number, for example 260131 on 31 January 2026.
    QString today() const { return QDate::currentDate().toString("yyMMdd"); }
    // Gives the message of the refusal, or an empty string when the customer is accepted. A
    // database error also gives an empty string but fails the test here, so it cannot pass for an
    // acceptance.
    QString refusalOf(const CustomerRecord &c)
    {
        auto r = records::checkCustomer(db, c);
        EXPECT_TRUE(r.ok()) << r.error().text().toStdString();
        return r.ok() && r.value() ? r.value()->message : QString();
    }
};

TEST_P(CustomerRecordTest, TheCodeOfAnyOtherCustomerIsRefused)
{
    exec("INSERT INTO TabCustomer (customerCode, customerName, isactive) VALUES ('KH001', '王五', 2)");
    // The key is read back because the last case edits this very customer, whose own code must not
    // count as a duplicate.
    const qint64 stopped = scalar("SELECT customerId FROM TabCustomer").toLongLong();
    const struct {
        const char *code;
        qint64 self;
        const char *message;
    } cases[] = {
        {"KH001", 0, "客户编号已经存在,请重新输入!"},   // a stopped customer's code
        {" kh001 ", 0, "客户编号已经存在,请重新输入!"}, // letter case and blanks do not matter
        {"KH002", 0, ""},
        {"KH'1", 0, ""},                                  // a quote is a value
        {"KH001", stopped, ""},                           // editing: its own code
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.code);
        CustomerRecord c = sample();
        c.code = k.code;
        // With 0 the record is a new customer and a match refuses it; with a key, the row of that
        // key is left out of the search.
        c.customerId = k.self;
        EXPECT_EQ(refusalOf(c), QString::fromUtf8(k.message));
    }
    // Check 4 comes before the server is asked.
    CustomerRecord c = sample();
    c.code = " ";
    EXPECT_EQ(refusalOf(c), "请输入客户编号!");
}

TEST_P(CustomerRecordTest, ACustomerAloneWithoutPointsOrDebt)
{
    CustomerRecord c = sample();
    // The name and the region both get blanks around them, because the save treats them
    // differently: the name is trimmed, the region is kept as typed.
    c.name = " 张三 ";
    c.site = " 广州 ";
    const auto r = records::addCustomer(db, c, 7);
    ASSERT_TRUE(r.ok()) << r.error().text().toStdString();
    // Two outcomes are kept apart: ok() says that the database did its work, refused says that a
    // check turned the customer down. The key is worth reading only after both.
    ASSERT_FALSE(r->refused);
    EXPECT_GT(r->customerId, 0);
    // Without an opening debt there is no debt document, and so no number for one.
    EXPECT_TRUE(r->debtNumber.isEmpty());
    EXPECT_EQ(count("TabCustomer"), 1);
    EXPECT_EQ(count("TabMarks"), 0);
    EXPECT_EQ(count("TabSell"), 0);
    const auto back = records::readCustomer(db, r->customerId);
    ASSERT_TRUE(back.ok() && back.value());
    const CustomerRecord &s = *back.value();
    EXPECT_EQ(s.name, "张三");
    EXPECT_EQ(s.code, "KH260101001");
    EXPECT_EQ(s.sortName, "会员");
    EXPECT_EQ(s.site, " 广州 ");
    // Sex, price level, discount and active state were not set above, so these are the record's
    // defaults after a trip through the database.
    EXPECT_EQ(s.sex, "女");
    EXPECT_EQ(s.priceLevel, "售价1");
    EXPECT_EQ(s.bargin, Money::fromInt(1));
    EXPECT_EQ(s.isActive, 1);
    EXPECT_FALSE(s.birthday.isValid());
    // readCustomer gave an invalid date just above; the column itself holds 1 January 1900 and not
    // NULL.
    EXPECT_EQ(dialect().readDate(scalar("SELECT customerBirth FROM TabCustomer")), QDate(1900, 1, 1));
    // The initials of the name's pinyin, Zhang San, worked out during the save.
    EXPECT_EQ(scalar("SELECT customerPinYin FROM TabCustomer").toString(), "ZS");
}

TEST_P(CustomerRecordTest, OpeningPointsAndDebtOnTheNewCustomersKey)
{
    // An older customer is present, so points or a debt booked on the wrong key would be noticed.
    exec("INSERT INTO TabCustomer (customerCode, customerName) VALUES ('OLD', '老客户')");
    CustomerRecord c = sample();
    c.points = 100;
    c.moneyIn = Money::fromInt(50);
    c.bargin = money("0.95");
    c.priceLevel = "售价2";
    c.creditMoney = Money::fromInt(500);
    c.oweDays = 30;
    c.birthday = QDate(1980, 5, 6);
    c.sex = "男";
    c.mobile = "13800001111";
    c.sort = -1;
    c.sortName = "零售客户";
    // A minute is allowed on either side, so a small difference between the server's clock and
    // this one does not fail the test.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    // The 7 is the operator, who must turn up in both the points record and the debt document
    // below.
    const auto r = records::addCustomer(db, c, 7);
    ASSERT_TRUE(r.ok()) << r.error().text().toStdString();
    const qint64 id = r->customerId;
    // The key the save returned is compared with the row found by its code, so the checks that
    // follow can rely on it.
    EXPECT_EQ(id, scalar("SELECT customerId FROM TabCustomer WHERE customerCode = ?", {c.code}).toLongLong());
    // The number is made of the prefix, the day and a five-digit counter: the first on 31 January
    // 2026 would be XS26013100001.
    EXPECT_EQ(r->debtNumber, "XS" + today() + "00001");

    // Opening points are kept twice, as the customer's balance here and as a row in TabMarks
    // further down; both have to say 100.
    EXPECT_EQ(scalar("SELECT customerMarks FROM TabCustomer WHERE customerId = ?", {id}).toLongLong(), 100);
    EXPECT_EQ(dialect().readMoney(scalar("SELECT customerMoneyIn FROM TabCustomer WHERE customerId = ?", {id})),
              Money::fromInt(50));
    EXPECT_EQ(dialect().readMoney(scalar("SELECT customerBargin FROM TabCustomer WHERE customerId = ?", {id})), money("0.95"));
    EXPECT_EQ(dialect().readMoney(scalar("SELECT creditMoney FROM TabCustomer WHERE customerId = ?", {id})),
              Money::fromInt(500));
    EXPECT_EQ(scalar("SELECT owedate FROM TabCustomer WHERE customerId = ?", {id}).toInt(), 30);
    EXPECT_EQ(scalar("SELECT customerSort FROM TabCustomer WHERE customerId = ?", {id}).toInt(), -1);
    EXPECT_EQ(scalar("SELECT CustomerPrice FROM TabCustomer WHERE customerId = ?", {id}).toString(), "售价2");
    EXPECT_EQ(scalar("SELECT customerSex FROM TabCustomer WHERE customerId = ?", {id}).toString(), "男");
    EXPECT_EQ(scalar("SELECT telephone FROM TabCustomer WHERE customerId = ?", {id}).toString(), "13800001111");
    EXPECT_EQ(dialect().readDate(scalar("SELECT customerBirth FROM TabCustomer WHERE customerId = ?", {id})),
              QDate(1980, 5, 6));

    ASSERT_EQ(count("TabMarks"), 1);
    EXPECT_EQ(scalar("SELECT CustomerId FROM TabMarks").toLongLong(), id);
    EXPECT_EQ(dialect().readMoney(scalar("SELECT MarksCount FROM TabMarks")), Money::fromInt(100));
    EXPECT_EQ(dialect().readMoney(scalar("SELECT MarksCount2 FROM TabMarks")), Money());
    EXPECT_EQ(scalar("SELECT MarksMemo FROM TabMarks").toString(), "新增客户初始积分");
    EXPECT_EQ(scalar("SELECT UserId FROM TabMarks").toInt(), 7);
    EXPECT_TRUE(scalar("SELECT ListId FROM TabMarks").isNull());

    ASSERT_EQ(count("TabSell"), 1);
    EXPECT_EQ(scalar("SELECT sellCodeNumber FROM TabSell").toString(), r->debtNumber);
    EXPECT_EQ(scalar("SELECT sellCustomer FROM TabSell").toLongLong(), id);
    // The debt takes the form of a sale with nothing paid: a total of 50, a shortfall of 50 and a
    // payment of 0. The customer's own customerMoneyIn holds the same 50.
    EXPECT_EQ(dialect().readMoney(scalar("SELECT sellMoneyCount FROM TabSell")), Money::fromInt(50));
    EXPECT_EQ(dialect().readMoney(scalar("SELECT sellMoneyShort FROM TabSell")), Money::fromInt(50));
    EXPECT_EQ(dialect().readMoney(scalar("SELECT sellMoneyPay FROM TabSell")), Money());
    EXPECT_EQ(scalar("SELECT sellMemo FROM TabSell").toString(), "客户初始欠款");
    EXPECT_EQ(scalar("SELECT sellUser FROM TabSell").toInt(), 7);
    EXPECT_EQ(scalar("SELECT sellMethod FROM TabSell").toInt(), 1);
    EXPECT_EQ(scalar("SELECT selltype FROM TabSell").toInt(), 1);
    EXPECT_EQ(scalar("SELECT Paymethod FROM TabSell").toString(), "现金");
    EXPECT_TRUE(scalar("SELECT sellorder FROM TabSell").isNull());
    // Both records carry the server's time of the save.
    for (const char *sql : {"SELECT sellDate FROM TabSell", "SELECT MarksDate FROM TabMarks"}) {
        const QDateTime at = dialect().readDateTime(scalar(QString::fromLatin1(sql)));
        EXPECT_GE(at, before) << sql;
        EXPECT_LE(at, QDateTime::currentDateTime().addSecs(60)) << sql;
    }
    // The older sale window draws its "XS" numbers from the same counter.
    EXPECT_EQ(core::drawCodeNumber(db, "XS").value(), "XS" + today() + "00002");
}

// Opening points or an opening debt below zero add no customer, points record or debt
// document: the customer row and the ledger never disagree.
TEST_P(CustomerRecordTest, NegativeOpeningPointsOrDebtAreRefusedAndNothingIsWritten)
{
    // One snapshot serves the three cases, as none of them may write; a row left by one of them
    // would show in the comparison at the end.
    const Snapshot before = database().snapshot();
    const struct {
        qint64 points;
        const char *debt;
        const char *message;
    } cases[] = {{-100, "0", "当前积分不能为负数！"}, {0, "-50", "初始应收款不能为负数！"}, {-1, "-1", "当前积分不能为负数！"}};
    // The last case has both values below zero and gets the message about the points, which are
    // checked before the debt.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.message);
        CustomerRecord c = sample();
        c.points = k.points;
        c.moneyIn = money(k.debt);
        const auto r = records::addCustomer(db, c, 1);
        // A refusal is a normal result and not an error, so ok() is true here although nothing was
        // saved.
        ASSERT_TRUE(r.ok()) << r.error().text().toStdString();
        ASSERT_TRUE(r->refused);
        EXPECT_EQ(r->refused->message, QString::fromUtf8(k.message));
        // A refused save hands out no key.
        EXPECT_EQ(r->customerId, 0);
    }
    EXPECT_TRUE(sameContents(before, database().snapshot()));
}

// A control character in the code or the name never reaches the server: the code's check
// and the save refuse it with the form's own message on either driver.
TEST_P(CustomerRecordTest, AControlCharacterIsRefusedBeforeAnythingIsSent)
{
    const Snapshot before = database().snapshot();
    CustomerRecord c = sample();
    c.code = QStringLiteral("KH") + QChar(0) + QStringLiteral("1");
    // The code goes through the check alone and the name, below, through the save, so both ways in
    // are covered.
    EXPECT_EQ(refusalOf(c), "客户编号不能包含控制字符！");
    c = sample();
    c.name = QStringLiteral("张") + QChar(0) + QStringLiteral("三");
    // With a debt set, a save that got past the check would leave its traces in the document table
    // and the counter as well.
    c.moneyIn = Money::fromInt(5);
    const auto r = records::addCustomer(db, c, 1);
    ASSERT_TRUE(r.ok()) << r.error().text().toStdString();
    ASSERT_TRUE(r->refused);
    EXPECT_EQ(r->refused->message, "客户名称不能包含控制字符！");
    EXPECT_TRUE(sameContents(before, database().snapshot()));
}

// Each write of the save refused in turn: nothing of the attempt stays, the "XS" counter
// included; then one customer with one points row and one debt document.
TEST_P(CustomerRecordTest, AFailedSaveLeavesNothingAndARetryWritesOneCustomer)
{
    RefuseNthWrite fault(db);
    // The state each failed attempt has to return to, compared table by table after every round.
    const Snapshot before = database().snapshot();
    CustomerRecord c = sample();
    c.points = 10;
    c.moneyIn = Money::fromInt(20);
    int n = 1;
    // Round n has the nth write of the save refused. The save makes five writes, so rounds 1 to 5
    // fail, and in round 6 the armed write is never reached and the save goes through.
    for (;; ++n) {
        // Ends the loop when the save keeps failing for some other reason.
        ASSERT_LT(n, 10);
        fault.arm(n);
        const auto r = records::addCustomer(db, c, 1);
        if (r.ok()) {
            ASSERT_FALSE(r->refused);
            // Round 5 had drawn a number before its document was refused. Getting 00001 here shows
            // that the draw was rolled back with the rest.
            EXPECT_EQ(r->debtNumber, "XS" + today() + "00001");
            break;
        }
        // The error must be the injected one; a different failure would prove nothing about the
        // write meant to be refused.
        EXPECT_TRUE(r.error().text().contains(kInjectedFault)) << r.error().text().toStdString();
        EXPECT_TRUE(sameContents(before, database().snapshot()));
    }
    // A write added to or taken from the save changes this number, which is the count of writes
    // plus one.
    EXPECT_EQ(n, 6);   // the lock, the customer, the points, the counter, the document
    EXPECT_EQ(count("TabCustomer"), 1);
    EXPECT_EQ(count("TabMarks"), 1);
    EXPECT_EQ(count("TabSell"), 1);
    // There is one customer, so the query needs no condition; the points and the document must
    // both carry this key.
    const qint64 id = scalar("SELECT customerId FROM TabCustomer").toLongLong();
    EXPECT_EQ(scalar("SELECT CustomerId FROM TabMarks").toLongLong(), id);
    EXPECT_EQ(scalar("SELECT sellCustomer FROM TabSell").toLongLong(), id);
}

// Both tills checked before either saved; the second save finds the first customer inside
// its transaction and writes nothing.
TEST_P(CustomerRecordTest, TwoTillsCannotBothAddOneCode)
{
    QSqlDatabase other = openSecond();
    CustomerRecord c = sample();
    c.moneyIn = Money::fromInt(5);
    // Both tills ask while the table is empty and both are accepted, so only the search repeated
    // inside addCustomer can stop the second one.
    ASSERT_EQ(refusalOf(c), "");
    auto second = records::checkCustomer(other, c);
    ASSERT_TRUE(second.ok() && !second.value());
    const auto a = records::addCustomer(db, c, 1);
    ASSERT_TRUE(a.ok() && !a->refused) << a.error().text().toStdString();
    // The second till types the code in small letters; kh260101001 still has to count as
    // KH260101001.
    c.code = c.code.toLower();
    const auto b = records::addCustomer(other, c, 2);
    ASSERT_TRUE(b.ok()) << b.error().text().toStdString();
    ASSERT_TRUE(b->refused);
    EXPECT_EQ(b->refused->message, "客户编号已经存在,请重新输入!");
    // The refusal found during the save carries the same focus as one from the form's checks, so
    // the form can go to the code field.
    EXPECT_EQ(b->refused->focus, CustomerField::Code);
    EXPECT_EQ(count("TabCustomer"), 1);
    EXPECT_EQ(count("TabSell"), 1);
    // The refused till's connection commits its next write at once.
    EXPECT_TRUE(testing_support::exec(other, "INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('x', '1')"));
    // Read through the first till's connection, which sees the row only once the other one has
    // committed it. A transaction left open after the refusal would show here.
    EXPECT_EQ(scalar("SELECT count(*) FROM TabSetting WHERE SettingId = 'x'").toInt(), 1);
}

// The second till saves while the first holds its save open: it waits for the first and
// then finds its code.
TEST_P(CustomerRecordTest, ASaveWaitsForTheOtherTillsSaveAndFindsItsCode)
{
    const CustomerRecord c = sample();
    // This transaction plays the first till in the middle of its save, with the customer written
    // but not yet committed.
    platform::Transaction held(db);
    ASSERT_TRUE(held.begun().ok());
    // Drawing this id takes the lock that makes the other till's save wait; it is held until the
    // commit below.
    ASSERT_TRUE(core::nextId(db, "CustomerSave").ok());
    exec("INSERT INTO TabCustomer (customerCode, customerName, customerSort) VALUES (?, '李四', 1)", {c.code});
    // The thread gets the location and the engine, not the connection, because Qt allows a
    // connection to be used only in the thread that created it.
    const QString target = database().location();
    // Read before the thread starts, so a wait that begins at once is still counted.
    const int busyWaits = platform::busyWaitsBegun();
    std::optional<platform::Result<records::CustomerSaved>> late;
    std::thread other([&, e = engine()] {
        {
            // The inner block lets go of the handle before the connection is closed by its name.
            QSqlDatabase second = testing_support::openConnection(e, target, QStringLiteral("second-till"));
            late = records::addCustomer(second, c, 2);
        }
        testing_support::closeConnection(QStringLiteral("second-till"));
    });
    // Without this the commit could come before the other save had even started, and the test
    // would pass without any waiting.
    waitUntilAnotherWaitsForALock(busyWaits);
    // The outcome is only stored here and asserted after the join: a failed ASSERT returns from
    // the test, and destroying a thread that was not joined ends the program.
    const bool committed = held.commit().ok();
    other.join();
    ASSERT_TRUE(committed);
    // late is written by the other thread and is read only after the join. It is still empty if no
    // result was ever stored.
    ASSERT_TRUE(late && late->ok()) << (late ? late->error().text().toStdString() : "");
    ASSERT_TRUE(late->value().refused);
    EXPECT_EQ(late->value().refused->message, "客户编号已经存在,请重新输入!");
    EXPECT_EQ(count("TabCustomer"), 1);
}

TEST_P(CustomerRecordTest, AnEditWritesTheEditedFieldsOnly)
{
    // Inserted directly, with 5 points and 9 of debt, so the edit starts from values that the save
    // did not produce.
    exec("INSERT INTO TabCustomer (customerCode, customerName, customerSort, customerMarks, customerMoneyIn) "
         "VALUES ('KH1', '张三', 1, 5, ?)", {dialect().bindMoney(Money::fromInt(9))});
    const qint64 id = scalar("SELECT customerId FROM TabCustomer").toLongLong();
    auto read = records::readCustomer(db, id);
    ASSERT_TRUE(read.ok() && read.value());
    CustomerRecord c = *read.value();
    EXPECT_EQ(c.points, 5);
    c.name = "张三丰";
    c.isActive = 2;
    // Code and points are changed in the record although an update leaves them alone: further down
    // the row still has KH1 and 5, not KH2 and 99.
    c.code = "KH2";
    c.points = 99;
    ASSERT_TRUE(records::updateCustomer(db, c).ok());
    EXPECT_EQ(scalar("SELECT customerName FROM TabCustomer").toString(), "张三丰");
    // The initials follow the new name, from ZS to ZSF, so the update has to work them out again.
    EXPECT_EQ(scalar("SELECT customerPinYin FROM TabCustomer").toString(), "ZSF");
    EXPECT_EQ(scalar("SELECT isactive FROM TabCustomer").toInt(), 2);
    EXPECT_EQ(scalar("SELECT customerCode FROM TabCustomer").toString(), "KH1");
    EXPECT_EQ(scalar("SELECT customerMarks FROM TabCustomer").toInt(), 5);
    // A key without a row is not an error: the read succeeds and holds no customer.
    EXPECT_EQ(records::readCustomer(db, id + 1).value(), std::nullopt);
}

TEST_P(CustomerRecordTest, CategoriesAndRegions)
{
    // The goods without a region must add nothing to the list, not even an empty entry.
    exec("INSERT INTO TabGoods (goodsName, goodssite) VALUES ('可乐', '广州'), ('雪碧', NULL)");
    // 广州 now occurs with goods and with a customer, so the list has to join both sources and name
    // it once.
    exec("INSERT INTO TabCustomer (customerCode, site) VALUES ('K1', '北京'), ('K2', '广州')");
    const auto categories = records::customerCategories(db);
    ASSERT_TRUE(categories.ok());
    QStringList names;
    for (const auto &k : categories.value())
        names << QStringLiteral("%1 %2").arg(k.id).arg(k.name);
    // Size and contents are checked apart, which leaves the order of the categories open.
    EXPECT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains("-1 零售客户"));
    EXPECT_TRUE(names.contains("1 会员"));
    auto list = records::regions(db);
    ASSERT_TRUE(list.ok());
    QStringList sorted = list.value();
    // Sorted here because the test does not depend on the order in which regions come back.
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({"北京", "广州"}));
}

// The TEST_P bodies above run only through this line, once for each driver.
INSTANTIATE_FOR_DRIVERS(CustomerRecordTest);

} // namespace
