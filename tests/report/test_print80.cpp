/*
 * Drives the print80 dialog from opening it on a grid to the generated layout, the preview and the
 * PDF that its printer writes. Each case sets up FakePrinters first, then the grid over its
 * records, then the dialog from print80::create(), so the dialog is destroyed before the things it
 * works on. The layout cases go through generate(), which calls CreateReportFile() and reads the
 * file at reportfilename back. The printing and preview cases press the dialog's own buttons; a
 * modal window blocks the caller, so what is to happen inside it is queued with whenModal()
 * beforehand.
 */
#include "dialog_recorder.h"
#include "fake_printers.h"
#include "pdf_text.h"
#include "money.h"
#include "preview.h"
#include "print80.h"
#include "recordsource.h"
#include "windows.h"
#include "xpgrid.h"
#include "cursor.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace xp;
using report::Layout;
using report::LayoutObject;
using report::ObjectKind;
using testing_support::FakePrinters;
using testing_support::pdfText;
using testing_support::RecordingDialogs;

namespace {

QVariant money(const char *t) { return QVariant::fromValue(*Money::parse(t)); }

// Record i is named 商品i and the other values are the same in every record, so the totals over n
// records are n x 12.50 and n x 2.
report::TableSource lines(int n)
{
    report::TableSource src({"商品名称", "金额", "数量", "备注"}, {});
    for (int i = 1; i <= n; ++i)
        src.addRow({QString("商品%1").arg(i), money("12.5"), money("2"), QString("x")});
    return src;
}

// An entry gives source, caption, width in the grid, mask, total mark and visibility. "T" and "t"
// both lead to a sum, "S" does not. Only three of the five reach the paper.
QList<PrintColumn> columns()
{
    return {
        {"lines.商品名称", "商品名称", 100, "", "S", true},
        {"lines.备注", "备注", 80, "", "", false},          // hidden
        {"lines.金额", "金额", 80, "99999999999.99", "T", true},
        {"lines.条码", "条码", 10, "", "", true},           // too narrow
        {"数量", "数量", 60, "999999", "t", true},
    };
}

// Compares the whole text, including the & of a mnemonic, and returns the first hit or nullptr.
// Many callers use the result directly, so the caption they pass must be exactly the dialog's.
template <class W>
W *child(QWidget *root, const QString &text)
{
    for (W *w : root->findChildren<W *>())
        if (w->text() == text)
            return w;
    return nullptr;
}

// Depends on the order in which findChildren() lists the spin boxes, so another box ahead of these
// in the dialog shifts the indexes.
QSpinBox *marginBox(QWidget *dlg, int index)   // left, right, top, bottom, copies
{
    return dlg->findChildren<QSpinBox *>().at(index);
}

// Holds the layout by value. The pointers from of() and text() lead into it and are good only as
// long as this object lives and its object list is left unchanged.
struct Generated {
    Layout layout;
    QList<const LayoutObject *> of(ObjectKind k) const
    {
        QList<const LayoutObject *> out;
        for (const LayoutObject &o : layout.objects)
            if (o.kind == k)
                out.append(&o);
        return out;
    }
    const LayoutObject *text(const QString &expr) const
    {
        for (const LayoutObject &o : layout.objects)
            if (o.expression == expr && o.isText())
                return &o;
        return nullptr;
    }
};

// Returns a value, so gtest's ASSERT macros cannot be used here. If loading fails, that is
// recorded and an empty layout comes back.
Generated generate(print80 &dlg)
{
    EXPECT_TRUE(dlg.CreateReportFile());
    QString error;
    auto l = Layout::load(dlg.reportfilename, &error);
    EXPECT_TRUE(l) << error.toStdString();
    return {l.value_or(Layout())};
}

struct Geometry { int left, top, width, height; };
Geometry geo(const LayoutObject &o) { return {o.left, o.top, o.width, o.height}; }
bool operator==(const Geometry &a, const Geometry &b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}
// gtest uses this to print the four numbers when a comparison fails.
std::ostream &operator<<(std::ostream &s, const Geometry &g)
{
    return s << "(" << g.left << ", " << g.top << ", " << g.width << ", " << g.height << ")";
}

} // namespace

// A4 portrait, margins of 20 mm: L = R = F = 7874, paper width 82677, body W = 66929.
TEST(Print80, GeneratedLayoutFollowsTheGridAndThePaper)
{
    FakePrinters printers;
    auto src = lines(3);
    GridDescription grid(columns(), src, "lines", true);
    std::unique_ptr<print80> dlg(print80::create(&grid, QString("销售汇总表")));
    ASSERT_TRUE(dlg);
    const Generated g = generate(*dlg);
    const Layout &l = g.layout;
    EXPECT_EQ(l.page.width, 82677);
    EXPECT_EQ(l.page.height, 116929);
    EXPECT_FALSE(l.page.landscape);

    // Bands: page header, detail, page footer (the bottom margin), summary; gaps of 2100.
    QList<Geometry> bands;
    QList<int> codes;
    for (const LayoutObject *b : l.bands()) {
        // Only top and height count for a band; left and width are filled with 0. Each top is the
        // previous top plus its height plus 2100: 0 + 15000 + 2100 = 17100, then 17100 + 2500 +
        // 2100 = 21700.
        bands << Geometry{0, b->top, 0, b->height};
        codes << b->code;
    }
    EXPECT_EQ(codes, QList<int>({1, 4, 7, 8}));
    EXPECT_EQ(bands, QList<Geometry>({{0, 0, 0, 15000}, {0, 17100, 0, 2500}, {0, 21700, 0, 7874},
                                      {0, 31674, 0, 2500}}));

    // Title: five double-byte characters of 3125, centred over the body, first page only.
    const LayoutObject *title = g.text("\"销售汇总表\"");
    ASSERT_TRUE(title);
    // The left edge is (L + W - 15625) / 2 = (7874 + 66929 - 15625) / 2 = 29589.
    EXPECT_EQ(geo(*title), (Geometry{29589, 7500, 15625, 4000}));
    EXPECT_EQ(title->font, (report::Font{"黑体", 22, true}));
    EXPECT_TRUE(title->firstPageOnly);

    // Columns in display order, hidden and narrow ones left out; FW = width x 104.
    struct Col { const char *field, *caption, *mask; int left, width; };
    // The first column starts at 8074 and its text is set in by 400, giving 8474 and a width of
    // 100 x 104 - 400 = 10000. The next column starts at 8074 + 10400 and so prints at 18874.
    // Masks get @B in front, and the amount's eleven whole digits come down to six.
    const Col cols[] = {{"商品名称", "\"商品名称\"", "", 8474, 10000},
                        {"金额", "\"金额\"", "@B999999.99", 18874, 7920},
                        {"数量", "\"数量\"", "@B999999", 27194, 5840}};
    for (const Col &c : cols) {
        const LayoutObject *f = g.text(c.field);
        ASSERT_TRUE(f) << c.field;
        EXPECT_EQ(f->kind, ObjectKind::Field);
        EXPECT_EQ(geo(*f), (Geometry{c.left, 17500, c.width, 1700})) << c.field;
        EXPECT_EQ(f->mask, QString(c.mask)) << c.field;
        EXPECT_EQ(f->font, (report::Font{"宋体", 10, false}));
        const LayoutObject *cap = g.text(c.caption);
        ASSERT_TRUE(cap) << c.caption;
        EXPECT_EQ(cap->kind, ObjectKind::Label);
        EXPECT_EQ(geo(*cap), (Geometry{c.left, 13000, c.width, 1700})) << c.caption;
        EXPECT_TRUE(cap->font.bold);
    }
    EXPECT_FALSE(g.text("备注"));
    EXPECT_FALSE(g.text("条码"));
    // Totals of the "T" columns in the summary band.
    QList<Geometry> totals;
    for (const LayoutObject &o : l.objects)
        if (o.total == report::Total::Sum)
            totals << geo(o);
    // Each sum keeps the left and width of its column and lies 300 below the top of the summary
    // band at 31674.
    EXPECT_EQ(totals, QList<Geometry>({{18874, 31974, 7920, 1700}, {27194, 31974, 5840, 1700}}));
    EXPECT_EQ(geo(*g.text("\"合计\"")), (Geometry{8274, 31974, 4000, 1700}));
    const LayoutObject *time = g.text("\"打印时间：\" + DATETIME()");
    ASSERT_TRUE(time);
    EXPECT_EQ(geo(*time), (Geometry{7874, 21700, 22000, 1700}));
    const LayoutObject *pages = g.text("\"第\" + _PAGENO + \"页 共\" + _PAGETOTAL + \"页\"");
    ASSERT_TRUE(pages);
    EXPECT_EQ(geo(*pages), (Geometry{82677 - 7874 - 8000, 21700, 8000, 1700}));

    // The frame's eleven lines and the separators after every column but the last.
    QList<std::pair<Geometry, bool>> got;
    for (const LayoutObject *o : g.of(ObjectKind::Line))
        got.append({geo(*o), o->penWidth == 0});
    // The order counts as well as the positions. In detail and summary the upright lines start 100
    // above the band, in the gap before it, which belongs to that band. A separator stands where a
    // column ends, at 8074 + 10400 = 18474 and 18474 + 60 x 0 + 80 x 104 = 26794, once in each of
    // the three bands. The long horizontal lines are W - 100 = 66829 wide.
    const QList<std::pair<Geometry, bool>> expected = {
        {{7874, 12500, 100, 2500}, false},  {{74803, 17000, 100, 2500}, false},
        {{7874, 31574, 100, 2500}, false},  {{74803, 12500, 100, 2500}, false},
        {{7874, 17000, 100, 2500}, false},  {{74803, 31574, 100, 2500}, false},
        {{7874, 12500, 66829, 100}, false}, {{7874, 14900, 66829, 100}, true},
        {{7874, 19500, 66829, 100}, true},  {{7874, 34074, 66829, 100}, false},
        {{10, 7500, 10, 100}, false},
        {{18474, 12500, 100, 2500}, true},  {{18474, 17000, 100, 2500}, true},
        {{18474, 31574, 100, 2500}, true},
        {{26794, 12500, 100, 2500}, true},  {{26794, 17000, 100, 2500}, true},
        {{26794, 31574, 100, 2500}, true},
    };
    EXPECT_EQ(got, expected);
}

TEST(Print80, AColumnCrossingTheRightMarginIsNotPrinted)
{
    FakePrinters printers;
    auto src = lines(1);
    QList<PrintColumn> wide;
    // The source has no fields c0 to c7, which does not matter here: only the layout is generated
    // and no report is run.
    for (int i = 0; i < 8; ++i)
        wide.append({QString("c%1").arg(i), QString("列%1").arg(i), 100, "", "", true});
    GridDescription grid(wide, src, "lines", true);
    std::unique_ptr<print80> dlg(print80::create(&grid, QString("宽表")));
    const Generated g = generate(*dlg);
    // From 8074 in steps of 10400: the seventh column would end at 80874, past 74803.
    QStringList printed;
    for (const LayoutObject *f : g.of(ObjectKind::Field))
        if (f->expression.startsWith('c'))
            printed << f->expression;
    EXPECT_EQ(printed, QStringList({"c0", "c1", "c2", "c3", "c4", "c5"}));
    int separators = 0;
    // Some long horizontal lines have pen width 0 too, so the width of 100 picks out the
    // separators. Six columns leave five of them, in header, detail and summary.
    for (const LayoutObject *o : g.of(ObjectKind::Line))
        separators += o->penWidth == 0 && o->width == 100;
    EXPECT_EQ(separators, 5 * 3);
    // The extra 100 allows for the frame's right edge, which starts at 74803 and is 100 wide.
    for (const LayoutObject &o : g.layout.objects)
        EXPECT_LE(o.left + o.width, 82677 - 7874 + 100) << o.expression.toStdString();
}

TEST(Print80, LandscapeSummaryOffAndEmptyTitle)
{
    FakePrinters printers;
    // This is what the setup dialog will answer. It reaches the paper only through the click
    // below, which has to come before generate().
    printers.setupLandscape = true;
    auto src = lines(1);
    GridDescription grid(columns(), src, "lines", true);
    std::unique_ptr<print80> dlg(print80::create(&grid, QString("   ")));
    // The setup dialog turns the printer; the paper turns with it before the margins.
    QTest::mouseClick(child<QPushButton>(dlg.get(), "设置(&S)"), Qt::LeftButton);
    EXPECT_EQ(printers.setups, 1);
    child<QCheckBox>(dlg.get(), "打印汇总")->setChecked(false);
    child<QCheckBox>(dlg.get(), "打印时间")->setChecked(false);
    marginBox(dlg.get(), 0)->setValue(10);
    const Generated g = generate(*dlg);
    EXPECT_EQ(g.layout.page.width, 116929);
    EXPECT_EQ(g.layout.page.height, 82677);
    EXPECT_TRUE(g.layout.page.landscape);
    EXPECT_FALSE(g.layout.band(report::BandCode::Summary));
    for (const LayoutObject &o : g.layout.objects)
        EXPECT_EQ(o.total, report::Total::None);
    EXPECT_FALSE(g.text("\"合计\""));
    EXPECT_FALSE(g.text("\"打印时间：\" + DATETIME()"));
    // Without the summary the frame loses two upright lines and one horizontal, 11 - 3 = 8; the
    // two separators remain in header and detail.
    EXPECT_EQ(g.of(ObjectKind::Line).size(), 8 + 2 * 2);
    // An empty title is one blank, 1000 wide, at (L + W) / 2 = (297 mm x 393.7 - R) / 2.
    const LayoutObject *title = g.text("\" \"");
    ASSERT_TRUE(title);
    // The left margin of 10 set above does not show in this number: L + W is the paper width less
    // the right margin whatever L is, so the result is (116929 - 7874) / 2 = 54527.
    EXPECT_EQ(geo(*title), (Geometry{54527, 7500, 1000, 4000}));
    EXPECT_EQ(g.text("\"第\" + _PAGENO + \"页 共\" + _PAGETOTAL + \"页\"")->left, 116929 - 7874 - 8000);
}

TEST(Print80, OpeningFollowsTheGridAndThePrinters)
{
    FakePrinters printers;
    auto src = lines(1);
    // No such grid: no dialog. A title that is not text is one blank.
    EXPECT_EQ(print80::create(static_cast<PrintableGrid *>(nullptr), QString("x")), nullptr);
    QLabel notAGrid;
    EXPECT_EQ(print80::create(&notAGrid, QString("x")), nullptr);
    // The last argument sets the state of the summary box: nullopt leaves it off and disabled,
    // false leaves it off but free to be ticked.
    GridDescription plain(columns(), src, "lines", std::nullopt);
    std::unique_ptr<print80> dlg(print80::create(&plain, 42));
    EXPECT_EQ(dlg->findChild<QLineEdit *>("title")->text(), " ");
    EXPECT_EQ(dlg->windowTitle(), "打印");
    QCheckBox *summary = child<QCheckBox>(dlg.get(), "打印汇总");
    EXPECT_FALSE(summary->isChecked());
    EXPECT_FALSE(summary->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(dlg.get(), "打印时间")->isChecked());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(marginBox(dlg.get(), i)->value(), 20);
    EXPECT_FALSE(dlg->findChild<QLineEdit *>("pages")->isEnabled());
    GridDescription off(columns(), src, "lines", false);
    std::unique_ptr<print80> dlg2(print80::create(&off, QString("t")));
    EXPECT_FALSE(child<QCheckBox>(dlg2.get(), "打印汇总")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dlg2.get(), "打印汇总")->isEnabled());
    // Each dialog has its own temporary layout, in a folder only the user can enter.
    EXPECT_NE(dlg->reportfilename, dlg2->reportfilename);
    EXPECT_TRUE(dlg->CreateReportFile());
    // 0x0077 covers the group and other bits of Qt's file permissions, so none of these may be set
    // on the folder.
    EXPECT_EQ(QFileInfo(QFileInfo(dlg->reportfilename).path()).permissions() & 0x0077, 0);

    // The two dialogs above were made while there were printers. With none, create() still returns
    // a dialog, but exec() comes back rejected and a single message has been given.
    printers.list.clear();
    RecordingDialogs rec;
    std::unique_ptr<print80> none(print80::create(&off, QString("t")));
    EXPECT_EQ(none->exec(), QDialog::Rejected);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.last().text, "没有找到打印机，请先安装打印机再试！");
    EXPECT_EQ(rec.last().title, "错误");
    EXPECT_EQ(rec.last().icon, platform::Icon::Stop);
}

TEST(Print80, PrintsTheChosenPagesAndCopiesOnItsPrinterAndCleansUp)
{
    FakePrinters printers;
    auto src = lines(100);   // 37 records a page: three pages
    GridDescription grid(columns(), src, "lines", true);
    std::unique_ptr<print80> dlg(print80::create(&grid, QString("销售汇总表")));
    QString layoutFile;
    // Queued before exec(), which blocks until the dialog closes. The lambda fills layoutFile by
    // reference, so the name is still known once the dialog is done.
    testing_support::whenModal([&](QWidget *m) {
        child<QRadioButton>(m, "指定页")->setChecked(true);
        QLineEdit *pages = m->findChild<QLineEdit *>("pages");
        EXPECT_TRUE(pages->isEnabled());
        pages->setText("2");
        marginBox(m, 4)->setValue(2);
        testing_support::screenshot(m, "print80.png");
        QTest::mouseClick(child<QPushButton>(m, "打印(&O)"), Qt::LeftButton);
        layoutFile = dlg->reportfilename;
    });
    EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_EQ(dlg->printer()->copyCount(), 2);
    ASSERT_EQ(printers.files.size(), 1);   // setup, measuring and printing on one printer
    const QString text = pdfText(printers.files[0]);
    // At 37 records a page, page 2 holds records 38 to 74, so 商品40 must be on it. The page total
    // stays three although one page is printed.
    EXPECT_TRUE(text.contains("第2页 共3页")) << text.toStdString();
    EXPECT_FALSE(text.contains("第1页"));
    EXPECT_FALSE(text.contains("销售汇总表"));   // the title is on the first page only
    EXPECT_TRUE(text.contains("商品40"));
    // Guards the next check, which would also pass if no name had been recorded.
    EXPECT_FALSE(layoutFile.isEmpty());
    EXPECT_FALSE(QFile::exists(layoutFile));
}

TEST(Print80, BadPageRangeIsRefused)
{
    FakePrinters printers;
    RecordingDialogs rec;
    auto src = lines(3);
    GridDescription grid(columns(), src, "lines", true);
    std::unique_ptr<print80> dlg(print80::create(&grid, QString("t")));
    dlg->show();
    child<QRadioButton>(dlg.get(), "指定页")->setChecked(true);
    // Nothing entered, a page below 1, a range that runs backwards and a text that is no number:
    // each press must give one message and leave the dialog open.
    for (const char *bad : {"", "0", "3-1", "a"}) {
        dlg->findChild<QLineEdit *>("pages")->setText(bad);
        QTest::mouseClick(child<QPushButton>(dlg.get(), "打印(&O)"), Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible()) << bad;
    }
    EXPECT_EQ(rec.boxes.size(), 4u);
    EXPECT_EQ(rec.last().title, "提示");
    ASSERT_EQ(printers.files.size(), 1);   // the dialog's one printer
    EXPECT_FALSE(QFile::exists(printers.files[0]));
}

TEST(Print80, PreviewShowsTheReportAndTheDialogStaysOpen)
{
    FakePrinters printers;
    auto src = lines(5);
    GridDescription grid(columns(), src, "lines", true);
    std::unique_ptr<print80> dlg(print80::create(&grid, QString("销售汇总表")));
    dlg->show();
    QString shown;
    int pages = 0;
    testing_support::whenModal([&](QWidget *m) {
        auto *preview = qobject_cast<report::PreviewWindow *>(m);
        ASSERT_TRUE(preview);
        // Pages are counted from 0 here. The text is copied while the preview is still open,
        // before accept() ends it.
        shown = preview->document().text(0);
        pages = preview->document().pageCount;
        m->resize(800, 1000);
        testing_support::screenshot(m, "print80_preview.png");
        preview->accept();
    });
    QTest::mouseClick(child<QPushButton>(dlg.get(), "预览(&P)"), Qt::LeftButton);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(shown.contains("销售汇总表\n商品名称 金额 数量\n商品1 12.50 2")) << shown.toStdString();
    // Five records give 5 x 12.50 = 62.50 and 5 x 2 = 10.
    EXPECT_TRUE(shown.contains("合计 62.50 10")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("第1页 共1页"));
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(printers.files.size(), 1);   // the dialog's one printer
    EXPECT_FALSE(QFile::exists(printers.files[0]));
}

TEST(Print80, PrintsAListGridAsShown)
{
    FakePrinters printers;
    // Declared before the grid that uses it as record source, so it is destroyed after it. Its
    // name is the prefix in the column sources below.
    cursor::Cursor c("print80_lines", {{"goodsName", cursor::Kind::Text, {}},
                                       {"amount", cursor::Kind::Money, {}},
                                       {"note", cursor::Kind::Text, {}}});
    const struct { const char *name, *amount; } rows[] = {{"可乐", "2.5"}, {"雪碧", "3"}, {"芬达", "4"}};
    for (const auto &r : rows) {
        c.append();
        c.setValue("goodsName", QString::fromUtf8(r.name));
        c.setValue("amount", money(r.amount));
        c.setValue("note", QString("n"));
    }
    xpgrid grid;
    grid.autosavesetting = false;
    grid.autototal = true;
    grid.addColumn("print80_lines.goodsName", "商品", 100);
    grid.addColumn("print80_lines.amount", "金额", 80, "T", "99999.99");
    grid.addColumn("print80_lines.note", "备注", 60);
    grid.setRecordSource(&c);
    grid.startup();
    grid.column(2).visible = false;   // as the column dialog hides it
    grid.applyColumns();
    // The arguments are visual positions. The paper must follow the order on screen, not the order
    // of the addColumn() calls.
    grid.horizontalHeader()->moveSection(1, 0);   // 金额 first
    // 2.5 and 3 pass the filter and 4 does not, so the printed total is 5.50 and not 9.50.
    ASSERT_TRUE(grid.ChangeFilter("\"amount\" < ?", {money("3.5")}));

    std::unique_ptr<print80> dlg(print80::create(&grid, QString("清单")));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(child<QCheckBox>(dlg.get(), "打印汇总")->isChecked());
    dlg->show();
    QString shown;
    testing_support::whenModal([&](QWidget *m) {
        shown = qobject_cast<report::PreviewWindow *>(m)->document().text(0);
        static_cast<QDialog *>(m)->accept();
    });
    QTest::mouseClick(child<QPushButton>(dlg.get(), "预览(&P)"), Qt::LeftButton);
    EXPECT_TRUE(shown.contains("清单\n金额 商品\n2.50 可乐\n3.00 雪碧\n合计 5.50")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("芬达"));
    EXPECT_FALSE(shown.contains("备注"));
}
