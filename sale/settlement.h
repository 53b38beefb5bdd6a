#pragma once
// The write of a settled bill: the document header, its lines, its payments, the stock of
// the till's warehouse and the customer's spending and card balance, in one transaction,
// all or nothing. Stock and card balance change by relative updates, so two tills on one
// database never overwrite each other; with negative stock forbidden the stock update
// itself refuses to go below 0, and the card balance can never go below 0.
//
// The checks of the payment window run before; the number is drawn last, outside the
// transaction (a failed write leaves a gap in the series). A failed write leaves the bill
// as it was, so the cashier can confirm again.

#include "money.h"
#include "result.h"

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace cursor {
class Cursor;
}

namespace sale {

class Bill;

// What the cashier sees when the write failed on the server (the server's own text goes
// to the error log, never to the cashier).
inline const QString kSaveFailed = QStringLiteral("保存失败，请检查网络连接，或相关数据已被网络上其他用户删除！");
inline const QString kNoNegativeStock = QStringLiteral("不允许负库存销售！");
inline const QString kNoSuchCustomer = QStringLiteral("客户编号重复或不存在!");
// The change is given in cash only: a bill whose cash row cannot give it back.
inline const QString kChangeOverCash = QStringLiteral("找零金额大于现金付款金额，不能找零！请重设付款方式！");

// A bill changed after a write that lost its connection, when that write had committed:
// the sale stands under its number, and the changed bill is not written as another one.
inline const QString kEarlierSaleStands =
    QStringLiteral("网络中断前上一次结算已经保存（单号 %1），单据修改后没有再次保存。请核对后再结算！");

// The older sale window's refusal inside the write, when negative stock is forbidden.
inline const QString kOlderNoStock = QStringLiteral("库存不足，不能销售！");

// Which sale window's rules the write follows.
enum class SettlementVariant {
    Live,    // perpos2: "LS" numbers, the change off the cash row, batch rows
    Older,   // perpos: "XS"/"XT" numbers, SellProfit, the second points account, no batch rows
};

// The settings a settlement needs, as they are when it starts.
struct SettlementSettings {
    QString warehouse;            // posmrck; trimmed before use
    QString fkcxs;                // "否": no sale may take stock below 0
    int operatorId = 0;           // uid; 0 the built-in administrator
    int priceDec = 2;             // decimals of the card balance message
    QString tjjf;                 // "是": special-price goods earn no points
    QString cxjf;                 // "否": promotion lines earn no points
    QString jfsz = QStringLiteral("金额");   // points by "金额" (amount) or by goods
    QDate today = QDate::currentDate();      // the till's date (birthday, holidays)

    SettlementVariant variant = SettlementVariant::Live;
    // The older window's payment: it keeps the received box out of the pay rows, so the
    // change is received + pay rows - total; credit is its credit box; the selected
    // method's PayId writes the one pay row of a bill without pay rows.
    Money received;
    bool credit = false;
    qint64 payMethodId = -1;
};

// Why a settlement was refused before or during the write, other than a server failure.
enum class Refusal {
    None,
    Stock,           // a sale would take the warehouse's stock below 0
    CardBalance,     // the card balance does not cover the card payment (any longer)
    Customer,        // the bill's customer is not exactly one row
    Change,          // the change is more than the cash paid
    EarlierSale,     // a write that lost its connection had committed; the bill changed since
};

// A write that lost its connection: whether it was committed is not known. The caller
// keeps it with the bill for the next confirmation (see Settlement::settle).
struct LostWrite {
    QString number;
    QByteArray bill;   // the bill as it was written
};

class Settlement {
public:
    // Before the write: every line's profit (利润) becomes quantity × unit price − weighted
    // cost × quantity. The bill keeps it whether the write then commits or not.
    static void recomputeProfits(Bill &bill);

    // `payMethodName` is the method selected in the payment window, as shown there.
    Settlement(const Bill &bill, SettlementSettings settings, QSqlDatabase db, QString payMethodName = {});

    // Writes the bill under `number`: success once committed. On failure nothing is
    // written; the error says why (a refusal's text is the message for the cashier).
    platform::Status write(const QString &number);
    // Draws the next number (its draw is committed at once) and writes under it: "LS"; the
    // older window "XS" for a sale, "XT" for a return. With `lost`: after a write of the
    // same bill that lost its connection, its number again instead of a new one; `lost` then
    // holds this write if it loses its connection too, else nothing.
    platform::Result<QString> settle(LostWrite *lost = nullptr);
    // The number to write under when the caller draws its own: `lost`'s when it is a write of
    // this same bill, else none (draw a new one). Then what to keep after the write.
    std::optional<QString> reusableNumber(const LostWrite &lost) const;
    LostWrite lostWrite(const QString &number, const platform::Status &written) const;
    // Before a new number is drawn for a bill changed since `lost`: whether that write had
    // committed after all. It had: refused (EarlierSale), as the cashier must see that the
    // sale stands before the changed bill is sold again. `lost` is settled either way,
    // unless the server cannot be asked.
    platform::Status checkEarlierWrite(LostWrite &lost);

    // Why the last write failed other than on the server; None after a success.
    Refusal refusal() const { return refusal_; }
    // Whether the last write found its number already on a document and wrote nothing: a
    // retry after the answer to its commit was lost (it succeeded then).
    bool foundWritten() const { return foundWritten_; }
    // The customer's id the last write used; -1 without a customer.
    qint64 customerId() const { return customerId_; }
    // The points the last write gave the customer (negative on a return), and those of the
    // second account (the older window).
    Money points() const { return points_; }
    Money points2() const { return points2_; }
    // The older window's stock refusal: "商品" + name + "库存不足!无法继续!", for a notice
    // that does not wait (nothing modal stands open inside the transaction); else empty.
    QString stockNotice() const { return stockNotice_; }

    // After a committed write: the cached goods cursor's current stock (当前库存) and the
    // cached stock cursor's stockqty of the warehouse take the settlement's quantities, as
    // rows read from the server (no pending change). A first stock row of the warehouse is
    // read back for its key. Either cursor may be null.
    void applyToCache(cursor::Cursor *goods, cursor::Cursor *stock) const;

    bool isReturn() const;
    bool isOlder() const { return settings_.variant == SettlementVariant::Older; }
    // The number's prefix: "LS"; the older window "XS" or "XT".
    QString prefix() const;
    // The change: pay rows − total (negative: owed); the older window adds the received box.
    Money change() const;

private:
    platform::Status refuse(Refusal why, const QString &text);
    // Whether the document under `number` is this bill as write() stores it; false with
    // `failed` set when the read failed.
    bool holdsThisBill(const QString &number, platform::Status *failed) const;
    struct HeaderAmounts {
        Money amount, paid, owed;   // signed as stored
    };
    HeaderAmounts headerAmounts() const;
    qint64 cashRow() const;   // 0: none
    // The payments as stored, before their sign: the change off the cash row.
    std::vector<std::pair<qint64, Money>> payRows(const HeaderAmounts &h) const;
    // What identifies the bill as confirmed: lines, pay rows, customer, salesperson, type.
    QByteArray fingerprint() const;
    platform::Status writeAll(const QString &number);

    struct StockChange {
        qint64 goods;
        Money quantity;   // signed: negative taken
    };
    std::vector<StockChange> stockChanges_;   // of the last committed write

    const Bill &bill_;
    SettlementSettings settings_;
    QSqlDatabase db_;
    QString payMethodName_;
    Refusal refusal_ = Refusal::None;
    bool foundWritten_ = false;
    qint64 customerId_ = -1;
    Money points_;
    Money points2_;
    QString stockNotice_;
};

} // namespace sale
