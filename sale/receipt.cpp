/*
 * Ends a settlement on the customer display, the cash drawer and paper. Control runs from
 * finishSettlement through setVariables, which fills the till-wide report variables, into one kept
 * record holding the kind, those variables and a copy of the bill's lines. printKept takes its
 * content from that record, so a reprint follows the same path without the bill. The next printout
 * replaces the record. The variables must be complete before they are copied into it, and the
 * lines must be copied before the bill is reset.
 */
#include "receipt.h"

#include "adapter.h"
#include "appstate.h"
#include "bill.h"
#include "cursor.h"
#include "cursorsource.h"
#include "dialect.h"
#include "dialogs.h"
#include "formenv.h"
#include "output.h"
#include "pos.h"
#include "procedures.h"
#include "recordsource.h"
#include "reportsettings.h"

#include <QSqlQuery>

#include <optional>
#include <utility>

namespace sale {

namespace {

const QString kReceiptLayout = QStringLiteral("report/pos");
const QString kDeliveryNoteLayout = QStringLiteral("report/xsck");

// What was sent to print last: its kind, the variables it printed with and its lines.
struct KeptPrintout {
    Printout kind = Printout::None;
    QMap<QString, QString> variables;
    report::TableSource lines;
};

KeptPrintout &kept()
{
    // Built on first use with kind None, which the reprint reads as nothing to print.
    static KeptPrintout k;
    return k;
}

// A money variable: the amount with the till's price decimals, no padding.
QString moneyText(Money m)
{
    return m.rounded(core::app().PriceDec).toString(core::app().PriceDec);
}

// The bill's lines as they stand, copied so the bill can be reset at once.
report::TableSource copyLines(const Bill &bill)
{
    // A bill without a line cursor gives a source with no fields and no rows; the layout is still
    // printed with it.
    if (!bill.lines())
        return {};
    report::CursorSource source(*bill.lines());
    const QStringList fields = source.fieldNames();
    report::TableSource copy(fields, {});
    source.rewind();
    while (source.next()) {
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row.append(source.value(i));
        copy.addRow(std::move(row));
    }
    return copy;
}

// Sum over the lines of 数量 × 原价: what the bill would have cost at the level-1 prices.
Money listValue(const Bill &bill)
{
    Money sum;
    cursor::Cursor *lines = bill.lines();
    if (!lines)
        return sum;
    // The products are summed unrounded and rounded only by moneyText. Lines of 2 × 10.00 and 3 ×
    // 5.50 give 36.50; with a total of 30.00, 优惠 becomes 6.50.
    for (qint64 row : lines->rowIds())
        sum += lines->value(row, line::Quantity).value<Money>() * lines->value(row, line::OriginalPrice).value<Money>();
    return sum;
}

// The customer's points after the settlement: empty without rows, "0" when unreadable.
QString pointsText(qint64 customerId)
{
    if (customerId <= 0)
        return {};
    const QSqlDatabase db = core::app().db();
    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    // The count tells a customer without rows from one whose points cancel out: +50 and -50 give
    // count 2 and sum 0, printed as "0", while count 0 prints nothing.
    q.prepare(QStringLiteral("SELECT COUNT(*), SUM(MarksCount) FROM TabMarks WHERE CustomerId = ?"));
    q.addBindValue(customerId);
    if (!q.exec() || !q.next())
        return QStringLiteral("0");
    if (q.value(0).toLongLong() == 0)
        return {};
    return platform::dialectOf(db).readMoney(q.value(1)).rounded(0).toString(0);
}

// A customer's column from the cached customers, trimmed; empty when none.
QString cachedCustomer(qint64 customerId, const QString &column)
{
    ca *a = core::app().adapter(QStringLiteral("TabCustomer"));
    cursor::Cursor *c = a ? a->cursor() : nullptr;
    // Row 0 stands for not found, so a missing cache, a missing customer and an id of 0 or less
    // all end in the empty text.
    const qint64 row = c && customerId > 0 ? c->find(QStringLiteral("customerId"), customerId) : 0;
    return row ? c->value(row, column).toString().trimmed() : QString();
}

void setVariables(const ReceiptInput &in)
{
    core::AppState &app = core::app();
    auto &v = app.reportVariables;
    // U+3000 is the full-width space; five of them indent the greeting above the shop line.
    v[QStringLiteral("标题")] = QString(5, QChar(0x3000)) + QStringLiteral("欢迎光临\r\n") + app.mc.trimmed()
                              + QStringLiteral("\r\n");
    v[QStringLiteral("单号")] = in.number;
    v[QStringLiteral("应付")] = moneyText(in.total);
    // For a total of 87.50 paid with 100.00, 实付 shows 100.00 and 找零 12.50, because paid still
    // includes the change.
    v[QStringLiteral("实付")] = moneyText(in.olderWindow ? in.received : in.paid);
    v[QStringLiteral("找零")] = moneyText(in.change);
    v[QStringLiteral("收银员")] = in.cashier;
    v[QStringLiteral("优惠")] = moneyText((in.bill ? listValue(*in.bill) : Money()) - in.total);
    v[QStringLiteral("总积分")] = pointsText(in.customerId);
    v[QStringLiteral("尾注")] = QStringLiteral("谢谢");
    v[QStringLiteral("类型")] = in.saleType.trimmed();
    v[QStringLiteral("导购员")] = in.salesperson;
    v[QStringLiteral("仓库")] = in.warehouse.trimmed();
    v[QStringLiteral("金额大写")] = core::numtomoney(in.total);
    v[QStringLiteral("地址")] = cachedCustomer(in.customerId, QStringLiteral("customerAddress"));
    v[QStringLiteral("电话")] = cachedCustomer(in.customerId, QStringLiteral("customerTel"));
    v[QStringLiteral("欠款")] = in.owed.toPlainString();

    // An earlier member's details never reach this bill's paper, also when its customer
    // is no longer found.
    for (const QString &name : customerVariables())
        v[name] = QString();
    if (in.olderWindow) {
        const QString code = in.customerId > 0 ? in.customerCode.trimmed() : QString();
        v[QStringLiteral("会员编号")] = code;
        v[QStringLiteral("客户编号")] = code;
        v[QStringLiteral("客户名称")] = cachedCustomer(in.customerId, QStringLiteral("customerName"));
    }
    // Must follow the blanking above, since a customer that is not found leaves the group
    // untouched. The -1 skips the customer group. No salesperson is passed, so the 导购员 label set
    // earlier stays.
    ReportSettings(in.customerId > 0 ? in.customerId : qint64(-1), app.uid);
    if (in.olderWindow)
        return;
    // Set after the blanking, which would otherwise empty it again.
    if (in.customerId <= 0)
        v[QStringLiteral("客户名称")] = QStringLiteral("不记名客户");
    v[QStringLiteral("整单折扣")] = QStringLiteral("0");
}

// Puts a printout's variables in force for the receipt printer and takes the till's back.
class VariablesInForce {
public:
    // RunReport is handed no variables, so the kept ones are swapped into the application state
    // while it runs; the exchange saves the till's current map in the same step.
    explicit VariablesInForce(const QMap<QString, QString> &variables)
        : saved_(std::exchange(core::app().reportVariables, variables)) {}
    ~VariablesInForce() { core::app().reportVariables = std::move(saved_); }
    // A copy would put the saved map back a second time, so copying is ruled out.
    VariablesInForce(const VariablesInForce &) = delete;
    VariablesInForce &operator=(const VariablesInForce &) = delete;

private:
    QMap<QString, QString> saved_;
};

QVariantMap asVariantMap(const QMap<QString, QString> &variables)
{
    QVariantMap out;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Prints the kept printout. Nothing, and no failure, from a disabled receipt printer.
bool printKept(QWidget *parent)
{
    KeptPrintout &k = kept();
    bool ok = true;
    if (k.kind == Printout::DeliveryNote) {
        report::RenderOptions options;
        options.variables = asVariantMap(k.variables);
        QString error;
        ok = report::printLayout(xp::startPath(kDeliveryNoteLayout), k.lines, options, &error);
    } else if (k.kind == Printout::Receipt) {
        core::AppState &app = core::app();
        // Counts as success, so no box appears; the record stays and can be printed once the
        // printer is enabled.
        if (!app.Pos || !app.Pos->Printer.enabled)
            return true;
        // Lives to the end of this branch, so the till's own variables are back before the message
        // box below opens.
        VariablesInForce inForce(k.variables);
        ok = app.Pos->Printer.RunReport(xp::startPath(kReceiptLayout), k.lines);
    }
    if (!ok)
        platform::messageBox(k.kind == Printout::DeliveryNote ? kDeliveryNoteNotPrinted : kReceiptNotPrinted,
                             QStringLiteral("系统提示"), platform::Icon::Exclamation, platform::Buttons::Ok, parent);
    return ok;
}

} // namespace

ReceiptOutcome finishSettlement(const ReceiptInput &in, QWidget *parent)
{
    core::AppState &app = core::app();
    // Display and drawer come before the noPrint test, so they also work for a sale without paper.
    // The display gets the amount without its sign: a change of -5.00, still owed, shows as 5.00.
    if (app.Pos) {
        app.Pos->CustMonitor.SetMode(4);
        app.Pos->CustMonitor.OutPut(in.change.abs());
        app.Pos->MoneyBox.Open();
    }
    // Leaves before the variables and the kept record are touched, so a reprint still gives the
    // earlier printout.
    if (in.noPrint)
        return {};

    setVariables(in);
    Printout kind = Printout::None;
    // The delivery note wins over the receipt flag: with the box set, a flag of 0 still prints the
    // note.
    if (in.deliveryNote) {
        kind = Printout::DeliveryNote;
    } else if (in.receiptFlag == 1) {
        // These two must be in the map before it is copied into the kept record, or a reprint
        // would lack them.
        app.reportVariables[QStringLiteral("nAmountDec")] = QString::number(app.AmountDec);
        app.reportVariables[QStringLiteral("nPriceDec")] = QString::number(app.PriceDec);
        kind = Printout::Receipt;
    }
    if (kind == Printout::None)
        return {};

    KeptPrintout &k = kept();
    k.kind = kind;
    k.variables = app.reportVariables;
    k.lines = in.bill ? copyLines(*in.bill) : report::TableSource();
    // printKept answers true for success, so the result is negated for the failed field.
    return {kind, !printKept(parent)};
}

Printout lastPrintout()
{
    return kept().kind;
}

bool reprintLastReceipt(QWidget *parent)
{
    if (kept().kind == Printout::None)
        return false;
    return printKept(parent);
}

void forgetLastReceipt()
{
    kept() = KeptPrintout();
}

} // namespace sale
