#pragma once
// The older sale window perpos: the sale screen's form set, scanning window and payment
// window configured as the older screen works. Its own rules, without a window: the
// opening tests, the bill's promotion list, the received box's Enter, the confirm rule and
// the save (its checks in its own order, then the settlement's older variant).

#include "bill.h"
#include "money.h"
#include "receipt.h"
#include "save.h"
#include "settlement.h"
#include "sk.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

class QWidget;

namespace sale {

class perpos2;
struct SaleWindowConfig;

inline const QString kOlderCaption = QStringLiteral("POS");
inline const QString kOlderCreditNeedsCustomer = QStringLiteral("需要存在客户才能使用欠款选项！");

// The older payment window keeps its received box out of the pay rows: PaymentState's
// `received` stays what the box shows when it saves.
using OlderPayment = PaymentState;

// The change of the older payment window: received + pay rows - total.
Money olderChange(const Bill &bill, Money received);

// Before the window takes a slot: the till's warehouse is set and exists. Each refusal
// has shown its message ("错误", stop icon; a failed query through DataErr).
bool olderOpeningTests(const QSqlDatabase &db, const QString &posmrck, QWidget *parent = nullptr);

// The name of the bill's promotion list: "Pro" followed by the scanning window's handle.
QString olderPromoListName(qintptr handle);

// Enter in the received box. With a change above 0, "金额不正确!" and nothing is added; a
// received amount of 0 adds nothing either. Otherwise the amount becomes the selected
// method's pay row (replacing its amount, or a new row). The result: what the received box
// and the change box show then (the rest to pay, or 0 and the overpayment); nullopt when
// nothing was added.
struct ReceivedBoxes {
    Money received;
    Money change;
};
std::optional<ReceivedBoxes> olderEnterReceived(Bill &bill, const OlderPayment &payment, QWidget *parent = nullptr);

// The confirm button, "+" and F4 refuse a ticked credit box without a customer (the save
// refuses it too, so F5 cannot pass it). True when the confirmation may go on.
bool olderConfirmAllowed(const Bill &bill, const OlderPayment &payment, QWidget *parent = nullptr);

// The settlement settings of the till as they are now (the older variant).
SettlementSettings olderSettlementSettings(const OlderPayment &payment);

// The older window's save: its checks in order, each refusal with its message and nothing
// written; then the number ("XS"/"XT") and the settlement in one transaction. A failed
// settlement shows its message (a stock refusal first names the goods in a notice that
// does not wait) and leaves the bill as it was. After the commit the cached goods and stock
// take the quantities.
class OlderSave {
public:
    enum class Outcome { Saved, Refused, Failed };

    // `lost`, kept by the window with its bill: after a write of the same bill that lost its
    // connection, its number again, so a sale committed before the answer was lost is found
    // instead of written twice.
    OlderSave(Bill &bill, QSqlDatabase db, OlderPayment payment, QWidget *parent = nullptr, LostWrite *lost = nullptr);

    Outcome run();

    // After the credit question's "否": the amount the cashier typed.
    const OlderPayment &payment() const { return payment_; }
    // The member card was selected without a customer: the method box takes the focus.
    bool focusMethodBox() const { return focusMethod_; }
    // The number written (after Saved).
    QString number() const { return number_; }
    // The settlement of the last run that reached it.
    const Settlement *settlement() const { return settlement_ ? &*settlement_ : nullptr; }
    // The customer's name from the checks (trimmed), for the receipt.
    QString customerName() const { return customerName_; }

private:
    bool checks();

    Bill &bill_;
    QSqlDatabase db_;
    OlderPayment payment_;
    QWidget *parent_;
    LostWrite *lost_;
    bool focusMethod_ = false;
    QString number_;
    QString customerName_;
    std::optional<Settlement> settlement_;
};

// After a committed save: the display, the drawer and the printout, with the older
// window's receipt variables. `salesperson`, `warehouse` and `cashier` as the windows show
// them; `receiptFlag` 0 after F5.
ReceiptOutcome finishOlderSave(const Bill &bill, const OlderSave &save, const QString &salesperson,
                               const QString &warehouse, const QString &cashier, int receiptFlag,
                               QWidget *parent = nullptr);

// The older payment window: the customer picker with its add button, re-pricing without
// promotions and clearing without a question (back to the till's own level), the received
// box kept out of the pay rows, and the older save.
class perposPayment : public sk {
public:
    perposPayment(perpos2 &set, QWidget *parent);

    // Enter in the received box (olderEnterReceived).
    bool takeReceived() override;
    // The confirm button, "+" and F4 (`receipt` true): a ticked credit box needs a customer,
    // the settings are read afresh and the stock tested again; F5 saves at once.
    void confirm(bool receipt = true) override;

    static PaymentConfig olderConfig();

private:
    LostWrite lost_;
};

// The window: the sale screen's form set, scanning window and payment window configured as
// the older screen. Nothing in the till opens it; the window table names it "perpos".
SaleWindowConfig olderWindowConfig();
// Opens one older sale window; nullptr when refused.
perpos2 *openOlderSaleWindow();
// Puts "perpos" into the window table.
void registerOlderSaleWindow();

} // namespace sale
