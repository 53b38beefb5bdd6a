/*
 * Prints plain texts and report layouts, along a way chosen by the port type. For serial and
 * parallel types reportText turns a layout into text rows, which sendText passes to the port;
 * other types hand the layout to the report engine, and their plain texts go raw to the default
 * printer. A separate way collects the items an engine draws: BeforeReport empties the collection,
 * Render adds to it and AfterReport sorts it into `text`, so the three must run in that order for
 * each capture.
 */
#include "printer.h"

#include "appstate.h"
#include "evaluator.h"
#include "layout.h"
#include "output.h"
#include "pos.h"
#include "pos_rawprint.h"
#include "recordsource.h"

#include <algorithm>
#include <cmath>

namespace till {

namespace {

// Layout units (ten-thousandths of an inch) to text rows of a tenth of an inch, halves
// away from zero.
int toRow(qint64 units)
{
    // 1450 units give row 1, 1500 give 2 and -1500 give -2.
    return int(std::llround(double(units) / 1000.0));
}

int bandHeight(const report::Layout &layout, report::BandCode code)
{
    const report::LayoutObject *band = layout.band(code);
    return band ? band->height : 0;
}

QVariantMap tillVariables()
{
    QVariantMap vars;
    if (core::hasApp()) {
        const auto &stored = core::app().reportVariables;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            vars.insert(it.key(), it.value());
    }
    return vars;
}

} // namespace

ReceiptPrinter::ReceiptPrinter(POS &pos)
    : PortDevice(pos, QStringLiteral("小票打印机"), QStringLiteral("串口"), QStringLiteral("COM3"),
                 QStringLiteral("9600,S,8,1"), QStringLiteral("2,77"))
{
}

void ReceiptPrinter::Set(std::optional<QString> type_, std::optional<QString> port_,
                         std::optional<QString> settings_, std::optional<QString> command_)
{
    PortDevice::Set(std::move(type_), std::move(port_), std::move(settings_), std::move(command_));
    // Read from the field after the base class has updated it: an argument left out keeps the old
    // type, and one that was given has been moved from.
    listenerMode = portKind(type) == PortKind::Other ? ListenerMode::Render : ListenerMode::NoOutput;
}

void ReceiptPrinter::Print(const QString &printText)
{
    if (enabled)
        sendText(printText);
}

bool ReceiptPrinter::sendText(const QString &printText)
{
    const QByteArray bytes = deviceText(printText);
    if (portKind(type) == PortKind::Other)
        return rawPrinter().send(bytes, QStringLiteral("小票"));
    return sendToPort(bytes);
}

bool ReceiptPrinter::RunReport(const QString &layoutPath, report::RecordSource &records)
{
    if (!enabled)
        return false;
    if (portKind(type) != PortKind::Other) {
        QString error;
        // An unreadable layout sets `error` and gives empty text; the test below keeps that text
        // from being sent.
        const QString receipt = GetReportText(layoutPath, records, &error);
        // A receipt the port did not take is not printed.
        return error.isEmpty() && sendText(receipt);
    }
    return printThroughEngine(layoutPath, records);
}

QString ReceiptPrinter::GetReportText(const QString &layoutPath, report::RecordSource &records,
                                      QString *error)
{
    return reportText(layoutPath, records, tillVariables(), error);
}

QString ReceiptPrinter::reportText(const QString &layoutPath, report::RecordSource &records,
                                   const QVariantMap &variables, QString *error)
{
    const std::optional<report::Layout> layout = report::Layout::load(layoutPath, error);
    if (!layout)
        return {};

    struct Item {
        const report::LayoutObject *object;
        int row;
    };
    QList<Item> items;
    for (const report::LayoutObject &o : layout->objects)
        if (o.isText())
            items.append({&o, toRow(o.top)});
    // Order follows the printed row, not the exact top: tops 980 and 1020 both fall in row 1, so
    // `left` decides between them. Items equal in both keep the layout's order.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.row != b.row ? a.row < b.row : a.object->left < b.object->left;
    });

    // With a title of 3000, a page header of 2000 and a detail band of 2500, `above` is 9200 and
    // the detail rows run from 9 to 12, both included. The sum is taken in 64 bits so that large
    // heights cannot overflow an int.
    const qint64 above = qint64(bandHeight(*layout, report::BandCode::Title))
                         + bandHeight(*layout, report::BandCode::PageHeader) + 4200;
    const int firstDetail = toRow(above);
    const int lastDetail = toRow(above + bandHeight(*layout, report::BandCode::Detail));

    report::Evaluator evaluator;
    evaluator.setVariables(variables);
    QString text;
    int lastRow = 0;
    // An item further down than the one before it starts a row with CR, any other follows a blank.
    // lastRow carries over between records: the next record's first item is not below the previous
    // record's last, so after the LF it gets a blank and no second line break.
    auto append = [&](const Item &item) {
        text += EvaluateValue(evaluator, *item.object, item.row > lastRow);
        lastRow = item.row;
    };

    for (const Item &item : std::as_const(items))
        if (item.row < firstDetail)
            append(item);

    bool anyRecord = false;
    records.rewind();
    while (records.next()) {
        anyRecord = true;
        evaluator.setRecord(records);
        for (const Item &item : std::as_const(items))
            if (item.row >= firstDetail && item.row <= lastDetail)
                append(item);
        text += u'\n';
    }
    // Tail items are evaluated without a current record, as the head items were before the loop.
    evaluator.clearRecord();
    // Only the LF after the last record goes: the text before it is the receipt's.
    if (anyRecord)
        text.chop(1);

    for (const Item &item : std::as_const(items))
        if (item.row > lastDetail)
            append(item);
    return text + QStringLiteral("\n\n\n\n\n");
}

QString ReceiptPrinter::EvaluateValue(report::Evaluator &evaluator, const report::LayoutObject &item,
                                      bool newRow)
{
    const std::optional<QString> text = report::evaluateItem(evaluator, item);
    if (!text)
        return {};
    return QString(newRow ? u'\r' : u' ') + *text;
}

bool ReceiptPrinter::printThroughEngine(const QString &layoutPath, report::RecordSource &records)
{
    report::RenderOptions options;
    options.variables = tillVariables();
    QString error;
    return report::printLayout(layoutPath, records, options, &error);
}

void ReceiptPrinter::BeforeReport()
{
    text.clear();
    captured_.clear();
    cursor = QStringLiteral("capture%1").arg(++captures_);
}

void ReceiptPrinter::Render(int left, int top, int width, int height, const QString &itemText)
{
    captured_.append({left, top, width, height, itemText.left(200), bandobjcode});
}

void ReceiptPrinter::render(const report::DisplayItem &item)
{
    if (item.kind == report::DisplayItem::Kind::Text)
        Render(item.rect.left(), item.rect.top(), item.rect.width(), item.rect.height(), item.text);
}

void ReceiptPrinter::AfterReport()
{
    std::stable_sort(captured_.begin(), captured_.end(), [](const CapturedItem &a, const CapturedItem &b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    QString out;
    int previousTop = captured_.isEmpty() ? 0 : captured_.first().top;
    for (const CapturedItem &item : std::as_const(captured_)) {
        // The gap is measured from the previous item, not from the start of the line: tops 100,
        // 130 and 165 share a line, while a following 206 starts a new one. The first item gets a
        // blank, its gap being 0.
        out += item.top - previousTop > 40 ? u'\n' : u' ';
        out += item.text.trimmed();
        previousTop = item.top;
    }
    out += QStringLiteral("\r\r\r\r\r.\r");
    text = out;
    captured_.clear();
    // In Render mode the capture is only kept in `text`; in NoOutput mode Print still sends
    // nothing while the printer is disabled.
    if (listenerMode == ListenerMode::NoOutput)
        Print(text);
}

} // namespace till
