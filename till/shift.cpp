#include "shift.h"

#include <QDateTime>
#include <QDir>
#include <QHostInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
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
    const QString folder = core::hasApp() && !core::app().lmainpath.isEmpty() ? core::app().lmainpath
                                                                             : QDir::currentPath();
    QString name = core::installationSetting(folder, QStringLiteral("TillName")).trimmed();
    if (name.isEmpty())
        name = QHostInfo::localHostName().trimmed();
    // Cut to what the shift row's column holds, the same way at every call.
    const platform::Table *shifts = core::schemaTable(QStringLiteral("TabShift"));
    const platform::Column *mid = shifts ? shifts->column(QStringLiteral("mid")) : nullptr;
    return mid && mid->width > 0 ? platform::gbLeft(name, mid->width).trimmed() : name;
}

QString machineIdentification()
{
    QString user;
    if (const passwd *pw = getpwuid(geteuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    return QHostInfo::localHostName().trimmed() + u'#' + user;
}

DbResult<QString> databaseNow(const QSqlDatabase &db)
{
    QSqlQuery q = prepared(db, QStringLiteral("SELECT ") + nowExpr(db));
    if (!q.exec() || !q.next())
        return {std::nullopt, q.lastError()};
    return {readTime(db, q.value(0)), {}};
}

DbResult<std::optional<ShiftRow>> lastShift(const QSqlDatabase &db, const QString &mid)
{
    QSqlQuery q = prepared(db, QStringLiteral(
        "SELECT shiftid, userid, status, startdate, inimoney FROM TabShift WHERE mid = :mid "
        "ORDER BY modifydate DESC, shiftid DESC LIMIT 1"));
    q.bindValue(QStringLiteral(":mid"), mid);
    if (!q.exec())
        return {std::nullopt, q.lastError()};
    if (!q.next())
        return {std::optional<ShiftRow>(), {}};
    ShiftRow r;
    r.shiftid = q.value(0).toInt();
    r.userid = q.value(1).toInt();
    r.status = q.value(2).toString().trimmed();
    r.startdate = readTime(db, q.value(3));
    r.inimoney = readMoney(db, q.value(4));
    return {std::optional<ShiftRow>(r), {}};
}

DbResult<QStringList> loginNames(const QSqlDatabase &db)
{
    QSqlQuery q = prepared(db, QStringLiteral(
        "SELECT userName FROM TabUser WHERE COALESCE(TRIM(userPassword), '') <> '0'"));
    if (!q.exec())
        return {std::nullopt, q.lastError()};
    QStringList names{QStringLiteral("Admin")};
    while (q.next())
        names << q.value(0).toString().trimmed();
    return {names, {}};
}

DbResult<std::vector<OperatorRow>> operatorsNamed(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q = prepared(db, QStringLiteral(
        "SELECT userId, userName, userMemo, userPassword FROM TabUser "
        "WHERE UPPER(TRIM(userName)) = UPPER(:name)"));
    q.bindValue(QStringLiteral(":name"), name.trimmed());
    if (!q.exec())
        return {std::nullopt, q.lastError()};
    std::vector<OperatorRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(),
                        q.value(2).toString().trimmed(), q.value(3).toString().trimmed()});
    return {rows, {}};
}

bool storeOperatorPassword(const QSqlDatabase &db, int userId, const QString &stored,
                           const QString &replaced, QSqlError *error)
{
    // Only over the form that was read: a password set meanwhile elsewhere stays.
    QSqlQuery q = prepared(db, QStringLiteral(
        "UPDATE TabUser SET userPassword = :pw WHERE userId = :id AND TRIM(userPassword) = :old"));
    q.bindValue(QStringLiteral(":pw"), stored);
    q.bindValue(QStringLiteral(":id"), userId);
    q.bindValue(QStringLiteral(":old"), replaced.trimmed());
    if (q.exec() && q.numRowsAffected() == 1)
        return true;
    if (error)
        *error = q.lastError();
    return false;
}

namespace {

DbResult<ShiftRow> insertShift(const QSqlDatabase &db, const QString &mid, int userId, Money float_)
{
    QSqlDatabase conn = db;
    QSqlError error;
    const auto key = dialect(db).insertReturningKey(
        conn, QStringLiteral("INSERT INTO TabShift (userid, mid, startdate, inimoney, status) "
                             "VALUES (?, ?, %1, ?, ?)").arg(nowExpr(db)),
        {userId, mid, moneyValue(db, float_), kOnDuty}, QStringLiteral("shiftid"), &error);
    if (!key)
        return {std::nullopt, error};
    QSqlQuery q = prepared(db, QStringLiteral("SELECT startdate FROM TabShift WHERE shiftid = :id"));
    q.bindValue(QStringLiteral(":id"), *key);
    if (!q.exec() || !q.next())
        return {std::nullopt, q.lastError()};
    ShiftRow r;
    r.shiftid = int(*key);
    r.userid = userId;
    r.status = kOnDuty;
    r.startdate = readTime(db, q.value(0));
    r.inimoney = float_;
    return {r, {}};
}

DbResult<int> updateClose(const QSqlDatabase &db, const QString &mid, int userId, Money handed)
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
        return {std::nullopt, q.lastError()};
    return {q.numRowsAffected(), {}};
}

} // namespace

DbResult<ShiftRow> openShift(const QSqlDatabase &db, const QString &mid, int userId, Money float_)
{
    platform::Transaction t(db);
    if (!t.isActive())
        return {std::nullopt, t.error()};
    auto r = insertShift(db, mid, userId, float_);
    if (!r.ok())
        return r;
    if (!t.commit())
        return {std::nullopt, t.error()};
    return r;
}

DbResult<int> closeShift(const QSqlDatabase &db, const QString &mid, int userId, Money handed)
{
    platform::Transaction t(db);
    if (!t.isActive())
        return {std::nullopt, t.error()};
    auto r = updateClose(db, mid, userId, handed);
    if (!r.ok())
        return r;
    if (!t.commit())
        return {std::nullopt, t.error()};
    return r;
}

DbResult<ShiftRow> handOverShift(const QSqlDatabase &db, const QString &mid, int outgoing,
                                 Money handed, int incoming, Money float_)
{
    platform::Transaction t(db);
    if (!t.isActive())
        return {std::nullopt, t.error()};
    auto closed = updateClose(db, mid, outgoing, handed);
    if (!closed.ok())
        return {std::nullopt, closed.error};
    auto opened = insertShift(db, mid, incoming, float_);
    if (!opened.ok())
        return opened;
    if (!t.commit())
        return {std::nullopt, t.error()};
    return opened;
}

QString displayName(int uid, const QString &name, const QString &memo)
{
    if (uid == 0)
        return QStringLiteral("Admin(系统管理员)");
    return name.trimmed() + u'(' + memo.trimmed() + u')';
}

LoginResult login(const QSqlDatabase &db, const LoginInput &in, const LoginHooks &hooks)
{
    LoginResult res;
    auto stop = [&](const QString &text, const QString &title, Focus focus) {
        res.message = LoginMessage{text, title, focus, false, {}};
        return res;
    };
    auto dbStop = [&](const QSqlError &e) {
        res.message = LoginMessage{{}, {}, Focus::None, true, e};
        return res;
    };
    const QString error = QStringLiteral("错误");
    const QString notOff = QStringLiteral("前面的用户没有交班操作，其他用户不能登录！");
    const QString wrongHandover = QStringLiteral("交班用户错误！");
    const bool handover = in.mode == LoginMode::Handover;

    const QString name = in.name.trimmed();
    const QString typed = in.password.trimmed();
    if (name.isEmpty())
        return stop(QStringLiteral("请输入操作员!"), QStringLiteral("提示"), Focus::Name);
    const int outgoing = in.currentUid;

    const auto last = lastShift(db, in.mid);
    if (!last.ok())
        return dbStop(last.error);
    const int lastUser = *last.value ? (*last.value)->userid : -1;
    const QString lastStatus = *last.value ? (*last.value)->status : QString();
    const bool lastOpen = lastStatus == kOnDuty;

    // The stored form that replaces an old one once everything else succeeded.
    std::function<bool()> rehash;

    if (name.compare(QLatin1String("ADMIN"), Qt::CaseInsensitive) == 0) {
        const std::optional<QString> stored =
            hooks.adminPassword ? hooks.adminPassword() : std::optional<QString>(QString());
        if (!stored)
            return res;   // the reader has shown its message
        const auto check = password::verify(typed, *stored);
        if (!check)
            return stop(QStringLiteral("密码错误！"), error, Focus::Password);
        if (handover && outgoing == 0)
            return stop(wrongHandover, error, Focus::Name);
        if (!handover && lastOpen && lastUser != 0)
            return stop(notOff, error, Focus::Name);
        res.uid = 0;
        res.userName = displayName(0, {}, {});
        res.userPassword = stored->trimmed();
        if (check.needsRehash && hooks.storeAdminPassword) {
            const QString fresh = password::hash(typed);
            const QString replaced = stored->trimmed();
            rehash = [&res, fresh, replaced, &hooks] {
                if (hooks.storeAdminPassword(fresh, replaced))
                    res.userPassword = fresh;
                return true;
            };
        }
    } else {
        const auto rows = operatorsNamed(db, name);
        if (!rows.ok())
            return stop(QStringLiteral("无法连接服务器!"), error, Focus::None);
        std::vector<std::pair<OperatorRow, password::Check>> matching;
        for (const auto &r : *rows.value)
            if (const auto check = password::verify(typed, r.userPassword))
                matching.push_back({r, check});
        if (matching.size() != 1)
            return stop(QStringLiteral("密码错误!"), error, Focus::Password);
        const OperatorRow &op = matching.front().first;
        const bool oldForm = matching.front().second.needsRehash;
        if (handover) {
            if (op.userId == outgoing)
                return stop(wrongHandover, error, Focus::Name);
            if (hooks.mayTakeOver && !hooks.mayTakeOver(op.userId)) {
                res.message = LoginMessage{{}, {}, Focus::Name, false, {}};
                return res;
            }
        } else if (lastOpen && lastUser != op.userId) {
            return stop(notOff, error, Focus::Name);
        }
        res.uid = op.userId;
        res.userName = displayName(op.userId, op.userName, op.userMemo);
        res.userPassword = op.userPassword;
        if (oldForm) {
            const QString fresh = password::hash(typed);
            const int id = op.userId;
            const QString replaced = op.userPassword;
            rehash = [&res, &db, fresh, id, replaced] {
                if (storeOperatorPassword(db, id, fresh, replaced))
                    res.userPassword = fresh;
                return true;
            };
        }
    }

    if (handover) {
        const Money float_ = hooks.nextFloat;
        const auto opened = handOverShift(db, in.mid, outgoing, in.actMoney - float_, res.uid, float_);
        if (!opened.ok()) {
            res = LoginResult{};
            return dbStop(opened.error);
        }
        res.shiftStart = opened.value->startdate;
        res.shiftFloat = float_;
        res.handedOver = true;
    } else if (lastOpen && lastUser == res.uid) {
        res.shiftStart = (*last.value)->startdate;
        res.shiftFloat = (*last.value)->inimoney;
        res.resumed = true;
    } else {
        std::optional<Money> float_ = hooks.askFloat ? hooks.askFloat() : std::optional<Money>(Money());
        if (!float_) {
            res = LoginResult{};
            return res;
        }
        const auto opened = openShift(db, in.mid, res.uid, *float_);
        if (!opened.ok()) {
            res = LoginResult{};
            return dbStop(opened.error);
        }
        res.shiftStart = opened.value->startdate;
        res.shiftFloat = *float_;
    }
    if (rehash)
        rehash();
    res.loggedIn = true;
    return res;
}

// ---- shift report -----------------------------------------------------------------------

DbResult<std::vector<ReportLine>> shiftReport(const QSqlDatabase &db, const ShiftReportInput &in)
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
        return {std::nullopt, q.lastError()};
    const Money sales = readMoney(db, q.value(0));
    const Money returns = readMoney(db, q.value(1));
    const Money saleCash = readMoney(db, q.value(2));
    const Money credit = readMoney(db, q.value(3));
    const Money members = readMoney(db, q.value(4));
    const Money anonymous = readMoney(db, q.value(5));
    const Money cash = readMoney(db, q.value(6));
    q.finish();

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
        return {std::nullopt, m.lastError()};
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
        auto same = std::find_if(methods.begin(), methods.end(),
                                 [&](const ReportLine &l) { return l.label == label; });
        if (same != methods.end())
            same->amount += amount;
        else
            methods.push_back({label, amount});
    }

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
    lines.push_back({QStringLiteral("实收金额"), cash + in.float_});
    return {lines, {}};
}

} // namespace till
