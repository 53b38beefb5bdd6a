#pragma once
// The payment window's confirmation without a window: the confirm action's checks, the
// checks of save in their order (checks.h), the "LS" number drawn last, then the write of
// the bill in one transaction (settlement.h) and the cached goods and stock cursors brought
// to the committed quantities.
//
// A refusal or a failure leaves the bill, its pay rows, its customer and its salesperson as
// they were (after the received amount went into its pay row), so the cashier can confirm
// again. A write the server failed shows "保存失败..." (kSaveFailed); the server's own text
// goes to Err.txt, never to the cashier. After a write that lost its connection, the next
// confirmation of the same bill keeps its number: a document already there under it is
// not written twice.

#include "money.h"
#include "settlement.h"

#include <QDate>
#include <QString>

#include <optional>

namespace core {
class AppState;
}

namespace sale {

class Bill;

// What the payment window holds besides the bill. The sale type is the bill's (saleType).
struct PaymentState {
    Money received;            // the received box: moved into its pay row when confirming
    bool credit = false;       // the credit box (欠款) ticked
    QString payMethodName;     // the selected pay method, as shown
    qint64 payId = -1;         // its PayId: -1 cash, -2 member card, else a TabPayMethod id
    bool noPrint = false;      // "不打印单据"
    bool deliveryNote = false; // print the delivery note instead of the receipt
};

// The received amount into the pay rows, as Enter does: the selected method's row takes it
// (replacing its amount) or a new row is added; the received box becomes 0. Nothing when it
// is 0.
void moveReceived(Bill &bill, PaymentState &state);

// A committed settlement: what the receipt and the reset need.
struct SavedSale {
    QString number;            // the "LS" document number
    // The write whose answer was lost had committed: found under its number, written once.
    bool foundWritten = false;
    bool isReturn = false;
    bool printReceipt = true;  // the confirmation asked for a receipt (not F5)
    bool noPrint = false;
    bool deliveryNote = false;
    QString payMethodName;     // trimmed
    Money total;               // the bill total (positive)
    Money paid;                // the pay rows' sum, before the change is taken off
    Money change;              // paid − total: above 0 given back, below 0 owed
    Money owed;                // what stays owed, as written to sellMoneyShort (a return's is negative)
    Money points;              // the points the customer got (negative on a return)
    qint64 customerId = -1;    // -1: none
    QString customerCode;
    QString customerName;
    Money customerBalance;     // the card balance before this settlement
    int employee = -1;
};

// The settlement's settings from the till's, as they are now.
SettlementSettings settlementSettings(const core::AppState &app, const QString &warehouse, const QDate &day);

class SaleSave {
public:
    enum class Outcome { None, Saved, Refused, Failed };

    // `bill` is the sale window's; `app` gives the connection, the settings (refreshed at each
    // confirmation) and the cached cursors. Both outlive this object. One lives as long as
    // its sale window: it keeps a write that lost its connection for the next confirmation.
    SaleSave(Bill &bill, core::AppState &app);

    // The confirm action: the received amount moved in, a debt needs a customer, the
    // settings read afresh, the stock re-tested (negative stock forbidden, sales only), then
    // save. `receipt` 0 (F5) prints no receipt; it belongs to this one confirmation.
    std::optional<SavedSale> confirm(PaymentState &state, int receipt = 1);
    // The checks of save, the number, the write and the cached cursors.
    std::optional<SavedSale> save(const PaymentState &state, int receipt = 1);

    Outcome outcome() const { return outcome_; }
    // The till's date (birthday, holidays, the number's day, credit ages); today when unset.
    void setToday(const QDate &day) { today_ = day; }

private:
    QDate today() const;
    void failed(const QString &number, const QString &serverText);

    Bill &bill_;
    core::AppState &app_;
    Outcome outcome_ = Outcome::None;
    QDate today_;
    // A write that lost its connection: it may have committed before the answer was lost,
    // so the next confirmation of the same bill writes under its number and finds it first.
    LostWrite lost_;
};

} // namespace sale
