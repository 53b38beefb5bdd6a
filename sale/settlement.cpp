#include "settlement.h"

#include "bill.h"
#include "cursor.h"
#include "dialect.h"
#include "procedures.h"
#include "schema.h"
#include "transaction.h"

#include <QSqlQuery>

#include <algorithm>

namespace sale {

namespace {

using platform::DbError;
using platform::Status;

Money moneyAt(const cursor::Cursor *c, qint64 row, const QString &column)
{
    return c->value(row, column).value<Money>();
}

const platform::Column &schemaColumn(const char *table, const char *column)
{
    return *core::schemaTable(QString::fromUtf8(table))->column(QString::fromUtf8(column));
}

// A statement prepared once and run for every row it writes.
class Prepared {
public:
    Prepared(const QSqlDatabase &db, const QString &sql) : q_(db)
    {
        platform::Dialect::prepareQuery(q_);
        ok_ = q_.prepare(sql);
    }
    Status run(const QVariantList &values)
    {
        if (!ok_)
            return DbError::of(q_);
        for (int i = 0; i < values.size(); ++i)
            q_.bindValue(i, values.at(i));
        if (!q_.exec())
            return DbError::of(q_);
        return {};
    }
    QSqlQuery &query() { return q_; }

private:
    QSqlQuery q_;
    bool ok_ = false;
};

} // namespace

Settlement::Settlement(const Bill &bill, SettlementSettings settings, QSqlDatabase db, QString payMethodName)
    : bill_(bill), settings_(std::move(settings)), db_(std::move(db)), payMethodName_(std::move(payMethodName))
{
    settings_.warehouse = settings_.warehouse.trimmed();
}

bool Settlement::isReturn() const { return bill_.saleType == SaleTypeReturn; }

Money Settlement::change() const { return bill_.paid() - bill_.total(); }

Status Settlement::refuse(Refusal why, const QString &text)
{
    refusal_ = why;
    return DbError::message(text);
}

platform::Result<QString> Settlement::settle()
{
    const std::optional<QString> number = core::GetCodeNumber(db_, QStringLiteral("LS"));
    if (!number)
        return DbError::message(kSaveFailed);
    if (const Status written = write(*number); !written)
        return written.error();
    return *number;
}

Status Settlement::write(const QString &number)
{
    refusal_ = Refusal::None;
    foundWritten_ = false;
    customerId_ = -1;
    stockChanges_.clear();
    const Status written = platform::inTransaction(db_, [&] { return writeAll(number); });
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

    // A retry after the answer to a commit was lost: the document is there already.
    {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM TabSell WHERE sellCodeNumber = ?"));
        q.addBindValue(number);
        if (!q.exec() || !q.next())
            return DbError::of(q);
        if (q.value(0).toInt() > 0) {
            foundWritten_ = true;
            return {};
        }
    }

    // The change goes back from the cash row alone.
    qint64 cashRow = 0;
    for (qint64 r : pays->rowIds())
        if (pays->value(r, pay::PayId).toLongLong() == -1)
            cashRow = r;
    if (z > Money() && (cashRow == 0 || moneyAt(pays, cashRow, pay::Amount) < z))
        return refuse(Refusal::Change, kChangeOverCash);

    // The customer, read inside the transaction.
    if (!bill_.custcode.trimmed().isEmpty()) {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT customerId FROM TabCustomer WHERE customerCode = ?"));
        q.addBindValue(bill_.custcode);
        if (!q.exec())
            return DbError::of(q);
        int found = 0;
        while (q.next()) {
            customerId_ = q.value(0).toLongLong();
            ++found;
        }
        if (found != 1) {
            customerId_ = -1;
            return refuse(Refusal::Customer, kNoSuchCustomer);
        }
    }

    // The header.
    const Money amount = total * sign;
    const Money paid = z < Money() ? (total + z) * sign : total * sign;
    const Money owed = z < Money() ? (ret ? z : -z) : Money();
    {
        Prepared header(db_, QStringLiteral(
            "INSERT INTO TabSell (sellCodeNumber, sellCustomer, sellMoneyCount, sellMoneyPay, sellMoneyShort, sellMemo, "
            "sellUser, sellMethod, SellEmployeeKey, selltype, Paymethod, cwhcode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        if (Status s = header.run({number, customerId_, d.bindMoney(amount), d.bindMoney(paid), d.bindMoney(owed),
                                   ret ? QStringLiteral("前台退货") : QStringLiteral("前台销售"), settings_.operatorId,
                                   d.bindBit(!ret), QString::number(bill_.employee), ret ? 5 : 1,
                                   payMethodName_.trimmed(), wh});
            !s)
            return s;
    }

    // The lines and the stock of the warehouse.
    Prepared lineInsert(db_, QStringLiteral(
        "INSERT INTO TabList (listCodeNumber, listGoods, listUnitPrice, ListUnits, listCount, listMoney, ListRebate, "
        "ListRebatePrice, ListProfit, cwhcode, ListURprice) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QStringList stockKeys{QStringLiteral("goodsid"), QStringLiteral("cwhcode")};
    Prepared stockUpsert(db_, d.upsertSql(QStringLiteral("goodsstock"), stockKeys, {QStringLiteral("stockqty")},
                                          platform::Dialect::OnConflict::Add));
    const platform::Column &stockQty = schemaColumn("goodsstock", "stockqty");
    const bool guardStock = settings_.fkcxs.trimmed() == QStringLiteral("否");
    for (qint64 r : lines->rowIds()) {
        const qint64 goods = lines->value(r, line::GoodsId).toLongLong();
        const Money qty = moneyAt(lines, r, line::Quantity);
        const Money lineAmount = moneyAt(lines, r, line::Amount);
        const Money profit = qty * moneyAt(lines, r, line::Price) - moneyAt(lines, r, line::Cost) * qty;
        const Money unitPrice = lineAmount / qty;
        const Money q = ret ? qty : -qty;

        if (guardStock && !ret) {
            QSqlError e;
            const std::optional<bool> taken =
                d.guardedAdd(db_, QStringLiteral("goodsstock"), stockQty, stockKeys, {goods, wh}, q.toDouble(), &e);
            if (!taken)
                return DbError::of(e, db_);
            if (!*taken)
                return refuse(Refusal::Stock, kNoNegativeStock);
        } else if (Status s = stockUpsert.run({goods, wh, q.toDouble()}); !s) {
            return s;
        }

        stockChanges_.push_back({goods, q});
        if (Status s = lineInsert.run({number, goods, d.bindMoney(moneyAt(lines, r, line::RefPrice)),
                                       lines->value(r, line::Unit).toString(), d.bindMoney(q),
                                       d.bindMoney(lineAmount * sign), moneyAt(lines, r, line::Discount).toDouble(),
                                       d.bindMoney(unitPrice), d.bindMoney(profit * sign), wh, d.bindMoney(unitPrice)});
            !s)
            return s;
    }

    // The payments: the change comes off the cash row.
    Money card;
    Prepared payInsert(db_, QStringLiteral(
        "INSERT INTO TabSellPay (PayMethod, PayMoney, PayCodeNumber, userid, sellEmployeeKey, selltype) "
        "VALUES (?, ?, ?, ?, ?, 0)"));
    for (qint64 r : pays->rowIds()) {
        const qint64 method = pays->value(r, pay::PayId).toLongLong();
        Money payment = moneyAt(pays, r, pay::Amount);
        if (r == cashRow && z > Money())
            payment -= z;
        if (method == -2)
            card = payment * sign;
        if (Status s = payInsert.run({method, d.bindMoney(payment * sign), number, settings_.operatorId,
                                      QString::number(bill_.employee)});
            !s)
            return s;
    }

    // The customer's spending, and the card balance that can never go below 0.
    if (customerId_ != -1) {
        Prepared spent(db_, QStringLiteral(
            "UPDATE TabCustomer SET customerCountMoney = COALESCE(customerCountMoney, 0) + ? WHERE customerId = ?"));
        if (Status s = spent.run({d.bindMoney(amount), customerId_}); !s)
            return s;
        if (!card.isZero()) {
            QSqlError e;
            const std::optional<bool> taken =
                d.guardedAdd(db_, QStringLiteral("TabCustomer"), schemaColumn("TabCustomer", "customerBalance"),
                             {QStringLiteral("customerId")}, {customerId_}, d.bindMoney(-card), &e);
            if (!taken)
                return DbError::of(e, db_);
            if (!*taken) {
                QSqlQuery q(db_);
                platform::Dialect::prepareQuery(q);
                q.prepare(QStringLiteral("SELECT customerBalance FROM TabCustomer WHERE customerId = ?"));
                q.addBindValue(customerId_);
                if (!q.exec() || !q.next())
                    return DbError::of(q);
                const Money balance = d.readMoney(q.value(0));
                const int dec = settings_.priceDec;
                return refuse(Refusal::CardBalance,
                              QStringLiteral("会员卡余额不足，仅剩 ") + balance.toString(dec) + QStringLiteral(" 元，") +
                                  QStringLiteral("请另支付 ") + (card - balance).toString(dec) + QStringLiteral(" 元。") +
                                  QStringLiteral("\r\n\r\n请重设付款方式！"));
            }
        }
    }
    return {};
}

} // namespace sale
