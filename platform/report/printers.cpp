/*
 * Reaches printers through one replaceable service: printers() hands out the system's, backed by
 * Qt and CUPS, unless another was installed. The default printer's name is looked up through that
 * same service, so an installed one answers for it too.
 */
#include "printers.h"

#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

namespace report {

namespace {

// Where a CUPS queue sends its output; empty when CUPS does not say.
QString cupsDeviceUri(const QString &queue)
{
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests(&dests);
    QString uri;
    // The destination found lies inside the list from cupsGetDests, so its URI is copied into a
    // QString before the list is freed. A missing option gives a null pointer, which fromUtf8
    // turns into an empty string.
    if (cups_dest_t *d = cupsGetDest(queue.toUtf8().constData(), nullptr, n, dests))
        uri = QString::fromUtf8(cupsGetOption("device-uri", d->num_options, d->options));
    cupsFreeDests(n, dests);
    return uri;
}

class SystemPrinters : public PrinterService {
public:
    QList<PrinterInfo> printers() override
    {
        QList<PrinterInfo> out;
        const QString def = QPrinterInfo::defaultPrinterName();
        for (const QPrinterInfo &qi : QPrinterInfo::availablePrinters()) {
            PrinterInfo p;
            p.name = qi.printerName();
            p.port = cupsDeviceUri(p.name);
            p.isDefault = p.name == def;
            for (const QPageSize &s : qi.supportedPageSizes())
                p.paperNames.append(s.name());
            p.defaultPaper = qi.defaultPageSize().name();
            p.landscape = false;
            out.append(p);
        }
        return out;
    }

    std::unique_ptr<QPrinter> open(const QString &name) override
    {
        const QPrinterInfo qi = name.isEmpty() ? QPrinterInfo::defaultPrinter()
                                               : QPrinterInfo::printerInfo(name);
        // An unknown name, or an empty one on a system without a default printer, ends here.
        if (qi.isNull())
            return nullptr;
        auto printer = std::make_unique<QPrinter>(qi, QPrinter::HighResolution);
        if (!printer->isValid())
            return nullptr;
        return printer;
    }
};

// Not owned: whoever installs a service keeps it alive until it is replaced. Null means the
// system's, so handing setPrinters the pointer it returned restores the former state in either
// case.
PrinterService *installed = nullptr;

} // namespace

bool PrinterService::setup(QPrinter &printer, QWidget *parent)
{
    // The dialog works on the caller's printer itself; printDocument leaves the paper chosen here
    // alone only when called with `keepPaper`.
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印设置"));
    // Pages and copies are chosen in the program's own dialog.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

PrinterService &printers()
{
    static SystemPrinters system;
    return installed ? *installed : system;
}

PrinterService *setPrinters(PrinterService *service)
{
    PrinterService *old = installed;
    installed = service;
    return old;
}

QString defaultPrinterName()
{
    const QList<PrinterInfo> all = printers().printers();
    // When no printer is marked as the default, the first in the list stands in.
    for (const PrinterInfo &p : all)
        if (p.isDefault)
            return p.name;
    return all.isEmpty() ? QString() : all.first().name;
}

} // namespace report
