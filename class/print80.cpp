/*
 * Prints a grid as a report built on the fly. The grid's columns are reduced to the printable
 * ones, gridLayout() turns them into bands, lines and fields, and the dialog saves that layout to
 * a temporary file. The renderer then reads the file back together with the grid's records, and
 * the resulting document goes to the printer or the preview. Each print or preview repeats the
 * whole path, so changed options take effect. The temporary file is removed when the dialog ends
 * or is destroyed.
 */
#include "print80.h"

#include "dialogs.h"
#include "layout.h"
#include "output.h"
#include "preview.h"
#include "gridprint.h"
#include "xpgrid.h"
#include "printers.h"
#include "recordsource.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace xp {

using report::LayoutObject;
using report::ObjectKind;

namespace {

// Rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3; a plain cast would cut towards
// zero.
int units(double v) { return int(v < 0 ? v - 0.5 : v + 0.5); }

// A JavaScript string literal of the text, as labels store their texts.
QString quoted(const QString &text)
{
    QString s = text;
    // Backslashes go first; done later, this step would double the ones added for quotes and line
    // breaks.
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('"'), QLatin1String("\\\""));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

LayoutObject band(report::BandCode code, double top, double height)
{
    // Callers give positions as doubles in layout units; rounding happens only here and in the two
    // helpers below, so sums are made unrounded.
    LayoutObject b;
    b.kind = ObjectKind::Band;
    b.code = int(code);
    b.top = units(top);
    b.height = units(height);
    return b;
}

LayoutObject item(ObjectKind kind, const QString &expr, double top, double left, double height,
                  double width, bool bold, const QString &fontName = QStringLiteral("宋体"),
                  double size = 10)
{
    LayoutObject o;
    o.kind = kind;
    o.expression = expr;
    o.top = units(top);
    o.left = units(left);
    o.height = units(height);
    o.width = units(width);
    o.font = {fontName, size, bold};
    o.transparent = true;
    return o;
}

// "normal" is a one-point line, "thin" a hairline.
LayoutObject line(double left, double top, double width, double height, bool thin)
{
    LayoutObject o;
    o.kind = ObjectKind::Line;
    o.top = units(top);
    o.left = units(left);
    o.width = units(width);
    o.height = units(height);
    o.penWidth = thin ? 0.0 : 1.0;
    return o;
}

double titleWidth(const QString &title)
{
    // An estimate from character counts, not from font metrics: "AB" comes to about 3333 and three
    // Chinese characters to 9375.
    double w = 0;
    for (int i = 0; i < title.size(); ++i) {
        // A surrogate pair is one character on paper, so its second half adds no width.
        if (title[i].isLowSurrogate())
            continue;
        // Double-byte characters of the code page are twice as wide as single-byte ones.
        w += title[i].unicode() > 0x7F ? 2 * 1562.5 : 5000.0 / 3;
    }
    return w;
}

} // namespace

gridinfo printedColumns(const PrintableGrid &grid)
{
    gridinfo info;
    // Fields may be stored as "cursor.field"; the prefix is cut off so the name matches the record
    // source's plain field names.
    const QString prefix = grid.cursorName().isEmpty() ? QString() : grid.cursorName() + QLatin1Char('.');
    for (const PrintColumn &c : grid.displayColumns()) {
        // Hidden columns arrive with width 0; columns of up to 10 pixels are left out as well.
        if (!c.visible || c.width <= 10)
            continue;
        QString field = c.field.trimmed();
        if (!prefix.isEmpty() && field.startsWith(prefix, Qt::CaseInsensitive))
            field = field.mid(prefix.size());
        QString mask;
        // The mask is cut from the left to what fits, which keeps the decimals: 75 pixels allow 75
        // / 9 + 1 = 9 characters, so "999,999.99" becomes "99,999.99".
        if (!c.inputMask.isEmpty())
            mask = QStringLiteral("@B") + c.inputMask.right(c.width / 9 + 1);
        info.additem(field, c.caption, c.width, mask, c.tag.contains(QLatin1Char('T'), Qt::CaseInsensitive));
    }
    return info;
}

report::Layout gridLayout(const gridinfo &columns, const GridLayoutOptions &o)
{
    using report::BandCode;
    report::Layout layout;
    layout.page.width = units(o.paperWidth);
    layout.page.height = units(o.paperHeight);
    layout.page.landscape = o.landscape;
    layout.page.paperName = QString();

    const double L = o.left, W = o.bodyWidth, F = o.footerHeight;
    // The y positions further down are fixed numbers that match these sums, such as 17500 for the
    // detail fields, 400 below the top of their band. Changing a height or the gap means changing
    // them as well.
    const double header = 15000, detail = 2500, summary = 2500, gap = 2100;
    const double detailTop = header + gap;                        // 17100
    const double footerTop = detailTop + detail + gap;            // 21700
    const double summaryTop = footerTop + F + gap;                // 23800 + F

    auto &objs = layout.objects;
    objs.append(band(BandCode::PageHeader, 0, header));
    objs.append(band(BandCode::Detail, detailTop, detail));
    objs.append(band(BandCode::PageFooter, footerTop, F));
    // Without the band there must be no totals either, so the column totals and the "合计" field
    // below depend on the same option.
    if (o.summary)
        objs.append(band(BandCode::Summary, summaryTop, summary));

    // The title, centred over the body; an empty one is one blank.
    QString title = o.title.trimmed();
    double tw = titleWidth(title);
    const double titleLeft = (L + W - tw) / 2;
    if (tw == 0) {
        title = QStringLiteral(" ");
        tw = 1000;
    }
    LayoutObject t = item(ObjectKind::Label, quoted(title), header - 2500 - 5000, titleLeft, 4000,
                          tw, true, QStringLiteral("黑体"), 22);
    // Later pages start with the column captions alone.
    t.firstPageOnly = true;
    objs.append(t);

    // The frame.
    const bool sumLines = o.summary && o.summaryLines;
    objs.append(line(L, 12500, 100, 2500, false));                 // 1
    objs.append(line(L + W, 17000, 100, 2500, false));             // 2
    if (sumLines)
        objs.append(line(L, 23700 + F, 100, 2500, false));         // 3
    objs.append(line(L + W, 12500, 100, 2500, false));             // 4
    objs.append(line(L, 17000, 100, 2500, false));                 // 5
    if (sumLines)
        objs.append(line(L + W, 23700 + F, 100, 2500, false));     // 6
    objs.append(line(L, 12500, W - 100, 100, false));              // 7
    objs.append(line(L, 14900, W - 100, 100, true));               // 8
    objs.append(line(L, 19500, W - 100, 100, true));               // 9
    if (sumLines)
        objs.append(line(L, 26200 + F, W - 100, 100, false));      // 10
    objs.append(line(10, 7500, 10, 100, false));                   // 11

    // The columns. One that would cross the right margin is not printed, nor any after it.
    const double limit = o.paperWidth - o.right;
    double x = L + o.fieldStart;
    QList<double> separators;
    for (const columninfo &c : columns.items()) {
        const double fw = c.fieldwidth * o.unitsPerPixel;
        // With a limit of 100 and x at 70, a column 40 wide would end at 110, so the loop stops,
        // even if a narrower one follows.
        if (x + fw > limit)
            break;
        // Text starts 400 units inside the column and is narrowed by the same amount, so it keeps
        // clear of the separator on its left and still ends at the column's edge.
        LayoutObject f = item(ObjectKind::Field, c.field, 17500, x + 400, o.fieldHeight, fw - 400, false);
        f.mask = c.fieldinputmask;
        objs.append(f);
        if (c.fieldautototal && o.summary) {
            // Copied after the mask is set, so the total has the same place, width and format as
            // the values above it. Only the row and the summing differ.
            LayoutObject total = f;
            total.top = units(24100 + F);
            total.total = report::Total::Sum;
            objs.append(total);
        }
        objs.append(item(ObjectKind::Label, quoted(c.fieldcaption), 13000, x + 400, o.fieldHeight,
                         fw - 400, true));
        x += fw;
        // This is the right edge of the column just placed, which is also where the next one
        // begins.
        separators.append(x);
    }
    // The list is empty when not even the first column fits, and removeLast() must not be called
    // on an empty list.
    if (!separators.isEmpty())
        separators.removeLast();   // none after the last printed column
    // Each separator is drawn in pieces, one in the caption row, one in the detail row and one in
    // the totals, since these belong to separate bands.
    for (double sx : separators) {
        objs.append(line(sx, 12500, 100, 2500, true));
        objs.append(line(sx, 17000, 100, 2500, true));
        if (sumLines)
            objs.append(line(sx, 23700 + F, 100, 2500, true));
    }

    if (o.summary)
        objs.append(item(ObjectKind::Field, quoted(QStringLiteral("合计")), 24100 + F, L + 400, 1700, 4000, true));
    // The text is an expression worked out when the report is rendered, so it shows that moment
    // and not the one when the layout was made.
    if (o.printTime)
        objs.append(item(ObjectKind::Field, QStringLiteral("\"打印时间：\" + DATETIME()"), footerTop, L,
                         1700, 22000, true));
    // The box is 8000 wide and starts 8000 left of the right margin, so it ends exactly there.
    if (o.pageNumbers)
        objs.append(item(ObjectKind::Field,
                         QStringLiteral("\"第\" + _PAGENO + \"页 共\" + _PAGETOTAL + \"页\""),
                         footerTop, o.paperWidth - o.right - 8000, 1700, 8000, true));
    return layout;
}

// --- the dialog -----------------------------------------------------------------------

print80 *print80::create(PrintableGrid *grid, const QVariant &title, QWidget *parent)
{
    // Null is the answer when there is no grid, so callers must test the result. The grid is not
    // owned and must outlive the dialog.
    if (!grid)
        return nullptr;
    // A title that is not a text becomes one blank.
    const QString t = title.metaType().id() == QMetaType::QString ? title.toString() : QStringLiteral(" ");
    return new print80(grid, t, parent);
}

print80 *print80::create(QObject *grid, const QVariant &title, QWidget *parent)
{
    // Any object may be passed in; one that is not an xpgrid gives null and no dialog.
    auto *g = qobject_cast<xpgrid *>(grid);
    if (!g)
        return nullptr;
    auto adapter = std::make_unique<GridPrintSource>(*g);
    print80 *dlg = create(adapter.get(), title, parent);
    // The dialog already holds the adapter's plain pointer. Moving the unique_ptr does not move
    // the object, so that pointer stays good and the adapter now lives as long as the dialog.
    dlg->ownGrid_ = std::move(adapter);
    return dlg;
}

print80::print80(PrintableGrid *grid, const QString &title, QWidget *parent)
    : QDialog(parent), grid_(grid), printer_(report::printers().open())
{
    setWindowTitle(QStringLiteral("打印"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QApplication::windowIcon());
    setModal(true);
    // Without a usable folder the name stays empty, and CreateReportFile() then reports the
    // failure.
    if (folder_.isValid())
        reportfilename = folder_.filePath(QStringLiteral("print80.json"));

    title_ = new QLineEdit(title);
    title_->setObjectName("title");
    printTime_ = new QCheckBox(QStringLiteral("打印时间"));
    pageNumbers_ = new QCheckBox(QStringLiteral("打印页码"));
    summary_ = new QCheckBox(QStringLiteral("打印汇总"));
    for (QCheckBox *c : {printTime_, pageNumbers_, summary_})
        c->setChecked(true);
    // The grid's own setting decides the start value. A grid that has none cannot be totalled, so
    // the box is cleared and locked.
    if (const std::optional<bool> total = grid->autototal())
        summary_->setChecked(*total);
    else {
        summary_->setChecked(false);
        summary_->setEnabled(false);
    }

    // The upper limit is 999 for margins and copies alike; the lower one differs, as a margin may
    // be 0 but at least one copy is needed.
    auto spin = [](int value, int min) {
        auto *s = new QSpinBox;
        s->setRange(min, 999);
        s->setValue(value);
        return s;
    };
    left_ = spin(20, 0);
    right_ = spin(20, 0);
    top_ = spin(20, 0);
    bottom_ = spin(20, 0);
    auto *margins = new QGroupBox(QStringLiteral("页边距设置（mm）"));
    auto *mg = new QGridLayout(margins);
    mg->addWidget(new QLabel(QStringLiteral("左边：")), 0, 0);
    mg->addWidget(left_, 0, 1);
    mg->addWidget(new QLabel(QStringLiteral("右边：")), 0, 2);
    mg->addWidget(right_, 0, 3);
    mg->addWidget(new QLabel(QStringLiteral("上边：")), 1, 0);
    mg->addWidget(top_, 1, 1);
    mg->addWidget(new QLabel(QStringLiteral("下边：")), 1, 2);
    mg->addWidget(bottom_, 1, 3);

    all_ = new QRadioButton(QStringLiteral("全部"));
    range_ = new QRadioButton(QStringLiteral("指定页"));
    all_->setChecked(true);
    pages_ = new QLineEdit;
    pages_->setObjectName("pages");
    pages_->setEnabled(false);
    pages_->setPlaceholderText(QStringLiteral("如 2 或 1-3"));
    copies_ = spin(1, 1);
    auto *options = new QGroupBox(QStringLiteral("打印选项"));
    auto *og = new QGridLayout(options);
    og->addWidget(all_, 0, 0);
    og->addWidget(range_, 0, 1);
    og->addWidget(new QLabel(QStringLiteral("打印页码：")), 1, 0);
    og->addWidget(pages_, 1, 1);
    og->addWidget(new QLabel(QStringLiteral("打印份数：")), 2, 0);
    og->addWidget(copies_, 2, 1);
    // The page field can be typed in only while a page range is chosen; its text survives
    // switching back to all pages.
    connect(range_, &QRadioButton::toggled, pages_, &QLineEdit::setEnabled);

    auto *print = new QPushButton(QStringLiteral("打印(&O)"));
    auto *setup = new QPushButton(QStringLiteral("设置(&S)"));
    auto *preview = new QPushButton(QStringLiteral("预览(&P)"));
    auto *exit = new QPushButton(QStringLiteral("退出(&X)"));
    connect(print, &QPushButton::clicked, this, &print80::printReport);
    connect(setup, &QPushButton::clicked, this, &print80::setupPrinter);
    connect(preview, &QPushButton::clicked, this, &print80::previewReport);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("标题：")));
    titleRow->addWidget(title_, 1);
    auto *checks = new QHBoxLayout;
    checks->addWidget(printTime_);
    checks->addWidget(pageNumbers_);
    checks->addWidget(summary_);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {print, setup, preview, exit})
        buttons->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addLayout(titleRow);
    main->addLayout(checks);
    main->addWidget(margins);
    main->addWidget(options);
    main->addLayout(buttons);
}

print80::~print80() { removeTemporary(); }

int print80::exec()
{
    // Tested before the window opens, since its buttons work on printer_. The message belongs to
    // the parent because this dialog is not visible yet.
    if (!printer_ || report::printers().printers().isEmpty()) {
        platform::messageBox(QStringLiteral("没有找到打印机，请先安装打印机再试！"), QStringLiteral("错误"),
                             platform::Icon::Stop, platform::Buttons::Ok, parentWidget());
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void print80::done(int r)
{
    // QDialog brings accept, reject and the close box through done(), so the file goes however the
    // window is closed. The destructor covers a dialog that was never run; a second removal does
    // nothing.
    removeTemporary();
    QDialog::done(r);
}

void print80::removeTemporary()
{
    if (!reportfilename.isEmpty())
        QFile::remove(reportfilename);
}

bool print80::CreateReportFile()
{
    // The paper of the printer as it is set up, turned when it prints landscape.
    if (!printer_ || !printer_->isValid()) {
        platform::messageBox(QStringLiteral("系统错误"), QStringLiteral("系统错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
        return false;
    }
    const QPageLayout pl = printer_->pageLayout();
    // Qt gives the page size upright whatever the orientation, so landscape swaps the sides: A4
    // changes from 210 x 297 mm to 297 x 210 mm.
    const QSizeF mm = pl.pageSize().size(QPageSize::Millimeter);
    double paperW = mm.width() * report::UnitsPerMm;
    double paperH = mm.height() * report::UnitsPerMm;
    const bool landscape = pl.orientation() == QPageLayout::Landscape;
    if (landscape)
        std::swap(paperW, paperH);

    // A file left by an earlier print or preview must be gone first. An empty name, a failed
    // removal or a file that is still there stops the run, so an old layout is never rendered by
    // mistake.
    if (reportfilename.isEmpty() || (QFile::exists(reportfilename) && !QFile::remove(reportfilename))
        || QFile::exists(reportfilename)) {
        platform::messageBox(QStringLiteral("创建临时文件失败！"), QStringLiteral("严重错误"),
                             platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    }

    GridLayoutOptions o;
    o.title = title_->text();
    o.paperWidth = paperW;
    o.paperHeight = paperH;
    o.landscape = landscape;
    o.left = left_->value() * report::UnitsPerMm;
    o.right = right_->value() * report::UnitsPerMm;
    // The bottom margin becomes the height of the page footer band, where print time and page
    // numbers stand.
    o.footerHeight = bottom_->value() * report::UnitsPerMm;
    // On upright A4 with 20 mm on each side this leaves 170 mm.
    o.bodyWidth = paperW - o.left - o.right;
    o.summary = summary_->isChecked();
    o.printTime = printTime_->isChecked();
    o.pageNumbers = pageNumbers_->isChecked();
    const report::Layout layout = gridLayout(printedColumns(*grid_), o);
    QString error;
    if (!layout.save(reportfilename, &error)) {
        platform::messageBox(QStringLiteral("创建临时文件失败！"), QStringLiteral("严重错误"),
                             platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    }
    return true;
}

std::optional<report::Document> print80::renderReport()
{
    // CreateReportFile() has shown its own message by the time it fails, so only rendering errors
    // are reported here.
    if (!CreateReportFile())
        return std::nullopt;
    QString error;
    auto doc = report::renderFile(reportfilename, grid_->records(), {}, &error);
    if (!doc)
        platform::messageBox(error, QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
    return doc;
}

bool print80::pageRange(int *from, int *to)
{
    *from = *to = 0;
    // 0 and 0 stand for all pages.
    if (!range_->isChecked())
        return true;
    // One page or two joined by "-", with blanks allowed: "2" gives 2 to 2 and "1-3" gives 1 to 3.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    const auto m = re.match(pages_->text());
    // "0" and "3-1" are refused. A number too large for an int converts to 0 and is refused by the
    // same comparisons.
    if (!m.hasMatch() || m.captured(1).toInt() < 1
        || (!m.captured(2).isEmpty() && m.captured(2).toInt() < m.captured(1).toInt())) {
        platform::messageBox(QStringLiteral("请输入正确的打印页码，如 2 或 1-3 !"), QStringLiteral("提示"),
                             platform::Icon::Exclamation, platform::Buttons::Ok, this);
        pages_->setFocus();
        return false;
    }
    *from = m.captured(1).toInt();
    *to = m.captured(2).isEmpty() ? *from : m.captured(2).toInt();
    return true;
}

void print80::printReport()
{
    int from = 0, to = 0;
    // Checked before rendering, so a mistyped range costs no work and leaves the dialog open.
    if (!pageRange(&from, &to))
        return;
    const auto doc = renderReport();
    if (!doc)
        return;
    hide();
    printer_->setCopyCount(copies_->value());
    QString error;
    // The dialog is hidden by now, so an error box goes to the parent. The window closes after a
    // failed print as well as after a good one.
    if (!report::printDocument(*doc, *printer_, &error, from, to, true))
        platform::messageBox(error, QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok,
                             parentWidget());
    accept();
}

void print80::previewReport()
{
    if (const auto doc = renderReport()) {
        // The preview gets the same printer, so the copy count has to be set on it beforehand. The
        // dialog stays open afterwards.
        printer_->setCopyCount(copies_->value());
        report::preview(*doc, this, printer_.get());
    }
}

void print80::setupPrinter()
{
    // This is the printer object from which CreateReportFile() takes paper and orientation on the
    // next run.
    report::printers().setup(*printer_, this);
}

} // namespace xp
