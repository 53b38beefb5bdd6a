/*
 * Runs a small receipt through the report listener and shows the result in the preview form.
 * receipt() supplies the layout and a TableSource the records; run() goes through the bands,
 * collects their text and leaves pages that the form can paint. The listener is checked through
 * its text, the band codes and the cursor that exists during a run, the form through widget
 * positions and pixels grabbed from its page.
 */
#include "cursor.h"
#include "money.h"
#include "recordsource.h"
#include "reportclasses.h"
#include "windows.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace xp;
using report::BandCode;
using report::LayoutObject;
using report::ObjectKind;

namespace {

// The bands have gaps of 2100: header 0 to 3000, detail 5100 to 7100, summary 9200 to 11200. 单号 is
// no column of the sources used below, so its value has to come from the variables passed to
// run().
report::Layout receipt()
{
    report::Layout l;
    l.page.width = 30000;
    l.page.height = 40000;
    auto band = [](BandCode code, int top, int height) {
        LayoutObject b;
        b.kind = ObjectKind::Band;
        b.code = int(code);
        b.top = top;
        b.height = height;
        return b;
    };
    auto field = [](const QString &expr, int top, int left) {
        LayoutObject o;
        o.expression = expr;
        o.top = top;
        o.left = left;
        o.width = 8000;
        o.height = 1500;
        return o;
    };
    l.objects = {band(BandCode::PageHeader, 0, 3000), field("\" 单号：\"", 500, 1000),
                 field("单号", 500, 9000), band(BandCode::Detail, 5100, 2000),
                 field("商品", 5300, 1000), field("金额", 5300, 9000),
                 band(BandCode::Summary, 9200, 2000), field("\"谢谢惠顾\"", 9400, 1000)};
    return l;
}

} // namespace

TEST(Listener, CaptureTextJoinsItemsWithin40UnitsOnOneLine)
{
    using Row = listener::Row;
    // The first two numbers are left and top. Rows are ordered by top and then by left, so "c"
    // follows "b" although it lies further left. The trailing blank of " a " does not double the
    // joining blank, while its leading one stays.
    const QList<Row> rows = {
        {500, 140, 10, 10, "c", 4},   // 40 below "a": same line
        {100, 100, 10, 10, " a ", 1},
        {900, 100, 10, 10, "b", 1},
        {100, 181, 10, 10, "d", 4},   // 41 below "c": a new line
    };
    EXPECT_EQ(listener::captureText(rows).toStdString(), " a b c\r\nd\r\r\r\r\r.\r");
    EXPECT_EQ(listener::captureText({}).toStdString(), "\r\r\r\r\r.\r");
}

TEST(Listener, CapturesARenderedReportThroughACursor)
{
    struct Probe : listener {
        QString cursorDuring;
        QList<int> bands;
        bool cursorExisted = false;
        void beforeBand(int code) override
        {
            // The base has to run first: bandobjcode and cursor are read here as it left them for
            // this band.
            listener::beforeBand(code);
            bands << bandobjcode;
            cursorDuring = cursor;
            // The name in front of :: is looked up among namespaces and types only, so the string
            // member cursor does not hide the namespace.
            cursorExisted = cursor::Engine::instance().exists(cursor);
        }
    } l;
    report::TableSource src({"商品", "金额"}, {{QString("可乐"), QVariant::fromValue(*Money::parse("2.5"))},
                                               {QString("雪碧"), QVariant::fromValue(*Money::parse("3"))}});
    l.run(receipt(), src, {.variables = {{"单号", QString("LS26010500001")}}});
    EXPECT_TRUE(l.cursorExisted);
    EXPECT_FALSE(cursor::Engine::instance().exists(l.cursorDuring));   // closed after the report
    EXPECT_EQ(l.bands, QList<int>({1, 4, 4, 8}));
    EXPECT_EQ(l.bandobjcode, 8);
    EXPECT_EQ(l.text.toStdString(),
              " 单号： LS26010500001\r\n可乐 2.5\r\n雪碧 3\r\n谢谢惠顾\r\r\r\r\r.\r");
    EXPECT_TRUE(l.hasPages());
}

TEST(PreviewForm, LaysThePageOutAtThreePixelsAMillimetre)
{
    previewform f;
    f.resize(1000, 1200);
    f.show();
    const QSize area = f.viewport()->size();
    // 210 by 290 mm: 630 by 870 pixels, centred.
    EXPECT_EQ(f.pageShape()->size(), QSize(630, 870));
    // Half of the spare room, but at least 10. The button lies one left gap beyond the page's
    // right edge and two top gaps below its bottom edge; in the small window that is 630 + 2 x 10
    // = 650 and 870 + 3 x 10 = 900.
    const int top = std::max(10, (area.height() - 870) / 2);
    const int left = std::max(10, (area.width() - 630) / 2);
    EXPECT_EQ(f.pageShape()->pos(), QPoint(left, top));
    EXPECT_EQ(f.button()->pos(), QPoint(630 + 2 * left, 870 + 3 * top));

    // Narrower and lower than its page: 10 pixels in, and it scrolls.
    f.resize(300, 400);
    EXPECT_EQ(f.pageShape()->pos(), QPoint(10, 10));
    EXPECT_EQ(f.button()->pos(), QPoint(650, 900));
    // Paper sizes are in tenths of a millimetre: 1000 is 100 mm and gives 300 pixels.
    f.setPaperwidth(1000);
    f.setPaperheight(500);
    EXPECT_EQ(f.pageShape()->size(), QSize(300, 150));
}

TEST(PreviewForm, PaintsPageOneOfItsListenerAndLetsGoWhenClosed)
{
    // Without a listener: a blank page, and closing calls nothing.
    {
        previewform empty;
        empty.show();
        const QImage img = empty.pageShape()->grab().toImage();
        int dark = 0;
        // The outer 5 pixels are skipped on each side, so what is drawn along the edge is not
        // counted.
        for (int y = 5; y < img.height() - 5; ++y)
            for (int x = 5; x < img.width() - 5; ++x)
                dark += qGray(img.pixel(x, y)) < 200;
        EXPECT_EQ(dark, 0);
        empty.close();
    }
    // Declared before f, and so destroyed after it, since f is handed its address.
    listener l;
    report::TableSource src({"商品", "金额"}, {{QString("可乐"), 1}});
    l.run(receipt(), src);
    previewform f;
    f.setreport(&l);
    f.setPaperwidth(762);   // 3 inches
    f.setPaperheight(1016);
    f.show();
    const QImage img = f.pageShape()->grab().toImage();
    int dark = 0;
    for (int y = 5; y < img.height() - 5; ++y)
        for (int x = 5; x < img.width() - 5; ++x)
            dark += qGray(img.pixel(x, y)) < 200;
    EXPECT_GT(dark, 20);
    testing_support::screenshot(&f, "previewform.png");
    f.close();
    EXPECT_EQ(f.reportListener(), nullptr);
    EXPECT_FALSE(l.hasPages());
}
