#include "printer.h"

#include "pos.h"
#include "pos_rawprint.h"

#include <algorithm>

namespace till {

ReceiptPrinter::ReceiptPrinter(POS &pos)
    : PortDevice(pos, QStringLiteral("串口"), QStringLiteral("COM3"),
                 QStringLiteral("9600,S,8,1"), QStringLiteral("2,77"))
{
}

void ReceiptPrinter::Set(std::optional<QString> type_, std::optional<QString> port_,
                         std::optional<QString> settings_, std::optional<QString> command_)
{
    PortDevice::Set(std::move(type_), std::move(port_), std::move(settings_), std::move(command_));
    listenerMode = portKind(type) == PortKind::Other ? ListenerMode::Render : ListenerMode::NoOutput;
}

void ReceiptPrinter::Print(const QString &printText)
{
    if (!enabled)
        return;
    const QByteArray bytes = deviceText(printText);
    if (portKind(type) == PortKind::Other)
        rawPrinter().send(bytes, QStringLiteral("小票"));
    else
        sendToPort(bytes);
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

void ReceiptPrinter::AfterReport()
{
    std::stable_sort(captured_.begin(), captured_.end(), [](const CapturedItem &a, const CapturedItem &b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    QString out;
    int previousTop = captured_.isEmpty() ? 0 : captured_.first().top;
    for (const CapturedItem &item : std::as_const(captured_)) {
        out += item.top - previousTop > 40 ? u'\n' : u' ';
        out += item.text.trimmed();
        previousTop = item.top;
    }
    out += QStringLiteral("\r\r\r\r\r.\r");
    text = out;
    captured_.clear();
    if (listenerMode == ListenerMode::NoOutput)
        Print(text);
}

} // namespace till
