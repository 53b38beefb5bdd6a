/*
 * Installs itself as the report code's printer service on construction and puts the former service
 * back on destruction, so nested instances must end in reverse order. Tests may edit the list at
 * any time, since open() searches it on each call, and then read which names were asked for and
 * which files were set up.
 */
#pragma once
// Printers for tests: each one prints into a PDF file in a temporary folder.

#include "printers.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <optional>

namespace testing_support {

class FakePrinters : public report::PrinterService {
public:
    QList<report::PrinterInfo> list;
    bool landscape = false;
    // The folder goes with this object, so the PDFs must be read while it lives.
    QTemporaryDir dir;
    QStringList opened;     // names asked for
    QStringList files;      // one PDF per printer object handed out

    FakePrinters()
    {
        report::PrinterInfo a;
        a.name = "HP-LaserJet";
        a.port = "usb://HP/LaserJet";
        a.isDefault = true;
        a.paperNames = {"A4", "Letter"};
        a.defaultPaper = "A4";
        report::PrinterInfo b;
        b.name = "Office";
        b.port = "ipp://10.0.0.5/printers/office";
        b.paperNames = {"A4", "A5"};
        b.defaultPaper = "A5";
        list = {a, b};
        old_ = report::setPrinters(this);
    }
    ~FakePrinters() override { report::setPrinters(old_); }

    QList<report::PrinterInfo> printers() override { return list; }

    // An empty name selects the default printer. The name is recorded even when nothing matches
    // and null is returned, so opened can be longer than files.
    std::unique_ptr<QPrinter> open(const QString &name) override
    {
        opened.append(name);
        const report::PrinterInfo *found = nullptr;
        for (const auto &p : list)
            if (name.isEmpty() ? p.isDefault : p.name == name)
                found = &p;
        if (!found)
            return nullptr;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        // The running count keeps names distinct: HP-LaserJet-0.pdf, then HP-LaserJet-1.pdf.
        const QString file = dir.filePath(QString("%1-%2.pdf").arg(found->name).arg(files.size()));
        printer->setOutputFileName(file);
        printer->setPrinterName(found->name);
        printer->setPageSize(QPageSize(found->defaultPaper == "A5" ? QPageSize::A5 : QPageSize::A4));
        printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        files.append(file);
        return printer;
    }

    // The setup dialog: turns the printer by `setupLandscape`, or is cancelled.
    std::optional<bool> setupLandscape;
    int setups = 0;
    bool setup(QPrinter &printer, QWidget *) override
    {
        ++setups;
        // A cancelled setup is still counted, and the printer stays as it was.
        if (!setupLandscape)
            return false;
        printer.setPageOrientation(*setupLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        return true;
    }

private:
    report::PrinterService *old_ = nullptr;
};

} // namespace testing_support
