#pragma once
// The end of a committed settlement at the till: the change on the customer display, the
// cash drawer, the receipt variables, and the delivery note (report engine, default
// printer) or the receipt (the device object's receipt printer) or nothing. Runs only
// after the commit; the caller resets the window afterwards. A printout that fails says
// so and is kept, so it can be printed again; it never undoes the settlement.

#include "money.h"

#include <QString>

class QWidget;

namespace sale {

class Bill;

// What the box says when the printer did not take the printout (the sale is saved).
inline const QString kReceiptNotPrinted = QStringLiteral("本单已保存，但小票没有打印出来，请检查打印机后重打小票！");
inline const QString kDeliveryNoteNotPrinted = QStringLiteral("本单已保存，但送货单没有打印出来，请检查打印机后重打！");

// The settled bill as the payment window had it when the settlement committed.
struct ReceiptInput {
    const Bill *bill = nullptr;
    QString number;             // the document number
    QString saleType;           // as the payment window shows it: "销售" or "退货"
    Money total;                // the bill total
    Money paid;                 // the pay rows before the change was taken off
    Money change;               // paid − total; negative when owed
    Money owed;                 // what the document records as owed (sellMoneyShort)
    qint64 customerId = -1;     // -1 without a customer
    QString salesperson;        // the salesperson label: "[id]name" or "无"
    QString warehouse;          // the window's warehouse box
    QString cashier;            // the scanning window's cashier label
    bool noPrint = false;       // "不打印单据"
    bool deliveryNote = false;  // the delivery-note box
    int receiptFlag = 1;        // 1 print the receipt, 0 not (F5)
    // The older sale window: 会员编号, 客户编号 and 客户名称 from the bill's customer before
    // the customer group is filled (all empty without one), 实付 the received box, no
    // 整单折扣.
    bool olderWindow = false;
    QString customerCode;
    Money received;
};

enum class Printout { None, Receipt, DeliveryNote };

struct ReceiptOutcome {
    Printout printout = Printout::None;   // what was sent to print
    bool failed = false;                  // the printer did not take it (the box was shown)
};

// Display, drawer, variables and printout of a committed settlement. The lines are read
// from the bill before this returns, so the caller may reset the bill right after.
ReceiptOutcome finishSettlement(const ReceiptInput &input, QWidget *parent = nullptr);

// The last receipt or delivery note sent to print (printed or not), with its variables
// and lines as they were; none before the first.
Printout lastPrintout();
// Prints the last printout again, whole, as it was; false (with the box) when the printer
// did not take it, false without a box when there is none to print.
bool reprintLastReceipt(QWidget *parent = nullptr);
// Forgets the last printout (a new shift or the tests).
void forgetLastReceipt();

} // namespace sale
