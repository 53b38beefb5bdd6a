/*
 * Tests a bill against its payments, its customer and the database, telling or asking the user
 * where something is wrong. The check functions return true to go on and false to stop, and a
 * failed query stops them as well. chk_owe() answers the other way round: true means stop.
 * readCustomer() supplies the record that checkCredit() and checkMemberCard() work on, so it has
 * to run before them. A debt appears throughout as negative change, paid less total.
 */
#include "checks.h"

#include "bill.h"
#include "cursor.h"
#include "dialect.h"
#include "dialogs.h"
#include "errors.h"
#include "settlement.h"

#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <vector>

namespace sale {

namespace {

const QString kError = QStringLiteral("错误");
const QString kNotice = QStringLiteral("提示");
const QString kSystemNotice = QStringLiteral("系统提示");
const QString kCrLf = QStringLiteral("\r\n");

// Always gives false, so a check can show its message and fail in one return statement.
bool refuse(const QString &text, const QString &title = kError)
{
    platform::messageBox(text, title, platform::Icon::Stop);
    return false;
}

bool askYes(const QString &text, const QString &title)
{
    return platform::messageBox(text, title, platform::Icon::Question, platform::Buttons::YesNo) == platform::Answer::Yes;
}

// A query with its values bound, run; a failure is reported and gives nothing.
std::optional<QSqlQuery> run(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    // An empty result is not a failure: callers get a query back and must still test next().
    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    if (!q.prepare(sql)) {
        core::DataErr(q.lastError());
        return std::nullopt;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        core::DataErr(q.lastError());
        return std::nullopt;
    }
    return q;
}

Money moneyAt(const cursor::Cursor *c, qint64 row, const QString &column) { return c->value(row, column).value<Money>(); }

bool isReturn(const Bill &bill) { return bill.saleType == SaleTypeReturn; }

// The first member-card row, 0 when none.
qint64 cardRow(const Bill &bill)
{
    const cursor::Cursor *pays = bill.pays();
    if (!pays)
        return 0;
    for (qint64 r : pays->rowIds())
        if (pays->value(r, pay::PayId).toLongLong() == -2)
            return r;
    return 0;
}

} // namespace

// Paid 100 on a total of 88.50 gives 11.50 to hand back; paid 50 gives −38.50, which is owed.
Money billChange(const Bill &bill) { return bill.paid() - bill.total(); }

bool isBirthday(const QDate &birth, const QDate &today)
{
    // The year 1900 counts as no birth date. A birth on 29 February matches in leap years only.
    return birth.isValid() && birth.year() != 1900 && birth.month() == today.month() && birth.day() == today.day();
}

bool checkDebtHasCustomer(const Bill &bill)
{
    // Only an underpaid bill needs a customer, since somebody has to owe the rest.
    if (bill.custcode.trimmed().isEmpty() && billChange(bill) < Money())
        return refuse(kCreditNeedsCustomer);
    return true;
}

bool checkStock(const Bill &bill, const QSqlDatabase &db, const QString &warehouse)
{
    // A return takes nothing out of stock.
    if (isReturn(bill))
        return true;
    const cursor::Cursor *lines = bill.lines();
    // The bill's whole quantity of each goods, in line order.
    std::vector<qint64> order;
    // Quantities are added up per goods before comparing: lines of 3 and 4 need 7, though a stock
    // of 5 would cover either alone. The separate vector keeps line order, which the map would
    // lose.
    std::map<qint64, Money> wanted;
    for (qint64 r : lines->rowIds()) {
        const qint64 goods = lines->value(r, line::GoodsId).toLongLong();
        if (!wanted.count(goods))
            order.push_back(goods);
        wanted[goods] += moneyAt(lines, r, line::Quantity);
    }
    const QString wh = warehouse.trimmed();
    for (qint64 goods : order) {
        auto q = run(db, QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ? AND TRIM(cwhcode) = ?"),
                           {goods, wh});
        if (!q)
            return false;
        QSqlQuery &rows = *q;
        // Goods without a stock row in this warehouse are refused like goods with too little.
        if (!rows.next() || Money::fromDouble(rows.value(0).toDouble()) < wanted[goods])
            return refuse(kNoNegativeStock);
    }
    return true;
}

bool checkTotal(const Bill &bill)
{
    // A bill without lines also sums to zero and is refused here.
    if (bill.total().isZero())
        return refuse(kZeroBill, kNotice);
    return true;
}

bool checkPaid(const Bill &bill, bool credit)
{
    // With credit allowed a short payment passes; checkCredit() deals with the debt.
    if (bill.paid() < bill.total() && !credit)
        return refuse(kPaidBelowTotal);
    return true;
}

bool checkChangeFromCash(const Bill &bill)
{
    // Change can be given only out of cash. On a total of 90, card 100 with cash 5 needs 15 back
    // and is refused, while card 80 with cash 20 needs 10 and passes.
    const Money change = billChange(bill);
    if (change <= Money())
        return true;
    Money cash;
    const cursor::Cursor *pays = bill.pays();
    for (qint64 r : pays->rowIds())
        if (pays->value(r, pay::PayId).toLongLong() == -1)
            cash += moneyAt(pays, r, pay::Amount);
    if (cash < change)
        return refuse(kChangeOverCash);
    return true;
}

bool checkBatches(const Bill &bill, const QSqlDatabase &db, const QString &warehouse)
{
    const platform::Dialect &d = platform::dialectOf(db);
    const cursor::Cursor *lines = bill.lines();
    const QString wh = warehouse.trimmed();
    const bool ret = isReturn(bill);
    // Both queries share these conditions: rows of this goods and warehouse that carry a batch
    // code and a positive count. A sale needs only what remains; a return also needs the full
    // count, restricted to the listed number prefixes.
    const QString own = QStringLiteral(" FROM TabList WHERE listGoods = ? AND TRIM(cwhcode) = ? AND listCount > 0 "
                                       "AND TRIM(COALESCE(BatchCode, '')) <> ''");
    const QString sql = ret
        ? QStringLiteral("SELECT SUM(RemainQty), SUM(listCount)") + own
              + QStringLiteral(" AND substr(LTRIM(listCodeNumber), 1, 2) IN ('CR', 'DB', 'ZZ', 'BD', 'PD')")
        : QStringLiteral("SELECT SUM(RemainQty)") + own + QStringLiteral(" AND RemainQty > 0");
    // The bill's whole quantity of each goods counts, once, at its first line.
    std::vector<qint64> seen;
    for (qint64 r : lines->rowIds()) {
        const qint64 goods = lines->value(r, line::GoodsId).toLongLong();
        // Only goods with cost method 2 are checked by batch. A goods already seen is skipped,
        // because quantityOf() has taken in its later lines.
        if (lines->value(r, line::CostMethod).toInt() != 2 || std::find(seen.begin(), seen.end(), goods) != seen.end())
            continue;
        seen.push_back(goods);
        auto q = run(db, sql, {goods, wh});
        if (!q)
            return false;
        QSqlQuery &rows = *q;
        const bool any = rows.next();
        // SUM over no rows still yields one row, holding NULL, which reads as 0; a sale of goods
        // without batches is thus refused.
        const Money remain = any ? Money::fromDouble(rows.value(0).toDouble()) : Money();
        const Money qty = bill.quantityOf(goods);
        if (ret) {
            const Money count = any ? d.readMoney(rows.value(1)) : Money();
            // Returned goods may not lift the remainder above the count: with 4 left of 6,
            // returning 2 passes and returning 3 is refused.
            if (remain + qty > count)
                return refuse(kNoSaleRecord, kNotice);
        } else if (remain < qty) {
            return refuse(kBatchNoStock);
        }
    }
    return true;
}

std::optional<CheckedCustomer> readCustomer(const Bill &bill, const QSqlDatabase &db, const QDate &today)
{
    CheckedCustomer c;
    // No customer is a valid outcome and gives the default record; nullopt is kept for a failure
    // that must stop the caller.
    if (bill.custcode.trimmed().isEmpty())
        return c;
    const platform::Dialect &d = platform::dialectOf(db);
    auto q = run(db,
                       QStringLiteral("SELECT customerName, customerId, customerBalance, customerSort, customerBirth "
                                      "FROM TabCustomer WHERE customerCode = ?"),
                       {bill.custcode});
    if (!q)
        return std::nullopt;
    QSqlQuery &rows = *q;
    int found = 0;
    while (rows.next()) {
        c.name = rows.value(0).toString().trimmed();
        c.id = rows.value(1).toLongLong();
        c.balance = d.readMoney(rows.value(2));
        c.sort = rows.value(3).isNull() ? -1 : rows.value(3).toLongLong();
        c.birth = d.readDate(rows.value(4));
        ++found;
    }
    // The rows are counted, so a code held by two customers is refused just like an unknown one.
    if (found != 1) {
        refuse(kNoSuchCustomer);
        return std::nullopt;
    }
    c.birthday = isBirthday(c.birth, today);
    // Both ends of a holiday count: one from the 1st to the 3rd applies on all three days.
    auto h = run(db,
                       QStringLiteral("SELECT COUNT(*) FROM holiday WHERE %1 <= ? AND %2 >= ?")
                           .arg(d.datePart(QStringLiteral("startDate")), d.datePart(QStringLiteral("enddate"))),
                       {d.bindDate(today), d.bindDate(today)});
    if (!h)
        return std::nullopt;
    QSqlQuery &holidays = *h;
    c.holiday = holidays.next() && holidays.value(0).toInt() > 0;
    return c;
}

bool checkCredit(const Bill &bill, bool credit, const CheckedCustomer &customer, const QSqlDatabase &db,
                 const QDate &today)
{
    const Money change = billChange(bill);
    // Exact payment or change due means no debt, so nothing is asked.
    if (change >= Money())
        return true;
    if (!credit)
        return refuse(kNoDebt);
    const QString question = QStringLiteral("此笔是欠款,欠款为") + change.toString(2).trimmed() + QStringLiteral("吗？")
                             + kCrLf + kCrLf + QStringLiteral("点击是，完成保存。") + kCrLf + kCrLf
                             + QStringLiteral("点击取消，返回修改。");
    if (!askYes(question, kNotice))
        return false;
    // The user confirms the debt first; only then are the customer's limits tested, and not for a
    // return. The sign is turned because chk_owe() takes the debt as a positive amount.
    if (!isReturn(bill) && customer.id > 0 && chk_owe(db, -change, customer.id, today))
        return false;
    return true;
}

bool chk_owe(const QSqlDatabase &db, Money owedNow, qint64 customerId, const QDate &today)
{
    const platform::Dialect &d = platform::dialectOf(db);
    // Each document that is not itself a settlement, with what its settlements left owed.
    // One pass over the settlements, not one per document.
    auto docs = run(db,
                    QStringLiteral("SELECT s.sellDate, COALESCE(s.sellMoneyShort, 0) + COALESCE(o.owed, 0) FROM TabSell s "
                                   "LEFT JOIN (SELECT sellorder, SUM(sellMoneyShort) AS owed FROM TabSell WHERE sellorder IN "
                                   "(SELECT sellCodeNumber FROM TabSell WHERE sellCustomer = ?) GROUP BY sellorder) o "
                                   "ON o.sellorder = s.sellCodeNumber "
                                   "WHERE s.sellCustomer = ? AND (s.sellorder IS NULL OR TRIM(s.sellorder) = '') "
                                   "ORDER BY s.sellDate, s.sellCodeNumber"),
                    {customerId, customerId});
    // True means stop, so a failed read holds the bill back instead of letting the debt through.
    if (!docs)
        return true;
    struct Doc {
        QDate date;
        Money owed;
    };
    std::vector<Doc> open;
    Money outstanding;
    for (QSqlQuery &rows = *docs; rows.next();) {
        const Doc doc{d.readDateTime(rows.value(0)).date(), d.readMoney(rows.value(1))};
        // Each amount is the document's own shortfall plus those of its settlements: 100 short
        // with a settlement of −60 leaves 40. A document without settlements counts in full.
        outstanding += doc.owed;
        open.push_back(doc);
    }
    auto row = run(db, QStringLiteral("SELECT creditMoney, owedate, customerName FROM TabCustomer WHERE customerId = ?"),
                         {customerId});
    if (!row)
        return true;
    QSqlQuery &customer = *row;
    if (!customer.next())
        return false;   // gone meanwhile: the settlement's own read refuses it
    const QVariant limit = customer.value(0);
    const QVariant term = customer.value(1);
    const QString name = customer.value(2).toString().trimmed();

    // A NULL term means no time limit, and a NULL credit amount below no ceiling; 0 is a real
    // limit in both.
    if (!term.isNull()) {
        const qint64 days = term.toLongLong();
        for (const Doc &doc : open) {
            if (doc.owed.isZero())
                continue;
            // With a term of 30 days, a document 30 days old passes and one of 31 days asks.
            if (doc.date.isValid() && doc.date.daysTo(today) > days) {
                if (!askYes(QStringLiteral("客户：") + name + QStringLiteral(",存在欠款单据已经超出欠款期限，请冲减欠款！")
                                + QStringLiteral("\r是否继续?"),
                            kSystemNotice))
                    return true;
                // One question covers all overdue documents; the credit ceiling is still tested
                // afterwards.
                break;
            }
        }
    }
    // The debt about to be made is included: 900 open and 200 new exceed a limit of 1000, while
    // exactly 1000 passes.
    if (!limit.isNull() && outstanding + owedNow > d.readMoney(limit)) {
        if (!askYes(QStringLiteral("客户：") + name + QStringLiteral(",欠款已超过信誉额度（包含本次的将要欠款额），请冲减欠款！")
                        + QStringLiteral("\r是否继续?"),
                    kSystemNotice))
            return true;
    }
    return false;
}

QString cardBalanceMessage(Money balance, Money amount, int priceDec)
{
    // With 30 on the card and 50 asked of it, the text names 30 left and 20 to pay another way.
    return QStringLiteral("会员卡余额不足，仅剩 ") + balance.toString(priceDec).trimmed() + QStringLiteral(" 元，")
           + QStringLiteral("请另支付 ") + (amount - balance).toString(priceDec).trimmed() + QStringLiteral(" 元。")
           + QStringLiteral("\r\n\r\n请重设付款方式！");
}

bool checkMemberCard(const Bill &bill, const CheckedCustomer &customer, int priceDec)
{
    const qint64 row = cardRow(bill);
    if (row == 0)
        return true;
    // The customer is tested before the balance, since without one there is no balance to compare.
    if (customer.id == -1)
        return refuse(kCardNeedsCustomer);
    const Money amount = moneyAt(bill.pays(), row, pay::Amount);
    // The card may not pay more than the bill, so no change can arise from it alone.
    if (amount > bill.total())
        return refuse(kCardOverTotal);
    // A return is not held to the balance.
    if (!isReturn(bill) && customer.balance < amount)
        return refuse(cardBalanceMessage(customer.balance, amount, priceDec));
    return true;
}

bool checkSalesperson(const Bill &bill, const QSqlDatabase &db)
{
    // −1 means no salesperson was set, which is allowed.
    if (bill.employee == -1)
        return true;
    auto users = run(db, QStringLiteral("SELECT COUNT(*) FROM TabUser WHERE userId = ?"), {bill.employee});
    if (!users)
        return false;
    QSqlQuery &u = *users;
    int found = u.next() ? u.value(0).toInt() : 0;
    // Id 0 gets one extra count when TabSetting has a row, so it passes with no TabUser row of its
    // own. A TabUser row with id 0 as well would make two and be refused.
    if (bill.employee == 0) {
        // The built-in administrator stands beside the operators while the settings hold a row.
        auto admin = run(db, QStringLiteral("SELECT COUNT(*) FROM TabSetting"), {});
        if (!admin)
            return false;
        QSqlQuery &a = *admin;
        if (a.next() && a.value(0).toInt() > 0)
            ++found;
    }
    if (found != 1)
        return refuse(kNoSalesperson);
    return true;
}

} // namespace sale
