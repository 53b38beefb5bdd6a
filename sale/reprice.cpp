#include "reprice.h"

#include "adapter.h"
#include "appstate.h"
#include "bill.h"
#include "cursor.h"
#include "errors.h"
#include "promotion.h"

#include <QHash>

#include <vector>

namespace sale {

namespace {

struct GoodsRow {
    Money price;          // at the level
    bool discountable = true;
};

// The goods of the bill's lines as the server holds them now, by goods id; nullopt when a
// read failed (reported). Goods the cache no longer holds are left out.
std::optional<QHash<qint64, GoodsRow>> rereadGoods(const Bill &bill, const QString &level)
{
    QHash<qint64, GoodsRow> out;
    ca *cached = core::app().adapter(QStringLiteral("TabGoods"));
    cursor::Cursor *g = cached ? cached->cursor() : nullptr;
    cursor::Cursor *lines = bill.lines();
    if (!g || !lines)
        return out;
    QString column = QStringLiteral("参考") + level.trimmed();
    if (g->columnIndex(column) < 0)
        column = QStringLiteral("参考售价1");
    for (qint64 row : lines->rowIds()) {
        const qint64 id = lines->value(row, line::GoodsId).toLongLong();
        if (out.contains(id))
            continue;
        const qint64 goodsRow = g->find(QStringLiteral("goodsId"), id);
        if (!goodsRow)
            continue;
        g->goTo(goodsRow);
        if (!cached->refreshRow()) {
            core::DataErr(cached->lastError());
            return std::nullopt;
        }
        // A goods removed on the server meanwhile keeps the line's price.
        if (!g->goTo(goodsRow))
            continue;
        const QVariant discount = g->value(goodsRow, QStringLiteral("允许打折"));
        out.insert(id, {Money::fromVariant(g->value(goodsRow, column)), discount.isNull() || discount.toBool()});
    }
    return out;
}

} // namespace

bool repriceByLevel(Bill &bill, const QString &level, const RepriceRules &rules)
{
    cursor::Cursor *lines = bill.lines();
    if (!lines)
        return true;
    const auto goods = rereadGoods(bill, level);
    if (!goods)
        return false;
    // Promotion lines take the prices of the promotions as they are now.
    if (rules.promotions) {
        bool promoted = false;
        for (qint64 row : lines->rowIds())
            promoted = promoted || lines->value(row, line::Promotion).toBool();
        if (promoted && !currentPromoList(core::app().db(), core::app().posmrck))
            return false;
    }
    const auto money = [](Money m) { return QVariant::fromValue(m); };
    for (qint64 row : lines->rowIds()) {
        const qint64 id = lines->value(row, line::GoodsId).toLongLong();
        std::optional<Money> ref;
        if (rules.promotions && lines->value(row, line::Promotion).toBool()) {
            // No quantity: a re-pricing is no new entry, so no limit per bill applies.
            const PromoPrice p = checkpromo(std::nullopt, id, level.trimmed());
            if (!p.isPrice())
                continue;
            ref = p.value();
        } else if (goods->contains(id)) {
            ref = goods->value(id).price;
        }
        // A goods without a price at the level (none, or 0) keeps the line's price: the
        // level has nothing to sell it at.
        if (!ref || bill.storedPrice(*ref) <= Money())
            continue;
        const Money refPrice = bill.storedPrice(*ref);
        const Money discount = lines->value(row, line::Discount).value<Money>();
        const Money quantity = lines->value(row, line::Quantity).value<Money>();
        const Money price = bill.storedPrice(refPrice * discount);
        const Money amount = bill.amountOf(quantity, price);
        const Money cost = lines->value(row, line::Cost).value<Money>();
        lines->setValue(row, line::RefPrice, money(refPrice));
        lines->setValue(row, line::Price, money(price));
        lines->setValue(row, line::Amount, money(amount));
        lines->setValue(row, line::Profit, money(bill.storedPrice(quantity * price - cost * quantity)));
    }
    return true;
}

bool applyDiscount(Bill &bill, Money rate, const RepriceRules &rules)
{
    cursor::Cursor *lines = bill.lines();
    if (!lines)
        return true;
    const auto goods = rereadGoods(bill, QString());
    if (!goods)
        return false;
    const Money stored = Bill::storedDiscount(rate);
    const auto money = [](Money m) { return QVariant::fromValue(m); };
    for (qint64 row : lines->rowIds()) {
        const qint64 id = lines->value(row, line::GoodsId).toLongLong();
        if (!rules.discountEveryLine && !(goods->contains(id) && goods->value(id).discountable))
            continue;
        const Money refPrice = lines->value(row, line::RefPrice).value<Money>();
        const Money quantity = lines->value(row, line::Quantity).value<Money>();
        lines->setValue(row, line::Discount, money(stored));
        lines->setValue(row, line::Price, money(bill.storedPrice(refPrice * stored)));
        lines->setValue(row, line::Amount, money(bill.amountOf(quantity, refPrice * stored)));
    }
    return true;
}

} // namespace sale
