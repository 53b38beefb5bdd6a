#pragma once
// The bill of one sale window: the line cursor "List" + handle, the pay cursor "Pay" +
// handle, the bill's customer and salesperson and its sale type. The scanning window, the
// payment window, item entry, the line editor and the settlement all work on it; it needs
// no window. Every value is exact: prices, amounts, quantities and the discount rate are
// Money (ten-thousandths), stored rounded to the decimals of their column.

#include "money.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace cursor {
class Cursor;
}

namespace sale {

// Columns of the line cursor.
namespace line {
inline const QString Code = QStringLiteral("条码");          // goods code, 13
inline const QString Name = QStringLiteral("商品名称");      // 100
inline const QString Unit = QStringLiteral("单位");          // 6
inline const QString RefPrice = QStringLiteral("参考价");    // the level's or the promotion's price
inline const QString Discount = QStringLiteral("折扣");      // rate, 3 decimals, 1 = none
inline const QString Quantity = QStringLiteral("数量");      // AmountDec decimals, positive
inline const QString Price = QStringLiteral("单价");         // after discount
inline const QString Amount = QStringLiteral("金额");        // positive
inline const QString CodeNumber = QStringLiteral("CodeNumber");
inline const QString GoodsId = QStringLiteral("GoodsId");
inline const QString Profit = QStringLiteral("利润");
inline const QString Cost = QStringLiteral("加权价");
inline const QString Points = QStringLiteral("积分");
inline const QString OriginalPrice = QStringLiteral("原价");  // the goods' level-1 price
inline const QString Sort = QStringLiteral("goodssort");
inline const QString CostMethod = QStringLiteral("calcost");
inline const QString EarnsPoints = QStringLiteral("goodsIsMark");
inline const QString Promotion = QStringLiteral("促销积分");  // priced by a promotion
} // namespace line

// Columns of the pay cursor.
namespace pay {
inline const QString Method = QStringLiteral("付款方式");
inline const QString Amount = QStringLiteral("金额");
inline const QString PayId = QStringLiteral("PayId");   // -1 cash, -2 member card
} // namespace pay

inline const QString SaleTypeSale = QStringLiteral("销售");
inline const QString SaleTypeReturn = QStringLiteral("退货");

// The payment window's received and change boxes hold ten places, the point among them;
// no bill may total more than they show (the line's columns and the tables hold more).
inline constexpr int kPaymentBoxPlaces = 10;

// Our own refusals of an entry or a line change the bill could not keep as it was meant.
inline const QString kBeyondRange = QStringLiteral("数量或金额超出范围！");
inline const QString kQuantityDecimals =
    QStringLiteral("数量的小数位数超出设置“数量小数位数”，不能销售！使用电子秤时请将“数量小数位数”设为3。");

class Bill {
public:
    // `handle` names the cursors (unique among the open sale windows). The decimals are
    // those in force when the bill's cursors are made, as createtable takes them.
    Bill(qintptr handle, int amountDec, int priceDec);
    ~Bill();
    Bill(const Bill &) = delete;
    Bill &operator=(const Bill &) = delete;

    qintptr handle() const { return handle_; }
    QString listName() const;
    QString payName() const;

    // A fresh bill: both cursors made anew and empty (with the decimals given, or those of
    // the bill's creation), no customer, the operator as salesperson, a sale.
    void createtable(int operatorId);
    void createtable(int operatorId, int amountDec, int priceDec);
    // Drops both cursors (the window closes).
    void close();
    bool isOpen() const { return lines_ != nullptr; }

    cursor::Cursor *lines() const { return lines_.get(); }
    cursor::Cursor *pays() const { return pays_.get(); }

    int amountDec() const { return amountDec_; }
    int priceDec() const { return priceDec_; }

    // Values as their columns store them.
    Money storedQuantity(Money q) const { return q.rounded(amountDec_); }
    Money storedPrice(Money p) const { return p.rounded(priceDec_); }
    static Money storedDiscount(Money d) { return d.rounded(3); }
    // Whether a positive quantity survives its column's decimals and width (13 wide).
    bool quantityFits(Money q) const;
    // Whether the quantity column keeps this quantity exactly, without rounding it.
    bool holdsQuantity(Money q) const { return storedQuantity(q) == q; }
    // The largest line amount and bill total: what the payment boxes show at the price
    // decimals (9999999.99 at two).
    Money largestAmount() const;
    bool amountFits(Money a) const { return a.abs() <= largestAmount(); }
    // quantity × price as the amount column stores it; a product beyond largestAmount()
    // (however far) gives the amount just past it, so a check of the total refuses it.
    Money amountOf(Money quantity, Money price) const;

    // Sum of 金额 over the lines; 0 for an empty bill (or no cursor).
    Money total() const;
    qint64 lineCount() const;
    // The line of that goods (row id), 0 when none.
    qint64 lineOf(qint64 goodsId) const;
    // Sum of 数量 over the lines of that goods.
    Money quantityOf(qint64 goodsId) const;
    // Sum of the pay rows' amounts.
    Money paid() const;

    QString custcode;          // the bill's customer code; empty: none
    int employee = -1;         // the salesperson's id; -1: none
    QString saleType = SaleTypeSale;

private:
    qintptr handle_;
    int amountDec_;
    int priceDec_;
    std::unique_ptr<cursor::Cursor> lines_;
    std::unique_ptr<cursor::Cursor> pays_;
};

} // namespace sale
