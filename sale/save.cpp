/*
 * Turns a filled bill into a committed sale. confirm puts the received money into the pay rows,
 * refreshes the settings and tests the stock; save then runs the other checks, obtains a number
 * and hands the write to a Settlement. outcome_ tells a refusal from a failed write, and lost_
 * carries an unanswered write over to the next call.
 */
#include "save.h"

#include "adapter.h"
#include "appstate.h"
#include "bill.h"
#include "checks.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"
#include "procedures.h"
#include "settings.h"
#include "settlement.h"

namespace sale {

namespace {

// Null when the table has no cached adapter; applyToCache skips a null cursor, so the sale itself
// does not depend on the cache.
cursor::Cursor *cachedCursor(const core::AppState &app, const QString &table)
{
    ca *cached = app.adapter(table);
    return cached ? cached->cursor() : nullptr;
}

} // namespace

void moveReceived(Bill &bill, PaymentState &state)
{
    if (state.received.isZero())
        return;
    cursor::Cursor *pays = bill.pays();
    qint64 row = 0;
    for (qint64 r : pays->rowIds())
        if (pays->value(r, pay::PayId).toLongLong() == state.payId) {
            row = r;
            break;
        }
    // Row 0 stands for no match here, so an existing row for this PayId is reused and a method
    // does not get a second one.
    if (row == 0) {
        row = pays->append();
        pays->setValue(row, pay::Method, state.payMethodName.trimmed());
        pays->setValue(row, pay::PayId, state.payId);
    }
    pays->setValue(row, pay::Amount, QVariant::fromValue(bill.storedPrice(state.received)));
    // Once zeroed, a confirmation repeated after a refusal returns at the top and leaves the pay
    // row alone.
    state.received = Money();
}

SettlementSettings settlementSettings(const core::AppState &app, const QString &warehouse, const QDate &day)
{
    SettlementSettings s;
    s.warehouse = warehouse;
    s.fkcxs = app.fkcxs;
    s.operatorId = app.uid;
    s.priceDec = app.PriceDec;
    s.tjjf = app.tjjf;
    s.cxjf = app.cxjf;
    s.jfsz = app.jfsz;
    s.today = day;
    return s;
}

SaleSave::SaleSave(Bill &bill, core::AppState &app) : bill_(bill), app_(app) {}

QDate SaleSave::today() const { return today_.isValid() ? today_ : QDate::currentDate(); }

std::optional<SavedSale> SaleSave::confirm(PaymentState &state, int receipt)
{
    // Set first, so each early return below already reports a refusal.
    outcome_ = Outcome::Refused;
    if (!bill_.isOpen())
        return std::nullopt;   // the window is closing: nothing to settle
    // Must precede the checks: they are given the bill, not the received box, and would miss this
    // money.
    moveReceived(bill_, state);
    if (!checkDebtHasCustomer(bill_))
        return std::nullopt;
    // Settings changed in the back office reach this settlement.
    if (!core::RefreshSettings(app_, app_.db()))
        return std::nullopt;
    // Runs after the refresh, so the fkcxs just read decides. Another till can still take the
    // stock before the write.
    if (app_.fkcxs.startsWith(QStringLiteral("否")) && !checkStock(bill_, app_.db(), app_.posmrck))
        return std::nullopt;
    return save(state, receipt);
}

std::optional<SavedSale> SaleSave::save(const PaymentState &state, int receipt)
{
    outcome_ = Outcome::Refused;
    if (!bill_.isOpen())
        return std::nullopt;
    const QSqlDatabase db = app_.db();
    const QString warehouse = app_.posmrck.trimmed();
    // Read once, so the checks, the settlement and the number share one date even across midnight.
    const QDate day = today();
    if (!checkTotal(bill_) || !checkPaid(bill_, state.credit) || !checkBatches(bill_, db, warehouse))
        return std::nullopt;
    // Read before the condition below, whose first test keeps an empty customer from being
    // dereferenced.
    const std::optional<CheckedCustomer> customer = readCustomer(bill_, db, day);
    // The change check follows the card's: a card paying more than the total says so first.
    if (!customer || !checkCredit(bill_, state.credit, *customer, db, day)
        || !checkMemberCard(bill_, *customer, app_.PriceDec) || !checkChangeFromCash(bill_)
        || !checkSalesperson(bill_, db))
        return std::nullopt;

    const SettlementSettings settings = settlementSettings(app_, warehouse, day);
    // Quantity times price less quantity times cost: 2 at 10.00 with cost 6.00 stores 8.00.
    Settlement::recomputeProfits(bill_);
    Settlement settlement(bill_, settings, db, state.payMethodName);
    // Drawn last, committed at once: a failed write leaves a gap in the series. After a
    // write of this same bill that lost its connection, its number again.
    std::optional<QString> number = settlement.reusableNumber(lost_);
    if (!number) {
        // Reached with a lost write only if the bill has changed since. If that write did commit,
        // the cashier is told and this confirmation stops, but lost_ is cleared so the next can
        // proceed; a failed query keeps lost_ and asks again next time.
        if (const platform::Status earlier = settlement.checkEarlierWrite(lost_); !earlier) {
            if (settlement.refusal() == Refusal::None)
                core::DataErr(earlier.error());
            else
                platform::messageBox(earlier.error().text(), QStringLiteral("错误"), platform::Icon::Stop);
            return std::nullopt;
        }
        number = core::GetCodeNumber(db, QStringLiteral("LS"), day);
    }
    if (!number)
        return std::nullopt;
    const platform::Status written = settlement.write(*number);
    // Assigned before the early return: only a lost connection stores the number and the bill's
    // fingerprint, while any other result empties lost_.
    lost_ = settlement.lostWrite(*number, written);
    if (!written) {
        outcome_ = Outcome::Failed;
        if (settlement.refusal() != Refusal::None)
            platform::messageBox(written.error().text(), QStringLiteral("错误"), platform::Icon::Stop);
        else
            failed(*number, written.error().text());
        return std::nullopt;
    }
    // Only after the commit. For a document found already written the list of stock changes is
    // empty, so the cached quantities stay as they are.
    settlement.applyToCache(cachedCursor(app_, QStringLiteral("tabgoods")), cachedCursor(app_, QStringLiteral("goodsstock")));

    outcome_ = Outcome::Saved;
    SavedSale s;
    s.number = *number;
    s.foundWritten = settlement.foundWritten();
    s.isReturn = settlement.isReturn();
    s.printReceipt = receipt != 0;
    s.noPrint = state.noPrint;
    s.deliveryNote = state.deliveryNote;
    s.payMethodName = state.payMethodName.trimmed();
    s.total = bill_.total();
    s.paid = bill_.paid();
    s.change = settlement.change();
    // Total 100 and paid 80 give change -20: a sale owes 20, a return -20.
    s.owed = s.change < Money() ? (s.isReturn ? s.change : -s.change) : Money();
    s.points = settlement.points();
    s.customerId = customer->id;
    s.customerCode = bill_.custcode.trimmed();
    s.customerName = customer->name;
    s.customerBalance = customer->balance;
    s.employee = bill_.employee;
    return s;
}

void SaleSave::failed(const QString &number, const QString &serverText)
{
    core::RuntimeError e;
    e.message = QStringLiteral("销售单据 ") + number + QStringLiteral(" 保存失败：") + serverText;
    core::appendLoggedError(e);
    platform::messageBox(kSaveFailed, QStringLiteral("错误"), platform::Icon::Stop);
}

} // namespace sale
