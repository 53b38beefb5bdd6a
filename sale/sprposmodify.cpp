#include "sprposmodify.h"

#include "adapter.h"
#include "appstate.h"
#include "bill.h"
#include "buttons.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"
#include "perpos2.h"
#include "promotion.h"
#include "windowtable.h"
#include "controls.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace sale {

namespace {

const Money kStep = Money::fromUnits(1000);        // 0.10
const Money kLowestStep = Money::fromUnits(1000);  // the arrows stop at 0.10
const Money kLowestRate = Money::fromUnits(100);   // 0.01: a lower rate is refused
const Money kOne = Money::fromInt(1);

// Each of the boxes holds 13 places, as the line's columns do.
constexpr int kBoxWidth = 13 * 7;

// "否" at the start of a setting turns it off.
bool off(const QString &setting) { return setting.startsWith(QStringLiteral("否")); }

Money moneyOf(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::parse(v.toString()).value_or(Money());
}

} // namespace

// ---- the quantity box

LineQuantityBox::LineQuantityBox(int amountDec, QWidget *parent)
    : xp::NumberBox(xp::NumericMask::forBox(kBoxWidth, amountDec), parent)
{
    resize(kBoxWidth, height());
    setMinimumWidth(kBoxWidth);
}

// ---- the discount spinner

DiscountSpinner::DiscountSpinner(QWidget *parent) : xp::xpspinner(parent)
{
    setDecimals(3);
    setRange(0.0, 1.0);
    setSingleStep(0.1);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

Money DiscountSpinner::rate() const
{
    return Money::parse(cleanText()).value_or(Money()).rounded(3);
}

void DiscountSpinner::setRate(Money r)
{
    setValue(r.toDouble());
}

void DiscountSpinner::stepBy(int steps)
{
    const Money next = std::clamp(rate() + kStep * steps, kLowestStep, kOne);
    setRate(next);
    selectAll();
}

QAbstractSpinBox::StepEnabled DiscountSpinner::stepEnabled() const
{
    StepEnabled e = StepNone;
    if (rate() < kOne)
        e |= StepUpEnabled;
    if (rate() > kLowestStep)
        e |= StepDownEnabled;
    return e;
}

// ---- the editor

sprposmodify::sprposmodify(Bill &bill, qint64 row, const QString &field, const QString &level, QWidget *parent)
    : QDialog(parent), bill_(bill), row_(row), level_(level)
{
    setObjectName(QStringLiteral("sprposmodify"));
    setWindowTitle(QStringLiteral("修改商品数量价格"));
    // No close box, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    cursor::Cursor *lines = bill_.lines();
    lalias_M = lines ? lines->name() : QString();
    const auto value = [&](const QString &column) { return lines ? lines->value(row_, column) : QVariant(); };
    goodsId_ = value(line::GoodsId).toLongLong();
    refPriceValue_ = moneyOf(value(line::RefPrice));

    quantity_ = new LineQuantityBox(bill_.amountDec(), this);
    quantity_->setObjectName(QStringLiteral("quantity"));
    quantity_->setValue(moneyOf(value(line::Quantity)));
    refPrice_ = new xp::price(this, kBoxWidth);
    refPrice_->setObjectName(QStringLiteral("refPrice"));
    refPrice_->setValue(refPriceValue_);
    refPrice_->setEnabled(false);
    discount_ = new DiscountSpinner(this);
    discount_->setObjectName(QStringLiteral("discount"));
    discount_->setRate(moneyOf(value(line::Discount)));
    price_ = new xp::price(this, kBoxWidth);
    price_->setObjectName(QStringLiteral("discountedPrice"));
    price_->setValue(moneyOf(value(line::Price)));
    for (QWidget *w : {static_cast<QWidget *>(quantity_), static_cast<QWidget *>(price_)})
        w->installEventFilter(this);

    core::AppState &app = core::app();
    const bool allowed = goodsAllowDiscount();
    discount_->setEnabled(!off(app.xgzk) && allowed);
    price_->setEnabled(!off(app.xgcksj) && allowed);

    // The spinner sets the discounted price; a price typed by hand leaves the spinner.
    connect(discount_, &QDoubleSpinBox::valueChanged, this, [this] {
        priceTyped_ = false;
        price_->setValue((refPriceValue_ * discount_->rate()).rounded(bill_.priceDec()));
    });
    connect(price_, &QLineEdit::textEdited, this, [this] { priceTyped_ = true; });

    auto *form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("数量"), this), quantity_);
    form->addRow(new QLabel(QStringLiteral("价格"), this), refPrice_);
    form->addRow(new QLabel(QStringLiteral("折扣"), this), discount_);
    form->addRow(new QLabel(QStringLiteral("折后价格"), this), price_);

    auto *ok = new xp::over(this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    auto *exit = new xp::exit(this);
    exit->setObjectName(QStringLiteral("exitButton"));
    connect(exit, &QPushButton::clicked, this, [this] { isOK = false; });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);
    adjustSize();

    // The named field when it is open to change, else the first one.
    QWidget *focus = quantity_;
    if (field == QStringLiteral("2") && price_->isEnabled())
        focus = price_;
    else if (field == QStringLiteral("3") && discount_->isEnabled())
        focus = discount_;
    focus->setFocus();
}

bool sprposmodify::goodsAllowDiscount() const
{
    cursor::Cursor *goods = cursor::Engine::instance().cursor(QStringLiteral("tabgoods"));
    if (!goods || !goods->locate(QStringLiteral("goodsId"), goodsId_))
        return false;
    // The row as the server holds it now; a failed read leaves the cached one.
    if (ca *a = core::app().adapter(QStringLiteral("TabGoods")))
        a->refreshRow();
    return goods->value(QStringLiteral("允许打折")).toBool();
}

std::optional<double> sprposmodify::currentStock(bool *failed) const
{
    *failed = false;
    QSqlQuery q(core::app().db());
    // Two stock rows that both stand for the warehouse add up.
    q.prepare(QStringLiteral("SELECT SUM(stockqty) FROM goodsstock WHERE goodsid = ? AND TRIM(cwhcode) = ?"));
    q.addBindValue(goodsId_);
    q.addBindValue(core::app().posmrck.trimmed());
    if (!q.exec() || !q.next()) {
        core::DataErr(q.lastError());
        *failed = true;
        return std::nullopt;
    }
    if (q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toDouble();
}

Money sprposmodify::rateToStore(Money price) const
{
    // A price typed by hand is what the cashier meant: the rate follows from it.
    if (priceTyped_ && refPriceValue_ > Money())
        return Bill::storedDiscount(price / refPriceValue_);
    return Bill::storedDiscount(discount_->rate());
}

void sprposmodify::refuse(const QString &text, QWidget *focus)
{
    platform::messageBox(text, QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
    if (focus && focus->isEnabled())
        focus->setFocus();
}

bool sprposmodify::save()
{
    cursor::Cursor *lines = bill_.lines();
    if (!lines || row_ <= 0)
        return false;
    core::AppState &app = core::app();
    // The box has the quantity column's decimals: what it shows is what the line keeps.
    const Money quantity = std::max(quantity_->value(), Money());
    const Money price = bill_.storedPrice(std::max(price_->value(), Money()));
    if (quantity.isZero()) {
        refuse(QStringLiteral("数量不能为0！"), quantity_);
        return false;
    }
    const Money rate = rateToStore(price);
    if (rate < kLowestRate) {
        refuse(QStringLiteral("折扣不能低于0.01！"), discount_->isEnabled() ? static_cast<QWidget *>(discount_) : price_);
        return false;
    }
    const Money amount = bill_.amountOf(quantity, price);
    const Money otherLines = bill_.total() - moneyOf(lines->value(row_, line::Amount));
    if (!bill_.quantityFits(quantity) || !bill_.amountFits(otherLines + amount)) {
        refuse(kBeyondRange, quantity_);
        return false;
    }
    if (off(app.fkcxs)) {
        bool failed = false;
        const auto stock = currentStock(&failed);
        if (failed)
            return false;
        if (!stock || Money::fromDouble(*stock) < quantity) {
            refuse(QStringLiteral("不允许负库存销售！"), quantity_);
            return false;
        }
    }
    // The live screen holds only a line the promotion priced to its limit, that of the
    // promotions as they are now (the list is read again when they could have changed since
    // the entry); a bill with a list of its own (the older screen marks no line) holds every
    // line to that list.
    if (!billPromoList.isEmpty()) {
        if (checkpromo(quantity, goodsId_, level_, billPromoList).isRefused())
            return false;
    } else if (lines->value(row_, line::Promotion).toBool()) {
        if (!currentPromoList(app.db(), app.posmrck) || checkpromo(quantity, goodsId_, level_).isRefused())
            return false;
    }

    const Money cost = moneyOf(lines->value(row_, line::Cost));
    const auto set = [&](const QString &column, Money v) { lines->setValue(row_, column, QVariant::fromValue(v)); };
    set(line::Price, price);
    set(line::Quantity, quantity);
    set(line::Discount, rate);
    set(line::Amount, amount);
    set(line::Profit, bill_.storedPrice(quantity * price - cost * quantity));
    isOK = true;
    return true;
}

bool sprposmodify::eventFilter(QObject *o, QEvent *e)
{
    // A negative quantity or price becomes 0 when the box is left.
    if (e->type() == QEvent::FocusOut) {
        if (auto *box = qobject_cast<xp::NumberBox *>(o); box && box->value().isNegative())
            box->setValue(Money());
    }
    return QDialog::eventFilter(o, e);
}

void sprposmodify::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        isOK = false;
    QDialog::keyPressEvent(e);
}

bool editLine(Bill &bill, qint64 row, const QString &field, const QString &level, QWidget *parent,
              const QString &billPromoList)
{
    sprposmodify editor(bill, row, field, level, parent);
    editor.billPromoList = billPromoList;
    editor.exec();
    return editor.isOK;
}

void registerLineEditor()
{
    platform::registerWindow(QStringLiteral("sprposmodify"), [](const QVariantList &args) {
        const QString mode = args.value(0).toString();
        const QString name = args.value(1).toString();
        for (perpos2 *set : perpos2::openSets()) {
            Bill &bill = set->bill();
            if (!bill.lines() || bill.listName().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            ScanWindow *pos = set->pos();
            const QString level = pos && pos->priceLevel() ? pos->priceLevel()->currentText() : QStringLiteral("售价1");
            return QVariant(editLine(bill, bill.lines()->current(), mode, level, pos, set->entry().billPromoList));
        }
        return QVariant(false);
    });
}

} // namespace sale
