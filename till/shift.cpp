/*
 * Runs the shifts of a till: who is on duty, with what float, and what a shift took. login() reads
 * the till's last shift once, identifies the person by name and password, then resumes, opens or
 * hands over a shift; each step yields either its result or a Stop that ends the login. A renewed
 * password form is stored only after the shift has been placed. Shift rows are written inside
 * transactions and take their times from the database, while money passes through the connection's
 * dialect. shiftReport() is independent of the login and only reads.
 */
#include "shift.h"

#include <QDateTime>
#include <QDir>
#include <QHostInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <variant>
#include <pwd.h>
#include <unistd.h>

#include "appstate.h"
#include "dialect.h"
#include "gb18030.h"
#include "password.h"
#include "schema.h"
#include "settings.h"
#include "transaction.h"

namespace till {
namespace {

const platform::Dialect &dialect(const QSqlDatabase &db)
{
    return platform::dialectOf(db);
}

QString nowExpr(const QSqlDatabase &db)
{
    return dialect(db).nowExpression();
}

QVariant moneyValue(const QSqlDatabase &db, Money m)
{
    return dialect(db).bindMoney(m);
}

Money readMoney(const QSqlDatabase &db, const QVariant &v)
{
    return dialect(db).readMoney(v);
}

QString readTime(const QSqlDatabase &db, const QVariant &v)
{
    if (v.isNull())
        return {};
    return platform::Dialect::dateTimeText(dialect(db).readDateTime(v));
}

QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    platform::Dialect::prepareQuery(q);
    q.prepare(sql);
    return q;
}

} // namespace

QString tillName()
{
    // There may be no application object, or its main path may be empty; the current directory
    // then supplies the setting.
    const QString folder = core::hasApp() && !core::app().lmainpath.isEmpty() ? core::app().lmainpath
                                                                             : QDir::currentPath();
    QString name = core::installationSetting(folder, QStringLiteral("TillName")).trimmed();
    if (name.isEmpty())
        name = QHostInfo::localHostName().trimmed();
    // Cut to what the shift row's column holds, the same way at every call.
    const platform::Table *shifts = core::schemaTable(QStringLiteral("TabShift"));
    const platform::Column *mid = shifts ? shifts->column(QStringLiteral("mid")) : nullptr;
    // Trimmed again because the cut can end on a blank. Without a known column width the name
    // stays uncut.
    return mid && mid->width > 0 ? platform::gbLeft(name, mid->width).trimmed() : name;
}

QString machineIdentification()
{
    QString user;
    // The effective user is asked first; USER is only the fallback when the account has no entry
    // or an empty name.
    if (const passwd *pw = getpwuid(geteuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    return QHostInfo::localHostName().trimmed() + u'#' + user;
}

// Uses the same expression that stamps startdate and enddate, so the result compares with shift
// times even when the till's own clock differs.
Result<QString> databaseNow(const QSqlDatabase &db)
{
    QSqlQuery q = prepared(db, QStringLiteral("SELECT ") + nowExpr(db));
    if (!q.exec() || !q.next())
        return DbError::of(q);
    return readTime(db, q.value(0));
}

// Three outcomes: an error when the query failed, an empty optional when the till has no shift
// yet, otherwise the row. shiftid decides between rows with the same modifydate, so the answer
// does not depend on storage order.
Result<std::optional<ShiftRow>> lastShift(const QSqlDatabase &db, const QString &mid)
{
    QSqlQuery q = prepared(db, QStringLiteral(
        "SELECT shiftid, userid, status, startdate, inimoney FROM TabShift WHERE mid = :mid "
        "ORDER BY modifydate DESC, shiftid DESC LIMIT 1"));
    q.bindValue(QStringLiteral(":mid"), mid);
    if (!q.exec())
        return DbError::of(q);
    if (!q.next())
        return std::optional<ShiftRow>();
    ShiftRow r;
    r.shiftid = q.value(0).toInt();
    r.userid = q.value(1).toInt();
    r.status = q.value(2).toString().trimmed();
    r.startdate = readTime(db, q.value(3));
    r.inimoney = readMoney(db, q.value(4));
    return std::optional<ShiftRow>(r);
}

Result<QStringList> loginNames(const QSqlDatabase &db)
{
    // COALESCE keeps users whose password is NULL in the list; a plain comparison with '0' would
    // drop them. Admin is added by hand below, ahead of the names from the table.
    QSqlQuery q = prepared(db, QStringLiteral(
        "SELECT userName FROM TabUser WHERE COALESCE(TRIM(userPassword), '') <> '0'"));
    if (!q.exec())
        return DbError::of(q);
    QStringList names{QStringLiteral("Admin")};
    while (q.next())
        names << q.value(0).toString().trimmed();
    return names;
}

// Case and blanks around the name are ignored, so one name can bring back several users;
// identifyOperator lets the password decide between them.
Result<std::vector<OperatorRow>> operatorsNamed(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q = prepared(db, QStringLiteral(
        "SELECT userId, userName, userMemo, userPassword FROM TabUser "
        "WHERE UPPER(TRIM(userName)) = UPPER(:name)"));
    q.bindValue(QStringLiteral(":name"), name.trimmed());
    if (!q.exec())
        return DbError::of(q);
    std::vector<OperatorRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(),
                        q.value(2).toString().trimmed(), q.value(3).toString().trimmed()});
    return rows;
}

Status storeOperatorPassword(const QSqlDatabase &db, int userId, const QString &stored, const QString &replaced)
{
    // Only over the form that was read: a password set meanwhile elsewhere stays.
    QSqlQuery q = prepared(db, QStringLiteral(
        "UPDATE TabUser SET userPassword = :pw WHERE userId = :id AND TRIM(userPassword) = :old"));
    q.bindValue(QStringLiteral(":pw"), stored);
    q.bindValue(QStringLiteral(":id"), userId);
    q.bindValue(QStringLiteral(":old"), replaced.trimmed());
    if (!q.exec())
        return DbError::of(q);
    // No row changed means that the stored form no longer matches the one read, or that the user
    // is gone.
    if (q.numRowsAffected() != 1)
        return DbError::message(QStringLiteral("操作员的密码已在别处修改"));
    return {};
}

namespace {

Result<ShiftRow> insertShift(const QSqlDatabase &db, const QString &mid, int userId, Money float_)
{
    // A copy of the handle still refers to the same connection, so the insert stays inside the
    // caller's transaction.
    QSqlDatabase conn = db;
    QSqlError error;
    const auto key = dialect(db).insertReturningKey(
        conn, QStringLiteral("INSERT INTO TabShift (userid, mid, startdate, inimoney, status) "
                             "VALUES (?, ?, %1, ?, ?)").arg(nowExpr(db)),
        {userId, mid, moneyValue(db, float_), kOnDuty}, QStringLiteral("shiftid"), &error);
    if (!key)
        return DbError::of(error, db);
    // The database set the start time, so it is read back rather than taken from the till's clock.
    QSqlQuery q = prepared(db, QStringLiteral("SELECT startdate FROM TabShift WHERE shiftid = :id"));
    q.bindValue(QStringLiteral(":id"), *key);
    if (!q.exec() || !q.next())
        return DbError::of(q);
    ShiftRow r;
    r.shiftid = int(*key);
    r.userid = userId;
    r.status = kOnDuty;
    r.startdate = readTime(db, q.value(0));
    r.inimoney = float_;
    return r;
}

// Returns how many open shifts of this user on this till were closed, 0 when there was none; only
// a failed statement is an error. The status condition leaves shifts already closed, and their
// handed money, untouched.
Result<int> updateClose(const QSqlDatabase &db, const QString &mid, int userId, Money handed)
{
    QSqlQuery q = prepared(db, QStringLiteral(
        "UPDATE TabShift SET enddate = %1, status = :off, handmoney = :hand, modifydate = %1 "
        "WHERE mid = :mid AND userid = :uid AND status = :on").arg(nowExpr(db)));
    q.bindValue(QStringLiteral(":off"), kOffDuty);
    q.bindValue(QStringLiteral(":hand"), moneyValue(db, handed));
    q.bindValue(QStringLiteral(":mid"), mid);
    q.bindValue(QStringLiteral(":uid"), userId);
    q.bindValue(QStringLiteral(":on"), kOnDuty);
    if (!q.exec())
        return DbError::of(q);
    return q.numRowsAffected();
}

} // namespace

Result<ShiftRow> openShift(const QSqlDatabase &db, const QString &mid, int userId, Money float_)
{
    return platform::inTransaction(db, [&] { return insertShift(db, mid, userId, float_); });
}

Result<int> closeShift(const QSqlDatabase &db, const QString &mid, int userId, Money handed)
{
    return platform::inTransaction(db, [&] { return updateClose(db, mid, userId, handed); });
}

Result<ShiftRow> handOverShift(const QSqlDatabase &db, const QString &mid, int outgoing,
                               Money handed, int incoming, Money float_)
{
    // Close and open share one transaction, so that a failed insert does not leave the till with
    // the old shift closed and no new one.
    return platform::inTransaction(db, [&]() -> Result<ShiftRow> {
        if (const auto closed = updateClose(db, mid, outgoing, handed); !closed)
            return closed.error();
        return insertShift(db, mid, incoming, float_);
    });
}

QString displayName(int uid, const QString &name, const QString &memo)
{
    // uid 0 is the built-in administrator, whose name and memo are not looked at. For others, name
    // "A01 " and memo "早班" give "A01(早班)".
    if (uid == 0)
        return QStringLiteral("Admin(系统管理员)");
    return name.trimmed() + u'(' + memo.trimmed() + u')';
}

namespace {

const QString kErrorTitle = QStringLiteral("错误");
const QString kNotOff = QStringLiteral("前面的用户没有交班操作，其他用户不能登录！");
const QString kWrongHandover = QStringLiteral("交班用户错误！");

// Why a login stops: a message for the window, or none when a hook showed its own.
struct Stop {
    // A message with empty text still differs from none: it carries where the focus goes.
    std::optional<LoginMessage> message;
};
template <class T>
using Step = std::variant<T, Stop>;

Stop stop(const QString &text, const QString &title, Focus focus)
{
    return {LoginMessage{text, title, focus, false, {}}};
}

Stop databaseStop(const DbError &e)
{
    return {LoginMessage{{}, {}, Focus::None, true, e}};
}

// What every step of one login looks at.
struct LoginContext {
    // These are references, so the context and the storeFresh callbacks made from it must not
    // outlive the login() call.
    const QSqlDatabase &db;
    const LoginInput &in;
    const LoginHooks &hooks;
    QString typed;                  // the password, trimmed
    bool handover = false;
    std::optional<ShiftRow> last;   // the till's last shift
    // -1 when the till has no shift, since 0 is the administrator's uid.
    int lastUser() const { return last ? last->userid : -1; }
    bool lastOpen() const { return last && last->status == kOnDuty; }
};

// The operator the name and password identify.
struct Identity {
    int uid = -1;
    QString userName;
    QString userPassword;   // stored form
    // Stores `fresh` over an old stored form once the shift is placed; true when stored.
    QString fresh;
    // Empty when the stored form needs no renewal or, for the administrator, when no storing hook
    // is given. `fresh` is hashed once, so the string stored and the one login() reports are the
    // same.
    std::function<bool()> storeFresh;
};

Step<Identity> identifyAdmin(const LoginContext &c)
{
    const std::optional<QString> stored =
        c.hooks.adminPassword ? c.hooks.adminPassword() : std::optional<QString>(QString());
    if (!stored)
        return Stop{};   // the reader has shown its message
    // Checked before the shift rules, so a wrong password is answered with the password message
    // whatever the state of the till.
    const auto check = password::verify(c.typed, *stored);
    if (!check)
        return stop(QStringLiteral("密码错误！"), kErrorTitle, Focus::Password);
    if (c.handover && c.in.currentUid == 0)
        return stop(kWrongHandover, kErrorTitle, Focus::Name);
    // A normal login must not pass over someone else's open shift: with the last shift open for
    // user 7 the administrator is refused; with it closed, or open for uid 0, the login goes on.
    if (!c.handover && c.lastOpen() && c.lastUser() != 0)
        return stop(kNotOff, kErrorTitle, Focus::Name);
    Identity who{0, displayName(0, {}, {}), stored->trimmed(), {}, {}};
    if (check.needsRehash && c.hooks.storeAdminPassword) {
        who.fresh = password::hash(c.typed);
        // The strings are captured by value because `who` is handed back to the caller and the
        // local one ends here; the hooks belong to login()'s caller and stay.
        who.storeFresh = [&hooks = c.hooks, fresh = who.fresh, replaced = who.userPassword] {
            return hooks.storeAdminPassword(fresh, replaced);
        };
    }
    return who;
}

Step<Identity> identifyOperator(const LoginContext &c, const QString &name)
{
    const auto rows = operatorsNamed(c.db, name);
    if (!rows)
        return stop(QStringLiteral("无法连接服务器!"), kErrorTitle, Focus::None);
    std::vector<std::pair<OperatorRow, password::Check>> matching;
    for (const auto &r : *rows)
        if (const auto check = password::verify(c.typed, r.userPassword))
            matching.push_back({r, check});
    // Exactly one row must match. If users 3 and 8 share the name and the password fits only 8,
    // the login is for 8; if it fits both or neither it stops, as the shift could not be put on
    // one user.
    if (matching.size() != 1)
        return stop(QStringLiteral("密码错误!"), kErrorTitle, Focus::Password);
    const OperatorRow &op = matching.front().first;
    // A handover needs a user other than the current one and asks mayTakeOver where it is given; a
    // normal login needs the last shift closed or the operator's own.
    if (c.handover) {
        if (op.userId == c.in.currentUid)
            return stop(kWrongHandover, kErrorTitle, Focus::Name);
        if (c.hooks.mayTakeOver && !c.hooks.mayTakeOver(op.userId))
            return stop({}, {}, Focus::Name);   // the check showed its own message
    } else if (c.lastOpen() && c.lastUser() != op.userId) {
        return stop(kNotOff, kErrorTitle, Focus::Name);
    }
    Identity who{op.userId, displayName(op.userId, op.userName, op.userMemo), op.userPassword, {}, {}};
    if (matching.front().second.needsRehash) {
        who.fresh = password::hash(c.typed);
        who.storeFresh = [&db = c.db, id = op.userId, fresh = who.fresh, replaced = op.userPassword] {
            return storeOperatorPassword(db, id, fresh, replaced).ok();
        };
    }
    return who;
}

struct PlacedShift {
    QString start;
    Money float_;
    bool resumed = false;
    bool handedOver = false;
};

// The shift the operator works in: the handed-over one, their own open one, or a new one.
Step<PlacedShift> placeShift(const LoginContext &c, int uid)
{
    if (c.handover) {
        // The next shift's float is held back from the money handed over: with actMoney 1250 and
        // nextFloat 200, the closing shift records 1050 and the new one starts with 200.
        const Money float_ = c.hooks.nextFloat;
        const auto opened = handOverShift(c.db, c.in.mid, c.in.currentUid, c.in.actMoney - float_, uid, float_);
        if (!opened)
            return databaseStop(opened.error());
        return PlacedShift{opened->startdate, float_, false, true};
    }
    // Logging in again during one's own open shift writes no shift row and asks for no float;
    // start and float come from the existing row.
    if (c.lastOpen() && c.lastUser() == uid)
        return PlacedShift{c.last->startdate, c.last->inimoney, true, false};
    // Without the hook the float is zero; a hook that returns none ends the login before a shift
    // is written.
    const std::optional<Money> float_ = c.hooks.askFloat ? c.hooks.askFloat() : std::optional<Money>(Money());
    if (!float_)
        return Stop{};
    const auto opened = openShift(c.db, c.in.mid, uid, *float_);
    if (!opened)
        return databaseStop(opened.error());
    return PlacedShift{opened->startdate, *float_, false, false};
}

LoginResult stopped(const Stop &s)
{
    LoginResult res;
    res.message = s.message;
    return res;
}

} // namespace

LoginResult login(const QSqlDatabase &db, const LoginInput &in, const LoginHooks &hooks)
{
    const QString name = in.name.trimmed();
    if (name.isEmpty())
        return stopped(stop(QStringLiteral("请输入操作员!"), QStringLiteral("提示"), Focus::Name));
    // Read before the identity is checked, because both the login rules and placeShift judge by
    // this same row.
    const auto last = lastShift(db, in.mid);
    if (!last)
        return stopped(databaseStop(last.error()));
    const LoginContext c{db, in, hooks, in.password.trimmed(), in.mode == LoginMode::Handover, *last};

    // A user of that name in TabUser is not looked up: the name, in upper or lower case, leads to
    // the administrator.
    Step<Identity> identified = name.compare(QLatin1String("ADMIN"), Qt::CaseInsensitive) == 0
                                    ? identifyAdmin(c)
                                    : identifyOperator(c, name);
    if (const Stop *s = std::get_if<Stop>(&identified))
        return stopped(*s);
    const Identity &who = std::get<Identity>(identified);
    const Step<PlacedShift> placed = placeShift(c, who.uid);
    if (const Stop *s = std::get_if<Stop>(&placed))
        return stopped(*s);
    const PlacedShift &shift = std::get<PlacedShift>(placed);

    // Reached only with a shift in place. If storing the fresh form fails, the login still
    // succeeds and the result carries the form that was read.
    LoginResult res;
    res.uid = who.uid;
    res.userName = who.userName;
    // An old stored form is replaced only once everything else succeeded.
    res.userPassword = who.storeFresh && who.storeFresh() ? who.fresh : who.userPassword;
    res.shiftStart = shift.start;
    res.shiftFloat = shift.float_;
    res.resumed = shift.resumed;
    res.handedOver = shift.handedOver;
    res.loggedIn = true;
    return res;
}

// ---- shift report -----------------------------------------------------------------------

Result<std::vector<ReportLine>> shiftReport(const QSqlDatabase &db, const ShiftReportInput &in)
{
    // The fixed rows in one statement, so they all see the same data.
    QSqlQuery q = prepared(db, QStringLiteral(
        "SELECT "
        // 销售额
        " (SELECT COALESCE(SUM(sellMoneyCount), 0) FROM TabSell WHERE sellDate BETWEEN :s1 AND :e1"
        "   AND sellUser = :u1 AND cwhcode = :w1),"
        // 退货金额
        " (SELECT COALESCE(SUM(sellMoneyPay), 0) FROM TabSell WHERE sellDate BETWEEN :s2 AND :e2"
        "   AND sellUser = :u2 AND sellMethod = 0),"
        // the shift's cash for sales
        " (SELECT COALESCE(SUM(p.PayMoney), 0) FROM TabSellPay p WHERE p.PayDate BETWEEN :s3 AND :e3"
        "   AND p.userid = :u3 AND p.PayMethod = -1 AND p.selltype = 0 AND EXISTS ("
        "     SELECT 1 FROM TabSell s WHERE s.sellCodeNumber = p.PayCodeNumber"
        "       AND s.sellDate BETWEEN :s4 AND :e4 AND s.cwhcode = :w4"
        "       AND COALESCE(TRIM(s.sellorder), '') = '')),"
        // 欠款金额: the credit given at the sale screen
        " (SELECT COALESCE(SUM(sellMoneyShort), 0) FROM TabSell WHERE sellDate BETWEEN :s5 AND :e5"
        "   AND sellUser = :u5 AND cwhcode = :w5 AND COALESCE(TRIM(sellorder), '') = ''"
        "   AND sellMemo IN (:m1, :m2)),"
        // 客户消费金额, 不记名客户消费金额
        " (SELECT COALESCE(SUM(sellMoneyCount), 0) FROM TabSell WHERE sellDate BETWEEN :s6 AND :e6"
        "   AND sellUser = :u6 AND cwhcode = :w6 AND sellCustomer <> -1),"
        " (SELECT COALESCE(SUM(sellMoneyCount), 0) FROM TabSell WHERE sellDate BETWEEN :s7 AND :e7"
        "   AND sellUser = :u7 AND cwhcode = :w7 AND sellCustomer = -1),"
        // cash of every payment in the period (实收金额 less the float)
        " (SELECT COALESCE(SUM(PayMoney), 0) FROM TabSellPay WHERE PayDate BETWEEN :s8 AND :e8"
        "   AND userid = :u8 AND PayMethod = -1 AND selltype = 0)"));
    // Placeholders are numbered per use. The third subselect has two periods, 3 for the payment
    // and 4 for its sale, which makes eight for seven values. The numbers skipped here are those
    // the SQL does not contain (no :u4, and no :w2, :w3 or :w8), so a condition added or removed
    // there must be matched in this loop.
    for (int i = 1; i <= 8; ++i) {
        const QString n = QString::number(i);
        q.bindValue(QStringLiteral(":s") + n, in.start);
        q.bindValue(QStringLiteral(":e") + n, in.end);
        if (i != 4)
            q.bindValue(QStringLiteral(":u") + n, in.uid);
        if (i != 2 && i != 3 && i != 8)
            q.bindValue(QStringLiteral(":w") + n, in.warehouse);
    }
    q.bindValue(QStringLiteral(":m1"), QStringLiteral("前台销售"));
    q.bindValue(QStringLiteral(":m2"), QStringLiteral("前台退货"));
    if (!q.exec() || !q.next())
        return DbError::of(q);
    const Money sales = readMoney(db, q.value(0));
    const Money returns = readMoney(db, q.value(1));
    const Money saleCash = readMoney(db, q.value(2));
    const Money credit = readMoney(db, q.value(3));
    const Money members = readMoney(db, q.value(4));
    const Money anonymous = readMoney(db, q.value(5));
    const Money cash = readMoney(db, q.value(6));
    q.finish();

    // The left join keeps payments whose method has no entry in TabPayMethod, so ids -1 and -2
    // come through without one and get their labels below. EXISTS drops payments without a sale
    // but puts no limit on the sale's date.
    QSqlQuery m = prepared(db, QStringLiteral(
        "SELECT p.PayMethod, COALESCE(SUM(p.PayMoney), 0), MAX(t.PayMethod) FROM TabSellPay p"
        " LEFT JOIN TabPayMethod t ON t.PayId = p.PayMethod"
        " WHERE p.PayDate BETWEEN :s AND :e AND p.userid = :u AND p.selltype = 0"
        " AND EXISTS (SELECT 1 FROM TabSell s WHERE s.sellCodeNumber = p.PayCodeNumber)"
        " GROUP BY p.PayMethod"));
    m.bindValue(QStringLiteral(":s"), in.start);
    m.bindValue(QStringLiteral(":e"), in.end);
    m.bindValue(QStringLiteral(":u"), in.uid);
    if (!m.exec())
        return DbError::of(m);
    std::vector<std::pair<int, ReportLine>> byId;
    while (m.next()) {
        const int id = m.value(0).toInt();
        // Only cash, the member card and the shop's listed methods have a row.
        if (id != -1 && id != -2 && m.value(2).isNull())
            continue;
        byId.push_back({id, {m.value(2).toString().trimmed(), readMoney(db, m.value(1))}});
    }
    // cash, member card, then the shop's methods
    std::sort(byId.begin(), byId.end(), [](const auto &a, const auto &b) {
        // Ids -1, -2, 1 and 5 rank 1, 2, 3 and 7; plain ascending order would put the member card
        // before cash.
        const auto rank = [](int id) { return id < 0 ? -id : 2 + id; };
        return rank(a.first) < rank(b.first);
    });
    std::vector<ReportLine> methods;
    for (const auto &[id, row] : byId) {
        QString label = id == -1 ? QStringLiteral("现金")
                        : id == -2 ? QStringLiteral("会员卡")
                                   : row.label;
        label = QStringLiteral("付款方式-") + label;
        const Money amount = row.amount;
        // Methods with the same label become one row at the first one's place: ids 3 and 5 both
        // named 礼券, with 40 and 60, give one row of 100.
        auto same = std::find_if(methods.begin(), methods.end(),
                                 [&](const ReportLine &l) { return l.label == label; });
        if (same != methods.end())
            same->amount += amount;
        else
            methods.push_back({label, amount});
    }

    // With saleCash 900 and returns 50, 销售金额 shows 850. The two customer rows use the conditions
    // of 销售额 and split it by whether sellCustomer is -1.
    std::vector<ReportLine> lines{
        {QStringLiteral("初始金额"), in.float_},
        {QStringLiteral("销售额"), sales},
        {QStringLiteral("销售金额"), saleCash - returns},
        {QStringLiteral("退货金额"), returns},
        {QStringLiteral("欠款金额"), credit},
        {QStringLiteral("客户消费金额"), members},
        {QStringLiteral("不记名客户消费金额"), anonymous},
    };
    lines.insert(lines.end(), methods.begin(), methods.end());
    // This cash also counts payments that saleCash leaves out, such as those for a sale with a
    // sellorder. With 1000 in cash and a float of 200 the row shows 1200.
    lines.push_back({QStringLiteral("实收金额"), cash + in.float_});
    return lines;
}

} // namespace till
