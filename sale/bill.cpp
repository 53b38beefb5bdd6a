/*
 * Keeps the goods lines and payments of one sale in two cursors named after the window handle, and
 * works out its sums and limits. The constructor makes no cursor, so createtable() must run before
 * a line or payment can be added. Totals are summed by SQL on each call, so no running total needs
 * keeping in step, and they are zero while the bill is closed. The limits follow the decimals that
 * createtable() last took.
 */
#include "bill.h"

#include "cursor.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace sale {

namespace {

using cursor::Kind;

// The defaults matter for a new line: discount rate 1 leaves the price as it is, and the line
// earns points unless told otherwise.
cursor::Schema lineSchema()
{
    const QString empty;
    return {
        {line::Code, Kind::Text, empty},
        {line::Name, Kind::Text, empty},
        {line::Unit, Kind::Text, empty},
        {line::RefPrice, Kind::Money, QVariant::fromValue(Money())},
        {line::Discount, Kind::Money, QVariant::fromValue(Money::fromInt(1))},
        {line::Quantity, Kind::Money, QVariant::fromValue(Money())},
        {line::Price, Kind::Money, QVariant::fromValue(Money())},
        {line::Amount, Kind::Money, QVariant::fromValue(Money())},
        {line::CodeNumber, Kind::Text, empty},
        {line::GoodsId, Kind::Integer, 0},
        {line::Profit, Kind::Money, QVariant::fromValue(Money())},
        {line::Cost, Kind::Money, QVariant::fromValue(Money())},
        {line::Points, Kind::Money, QVariant::fromValue(Money())},
        {line::OriginalPrice, Kind::Money, QVariant::fromValue(Money())},
        {line::Sort, Kind::Integer, 0},
        {line::CostMethod, Kind::Integer, 0},
        {line::EarnsPoints, Kind::Bool, true},
        {line::Promotion, Kind::Bool, false},
    };
}

cursor::Schema paySchema()
{
    return {
        {pay::Method, Kind::Text, QString()},
        {pay::Amount, Kind::Money, QVariant::fromValue(Money())},
        {pay::PayId, Kind::Integer, 0},
    };
}

// A number column `width` characters wide with `decimals` places (the point counts).
bool fitsWidth(Money v, int width, int decimals)
{
    // Width 13 with three decimals leaves nine whole digits, so the limit is 1000000000; without
    // decimals there is no point and all 13 count.
    const int wholeDigits = decimals > 0 ? width - decimals - 1 : width;
    int64_t limit = 1;
    for (int i = 0; i < wholeDigits; ++i)
        limit *= 10;
    // Rounding comes before the comparison: 999999999.9996 at three decimals becomes 1000000000
    // and no longer fits.
    return v.abs().rounded(decimals) < Money::fromInt(limit);
}

// The sum runs over whole ten-thousandths, so it is exact. `where` is appended as it stands and
// must begin with a space; values belong in `params`.
Money sumOf(const cursor::Cursor *c, const QString &column, const QString &where = {}, const QVariantList &params = {})
{
    if (!c)
        return {};
    QSqlQuery q = cursor::Engine::instance().query(
        QStringLiteral("SELECT COALESCE(SUM(\"%1\"), 0) FROM \"%2\"%3").arg(column, c->name(), where), params);
    return q.next() ? Money::fromUnits(q.value(0).toLongLong()) : Money();
}

} // namespace

Bill::Bill(qintptr handle, int amountDec, int priceDec) : handle_(handle), amountDec_(amountDec), priceDec_(priceDec) {}

Bill::~Bill() = default;

QString Bill::listName() const { return QStringLiteral("List") + QString::number(handle_); }
QString Bill::payName() const { return QStringLiteral("Pay") + QString::number(handle_); }

void Bill::createtable(int operatorId) { createtable(operatorId, amountDec_, priceDec_); }

void Bill::createtable(int operatorId, int amountDec, int priceDec)
{
    // Money holds four decimals, so more places could not be stored.
    amountDec_ = qBound(0, amountDec, 4);
    priceDec_ = qBound(0, priceDec, 4);
    // The old cursors go first: the new ones take their names.
    lines_.reset();
    pays_.reset();
    lines_ = std::make_unique<cursor::Cursor>(listName(), lineSchema());
    lines_->addIndex(line::GoodsId);
    pays_ = std::make_unique<cursor::Cursor>(payName(), paySchema());
    lines_->first();
    custcode.clear();
    employee = operatorId;
    saleType = SaleTypeSale;
}

void Bill::close()
{
    lines_.reset();
    pays_.reset();
}

bool Bill::quantityFits(Money q) const
{
    // At two decimals 0.004 rounds to zero and is refused. The sign is not tested here.
    return !storedQuantity(q).isZero() && fitsWidth(q, 13, amountDec_);
}

Money Bill::largestAmount() const
{
    // As NumericMask::ofPlaces lays out the boxes' places.
    const int wholeDigits = priceDec_ > 0 ? std::max(1, kPaymentBoxPlaces - priceDec_ - 1) : kPaymentBoxPlaces;
    int64_t whole = 1;
    for (int i = 0; i < wholeDigits; ++i)
        whole *= 10;
    int64_t step = Money::Scale;
    for (int i = 0; i < priceDec_; ++i)
        step /= 10;
    return Money::fromUnits(whole * Money::Scale - step);
}

Money Bill::amountOf(Money quantity, Money price) const
{
    // One ten-thousandth over the limit is enough for amountFits() to fail. The rough bound is
    // twice this, so imprecise doubles decide only clear cases: 20000 × 600 passes it, is
    // multiplied exactly and is then cut to the limit.
    const Money past = largestAmount() + Money::fromUnits(1);
    // A rough bound first: the exact product of two large values would not fit a Money.
    if (std::abs(quantity.toDouble() * price.toDouble()) > 2 * past.toDouble())
        return quantity.isNegative() != price.isNegative() ? -past : past;
    const Money a = storedPrice(quantity * price);
    return a.abs() > past ? (a.isNegative() ? -past : past) : a;
}

Money Bill::total() const { return sumOf(lines_.get(), line::Amount); }

qint64 Bill::lineCount() const { return lines_ ? lines_->rowCount() : 0; }

qint64 Bill::lineOf(qint64 goodsId) const { return lines_ ? lines_->find(line::GoodsId, goodsId) : 0; }

Money Bill::quantityOf(qint64 goodsId) const
{
    // The same goods may stand on several lines, so all of them are added.
    return sumOf(lines_.get(), line::Quantity, QStringLiteral(" WHERE \"GoodsId\" = ?"), {goodsId});
}

Money Bill::paid() const { return sumOf(pays_.get(), pay::Amount); }

} // namespace sale
