/*
 * Turns one scanned code or one picked goods id into a bill line. Both addgoods overloads first
 * settle on an active row of the cached goods and then hand it to add, the one place that works
 * out quantity, price and amount. There the entry passes the stock check, the promotion and the
 * range checks before a line value is written, so a refused entry leaves the lines as they were.
 * An entry for goods already on the bill grows their line instead of opening a second one.
 * Messages and beeps come from here, while the total boxes are refreshed through the hooks.
 */
#include "entry.h"

#include "adapter.h"
#include "appstate.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"
#include "pos.h"
#include "procedures.h"
#include "process.h"
#include "promotion.h"
#include "windowtable.h"

#include <QSqlQuery>

#include <vector>

namespace sale {

namespace {

const QString kGoods = QStringLiteral("tabgoods");
const QString kStock = QStringLiteral("goodsstock");

// Null when the engine holds no goods cursor. Both lookups test for that; add does not, because a
// nonzero row can only have come from this cursor.
cursor::Cursor *goods() { return cursor::Engine::instance().cursor(kGoods); }

void stop(const QString &text)
{
    platform::messageBox(text, QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok);
}

// A null isActive reads as 0, so such goods count as inactive.
bool isActive(const cursor::Cursor *g, qint64 row) { return g->value(row, QStringLiteral("isActive")).toLongLong() == 1; }

// The goods' price column at a level: "参考" + "售价2"; level 1 for a level that names none.
QString priceColumn(const cursor::Cursor *g, const QString &level)
{
    // "售价2" gives "参考售价2". A level that matches no column falls back to level 1, so a wrong level
    // still yields a price instead of a null read as 0.
    const QString c = QStringLiteral("参考") + level.trimmed();
    return g->columnIndex(c) >= 0 ? c : QStringLiteral("参考售价1");
}

} // namespace

EntryOutcome ItemEntry::addgoods(const QString &code)
{
    // GetCodeAndHeight works on the copy c, and the goods are looked up by c as it stands after
    // the call, not by the code as scanned. The value starts at −1 so that a label cut without a
    // value is refused in add.
    Scale scale;
    QString c = code;
    scale.value = Money::fromInt(-1);
    scale.cut = core::GetCodeAndHeight(c, scale.value, scale.mode);
    const qint64 row = goodsRowForCode(c.trimmed());
    if (!row) {
        flash();
        return EntryOutcome::NotFound;
    }
    return add(row, scale);
}

// The empty Scale means one piece at the window's price. Inactive goods are refused here just as
// they are for a code.
EntryOutcome ItemEntry::addgoods(qint64 goodsId)
{
    cursor::Cursor *g = goods();
    const qint64 row = g ? g->find(QStringLiteral("goodsId"), goodsId) : 0;
    if (!row || !isActive(g, row)) {
        flash();
        return EntryOutcome::NotFound;
    }
    return add(row, {});
}

// Inactive matches are counted too, so one active and one inactive goods under the same code still
// open the picker. The rowid at the end of the ordering keeps the result stable when the cursor's
// own order has ties.
qint64 ItemEntry::goodsRowForCode(const QString &code)
{
    cursor::Cursor *g = goods();
    if (!g || code.isEmpty())
        return 0;
    // Both indexes of the goods cursor fold letter case, so this is two index lookups.
    QSqlQuery q = cursor::Engine::instance().query(
        QStringLiteral("SELECT rowid, isActive FROM \"%1\" WHERE \"条码\" = ? COLLATE NOCASE OR barcode = ? COLLATE NOCASE "
                       "ORDER BY %2rowid")
            .arg(g->name(), g->order().isEmpty() ? QString() : g->order() + QStringLiteral(", ")),
        {code, code});
    std::vector<std::pair<qint64, bool>> found;
    while (q.next())
        found.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong() == 1);
    if (found.size() > 1) {
        // Stays 0 when the picker gives nothing back, which ends as not found.
        qint64 id = 0;
        if (hooks.pickGoods) {
            id = hooks.pickGoods(warehouse, code);
        } else if (const auto r = platform::openWindow(QStringLiteral("xzsp11"), {warehouse, code})) {
            id = r->toLongLong();
        }
        if (id <= 0)
            return 0;
        // The picker answers with a goods id, not a row, and its choice may be inactive or absent
        // from the cache, so it is looked up and tested again.
        const qint64 row = g->find(QStringLiteral("goodsId"), id);
        return row && isActive(g, row) ? row : 0;
    }
    for (const auto &[row, active] : found)
        if (active)
            return row;
    return 0;
}

void ItemEntry::flash()
{
    if (hooks.flash) {
        hooks.flash();
        return;
    }
    for (int i = 0; i < 3; ++i)
        platform::beep(2000, 100);
}

// Prefers the cached stock row, refreshed from the server first, and asks the server directly when
// there is none. A nullopt with *failed false means the warehouse has no row for the goods, which
// add treats as no stock.
std::optional<double> ItemEntry::currentStock(qint64 goodsId, bool *failed)
{
    *failed = false;
    const QString wh = warehouse.trimmed();
    ca *cached = core::app().adapter(kStock);
    cursor::Cursor *stock = cached ? cached->cursor() : nullptr;
    if (stock) {
        QSqlQuery q = cursor::Engine::instance().query(
            QStringLiteral("SELECT rowid FROM \"%1\" WHERE goodsid = ? AND trim(cwhcode) = ?").arg(stock->name()), {goodsId, wh});
        if (q.next()) {
            const qint64 row = q.value(0).toLongLong();
            // refreshRow takes no row, so the cursor has to stand on the right one before the
            // call.
            stock->goTo(row);
            if (!cached->refreshRow()) {
                core::DataErr(cached->lastError());
                *failed = true;
                return std::nullopt;
            }
            // If the row can no longer be reached after the refresh, the direct query below
            // answers instead.
            if (stock->goTo(row))
                return stock->value(row, QStringLiteral("stockqty")).toDouble();
        }
    }
    // No cached row: another till or the back office may have stocked it since start-up.
    QSqlQuery q(core::app().db());
    q.prepare(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ? AND cwhcode = ?"));
    q.addBindValue(goodsId);
    q.addBindValue(wh);
    if (!q.exec()) {
        core::DataErr(q.lastError());
        *failed = true;
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return q.value(0).toDouble();
}

EntryOutcome ItemEntry::add(qint64 goodsRow, const Scale &scale)
{
    core::AppState &app = core::app();
    cursor::Cursor *g = goods();
    cursor::Cursor *lines = bill_.lines();
    if (!lines)
        return EntryOutcome::Failed;
    const auto gv = [&](const char *column) { return g->value(goodsRow, QString::fromUtf8(column)); };
    const qint64 goodsId = gv("goodsId").toLongLong();
    const Money unitPrice = bill_.storedPrice(Money::fromVariant(g->value(goodsRow, priceColumn(g, level))));
    const Money cost = Money::fromVariant(gv("加权价"));

    // Quantity and amount of this entry.
    const bool weight = scale.cut && scale.mode == 1;
    const bool byAmount = scale.cut && scale.mode == 2;
    // The value is looked at only for a cut label; a plain code carries the untouched −1 and sells
    // one piece.
    if (scale.cut && scale.value <= Money()) {
        flash();   // a scale label without a value sells nothing
        return EntryOutcome::Refused;
    }
    Money quantity = Money::fromInt(1);
    Money amount;
    if (weight)
        quantity = scale.value;
    if (byAmount) {
        if (unitPrice <= Money()) {
            flash();   // no quantity follows from an amount at no price
            return EntryOutcome::Refused;
        }
        amount = bill_.storedPrice(scale.value);
        quantity = amount / unitPrice;
    }
    // The label's weight is what the customer pays for: a weight the quantity column would
    // round is refused, and so is an amount whose quantity, as the column keeps it, would
    // no longer make that amount (the stock would lose another quantity than was sold).
    const bool held = byAmount ? bill_.amountOf(bill_.storedQuantity(quantity), unitPrice) == amount
                                     && !bill_.storedQuantity(quantity).isZero()
                               : bill_.holdsQuantity(quantity);
    // Example with quantities kept to three decimals and amounts to two: 100.00 at 30.00 gives
    // 3.333, which makes 99.99 and is refused, while 10.00 at 3.00 gives 3.333, makes 9.999 and so
    // 10.00, and is taken.
    if (!held) {
        stop(kQuantityDecimals);
        return EntryOutcome::Unheld;
    }
    quantity = bill_.storedQuantity(quantity);
    if (!bill_.quantityFits(quantity)) {
        stop(kBeyondRange);
        return EntryOutcome::Unheld;
    }
    // An amount label keeps its printed amount here; only a promotion price replaces it further
    // down.
    if (!byAmount)
        amount = bill_.amountOf(quantity, unitPrice);

    // Stock, counted over this bill only.
    if (app.fkcxs.startsWith(QStringLiteral("否"))) {
        bool failed = false;
        const auto stock = currentStock(goodsId, &failed);
        if (failed)
            return EntryOutcome::Failed;
        // With 5 in stock and 4 already on the bill, one more piece passes and two are refused.
        const Money wanted = bill_.quantityOf(goodsId) + quantity;
        if (!stock || Money::fromDouble(*stock) < wanted) {
            platform::messageBox(QStringLiteral("不能负库存销售！"), QStringLiteral("错误"), platform::Icon::Stop,
                                 platform::Buttons::Ok);
            return EntryOutcome::NoStock;
        }
    }

    const qint64 existing = bill_.lineOf(goodsId);
    // The promotion is judged on this accumulated quantity, not on the single entry, so a limit or
    // a quantity step also counts what the line already holds.
    const Money accumulated =
        bill_.storedQuantity((existing ? lines->value(existing, line::Quantity).value<Money>() : Money()) + quantity);
    if (existing && !bill_.quantityFits(accumulated)) {
        stop(kBeyondRange);
        return EntryOutcome::Unheld;
    }

    // Promotions in force now, at the till's warehouse.
    Money price = unitPrice;
    bool promotion = false;
    const bool ownList = !billPromoList.isEmpty();
    // Starts true so that a bill with its own list goes straight to checkpromo. Otherwise nullopt
    // is a failed read and false skips the promotion.
    std::optional<bool> hasRows = true;
    if (!ownList) {
        hasRows = currentPromoList(app.db(), app.posmrck);
        if (!hasRows)
            return EntryOutcome::Failed;
        app.isPromt = *hasRows ? 1 : 0;
    }
    if (*hasRows) {
        const PromoPrice p = ownList ? checkpromo(accumulated, goodsId, level, billPromoList)
                                     : checkpromo(accumulated, goodsId, level);
        if (p.isRefused())
            return EntryOutcome::OverLimit;
        // An answer that is neither a refusal nor a price leaves the window's price standing.
        if (p.isPrice()) {
            promotion = !ownList;
            price = bill_.storedPrice(p.value());
            // The quantity stays and the amount follows the new price: a label of 10.00 at 4.00 is
            // 2.5, and at a promotion price of 3.00 it becomes 7.50.
            amount = bill_.amountOf(quantity, price);
        }
    }

    // The line's amount after this entry, and the bill's total with it: both must be what
    // the total and payment boxes can show.
    Money lineAmount = amount;
    if (existing) {
        const Money before = lines->value(existing, line::Amount).value<Money>();
        // A weighed line is worked out again from its whole weight at the line's own price, so
        // rounding happens once and not per label.
        lineAmount = weight ? bill_.amountOf(accumulated, lines->value(existing, line::Price).value<Money>()) : before + amount;
        // The line's former amount is taken out first, since the total already holds it: 50.00
        // with a line growing from 12.00 to 18.00 is tested as 56.00.
        if (!bill_.amountFits(bill_.total() - before + lineAmount)) {
            stop(kBeyondRange);
            return EntryOutcome::Unheld;
        }
    } else if (!bill_.amountFits(bill_.total() + lineAmount)) {
        stop(kBeyondRange);
        return EntryOutcome::Unheld;
    }

    // set captures row by reference, so after the append below the same lambda writes to the new
    // line.
    qint64 row = existing;
    const auto set = [&](const QString &column, const QVariant &v) { lines->setValue(row, column, v); };
    const auto money = [](Money m) { return QVariant::fromValue(m); };
    if (existing) {
        set(line::Quantity, money(accumulated));
        set(line::Amount, money(lineAmount));
        if (weight) {
            const Money lineCost = lines->value(row, line::Cost).value<Money>();
            set(line::Profit, money(bill_.storedPrice(lineAmount - lineCost * accumulated)));
        } else {
            set(line::Profit, money(Money()));   // the settlement works it out
        }
    } else {
        row = lines->append();
        if (!row)
            return EntryOutcome::Failed;
        set(line::Code, gv("条码").toString().trimmed().left(13));
        set(line::Name, gv("商品名称").toString().trimmed());
        set(line::Unit, gv("单位").toString().trimmed().left(6));
        set(line::RefPrice, money(price));
        set(line::Price, money(price));
        set(line::Discount, money(Money::fromInt(1)));
        set(line::Quantity, money(quantity));
        set(line::Amount, money(amount));
        set(line::GoodsId, goodsId);
        set(line::Profit, money(bill_.storedPrice(amount - cost * quantity)));
        set(line::Cost, money(bill_.storedPrice(cost)));
        set(line::Points, money(bill_.storedPrice(Money::fromVariant(gv("积分")))));
        set(line::OriginalPrice, money(bill_.storedPrice(Money::fromVariant(gv("参考售价1")))));
        set(line::Sort, gv("goodsSort").toLongLong());
        set(line::CostMethod, gv("calcost").toLongLong());
        // Goods with no mark earn points; only an explicit false turns them off.
        const QVariant marks = gv("允许积分");
        set(line::EarnsPoints, marks.isNull() ? true : marks.toBool());
        set(line::Promotion, promotion);
    }
    // The hook runs after the last column is set, because it reads the bill's total.
    lines->goTo(row);
    lastLine_ = row;
    lastPrice_ = price;
    if (hooks.refreshmoney)
        hooks.refreshmoney();
    if (app.Pos) {
        app.Pos->CustMonitor.SetMode(1);
        app.Pos->CustMonitor.OutPut(price);
    }
    platform::beep(1000, 100);
    return EntryOutcome::Added;
}

} // namespace sale
