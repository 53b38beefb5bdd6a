#pragma once
// The grid print dialog print80: prints or previews the visible columns of a grid through
// a layout generated from them (title, captions, one detail row, a frame, and optionally
// totals, the print time and page numbers). One printer object serves the setup dialog,
// the measuring of the paper and the printing.
//
// It takes what it prints from a PrintableGrid, so it serves any grid: the list grid, or
// a column list over a record source (GridDescription).

#include "reportclasses.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPrinter;
class QRadioButton;
class QSpinBox;

namespace report { class RecordSource; }

namespace xp {

struct PrintColumn {
    QString field;        // the field source, with or without the cursor's name ("lines.金额")
    QString caption;
    int width = 0;        // pixels
    QString inputMask;
    QString tag;          // contains "T" (any case): totalled
    bool visible = true;
};

// What the dialog needs of a grid.
class PrintableGrid {
public:
    virtual ~PrintableGrid() = default;
    virtual QList<PrintColumn> displayColumns() const = 0;   // in display order
    virtual QString cursorName() const = 0;
    virtual std::optional<bool> autototal() const = 0;      // nullopt: no such property
    virtual report::RecordSource &records() = 0;
};

// A grid given as its columns and records.
class GridDescription : public PrintableGrid {
public:
    GridDescription(QList<PrintColumn> columns, report::RecordSource &records,
                    QString cursorName = {}, std::optional<bool> autototal = std::nullopt)
        : columns_(std::move(columns)), records_(records), cursor_(std::move(cursorName)),
          autototal_(autototal) {}
    QList<PrintColumn> displayColumns() const override { return columns_; }
    QString cursorName() const override { return cursor_; }
    std::optional<bool> autototal() const override { return autototal_; }
    report::RecordSource &records() override { return records_; }

private:
    QList<PrintColumn> columns_;
    report::RecordSource &records_;
    QString cursor_;
    std::optional<bool> autototal_;
};

// The columns that print: visible, wider than 10 pixels, in display order; the field
// without the cursor's name; the mask "@B" and the end of the input mask that fits.
gridinfo printedColumns(const PrintableGrid &grid);

// How a grid's layout is generated (layout units, ten-thousandths of an inch).
struct GridLayoutOptions {
    QString title;
    double paperWidth = 0, paperHeight = 0;
    bool landscape = false;
    double left = 0;           // L: the frame's left edge
    double right = 0;          // R: the right margin; a column crossing paperWidth - R is left out
    double bodyWidth = 0;      // W
    double footerHeight = 0;   // F
    double fieldStart = 200;   // first column's left, from L
    double unitsPerPixel = 104;
    double fieldHeight = 1700;
    bool summary = true;
    bool summaryLines = true;  // frame and separators in the summary band
    bool printTime = true;
    bool pageNumbers = true;
};
report::Layout gridLayout(const gridinfo &columns, const GridLayoutOptions &options);

class print80 : public QDialog {
    Q_OBJECT
public:
    // nullptr when `grid` is none; a title that is not text becomes one blank.
    static print80 *create(PrintableGrid *grid, const QVariant &title, QWidget *parent = nullptr);
    // The same over a list grid (nullptr when `grid` is not one).
    static print80 *create(QObject *grid, const QVariant &title, QWidget *parent = nullptr);
    ~print80() override;

    QString reportfilename;   // the temporary layout, in a private folder of its own
    PrintableGrid *grid() const { return grid_; }
    QPrinter *printer() const { return printer_.get(); }

    // Writes the temporary layout; true on success, false after a failure message.
    bool CreateReportFile();

    int exec() override;       // refuses to open when no printer is installed

protected:
    void done(int r) override;

private:
    print80(PrintableGrid *grid, const QString &title, QWidget *parent);
    void printReport();
    void previewReport();
    void setupPrinter();
    std::optional<report::Document> renderReport();
    bool pageRange(int *from, int *to);
    void removeTemporary();

    PrintableGrid *grid_;
    std::unique_ptr<PrintableGrid> ownGrid_;
    std::unique_ptr<QPrinter> printer_;
    QTemporaryDir folder_;
    QLineEdit *title_;
    QCheckBox *printTime_, *pageNumbers_, *summary_;
    QSpinBox *left_, *right_, *top_, *bottom_;
    QRadioButton *all_, *range_;
    QLineEdit *pages_;
    QSpinBox *copies_;
};

} // namespace xp
