/*
 * Gives the older sale window its own behaviour on top of perpos2 and the shared settlement. Its
 * payment dialog turns the received box into pay rows through olderEnterReceived, and its confirm
 * action runs an OlderSave. That save applies the checks, settles the bill and updates the cached
 * goods and stock; finishOlderSave then passes the result on for the receipt. What is still in the
 * received box counts as payment beside the pay rows, so the sums here differ from billChange.
 * olderWindowConfig ties it together and gives each window a promotion list that is loaded as a
 * bill begins.
 */
#include "perpos.h"

#include "adapter.h"
#include "appstate.h"
#include "checks.h"
#include "cursor.h"
#include "dialect.h"
#include "dialogs.h"
#include "errors.h"
#include "perpos2.h"
#include "promotion.h"
#include "windowtable.h"
#include "settings.h"
#include "startup.h"
#include "xpgrid.h"

#include <QLabel>

#include <QSqlQuery>

namespace sale {

namespace {

void stop(const QString &text, const QString &title, QWidget *parent)
{
    platform::messageBox(text, title, platform::Icon::Stop, platform::Buttons::Ok, parent);
}

void error(const QString &text, QWidget *parent) { stop(text, QStringLiteral("错误"), parent); }

const QString kBlankLine = QStringLiteral("\r\n\r\n");

} // namespace

// Negative means owed. With a total of 100.00, pay rows of 60.00 and 30.00 in the box the result
// is −10.00.
Money olderChange(const Bill &bill, Money received) { return received + bill.paid() - bill.total(); }

// False keeps its reason on the screen: an empty code, an unknown warehouse or a failed query each
// report themselves. COUNT(*) gives a row even for no match, so a missing row is handled as a
// failed query and not as an unknown warehouse.
bool olderOpeningTests(const QSqlDatabase &db, const QString &posmrck, QWidget *parent)
{
    const QString code = posmrck.trimmed();
    if (code.isEmpty()) {
        error(QStringLiteral("POS的默认仓库不能为空!"), parent);
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM WareHouse WHERE cWhcode = ?"));
    q.addBindValue(code);
    if (!q.exec() || !q.next()) {
        core::DataErr(q.lastError());
        return false;
    }
    if (q.value(0).toInt() == 0) {
        error(QStringLiteral("POS的默认仓库不存在!"), parent);
        return false;
    }
    return true;
}

// Loading and dropping the list both build its name here from the window handle, so two open
// windows do not share a list and closing one drops only its own.
QString olderPromoListName(qintptr handle) { return QStringLiteral("Pro") + QString::number(handle); }

// Books the received amount as the pay row of the chosen method and returns what the two boxes
// should show next. The result is nullopt when nothing was booked, which covers a zero amount
// without a message as well as an amount above what is still open.
std::optional<ReceivedBoxes> olderEnterReceived(Bill &bill, const OlderPayment &payment, QWidget *parent)
{
    if (olderChange(bill, payment.received) > Money()) {
        error(QStringLiteral("金额不正确!"), parent);
        return std::nullopt;
    }
    if (payment.received.isZero())
        return std::nullopt;
    cursor::Cursor *pays = bill.pays();
    // Row 0 stands for no row yet. If several rows carry the method, the last one is taken.
    qint64 row = 0;
    for (qint64 r : pays->rowIds())
        if (pays->value(r, pay::PayId).toLongLong() == payment.payId)
            row = r;
    if (row == 0) {
        row = pays->append();
        pays->setValue(row, pay::Method, payment.payMethodName.trimmed());
        pays->setValue(row, pay::PayId, payment.payId);
    }
    // The amount replaces what the method's row held; it is not added to it.
    pays->setValue(row, pay::Amount, QVariant::fromValue(payment.received));
    // Read after the row is written, so it includes this payment. With a total of 100.00 and a
    // first payment of 60.00 the received box gets 40.00, ready for the next method, and the
    // change box 0.
    const Money rest = bill.total() - bill.paid();
    if (rest > Money())
        return ReceivedBoxes{rest, Money()};
    return ReceivedBoxes{Money(), -rest};
}

// An early test for the receipt path, made before settings and stock are read. OlderSave::checks
// repeats it for a save without a receipt.
bool olderConfirmAllowed(const Bill &bill, const OlderPayment &payment, QWidget *parent)
{
    if (payment.credit && bill.custcode.trimmed().isEmpty()) {
        error(kOlderCreditNeedsCustomer, parent);
        return false;
    }
    return true;
}

SettlementSettings olderSettlementSettings(const OlderPayment &payment)
{
    const core::AppState &app = core::app();
    // Starts from the shared settings for the till's warehouse and today, then overrides only what
    // the older window decides itself.
    SettlementSettings s = settlementSettings(app, app.posmrck, QDate::currentDate());
    s.variant = SettlementVariant::Older;
    s.received = payment.received;
    s.credit = payment.credit;
    s.payMethodId = payment.payId;
    return s;
}

// The payment is taken by value because checks may replace the received amount; the caller
// compares its own copy with payment() afterwards to see that. The bill is taken by reference and
// gets its profits recomputed.
OlderSave::OlderSave(Bill &bill, QSqlDatabase db, OlderPayment payment, QWidget *parent, LostWrite *lost)
    : bill_(bill), db_(std::move(db)), payment_(std::move(payment)), parent_(parent), lost_(lost)
{
}

// Runs the tests in a fixed order and stops at the first refusal, after its message, if it has
// one, is shown. Besides the answer it leaves the customer's name, possibly a new received amount,
// and whether the payment method box should get the focus.
bool OlderSave::checks()
{
    const int dec = core::app().PriceDec;
    const Money total = bill_.total();
    const bool sale = bill_.saleType != SaleTypeReturn;
    const bool hasCustomer = !bill_.custcode.trimmed().isEmpty();
    // Cleared on entry so that an earlier refusal does not move the focus again.
    focusMethod_ = false;

    // 1. Nothing to settle.
    if (!checkTotal(bill_))
        return false;

    // 2. Credit: only a customer can owe, whichever key saves.
    if (payment_.credit && !hasCustomer) {
        error(kOlderCreditNeedsCustomer, parent_);
        return false;
    }
    Money change = olderChange(bill_, payment_.received);
    if (payment_.credit && change < Money()) {
        // The change goes into the text with its sign: a total of 100.00 with 80.00 received shows
        // −20.00.
        const QString question = QStringLiteral("此笔是欠款,欠款为") + change.toString(2) + QStringLiteral("吗？") + kBlankLine
                                 + QStringLiteral("点击是，完成保存。") + kBlankLine + QStringLiteral("点击否，修改实际付款金额。")
                                 + kBlankLine + QStringLiteral("点击取消，返回修改。");
        const platform::Answer a = platform::messageBox(question, QStringLiteral("提示"), platform::Icon::Question,
                                                        platform::Buttons::YesNoCancel, parent_);
        if (a == platform::Answer::Cancel)
            return false;
        // Cancel ends the save and No asks for the amount really received; any other answer
        // settles with the debt as it stands.
        if (a == platform::Answer::No) {
            const std::optional<QString> typed = platform::dialogs().input(
                {QStringLiteral("输入收到金额"), QStringLiteral("请输入实际收到金额"), QStringLiteral("0.00"), false, parent_});
            const std::optional<Money> amount = typed ? Money::parse(typed->trimmed()) : std::nullopt;
            // Cancelled, or nothing a till can take: the default 0.
            if (!amount || amount->isZero() || *amount < Money())
                return false;
            // Rounded to the till's price decimals and kept in payment_, from where the settlement
            // and the receipt take it.
            payment_.received = amount->rounded(dec);
            change = olderChange(bill_, payment_.received);
        }
    } else if (payment_.credit) {
        // Only a notice: a ticked credit box with nothing owed does not stop the save.
        platform::messageBox(QStringLiteral("您点了欠款单，但此单不存在欠款金额！"), QStringLiteral("提示"),
                             platform::Icon::Question, platform::Buttons::Ok, parent_);
    } else if (change < Money()) {
        error(kNoDebt, parent_);
        return false;
    }

    // 3. The pay rows pay the bill, or the received box does.
    const Money paid = bill_.paid();
    // Part payment by rows is refused even when the box covers the rest: rows of 60.00 and a box
    // of 40.00 on a total of 100.00 pass the debt test above and stop here. Either the rows match
    // the total or they add up to zero.
    if (paid != total && !paid.isZero()) {
        error(QStringLiteral("请重新设置付款金额!"), parent_);
        return false;
    }

    // 4. The customer, and a card that pays the whole bill.
    const std::optional<CheckedCustomer> customer = readCustomer(bill_, db_, QDate::currentDate());
    // readCustomer gives a value without flags for a bill with no customer, so nullopt here is a
    // refusal or a failed read and not a missing customer.
    if (!customer)
        return false;
    customerName_ = customer->name;
    const Money balance = customer->balance;
    // A return refunds the card: no balance to test.
    if (hasCustomer && sale && payment_.payId == -2 && paid.isZero() && balance < total) {
        error(QStringLiteral("会员卡余额不足，仅剩 ") + balance.toString(dec) + QStringLiteral("元！") + kBlankLine
                  + QStringLiteral("点击确定增加现金付款方式！"),
              parent_);
        return false;
    }

    // 5. The member card is for members.
    if (payment_.payId == -2 && !hasCustomer) {
        // Covers a card chosen in the method box; the loop below covers a card already booked as a
        // pay row.
        error(QStringLiteral("此付款方式只对会员有效！"), parent_);
        focusMethod_ = true;
        return false;
    }

    // 6. A card row: a customer, and (on a sale) the balance for it.
    cursor::Cursor *pays = bill_.pays();
    // Rows of other methods are skipped and the first card row decides. On a return only the
    // customer is required.
    for (qint64 r : pays->rowIds()) {
        if (pays->value(r, pay::PayId).toLongLong() != -2)
            continue;
        const Money card = pays->value(r, pay::Amount).value<Money>();
        if (!hasCustomer) {
            error(kCardNeedsCustomer, parent_);
            return false;
        }
        if (sale && balance < card) {
            error(cardBalanceMessage(balance, card, dec), parent_);
            return false;
        }
        break;
    }

    // 7. The salesperson.
    return checkSalesperson(bill_, db_);
}

// Refused means a check stopped the save before the settlement was built; Failed means settle
// itself did not go through. Number and settlement are reset first, so a second run cannot hand
// out results of an earlier one.
OlderSave::Outcome OlderSave::run()
{
    number_.clear();
    settlement_.reset();
    if (!checks())
        return Outcome::Refused;
    // Needed before settling because ItemEntry::add leaves the profit of a merged piece line at 0.
    Settlement::recomputeProfits(bill_);
    // Built only after checks, since the credit question may have changed payment_.received.
    settlement_.emplace(bill_, olderSettlementSettings(payment_), db_, payment_.payMethodName);
    const QString prefix = settlement_->prefix();
    const platform::Result<QString> settled = settlement_->settle(lost_);
    if (settled) {
        number_ = *settled;
        // The cached goods and stock take the committed quantities.
        const core::AppState &app = core::app();
        auto cached = [&app](const char *table) {
            ca *a = app.adapter(QString::fromLatin1(table));
            return a ? a->cursor() : nullptr;
        };
        // Reached only after a successful settle, so a failed one leaves the cached quantities
        // alone. A table without an adapter is passed as null.
        settlement_->applyToCache(cached("tabgoods"), cached("goodsstock"));
        return Outcome::Saved;
    }
    // None marks a failure the settlement did not decide itself, so the cashier gets a general
    // text and the detail is logged. A refusal carries a text meant for the cashier, shown below.
    const Refusal why = settlement_->refusal();
    if (why == Refusal::None) {
        // The server's own text goes to the error log, never to the cashier.
        core::RuntimeError logged;
        logged.message = QStringLiteral("销售单据 ") + prefix + QStringLiteral(" 保存失败：") + settled.error().text();
        core::appendLoggedError(logged);
        error(kSaveFailed, parent_);
        return Outcome::Failed;
    }
    // The notice that names the goods waits for nobody; the transaction is over by now.
    if (!settlement_->stockNotice().isEmpty())
        core::ShowWait(settlement_->stockNotice());
    error(settled.error().text(), parent_);
    return Outcome::Failed;
}

// Gathers the receipt's data from the bill and the finished save. It reads totals and customer
// code from the bill itself, so it must run before the window starts the next bill.
ReceiptOutcome finishOlderSave(const Bill &bill, const OlderSave &save, const QString &salesperson,
                               const QString &warehouse, const QString &cashier, int receiptFlag, QWidget *parent)
{
    const Settlement *settlement = save.settlement();
    const OlderPayment &payment = save.payment();
    ReceiptInput in;
    in.bill = &bill;
    in.number = save.number();
    in.saleType = bill.saleType;
    in.total = bill.total();
    in.paid = bill.paid();
    in.change = settlement ? settlement->change() : Money();
    // Turned positive for the receipt: a change of −20.00 on a credit sale is 20.00 owed. A
    // return, or a bill without credit, owes nothing.
    in.owed = payment.credit && bill.saleType != SaleTypeReturn && in.change < Money() ? -in.change : Money();
    in.customerId = settlement ? settlement->customerId() : -1;
    in.salesperson = salesperson;
    in.warehouse = warehouse;
    in.cashier = cashier;
    in.noPrint = payment.noPrint;
    in.deliveryNote = payment.deliveryNote;
    in.receiptFlag = receiptFlag;
    in.olderWindow = true;
    in.customerCode = bill.custcode;
    in.received = payment.received;
    return finishSettlement(in, parent);
}

PaymentConfig perposPayment::olderConfig()
{
    PaymentConfig c;
    c.reprice.promotions = false;
    c.reprice.discountEveryLine = false;
    c.tjdzApplies = false;
    c.askBeforeClearing = false;
    c.showUnchangedTotal = true;
    return c;
}

// olderConfig runs before the base class is constructed, so it must not touch any member.
perposPayment::perposPayment(perpos2 &set, QWidget *parent) : sk(set, parent, olderConfig()) {}

// Returns true only when a pay row was booked. The focus goes back to the box with its text
// selected in either case, so the next typed amount overwrites it.
bool perposPayment::takeReceived()
{
    if (receivedBox()->value() < Money()) {
        platform::messageBox(kNegativeReceived, QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    }
    const std::optional<ReceivedBoxes> shown = olderEnterReceived(formSet().bill(), paymentState(), this);
    if (shown) {
        // The pay row was written straight to the cursor, so the grid is told to repaint.
        payGrid()->viewport()->update();
        receivedBox()->setValue(shown->received);
        changeBox()->setValue(shown->change);
    }
    receivedBox()->setFocus();
    receivedBox()->selectAll();
    return shown.has_value();
}

// With a receipt, the customer, the refreshed settings and the stock are tested before the save;
// without one the save starts at once. Any outcome other than Saved leaves the dialog open with
// the bill, so the cashier can correct it.
void perposPayment::confirm(bool receipt)
{
    core::AppState &app = core::app();
    Bill &bill = formSet().bill();
    if (receivedBox()->value() < Money()) {
        platform::messageBox(kNegativeReceived, QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
        return;
    }
    const OlderPayment state = paymentState();
    if (receipt) {
        if (!olderConfirmAllowed(bill, state, this))
            return;
        // Settings changed in the back office reach this settlement.
        if (!core::RefreshSettings(app, app.db()))
            return;
        // Must follow RefreshSettings, or a negative-stock rule just changed in the back office
        // would be missed.
        if (app.fkcxs.startsWith(QStringLiteral("否")) && !checkStock(bill, app.db(), app.posmrck))
            return;
    }
    // save lives for this one attempt, while lost_ is held by the dialog and so is still there
    // when the cashier confirms again.
    OlderSave save(bill, app.db(), state, this, &lost_);
    const OlderSave::Outcome outcome = save.run();
    // The credit question's "否" took the amount the cashier typed.
    if (save.payment().received != state.received) {
        receivedBox()->setValue(save.payment().received);
        recomputeChange();
    }
    if (save.focusMethodBox())
        payMethodList()->setFocus();
    if (outcome != OlderSave::Outcome::Saved)
        return;
    finishOlderSave(bill, save, salespersonLabel()->text(), formSet().pos()->warehouseBox()->text().trimmed(),
                    formSet().pos()->cashierText(), receipt ? 1 : 0, this);
    // The dialog closes first, then a new bill is begun, the total boxes follow it, and the
    // barcode box is ready for the next scan.
    done(QDialog::Accepted);
    formSet().createtable();
    formSet().refreshmoney();
    formSet().pos()->barcode()->setFocus();
}

SaleWindowConfig olderWindowConfig()
{
    SaleWindowConfig c;
    c.caption = kOlderCaption;
    c.framed = true;
    c.showsMenuControls = false;
    c.newWindowKey = false;
    c.helpNamesSwitchKey = false;
    c.reportCaption = QStringLiteral("日报表 F7");
    c.hardwareCaption = QStringLiteral("设置硬件");
    c.plainFlash = true;
    // Reads the application state when the window opens, not when this configuration is built.
    c.openingTests = [] { return olderOpeningTests(core::app().db(), core::app().posmrck); };
    // The bill's promotions are those in force when it begins, at the till's warehouse only.
    c.beginBill = [](perpos2 &set) {
        // The list name goes to the item entry before loading; a nonempty name makes
        // ItemEntry::add price from this list instead of refreshing the shared one. A load that
        // yields no value reports the bill as not begun.
        const QString list = olderPromoListName(set.handle());
        set.entry().billPromoList = list;
        return loadBillPromoList(core::app().db(), list, core::app().posmrck).has_value();
    };
    c.closing = [](perpos2 &set) { dropBillPromoList(olderPromoListName(set.handle())); };
    c.makePayment = [](perpos2 &set, QWidget *parent) -> sk * { return new perposPayment(set, parent); };
    return c;
}

perpos2 *openOlderSaleWindow() { return perpos2::open(olderWindowConfig()); }

// Makes the window reachable by the name "perpos". Arguments are ignored and the caller gets an
// empty value back.
void registerOlderSaleWindow()
{
    platform::registerWindow(QStringLiteral("perpos"), [](const QVariantList &) {
        openOlderSaleWindow();
        return QVariant();
    });
}

} // namespace sale
