#include "settlement.h"

#include "bill.h"
#include "checks.h"
#include "cursor.h"
#include "dialect.h"
#include "procedures.h"
#include "schema.h"
#include "session.h"
#include "transaction.h"

#include <QCryptographicHash>
#include <QSqlDriver>
#include <QSqlResult>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace sale {

namespace {

using platform::DbError;
using platform::Status;

Money moneyAt(const cursor::Cursor *c, qint64 row, const QString &column)
{
    return c->value(row, column).value<Money>();
}

// A line's own profit: quantity x unit price - quantity x weighted cost.
Money lineProfit(const cursor::Cursor *lines, qint64 r)
{
    const Money qty = moneyAt(lines, r, line::Quantity);
    return qty * moneyAt(lines, r, line::Price) - moneyAt(lines, r, line::Cost) * qty;
}

const platform::Column &schemaColumn(const char *table, const char *column)
{
    return *core::schemaTable(QString::fromUtf8(table))->column(QString::fromUtf8(column));
}

// The settlements' statements on one connection's session, each prepared once: on
// PostgreSQL a prepare costs a round trip and its release another, which for a bill of few
// lines would be most of its writes; SQLite's prepare costs a parse. A new session (a
// reconnect) starts afresh, and so does a write that failed. The store lives for the run
// and is never freed at exit, when the drivers may be gone before it.
class SessionStatements {
public:
    // The store of `db`'s session; null on other drivers than SQLite and PostgreSQL.
    static SessionStatements *of(const QSqlDatabase &db)
    {
        // Settlement::write asks first, outside its transaction (see there).
        static thread_local SessionStatements *kept = nullptr;
        const std::optional<std::pair<const void *, int>> session = sessionOf(db);
        if (!session)
            return nullptr;
        // A connection removed meanwhile leaves the kept one without its driver.
        if (!kept || kept->session_ != *session || kept->db_.driver() != db.driver()
            || kept->db_.connectionName() != db.connectionName()) {
            delete kept;
            kept = new SessionStatements(db, *session);
        }
        return kept;
    }
    static void forgetAll(const QSqlDatabase &db)
    {
        if (SessionStatements *kept = of(db))
            kept->statements_.clear();
    }
    // The statement for `sql`, taken out until given back (so two users never share one).
    std::unique_ptr<QSqlQuery> take(const QString &sql)
    {
        const auto kept = statements_.find(sql);
        if (kept == statements_.end())
            return nullptr;
        std::unique_ptr<QSqlQuery> q = std::move(kept->second);
        statements_.erase(kept);
        // SQLite's driver finalizes its statements when the file is closed; a file opened
        // again may sit at the same address, so a statement is checked before its reuse.
        const QVariant stmt = q->result() ? q->result()->handle() : QVariant();
        if (qstrcmp(stmt.typeName(), "sqlite3_stmt*") == 0 && !*static_cast<void *const *>(stmt.constData()))
            return nullptr;
        return q;
    }
    // Back into the store of `db`'s session, on which the caller prepared it.
    static void giveBack(const QSqlDatabase &db, const QString &sql, std::unique_ptr<QSqlQuery> q)
    {
        SessionStatements *kept = of(db);
        if (!kept)
            return;
        q->finish();
        kept->statements_.emplace(sql, std::move(q));
    }

    using Session = std::pair<const void *, int>;
    // The driver's connection (PostgreSQL: with the server process behind it, so a reopened
    // connection is another session); none for other drivers.
    static std::optional<Session> sessionOf(const QSqlDatabase &db)
    {
        const QSqlDriver *driver = db.driver();
        const QVariant h = driver ? driver->handle() : QVariant();
        if (!h.isValid())
            return std::nullopt;
        if (qstrcmp(h.typeName(), "sqlite3*") == 0) {
            const void *file = *static_cast<void *const *>(h.constData());
            return file ? std::optional<Session>(Session{file, 0}) : std::nullopt;
        }
        if (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0)
            return std::nullopt;
        PGconn *conn = *static_cast<PGconn *const *>(h.constData());
        if (!conn || PQstatus(conn) != CONNECTION_OK)
            return std::nullopt;
        return Session{conn, PQbackendPID(conn)};
    }

private:
    SessionStatements(const QSqlDatabase &db, Session session) : db_(db), session_(session) {}

    QSqlDatabase db_;   // keeps the driver while its statements are kept
    Session session_;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> statements_;
};

// A statement prepared once (once per session on PostgreSQL) and run for every row it writes.
class Prepared {
public:
    Prepared(const QSqlDatabase &db, const QString &sql) : db_(db), sql_(sql)
    {
        session_ = SessionStatements::sessionOf(db);
        if (SessionStatements *kept = SessionStatements::of(db))
            q_ = kept->take(sql);
        if (q_) {
            ok_ = true;
            return;
        }
        q_ = std::make_unique<QSqlQuery>(db);
        platform::Dialect::prepareQuery(*q_);
        ok_ = q_->prepare(sql);
    }
    ~Prepared()
    {
        // Kept only when prepared on the session that is still there.
        if (ok_ && session_ && SessionStatements::sessionOf(db_) == session_)
            SessionStatements::giveBack(db_, sql_, std::move(q_));
    }
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;

    Status run(const QVariantList &values)
    {
        if (!ok_)
            return DbError::of(*q_);
        for (int i = 0; i < values.size(); ++i)
            q_->bindValue(i, values.at(i));
        if (!q_->exec())
            return DbError::of(*q_);
        return {};
    }
    QSqlQuery &query() { return *q_; }

private:
    QSqlDatabase db_;
    QString sql_;
    std::optional<SessionStatements::Session> session_;
    std::unique_ptr<QSqlQuery> q_;
    bool ok_ = false;
};

// A relative change of `column` that refuses to go below 0, as the dialect's guarded add,
// through a statement kept for the session. Null when the statement failed.
std::optional<bool> guardedAdd(QSqlDatabase &db, const platform::Dialect &d, const QString &table,
                               const platform::Column &column, const QStringList &keys, const QVariantList &keyValues,
                               const QVariant &change, Status *failed)
{
    Prepared q(db, d.guardedAddSql(table, column, keys));
    QVariantList values{change};
    values << keyValues << change;
    if (Status s = q.run(values); !s) {
        *failed = s;
        return std::nullopt;
    }
    return q.query().numRowsAffected() > 0;
}

// One batch a line took from or gave back to.
struct BatchEntry {
    QString code;
    QDate productDate;
    Money unitCost;
    Money quantity;   // signed: negative taken
};

const QString kBatchColumns = QStringLiteral("listId, RemainQty, listCount, ListRebatePrice, ProductDate, BatchCode");

// The batches of a goods kept by batch: a sale takes from the oldest remainders first, a
// return fills up the newest lines sold from first. The rows are locked as they are read,
// in one fixed order, and changed relatively; a remainder never goes below 0 nor above its
// line's count; a return fills only inbound lines of the documents `inbound` names. Returns
// the cost of what the batches covered and the quantity they did not.
platform::Result<std::pair<Money, Money>> walkBatches(QSqlDatabase &db, const platform::Dialect &d, qint64 goods,
                                                      const QString &wh, Money q, const QString &inbound,
                                                      std::vector<BatchEntry> &entries)
{
    const bool sale = q < Money();
    const QString own = QStringLiteral("listGoods = ? AND TRIM(cwhcode) = ? AND listCount > 0 AND TRIM(BatchCode) <> ''");
    const QString sql = sale
        ? d.selectForUpdate(kBatchColumns, QStringLiteral("TabList"), own + QStringLiteral(" AND RemainQty > 0"),
                            QStringLiteral("ListDate, listId"))
        : d.selectForUpdate(kBatchColumns, QStringLiteral("TabList"),
                            own + QStringLiteral(" AND COALESCE(RemainQty, 0) <> ") + d.moneyAsNumber(QStringLiteral("listCount"))
                                + QStringLiteral(" AND substr(LTRIM(listCodeNumber), 1, 2) IN (%1)").arg(inbound),
                            QStringLiteral("ListDate DESC, listId DESC"));
    Prepared read(db, sql);
    if (Status s = read.run({goods, wh}); !s)
        return s.error();
    QSqlQuery &rows = read.query();
    struct Batch {
        qint64 id;
        Money remain, count, cost;
        QDate date;
        QString code;
    };
    std::vector<Batch> batches;
    while (rows.next())
        batches.push_back({rows.value(0).toLongLong(), Money::fromDouble(rows.value(1).toDouble()), d.readMoney(rows.value(2)),
                           d.readMoney(rows.value(3)), d.readDate(rows.value(4)), rows.value(5).toString()});

    Money left = q.abs();
    Money cost;
    for (const Batch &b : batches) {
        if (left <= Money())
            break;
        const Money room = sale ? b.remain : b.count - b.remain;
        if (room <= Money())
            continue;
        const Money moved = std::min(room, left);
        // Emptied or filled to its count: an absolute value, else a relative change.
        QString set;
        QVariantList values;
        if (moved == room) {
            set = sale ? QStringLiteral("UPDATE TabList SET RemainQty = 0 WHERE listId = ?")
                       : QStringLiteral("UPDATE TabList SET RemainQty = %1 WHERE listId = ?")
                             .arg(d.moneyAsNumber(QStringLiteral("listCount")));
            values = {b.id};
        } else {
            set = QStringLiteral("UPDATE TabList SET RemainQty = RemainQty + ? WHERE listId = ?");
            values = {(sale ? -moved : moved).toDouble(), b.id};
        }
        Prepared update(db, set);
        if (Status s = update.run(values); !s)
            return s.error();
        entries.push_back({b.code, b.date, b.cost, sale ? -moved : moved});
        cost += moved * b.cost;
        left -= moved;
    }
    return std::pair{cost, std::max(left, Money())};
}

} // namespace

Settlement::Settlement(const Bill &bill, SettlementSettings settings, QSqlDatabase db, QString payMethodName)
    : bill_(bill), settings_(std::move(settings)), db_(std::move(db)), payMethodName_(std::move(payMethodName))
{
    settings_.warehouse = settings_.warehouse.trimmed();
}

bool Settlement::isReturn() const { return bill_.saleType == SaleTypeReturn; }

QString Settlement::prefix() const
{
    if (!isOlder())
        return QStringLiteral("LS");
    return isReturn() ? QStringLiteral("XT") : QStringLiteral("XS");
}

Money Settlement::change() const
{
    return (isOlder() ? settings_.received : Money()) + bill_.paid() - bill_.total();
}

Status Settlement::refuse(Refusal why, const QString &text)
{
    refusal_ = why;
    return DbError::message(text);
}

void Settlement::recomputeProfits(Bill &bill)
{
    cursor::Cursor *lines = bill.lines();
    for (qint64 r : lines->rowIds())
        lines->setValue(r, line::Profit, QVariant::fromValue(bill.storedPrice(lineProfit(lines, r))));
}

QByteArray Settlement::fingerprint() const
{
    QStringList parts{bill_.saleType, bill_.custcode.trimmed(), QString::number(bill_.employee), payMethodName_.trimmed(),
                      settings_.warehouse, settings_.received.toPlainString(), QString::number(settings_.credit)};
    const cursor::Cursor *lines = bill_.lines();
    for (qint64 r : lines->rowIds())
        for (const QString &c : {line::GoodsId, line::Quantity, line::Amount, line::Price, line::RefPrice, line::Discount})
            parts << lines->value(r, c).toString();
    const cursor::Cursor *pays = bill_.pays();
    for (qint64 r : pays->rowIds())
        parts << pays->value(r, pay::PayId).toString() << moneyAt(pays, r, pay::Amount).toPlainString();
    return QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha256);
}

std::optional<QString> Settlement::reusableNumber(const LostWrite &lost) const
{
    // A write whose connection was lost may have been committed all the same (the answer to
    // its commit never came). Its number is drawn for this till alone and the unique key of
    // the document number admits one document under it, so the same bill confirmed again
    // reuses it: the write then finds the document and writes nothing, or writes it once. A
    // new number there could write the sale a second time. A bill changed since is another
    // sale and draws a new number, as does every retry after a write that surely failed.
    if (lost.number.isEmpty() || lost.bill != fingerprint())
        return std::nullopt;
    return lost.number;
}

Status Settlement::checkEarlierWrite(LostWrite &lost)
{
    refusal_ = Refusal::None;
    if (lost.number.isEmpty() || reusableNumber(lost))
        return {};
    QSqlQuery q(db_);
    if (const Status asked = platform::run(q, QStringLiteral("SELECT COUNT(*) FROM TabSell WHERE sellCodeNumber = ?"),
                                           {lost.number});
        !asked)
        return asked;
    if (!q.next())
        return DbError::of(q);
    const QString number = lost.number;
    lost = {};
    if (q.value(0).toLongLong() > 0)
        return refuse(Refusal::EarlierSale, kEarlierSaleStands.arg(number));
    return {};
}

LostWrite Settlement::lostWrite(const QString &number, const Status &written) const
{
    if (written || !written.error().isConnectionLost())
        return {};
    return {number, fingerprint()};
}

platform::Result<QString> Settlement::settle(LostWrite *lost)
{
    std::optional<QString> number = lost ? reusableNumber(*lost) : std::nullopt;
    if (!number) {
        db_ = platform::liveConnection(db_.connectionName());
        if (lost)
            if (const Status earlier = checkEarlierWrite(*lost); !earlier)
                return earlier.error();
        number = core::GetCodeNumber(db_, prefix());
        if (!number)
            return DbError::message(kSaveFailed);
    }
    const Status written = write(*number);
    if (lost)
        *lost = lostWrite(*number, written);
    if (!written)
        return written.error();
    return *number;
}

qint64 Settlement::cashRow() const
{
    const cursor::Cursor *pays = bill_.pays();
    qint64 row = 0;
    for (qint64 r : pays->rowIds())
        if (pays->value(r, pay::PayId).toLongLong() == -1)
            row = r;
    return row;
}

Settlement::HeaderAmounts Settlement::headerAmounts() const
{
    // The older window owes only on a sale with its credit box ticked (paid is the received
    // amount then).
    const bool ret = isReturn();
    const int sign = ret ? -1 : 1;
    const Money total = bill_.total();
    const Money z = change();
    HeaderAmounts h{total * sign, z < Money() ? (total + z) * sign : total * sign,
                    z < Money() ? (ret ? z : -z) : Money()};
    if (isOlder()) {
        const bool credit = !ret && settings_.credit && z < Money();
        h.paid = credit ? settings_.received : total * sign;
        h.owed = credit ? -z : Money();
    }
    return h;
}

std::vector<std::pair<qint64, Money>> Settlement::payRows(const HeaderAmounts &h) const
{
    // The change comes off the cash row.
    const cursor::Cursor *pays = bill_.pays();
    const qint64 cash = cashRow();
    const Money z = change();
    std::vector<std::pair<qint64, Money>> rows;
    for (qint64 r : pays->rowIds()) {
        Money payment = moneyAt(pays, r, pay::Amount);
        if (!isOlder() && r == cash && z > Money())
            payment -= z;
        rows.emplace_back(pays->value(r, pay::PayId).toLongLong(), payment);
    }
    // The older window: a bill without pay rows is paid by the selected method.
    if (isOlder() && rows.empty())
        rows.emplace_back(settings_.payMethodId, h.paid.abs());
    return rows;
}

bool Settlement::holdsThisBill(const QString &number, Status *failed) const
{
    // What this write would have stored under the number: the header's customer, type,
    // operator, salesperson, warehouse and amount, each line's goods, quantity and amount,
    // each payment's method and amount. Anything else under the number is another sale.
    const platform::Dialect &d = platform::dialectOf(db_);
    const int sign = isReturn() ? -1 : 1;
    const HeaderAmounts header = headerAmounts();
    auto read = [&](const QString &sql, const QVariantList &values, const std::function<void(QSqlQuery &)> &row) {
        QSqlQuery q(db_);
        platform::Dialect::prepareQuery(q);
        if (const Status s = platform::run(q, sql, values); !s) {
            *failed = s;
            return false;
        }
        while (q.next())
            row(q);
        if (q.lastError().isValid()) {
            *failed = DbError::of(q);
            return false;
        }
        return true;
    };
    int headers = 0;
    bool same = true;
    const QString custcode = bill_.custcode.trimmed();
    if (!read(QStringLiteral("SELECT s.sellCustomer, s.sellMoneyCount, s.selltype, s.sellUser, s.SellEmployeeKey, "
                             "s.cwhcode, (SELECT COUNT(*) FROM TabCustomer c WHERE c.customerId = s.sellCustomer "
                             "AND c.customerCode = ?) FROM TabSell s WHERE s.sellCodeNumber = ?"),
              {bill_.custcode, number}, [&](QSqlQuery &q) {
                  ++headers;
                  const bool customer = custcode.isEmpty() ? q.value(0).toLongLong() == -1 : q.value(6).toInt() == 1;
                  same = same && customer && d.readMoney(q.value(1)) == header.amount
                         && q.value(2).toInt() == (isReturn() ? 5 : 1) && q.value(3).toInt() == settings_.operatorId
                         && q.value(4).toString().trimmed() == QString::number(bill_.employee)
                         && q.value(5).toString().trimmed() == settings_.warehouse;
              }))
        return false;
    if (headers != 1 || !same)
        return false;

    using Row = std::tuple<qint64, qint64, qint64>;
    std::vector<Row> expected, stored;
    const cursor::Cursor *lines = bill_.lines();
    for (qint64 r : lines->rowIds()) {
        const Money qty = moneyAt(lines, r, line::Quantity);
        expected.emplace_back(lines->value(r, line::GoodsId).toLongLong(), (isReturn() ? qty : -qty).units(),
                              (moneyAt(lines, r, line::Amount) * sign).units());
    }
    if (!read(QStringLiteral("SELECT listGoods, listCount, listMoney FROM TabList WHERE listCodeNumber = ?"), {number},
              [&](QSqlQuery &q) {
                  stored.emplace_back(q.value(0).toLongLong(), d.readMoney(q.value(1)).units(),
                                      d.readMoney(q.value(2)).units());
              }))
        return false;
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    if (expected != stored)
        return false;

    std::vector<std::pair<qint64, qint64>> payExpected, payStored;
    for (const auto &[method, payment] : payRows(header))
        payExpected.emplace_back(method, (payment * sign).units());
    if (!read(QStringLiteral("SELECT PayMethod, PayMoney FROM TabSellPay WHERE PayCodeNumber = ?"), {number},
              [&](QSqlQuery &q) { payStored.emplace_back(q.value(0).toLongLong(), d.readMoney(q.value(1)).units()); }))
        return false;
    std::sort(payExpected.begin(), payExpected.end());
    std::sort(payStored.begin(), payStored.end());
    return payExpected == payStored;
}

Status Settlement::write(const QString &number)
{
    refusal_ = Refusal::None;
    points_ = Money();
    points2_ = Money();
    stockNotice_.clear();
    foundWritten_ = false;
    customerId_ = -1;
    stockChanges_.clear();
    // A session the server ended since the last step is opened again first.
    if (!platform::Transaction::isOpen(db_))
        db_ = platform::liveConnection(db_.connectionName());
    // Statements of an ended session are let go here, before the transaction: their release
    // fails on the new session, which inside a transaction would end it on PostgreSQL.
    SessionStatements::of(db_);
    Status written = platform::inTransaction(db_, [&] { return writeAll(number); });
    // A retry after the answer to a commit was lost: the document is there already, and
    // the header's unique key refused it again (or a check refused the bill before). It
    // counts as this sale only when it is this very bill: a number taken by another
    // document is a failure like any other. This costs reads only when the write failed;
    // the same holds when that commit finishes only now.
    if (!written && !written.error().isConnectionLost()) {
        Status checked;
        if (holdsThisBill(number, &checked)) {
            foundWritten_ = true;
            written = {};
            refusal_ = Refusal::None;
            points_ = points2_ = Money();
            stockNotice_.clear();
            customerId_ = -1;
        }
    }
    if (!written && refusal_ == Refusal::None)
        SessionStatements::forgetAll(db_);
    if (!written || foundWritten_)
        stockChanges_.clear();
    return written;
}

void Settlement::applyToCache(cursor::Cursor *goods, cursor::Cursor *stock) const
{
    // A row with pending changes of its own keeps them; the new value becomes its value as read.
    auto setRead = [](cursor::Cursor *c, qint64 row, const QString &column, const QVariant &v) {
        const std::vector<qint64> changed = c->changedRows();
        const bool pending = std::find(changed.begin(), changed.end(), row) != changed.end();
        c->setValue(row, column, v);
        if (pending)
            c->setOriginal(row, c->columnIndex(column), v);
        else
            c->acceptRow(row);
    };
    const QString wh = settings_.warehouse;
    for (const StockChange &change : stockChanges_) {
        if (goods) {
            const QString current = QStringLiteral("当前库存");
            if (const qint64 row = goods->find(QStringLiteral("goodsId"), change.goods); row != 0)
                setRead(goods, row, current, goods->value(row, current).toDouble() + change.quantity.toDouble());
        }
        if (!stock)
            continue;
        qint64 row = 0;
        for (qint64 r : stock->rowIds())
            if (stock->value(r, QStringLiteral("goodsid")).toLongLong() == change.goods
                && stock->value(r, QStringLiteral("cwhcode")).toString().trimmed() == wh) {
                row = r;
                break;
            }
        if (row != 0) {
            setRead(stock, row, QStringLiteral("stockqty"),
                    stock->value(row, QStringLiteral("stockqty")).toDouble() + change.quantity.toDouble());
            continue;
        }
        // The first stock row of the warehouse: its key and quantity as the server holds them.
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT id, stockqty FROM goodsstock WHERE goodsid = ? AND cwhcode = ?"));
        q.addBindValue(change.goods);
        q.addBindValue(wh);
        if (!q.exec() || !q.next())
            continue;   // the next refresh brings it
        const qint64 added = stock->append();
        stock->setValue(added, QStringLiteral("id"), q.value(0).toLongLong());
        stock->setValue(added, QStringLiteral("goodsid"), change.goods);
        stock->setValue(added, QStringLiteral("cwhcode"), wh);
        stock->setValue(added, QStringLiteral("stockqty"), q.value(1).toDouble());
        stock->acceptRow(added);
    }
}

Status Settlement::writeAll(const QString &number)
{
    const platform::Dialect &d = platform::dialectOf(db_);
    const bool ret = isReturn();
    const int sign = ret ? -1 : 1;
    const Money total = bill_.total();
    const Money z = change();
    const cursor::Cursor *lines = bill_.lines();
    const cursor::Cursor *pays = bill_.pays();
    const QString &wh = settings_.warehouse;

    // The change goes back from the cash row alone.
    const qint64 cash = cashRow();
    const bool older = isOlder();
    if (!older && z > Money() && (cash == 0 || moneyAt(pays, cash, pay::Amount) < z))
        return refuse(Refusal::Change, kChangeOverCash);

    // The customer, read inside the transaction, with the flags of its points.
    qint64 customerSort = -1;
    bool birthday = false;
    bool holiday = false;
    if (!bill_.custcode.trimmed().isEmpty()) {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT customerId, customerSort, customerBirth FROM TabCustomer WHERE customerCode = ?"));
        q.addBindValue(bill_.custcode);
        if (!q.exec())
            return DbError::of(q);
        int found = 0;
        while (q.next()) {
            customerId_ = q.value(0).toLongLong();
            customerSort = q.value(1).isNull() ? -1 : q.value(1).toLongLong();
            const QDate birth = d.readDate(q.value(2));
            // The checks' rule: none for a customer stored without a birthday (1900).
            birthday = isBirthday(birth, settings_.today);
            ++found;
        }
        if (found != 1) {
            customerId_ = -1;
            return refuse(Refusal::Customer, kNoSuchCustomer);
        }
        QSqlQuery h(db_);
        h.prepare(QStringLiteral("SELECT COUNT(*) FROM holiday WHERE %1 <= ? AND %2 >= ?")
                      .arg(d.datePart(QStringLiteral("startDate")), d.datePart(QStringLiteral("enddate"))));
        h.addBindValue(d.bindDate(settings_.today));
        h.addBindValue(d.bindDate(settings_.today));
        if (!h.exec() || !h.next())
            return DbError::of(h);
        holiday = h.value(0).toInt() > 0;
    }
    const bool byAmount = settings_.jfsz.startsWith(QStringLiteral("金额"));
    // The older window reads the second account's step and points too.
    Prepared rules(db_, QStringLiteral(
        "SELECT goodsmoney, goodspoint, goodsbirthpoint, goodsHolpoint%1 FROM integral WHERE integraltype = ? "
        "AND (customerSort = ? OR customerSort = -1) AND (goodsId = ? OR goodsId = -1) "
        "ORDER BY customerSort DESC, goodsId DESC")
        .arg(older ? QStringLiteral(", Hairmoney, hairpoint, hairbirthpoint, hairHolpoint") : QString()));
    Money points;
    Money points2;

    // The header; the older window records the bill's profit.
    const HeaderAmounts header = headerAmounts();
    const Money amount = header.amount;
    const Money paid = header.paid;
    const Money owed = header.owed;
    {
        QVariantList values{number, customerId_, d.bindMoney(amount), d.bindMoney(paid), d.bindMoney(owed),
                            ret ? QStringLiteral("前台退货") : QStringLiteral("前台销售"), settings_.operatorId,
                            d.bindBit(!ret), QString::number(bill_.employee), ret ? 5 : 1,
                            payMethodName_.trimmed(), wh};
        QString sql = QStringLiteral(
            "INSERT INTO TabSell (sellCodeNumber, sellCustomer, sellMoneyCount, sellMoneyPay, sellMoneyShort, sellMemo, "
            "sellUser, sellMethod, SellEmployeeKey, selltype, Paymethod, cwhcode%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?%2)");
        if (older) {
            Money profit;
            for (qint64 r : lines->rowIds())
                profit += lineProfit(lines, r);
            values << d.bindMoney(profit * sign);
            sql = sql.arg(QStringLiteral(", SellProfit"), QStringLiteral(", ?"));
        } else {
            sql = sql.arg(QString(), QString());
        }
        Prepared header(db_, sql);
        if (Status s = header.run(values); !s)
            return s;
    }

    // The rows two tills can both change are taken in one order, so neither waits for the
    // other for good: the batch lines of the bill's batch goods (in goods order), then the
    // stock rows (in goods order, late, so they are held briefly), then the customer.
    // SQLite's write transaction already holds the whole database.
    if (d.hasRowLocks() && lines->rowCount() > 1) {
        std::set<qint64> batchGoods;
        for (qint64 r : lines->rowIds())
            if (lines->value(r, line::CostMethod).toInt() == 2)
                batchGoods.insert(lines->value(r, line::GoodsId).toLongLong());
        if (batchGoods.size() > 1) {
            QStringList marks;
            QVariantList values{wh};
            for (qint64 g : batchGoods) {
                marks << QStringLiteral("?");
                values << g;
            }
            Prepared lock(db_, d.selectForUpdate(QStringLiteral("listGoods"), QStringLiteral("TabList"),
                                        QStringLiteral("TRIM(cwhcode) = ? AND listCount > 0 AND TRIM(BatchCode) <> '' "
                                                       "AND listGoods IN (%1)")
                                            .arg(marks.join(QStringLiteral(", "))),
                                        QStringLiteral("listGoods, ListDate, listId")));
            if (Status s = lock.run(values); !s)
                return s;
        }
    }

    // The lines.
    Prepared lineInsert(db_, older ? QStringLiteral(
        "INSERT INTO TabList (listCodeNumber, listGoods, listUnitPrice, listCount, listMoney, ListRebate, "
        "ListRebatePrice, ListProfit, cwhcode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)") : QStringLiteral(
        "INSERT INTO TabList (listCodeNumber, listGoods, listUnitPrice, ListUnits, listCount, listMoney, ListRebate, "
        "ListRebatePrice, ListProfit, cwhcode, ListURprice) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Prepared batchInsert(db_, QStringLiteral(
        "INSERT INTO tablist_batchcode (listcodenumber, goodsid, batchcode, productdate, goodsunits, UnitPrice, amount) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (qint64 r : lines->rowIds()) {
        const qint64 goods = lines->value(r, line::GoodsId).toLongLong();
        const Money qty = moneyAt(lines, r, line::Quantity);
        const Money lineAmount = moneyAt(lines, r, line::Amount);
        Money profit = lineProfit(lines, r);
        const Money unitPrice = lineAmount / qty;
        const Money q = ret ? qty : -qty;

        // Goods kept by batch: the batches pay the cost; what they cannot cover costs the
        // goods' weighted price.
        std::vector<BatchEntry> entries;
        const bool byBatch = lines->value(r, line::CostMethod).toInt() == 2;
        if (byBatch) {
            const QString inbound = older ? QStringLiteral("'CR', 'DB', 'ZZ'") : QStringLiteral("'CR', 'DB', 'ZZ', 'BD', 'PD'");
            const auto walked = walkBatches(db_, d, goods, wh, q, inbound, entries);
            if (!walked)
                return walked.error();
            // The older window keeps the line's own profit and writes no batch rows.
            if (older)
                entries.clear();
            else
                profit = lineAmount - walked->first - walked->second * moneyAt(lines, r, line::Cost);
        }
        QVariantList lineValues{number, goods, d.bindMoney(moneyAt(lines, r, line::RefPrice))};
        if (!older)
            lineValues << lines->value(r, line::Unit).toString();
        lineValues << d.bindMoney(q) << d.bindMoney(lineAmount * sign) << moneyAt(lines, r, line::Discount).toDouble()
                   << d.bindMoney(unitPrice) << d.bindMoney(profit * sign) << wh;
        if (!older)
            lineValues << d.bindMoney(unitPrice);
        if (Status s = lineInsert.run(lineValues); !s)
            return s;

        // One batch row per batch, unit and cost, the quantities summed.
        std::vector<BatchEntry> grouped;
        for (const BatchEntry &e : entries) {
            auto same = std::find_if(grouped.begin(), grouped.end(), [&](const BatchEntry &g) {
                return g.code == e.code && g.productDate == e.productDate && g.unitCost == e.unitCost;
            });
            if (same == grouped.end())
                grouped.push_back(e);
            else
                same->quantity += e.quantity;
        }
        for (const BatchEntry &g : grouped) {
            if (g.quantity.isZero())
                continue;
            if (Status s = batchInsert.run({number, goods, g.code, d.bindDate(g.productDate),
                                            lines->value(r, line::Unit).toString(), d.bindMoney(g.unitCost),
                                            d.bindMoney(g.quantity)});
                !s)
                return s;
        }

        // Points, for a customer's lines that earn them.
        // The older window: only goods that earn points, whatever tjjf and cxjf say.
        const bool earns = lines->value(r, line::EarnsPoints).toBool();
        const bool special = older ? !earns : !earns && settings_.tjjf == QStringLiteral("是");
        const bool promoted = !older && lines->value(r, line::Promotion).toBool() && settings_.cxjf == QStringLiteral("否");
        if (customerId_ != -1 && !special && !promoted) {
            if (Status s = rules.run({byAmount ? QStringLiteral("金额") : QStringLiteral("商品"), customerSort,
                                      lines->value(r, line::Sort).toLongLong()});
                !s)
                return s;
            QSqlQuery &rule = rules.query();
            if (rule.next()) {
                if (byAmount) {
                    // Whole steps of the line's amount, each worth its points, the birthday's
                    // and the holiday's on a sale; from the rule's columns at `at`.
                    auto byStep = [&](int at) {
                        const Money step = d.readMoney(rule.value(at));
                        if (step <= Money())
                            return Money();
                        // Whole steps exactly: a rounded quotient would give a step the
                        // amount did not reach.
                        const int64_t steps = lineAmount.abs().units() / step.units();
                        Money earned = d.readMoney(rule.value(at + 1)) * steps;
                        if (!ret && birthday)
                            earned += d.readMoney(rule.value(at + 2)) * steps;
                        if (!ret && holiday)
                            earned += d.readMoney(rule.value(at + 3)) * steps;
                        return earned;
                    };
                    points += byStep(0);
                    // The second account: its own step and points.
                    if (older)
                        points2 += byStep(4);
                } else {
                    Money earned = moneyAt(lines, r, line::Points) * qty;
                    if (holiday)
                        earned = earned * d.readMoney(rule.value(3));
                    points += earned;
                }
            }
            rule.finish();
        }
    }
    if (ret) {
        points = -points;
        points2 = -points2;
    }
    // A customer's points are whole: the bill's are rounded once, and that one value goes
    // to the points row and to the customer's counter alike, so the two never drift apart.
    points = points.rounded(0);
    points2 = points2.rounded(0);
    points_ = points;
    points2_ = points2;
    if (older && (!points.isZero() || !points2.isZero())) {
        Prepared marks(db_, QStringLiteral(
            "INSERT INTO TabMarks (CustomerId, MarksCount, MarksCount2, MarksMemo, UserId) VALUES (?, ?, ?, ?, ?)"));
        if (Status s = marks.run({customerId_, d.bindMoney(points), d.bindMoney(points2), number, settings_.operatorId}); !s)
            return s;
    } else if (!older && !points.isZero()) {
        Prepared marks(db_, QStringLiteral("INSERT INTO TabMarks (CustomerId, MarksCount, MarksMemo, UserId) VALUES (?, ?, ?, ?)"));
        if (Status s = marks.run({customerId_, d.bindMoney(points), number, settings_.operatorId}); !s)
            return s;
    }

    // The payments: the change comes off the cash row.
    Money card;
    Prepared payInsert(db_, QStringLiteral(
        "INSERT INTO TabSellPay (PayMethod, PayMoney, PayCodeNumber, userid, sellEmployeeKey, selltype) "
        "VALUES (?, ?, ?, ?, ?, 0)"));
    for (const auto &[method, payment] : payRows(header)) {
        if (method == -2)
            card = payment * sign;
        if (Status s = payInsert.run({method, d.bindMoney(payment * sign), number, settings_.operatorId,
                                      QString::number(bill_.employee)});
            !s)
            return s;
    }

    // The stock of the warehouse, one change per goods, in goods order: two tills whose
    // bills hold the same goods in another order would otherwise each wait for a row the
    // other changed or inserted first (a first stock row is an upsert, and two inserts of
    // one key wait for each other as updates do). Last before the customer: the stock rows
    // are the ones most tills share.
    const QStringList stockKeys{QStringLiteral("goodsid"), QStringLiteral("cwhcode")};
    const bool guardStock = settings_.fkcxs.trimmed() == QStringLiteral("否");
    {
        std::map<qint64, Money> byGoods;
        for (qint64 r : lines->rowIds())
            byGoods[lines->value(r, line::GoodsId).toLongLong()] += ret ? moneyAt(lines, r, line::Quantity)
                                                                        : -moneyAt(lines, r, line::Quantity);
        Prepared stockUpsert(db_, d.upsertSql(QStringLiteral("goodsstock"), stockKeys, {QStringLiteral("stockqty")},
                                              platform::Dialect::OnConflict::Add));
        const platform::Column &stockQty = schemaColumn("goodsstock", "stockqty");
        // The older window's refusal names the goods.
        auto nameOf = [&](qint64 goods) {
            for (qint64 r : lines->rowIds())
                if (lines->value(r, line::GoodsId).toLongLong() == goods)
                    return lines->value(r, line::Name).toString().trimmed();
            return QString();
        };
        for (const auto &[goods, q] : byGoods) {
            if (guardStock && !ret) {
                Status failed;
                const std::optional<bool> taken =
                    guardedAdd(db_, d, QStringLiteral("goodsstock"), stockQty, stockKeys, {goods, wh}, q.toDouble(), &failed);
                if (!taken)
                    return failed;
                if (!*taken) {
                    if (!older)
                        return refuse(Refusal::Stock, kNoNegativeStock);
                    stockNotice_ = QStringLiteral("商品") + nameOf(goods) + QStringLiteral("库存不足!无法继续!");
                    return refuse(Refusal::Stock, kOlderNoStock);
                }
            } else if (Status s = stockUpsert.run({goods, wh, q.toDouble()}); !s) {
                return s;
            }
            stockChanges_.push_back({goods, q});
        }
    }

    // The customer's spending, and the card balance that can never go below 0.
    if (customerId_ != -1) {
        Prepared spent(db_, QStringLiteral(
            "UPDATE TabCustomer SET customerCountMoney = COALESCE(customerCountMoney, 0) + ?, "
            "customerMarks = COALESCE(customerMarks, 0) + ?, customerMarks2 = COALESCE(customerMarks2, 0) + ? "
            "WHERE customerId = ?"));
        auto whole = [](Money p) { return qlonglong(p.units() / Money::Scale); };
        if (Status s = spent.run({d.bindMoney(amount), whole(points), whole(points2), customerId_}); !s)
            return s;
        if (!card.isZero()) {
            Status failed;
            const std::optional<bool> taken =
                guardedAdd(db_, d, QStringLiteral("TabCustomer"), schemaColumn("TabCustomer", "customerBalance"),
                             {QStringLiteral("customerId")}, {customerId_}, d.bindMoney(-card), &failed);
            if (!taken)
                return failed;
            if (!*taken) {
                QSqlQuery q(db_);
                platform::Dialect::prepareQuery(q);
                q.prepare(QStringLiteral("SELECT customerBalance FROM TabCustomer WHERE customerId = ?"));
                q.addBindValue(customerId_);
                if (!q.exec() || !q.next())
                    return DbError::of(q);
                const Money balance = d.readMoney(q.value(0));
                return refuse(Refusal::CardBalance, cardBalanceMessage(balance, card, settings_.priceDec));
            }
        }
    }
    return {};
}

} // namespace sale
