#pragma once
// The printers the report engine sees. The real service asks CUPS (through Qt's print
// support); a test installs its own, whose printers write PDF files.

#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;
class QWidget;

namespace report {

struct PrinterInfo {
    QString name;
    QString port;            // where the queue sends its output (the device URI)
    bool isDefault = false;
    QStringList paperNames;  // the papers the printer offers
    QString defaultPaper;
    bool landscape = false;  // the printer's default orientation
};

class PrinterService {
public:
    virtual ~PrinterService() = default;
    virtual QList<PrinterInfo> printers() = 0;
    // A printer object for the named printer (the default one when `name` is empty), set to
    // that printer's defaults; nullptr when there is no such printer.
    virtual std::unique_ptr<QPrinter> open(const QString &name = QString()) = 0;
    // The system's printer setup dialog on `printer` (printer, paper, orientation);
    // false when cancelled.
    virtual bool setup(QPrinter &printer, QWidget *parent);
};

// The service in force: the system's printers unless a test installed another.
PrinterService &printers();
// Installs a service (not owned) and returns the one it replaces; nullptr restores the system's.
PrinterService *setPrinters(PrinterService *service);

// The default printer's name; empty when none is installed.
QString defaultPrinterName();

} // namespace report
