#pragma once
// The line editor: quantity, discount and discounted price of one line of a bill. The
// discount and the price are open to change only as the shop's settings and the goods
// allow. Saving checks the quantity (within what the bill can show and hold), the
// discount, the stock (when negative stock is not allowed) and the promotion's limit per
// bill; then the line takes the values with the decimals of its columns and the amounts
// computed from them.

#include "controls.h"
#include "money.h"

#include <QDialog>
#include <QString>

#include <optional>

namespace sale {

class Bill;

// The discount spinner: the arrows step by 0.10 between 0.10 and 1.00; any rate from 0 to
// 1 can be typed.
class DiscountSpinner : public xp::xpspinner {
    Q_OBJECT
public:
    explicit DiscountSpinner(QWidget *parent = nullptr);
    // The rate as shown, exactly.
    Money rate() const;
    void setRate(Money r);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
};

// The quantity box: an amount box with the decimals of the bill's quantity column, which
// were fixed when the bill began, so the box shows the line's quantity as it is.
class LineQuantityBox : public xp::NumberBox {
    Q_OBJECT
public:
    LineQuantityBox(int amountDec, QWidget *parent);
};

class sprposmodify : public QDialog {
    Q_OBJECT
public:
    // `row` of the bill's line cursor; `field` "1" the quantity, "2" the discounted price,
    // "3" the discount takes the first focus when it is open to change; "0" or anything
    // else the quantity. `level` is the window's price level, for the promotion's limit.
    sprposmodify(Bill &bill, qint64 row, const QString &field = QStringLiteral("0"),
                 const QString &level = QStringLiteral("售价1"), QWidget *parent = nullptr);

    // The cursor the save writes to.
    QString lalias_M;
    // True after a save, false after a cancel.
    bool isOK = false;
    // The bill's own promotion list (the older window), which holds every line to its
    // limits. Empty: tmpPromoList, for the lines a promotion priced.
    QString billPromoList;

    // The button "完成(\<O)": false (the editor stays open, the line unchanged) when a check
    // refused the values.
    bool save();

    LineQuantityBox *quantityBox() const { return quantity_; }
    xp::price *priceBox() const { return refPrice_; }
    DiscountSpinner *discountBox() const { return discount_; }
    xp::price *discountedPriceBox() const { return price_; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // The goods' 允许打折, read from its cached row refreshed from the server.
    bool goodsAllowDiscount() const;
    // The line's goods' stock in the till's warehouse, as the server holds it now;
    // nullopt when it has no stock row there. *failed when the read failed (reported).
    std::optional<double> currentStock(bool *failed) const;
    // The rate to store: implied by a price typed by hand, else the spinner's.
    Money rateToStore(Money price) const;
    void refuse(const QString &text, QWidget *focus);

    Bill &bill_;
    qint64 row_;
    QString level_;
    qint64 goodsId_ = 0;
    Money refPriceValue_;
    bool priceTyped_ = false;
    LineQuantityBox *quantity_ = nullptr;
    xp::price *refPrice_ = nullptr;
    DiscountSpinner *discount_ = nullptr;
    xp::price *price_ = nullptr;
};

// Opens the editor modally on the bill's line; true when it saved a change (isOK).
bool editLine(Bill &bill, qint64 row, const QString &field, const QString &level = QStringLiteral("售价1"),
              QWidget *parent = nullptr, const QString &billPromoList = QString());

// Puts the editor into the window table as "sprposmodify" (mode, line cursor name): it
// opens on the current line of the sale window whose bill holds that cursor, at that
// window's price level, and answers whether it changed the line.
void registerLineEditor();

} // namespace sale
