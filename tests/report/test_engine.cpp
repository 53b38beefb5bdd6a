/*
 * Renders small layouts over records held in memory and checks the result as text, positions,
 * pixels and PDF content. Many tests take the same path: salesList() supplies the layout, sales()
 * the records, and render() makes a Document that is inspected or passed on to a PDF file, a
 * painter, a printer or the preview. Layout lengths are ten-thousandths of an inch. Page breaks,
 * totals and object indexes in the expectations follow from those two helpers, so changing either
 * moves figures in several tests. The PDF checks run pdftotext, pdfinfo and pdffonts, which must
 * be installed.
 */
#include "cursor.h"
#include "cursorsource.h"
#include "engine.h"
#include "evaluator.h"
#include "fake_printers.h"
#include "pdf_text.h"
#include "money.h"
#include "output.h"
#include "preview.h"
#include "windows.h"
#include "recordsource.h"

#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;
using testing_support::pdfText;

namespace {

// The text must be a valid amount, because the parse result is dereferenced directly.
QVariant money(const char *text) { return QVariant::fromValue(*Money::parse(text)); }

LayoutObject band(BandCode code, int top, int height)
{
    LayoutObject b;
    b.kind = ObjectKind::Band;
    b.code = int(code);
    b.top = top;
    b.height = height;
    return b;
}

// Nothing here names a band: the object belongs to the one whose range contains its top. With the
// detail band at 9200, a top of 9400 prints 200 below the start of each record.
LayoutObject text(ObjectKind kind, const QString &expr, int top, int left, int width,
                  const QString &mask = {}, const QString &when = {})
{
    LayoutObject o;
    o.kind = kind;
    o.expression = expr;
    o.top = top;
    o.left = left;
    o.width = width;
    o.height = 1700;
    o.mask = mask;
    o.printWhen = when;
    o.font = {"宋体", 10};
    return o;
}

// A small sales list: 3 inches wide and high, so a few records fill a page.
Layout salesList()
{
    Layout l;
    l.page.width = 30000;
    l.page.height = 30000;
    l.page.paperName = "custom";
    LayoutObject title = text(ObjectKind::Label, "\"销售小票\"", 500, 1000, 20000);
    title.font = {"黑体", 14, true};
    title.height = 2500;
    LayoutObject sum = text(ObjectKind::Field, "金额", 13700, 15000, 10000, "999,999.99");
    sum.total = Total::Sum;
    LayoutObject count = text(ObjectKind::Field, "商品名称", 13700, 25000, 4000);
    count.total = Total::Count;
    // The rule starts 1900 into the page header (7000 - 5100). On page one the header follows the
    // 3000 high title, so the rule prints at 4900.
    LayoutObject rule;
    rule.kind = ObjectKind::Line;
    rule.top = 7000;
    rule.left = 1000;
    rule.width = 28000;
    rule.height = 100;
    // EvaluateItemGivesReceiptText picks objects 3, 8, 9 and 11 by index, so tests add their own
    // objects at the end. The 2100 between one band's end and the next band's top exists only in
    // the layout and takes no room on the page.
    l.objects = {
        band(BandCode::Title, 0, 3000),
        title,
        band(BandCode::PageHeader, 5100, 2000),
        text(ObjectKind::Label, "\"商品\"", 5300, 1000, 8000),
        text(ObjectKind::Label, "\"金额\"", 5300, 15000, 10000),
        rule,
        band(BandCode::Detail, 9200, 2000),
        text(ObjectKind::Field, "商品名称", 9400, 1000, 8000),
        text(ObjectKind::Field, "金额", 9400, 15000, 10000, "999,999.99"),
        text(ObjectKind::Field, "'会员价'", 9400, 26000, 4000, {}, "会员"),
        band(BandCode::Summary, 13300, 2000),
        text(ObjectKind::Label, "合计", 13700, 1000, 8000),
        sum,
        count,
        band(BandCode::PageFooter, 17400, 2000),
        text(ObjectKind::Field, "'第' + _PAGENO + '页 共' + _PAGETOTAL + '页'", 17600, 1000, 20000),
        text(ObjectKind::Field, "收银员", 17600, 22000, 8000),
    };
    return l;
}

// Record 1 costs 1234.5 and the others 0.125, a value that shows whether totals add exact or
// rounded amounts. Only record 2 is a member's.
TableSource sales(int n)
{
    TableSource src({"商品名称", "金额", "会员"}, {});
    for (int i = 1; i <= n; ++i)
        src.addRow({QString("商品%1").arg(i), money(i == 1 ? "1234.5" : "0.125"), i == 2});
    return src;
}

struct Recorder : RenderListener {
    QStringList events;
    void beforeReport() override { events << "report"; }
    void beforeBand(int code) override { events << QString("band%1").arg(code); }
    void render(const DisplayItem &item) override
    {
        // Trimmed because a masked number carries leading blanks up to the width of its picture.
        if (item.kind == DisplayItem::Kind::Text)
            events << item.text.trimmed();
    }
    void afterReport() override { events << "end"; }
};

} // namespace

TEST(Engine, RendersBandsRecordsTotalsAndPageNumbers)
{
    TableSource src = sales(3);
    Recorder rec;
    RenderOptions opt;
    opt.variables = {{"收银员", QString("张三")}};
    opt.listener = &rec;
    const Document doc = render(salesList(), src, opt);
    EXPECT_EQ(doc.pageCount, 1);
    EXPECT_EQ(doc.text(0).toStdString(),
              "销售小票\n"
              "商品 金额\n"
              "商品1 1,234.50\n"
              "商品2 0.13 会员价\n"      // the print condition holds for the second record only
              "商品3 0.13\n"
              "合计 1,234.75 3\n"        // the exact sum, not the sum of rounded values
              "第1页 共1页 张三");
    // Each band is announced before its own items, so a listener can prepare for what follows.
    EXPECT_EQ(rec.events.mid(0, 5), QStringList({"report", "band0", "销售小票", "band1", "商品"}));
    EXPECT_EQ(rec.events.last(), "end");

    // Positions: the detail band follows the header band with no gap on the page, each
    // record one band height below the last; the footer sits at the foot of the page.
    QList<int> tops;
    // The column heading 商品 shares the prefix with the record names and is left out.
    for (const DisplayItem &i : doc.items)
        if (i.kind == DisplayItem::Kind::Text && i.text.startsWith("商品") && i.text != "商品")
            tops << i.rect.top();
    // Title 3000 plus page header 2000 puts the first record at 5000, and the field sits 200
    // inside its band.
    EXPECT_EQ(tops, QList<int>({5000 + 200, 7000 + 200, 9000 + 200}));
    const DisplayItem &footer = doc.items.last();
    // The footer is placed from the page's end, not after the summary; its text is 200 into the
    // band (17600 - 17400).
    EXPECT_EQ(footer.rect.top(), 30000 - 2000 + 200);
    EXPECT_EQ(footer.bandCode, int(BandCode::PageFooter));
    // Numbers are right-aligned by default, texts left.
    for (const DisplayItem &i : doc.items) {
        if (i.text == "  1,234.50")
            EXPECT_EQ(i.align, Align::Right);
        if (i.text == "商品1")
            EXPECT_EQ(i.align, Align::Left);
    }
}

TEST(Engine, BreaksPagesAndRepeatsThePageHeader)
{
    // Page 1 has 30000 - 5000 - 2000 = 23000 left for records of 2000, so 11 fit. Without the
    // title, page 2 has 26000 for 13, and one record remains.
    TableSource src = sales(25);
    const Document doc = render(salesList(), src, {});
    // Page 1: title and header (5000), 11 records; page 2: header, 13; page 3: 1 and the summary.
    ASSERT_EQ(doc.pageCount, 3);
    auto count = [&](int page, const QString &prefix) {
        int n = 0;
        for (const DisplayItem &i : doc.pageItems(page))
            if (i.text.startsWith(prefix))
                ++n;
        return n;
    };
    // One is taken off for the column heading, which repeats on every page and starts with the
    // same characters.
    EXPECT_EQ(count(0, "商品") - 1, 11);
    EXPECT_EQ(count(1, "商品") - 1, 13);
    EXPECT_EQ(count(2, "商品") - 1, 1);
    EXPECT_EQ(count(1, "销售小票"), 0);
    EXPECT_EQ(count(2, "合计"), 1);
    // Page 2 already shows the final page count, although that is known only once all the records
    // are laid out.
    EXPECT_TRUE(doc.text(1).contains("第2页 共3页"));
    EXPECT_TRUE(doc.text(2).contains("第3页 共3页"));
}

TEST(Engine, NoRecordsStillPrintsHeaderSummaryAndFooter)
{
    EmptySource none;
    const Document doc = render(salesList(), none, {});
    EXPECT_EQ(doc.pageCount, 1);
    // The sum over nothing still goes through its mask and prints 0.00. No cashier variable was
    // given, so that footer field prints nothing.
    EXPECT_EQ(doc.text(0).toStdString(), "销售小票\n商品 金额\n合计 0.00 0\n第1页 共1页");
}

TEST(Engine, FalseOrFailingPrintConditionsPrintNothing)
{
    Layout l = salesList();
    l.objects.append(text(ObjectKind::Field, "'从不'", 9400, 20000, 3000, {}, "false"));
    l.objects.append(text(ObjectKind::Field, "'坏条件'", 9400, 20000, 3000, {}, "无此字段 > 1"));
    // A condition that never finishes counts as false once the time limit stops it.
    l.objects.append(text(ObjectKind::Field, "'死循环'", 9400, 20000, 3000, {}, "(function(){for(;;){}})()"));
    // Print conditions hold for lines as well as texts. The top of 9300 puts this one in the
    // detail band.
    LayoutObject hiddenLine;
    hiddenLine.kind = ObjectKind::Line;
    hiddenLine.top = 9300;
    hiddenLine.width = 100;
    hiddenLine.printWhen = "1 == 2";
    l.objects.append(hiddenLine);
    TableSource src = sales(1);
    RenderOptions opt;
    // Keeps the wait for the endless loop short.
    opt.timeLimitMs = 50;
    const Document doc = render(l, src, opt);
    const QString all = doc.text();
    EXPECT_FALSE(all.contains("从不"));
    EXPECT_FALSE(all.contains("坏条件"));
    EXPECT_FALSE(all.contains("死循环"));
    int lines = 0;
    for (const DisplayItem &i : doc.items)
        lines += i.kind == DisplayItem::Kind::Line;
    EXPECT_EQ(lines, 1);   // only the header's rule
}

TEST(Engine, LoopingExpressionPrintsEmptyAndTheReportGoesOn)
{
    Layout l = salesList();
    l.objects.append(text(ObjectKind::Field, "(function(){ while (true) {} })()", 9400, 20000, 3000));
    TableSource src = sales(2);
    RenderOptions opt;
    opt.timeLimitMs = 50;
    const Document doc = render(l, src, opt);
    int empty = 0;
    for (const DisplayItem &i : doc.items)
        if (i.rect.left() == 20000 && i.kind == DisplayItem::Kind::Text) {
            // No other object starts at 20000, so these are the looping fields. The item itself
            // stays in the document, with empty text.
            EXPECT_TRUE(i.text.isEmpty());
            ++empty;
        }
    EXPECT_EQ(empty, 2);
    // 1234.5 + 0.125 = 1234.625 prints as 1,234.63, so the stopped expression did not disturb the
    // totals.
    EXPECT_TRUE(doc.text().contains("合计 1,234.63 2"));
}

TEST(Engine, MissingLayoutGivesAMessage)
{
    QTemporaryDir dir;
    TableSource src = sales(1);
    QString error;
    EXPECT_FALSE(renderFile(dir.filePath("report/pos"), src, {}, &error));
    // Callers pass the path without its extension, while the message names the complete file.
    EXPECT_EQ(error, QString("报表文件%1不存在!").arg(dir.filePath("report/pos.json")));
    testing_support::FakePrinters printers;
    EXPECT_FALSE(printLayout(dir.filePath("nothing"), src, {}, &error));
    EXPECT_TRUE(error.contains("不存在"));
    // The layout is looked up first, so a missing one never reaches a printer.
    EXPECT_TRUE(printers.opened.isEmpty());
}

TEST(Engine, EvaluateItemGivesReceiptText)
{
    TableSource src = sales(2);
    src.rewind();
    src.next();
    Evaluator ev;
    // The evaluator is given the record again after each next(), as done below for the second one.
    ev.setRecord(src);
    const Layout l = salesList();
    EXPECT_EQ(evaluateItem(ev, l.objects[8]), QString("1,234.50"));   // mask, blanks trimmed
    EXPECT_EQ(evaluateItem(ev, l.objects[9]), std::nullopt);           // print condition false
    EXPECT_EQ(evaluateItem(ev, l.objects[3]), QString("商品"));         // quoted label
    EXPECT_EQ(evaluateItem(ev, l.objects[11]), QString("合计"));        // unquoted label
    src.next();
    ev.setRecord(src);
    EXPECT_EQ(evaluateItem(ev, l.objects[9]), QString("会员价"));
}

TEST(Engine, PdfHoldsTheTextsOnTheirPages)
{
    QTemporaryDir dir;
    TableSource src = sales(25);
    RenderOptions opt;
    // The name contains 金 and 口, two characters that text extraction may return as radicals and
    // pdfText turns back.
    opt.variables = {{"收银员", QString("李金口")}};
    const Document doc = render(salesList(), src, opt);
    const QString pdf = dir.filePath("list.pdf");
    QString error;
    ASSERT_TRUE(exportPdf(doc, pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    const QStringList pages = text.split('\f');
    // pdftotext ends each page with a form feed, so the split can leave an empty piece after the
    // third page.
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains("销售小票"));
    EXPECT_TRUE(pages[0].contains("1,234.50"));
    EXPECT_TRUE(pages[0].contains("李金口")) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains("第2页 共3页"));
    EXPECT_TRUE(pages[2].contains("合计"));
    EXPECT_FALSE(pages[1].contains("销售小票"));
    // The page is the layout's size: 3 by 3 inches.
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    // 30000 units are 3 inches, and 3 × 72 points give 216.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("216 x 216 pts"));
}

TEST(Engine, PrintsOnTheDefaultPrinterWithoutADialog)
{
    testing_support::FakePrinters printers;
    TableSource src = sales(3);
    QString error;
    Layout l = salesList();
    QTemporaryDir dir;
    ASSERT_TRUE(l.save(dir.filePath("pos")));
    ASSERT_TRUE(printLayout(dir.filePath("pos"), src, {}, &error)) << error.toStdString();
    // An empty name asks the service for its default printer.
    ASSERT_EQ(printers.opened, QStringList{""});
    EXPECT_TRUE(pdfText(printers.files[0]).contains("商品3"));

    // With the list empty even the default is not found, and printLayout has to report it.
    printers.list.clear();
    EXPECT_FALSE(printLayout(dir.filePath("pos"), src, {}, &error));
    EXPECT_EQ(error, "没有找到打印机，请先安装打印机再试！");
}

TEST(Engine, PaintedPageShowsInkWhereTheItemsAre)
{
    TableSource src = sales(3);
    const Document doc = render(salesList(), src, {});
    QImage img(300, 300, QImage::Format_RGB32);   // 100 pixels per inch
    img.fill(Qt::white);
    {
        // The painter must end before the pixels are read, hence its own scope.
        QPainter p(&img);
        paintPage(p, doc, 0, QRectF(0, 0, 300, 300));
    }
    auto inked = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(10, 5, 100, 28));      // the title
    EXPECT_TRUE(inked(10, 48, 290, 52));     // the header's rule: 0.3 inch of title, 0.19 into the header
    // Three records end at 5000 + 6000 = 11000 and the summary at 13000, which is pixel row 130.
    // The footer starts at row 280.
    EXPECT_FALSE(inked(10, 150, 290, 270));  // nothing between the summary and the footer
    EXPECT_TRUE(inked(10, 280, 100, 298));   // the footer
}

TEST(Engine, RunsOverACursorInItsOrder)
{
    cursor::Cursor c("report_lines", {{"商品名称", cursor::Kind::Text, {}},
                                      {"金额", cursor::Kind::Money, {}},
                                      {"时间", cursor::Kind::DateTime, {}}});
    const struct { const char *name; const char *amount; } rows[] = {{"乙", "2.5"}, {"甲", "1.25"}};
    for (const auto &r : rows) {
        ASSERT_NE(c.append(), 0);
        c.setValue("商品名称", QString::fromUtf8(r.name));
        c.setValue("金额", money(r.amount));
        c.setValue("时间", QString("2026-01-05 08:03:09.000"));
    }
    // The rows were appended with the dearer one first, so only a source that follows the cursor's
    // order prints 甲 before 乙.
    c.setOrder("\"金额\"");
    // The cursor has no 会员 field, so that print condition fails and 会员价 is missing from the
    // expected lines.
    Layout l = salesList();
    l.objects.append(text(ObjectKind::Field, "时间", 9400, 20000, 6000));
    CursorSource src(c);
    const Document doc = render(l, src, {});
    const QString t = doc.text(0);
    EXPECT_TRUE(t.contains("甲 1.25 2026/01/05 08:03:09\n乙 2.50 2026/01/05 08:03:09")) << t.toStdString();
    EXPECT_TRUE(t.contains("合计 3.75 2")) << t.toStdString();
}

TEST(Preview, PagesThroughTheDocument)
{
    TableSource src = sales(25);
    PreviewWindow w(render(salesList(), src, {}));
    w.show();
    auto button = [&](const char *caption) {
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text() == QString::fromUtf8(caption))
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    QLabel *label = nullptr;
    // Found by its first character, which tells the page label from any other label in the window.
    for (QLabel *l : w.findChildren<QLabel *>())
        if (l->text().startsWith("第"))
            label = l;
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "第1页 共3页");
    EXPECT_FALSE(button("上页")->isEnabled());
    QTest::mouseClick(button("下页"), Qt::LeftButton);
    EXPECT_EQ(w.page(), 1);
    QTest::mouseClick(button("尾页"), Qt::LeftButton);
    EXPECT_EQ(label->text(), "第3页 共3页");
    EXPECT_FALSE(button("下页")->isEnabled());
    testing_support::screenshot(&w, "report_preview.png");
    QTest::mouseClick(button("首页"), Qt::LeftButton);
    // page() counts from 0, while the label counts from 1.
    EXPECT_EQ(w.page(), 0);

    // Printing from the preview goes to the default printer.
    testing_support::FakePrinters printers;
    // The fake service was installed after the window was built, so the preview must look for
    // printers at the time of printing.
    QTest::mouseClick(button("打印(&P)"), Qt::LeftButton);
    ASSERT_EQ(printers.files.size(), 1);
    // The preview stands on the first page, yet the whole document is printed, including page 3.
    EXPECT_TRUE(pdfText(printers.files[0]).contains("第3页 共3页"));
}

TEST(Engine, ChineseFontNamesUseTheInstalledNotoFaces)
{
    // The layouts name the fonts of a Chinese desktop; the machine has Noto CJK.
    struct Case { const char *layoutName; const char *family; const char *pdfFont; };
    const Case cases[] = {
        {"宋体", "Noto Serif CJK SC", "NotoSerifCJK"},
        {"黑体", "Noto Sans CJK SC", "NotoSansCJK"},
    };
    for (const Case &c : cases) {
        const QFont f = qtFont({QString::fromUtf8(c.layoutName), 10, true});
        // QFontInfo tells the family really used, where QFont would only repeat the one requested.
        EXPECT_EQ(QFontInfo(f).family(), QString(c.family)) << c.layoutName;
        EXPECT_TRUE(f.bold());
        EXPECT_EQ(f.pointSizeF(), 10);

        // The face is the one the PDF carries.
        Layout l;
        l.page.width = 30000;
        l.page.height = 10000;
        LayoutObject label = text(ObjectKind::Label, "\"金口合计\"", 1000, 1000, 20000);
        label.font = {QString::fromUtf8(c.layoutName), 12};
        l.objects = {band(BandCode::Title, 0, 5000), label};
        EmptySource none;
        QTemporaryDir dir;
        const QString pdf = dir.filePath("font.pdf");
        ASSERT_TRUE(exportPdf(render(l, none, {}), pdf));
        EXPECT_TRUE(pdfText(pdf).contains("金口合计")) << c.layoutName;
        QProcess fonts;
        fonts.start("pdffonts", {pdf});
        ASSERT_TRUE(fonts.waitForFinished(30000));
        const QString listed = QString::fromUtf8(fonts.readAllStandardOutput());
        // A PDF may add a subset prefix or a style suffix to a font's name, so only the family
        // part is compared.
        EXPECT_TRUE(listed.contains(c.pdfFont, Qt::CaseInsensitive)) << listed.toStdString();
    }
}
