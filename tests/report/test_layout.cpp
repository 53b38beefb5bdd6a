/*
 * Checks how a report layout is written to and read back from a JSON file, and how its objects are
 * matched to bands. The cases that touch files work in a QTemporaryDir of their own, so they share
 * nothing on disk. sampleLayout() builds a layout in memory for the saving and band cases, while
 * writeFile() puts down raw bytes where a case needs a file that save() did not produce. A failed
 * load or save is judged by its empty or false result and by the Chinese message left in the error
 * string.
 */
#include "layout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// A failed ASSERT_TRUE returns from this helper only, and the calling case carries on. The QFile
// closes as it goes out of scope, so the bytes are written before the caller loads them.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The bands lie 2100 apart: the header covers 0 to 15000, the detail starts at 17100 and ends at
// 19600. The band case relies on these numbers, so change them together.
Layout sampleLayout()
{
    Layout l;
    l.page.width = 85000;
    l.page.landscape = true;
    l.page.marginBottom = 7874;
    LayoutObject header;
    header.kind = ObjectKind::Band;
    header.code = int(BandCode::PageHeader);
    header.height = 15000;
    // Copied from the header for its kind; code, top and height are then set anew.
    LayoutObject detail = header;
    detail.code = int(BandCode::Detail);
    detail.top = 17100;
    detail.height = 2500;
    LayoutObject title;
    title.kind = ObjectKind::Label;
    title.expression = "\"汇总报表\"";
    title.top = 7500;
    title.left = 30000;
    title.width = 12500;
    title.height = 4000;
    title.font = {"黑体", 22, true};
    title.firstPageOnly = true;
    LayoutObject field;
    field.expression = "金额";
    field.printWhen = "数量 > 0";
    field.top = 17500;
    field.left = 8300;
    field.width = 9000;
    field.height = 1700;
    field.mask = "@B999,999.99";
    field.total = Total::Sum;
    field.align = Align::Right;
    LayoutObject line;
    line.kind = ObjectKind::Line;
    line.top = 14900;
    line.width = 60000;
    line.height = 100;
    line.penWidth = 0.5;
    line.penStyle = PenStyle::Dash;
    l.objects = {header, detail, title, field, line};
    return l;
}

} // namespace

TEST(Layout, SavedLayoutLoadsBackEqual)
{
    QTemporaryDir dir;
    const Layout l = sampleLayout();
    QString error;
    ASSERT_TRUE(l.save(dir.filePath("pos"), &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("pos.json")));
    const auto back = Layout::load(dir.filePath("pos"), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(*back, l);
    // Nothing but the layout is left in the folder (the temporary file was renamed).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"pos.json"});
}

TEST(Layout, BackslashPathAndMissingAttributesTakeDefaults)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("report");
    // A kind may be a number or a name: 9 is read as a band, "field" as a field. The second object
    // has only kind, expr and top, and there is no page entry, so the rest must come from
    // defaults.
    writeFile(dir.filePath("report/syrb.json"), R"({"format": "till-report-layout", "version": 1,
        "font": {"name": "黑体", "size": 12},
        "objects": [{"kind": 9, "code": 4, "top": 0, "height": 1000},
                    {"kind": "field", "expr": "x", "top": 7000}]})");
    QString error;
    // Both the backslashes and the missing .json have to be resolved to reach report/syrb.json.
    const auto l = Layout::load(dir.path() + "\\report\\syrb", &error);
    ASSERT_TRUE(l) << error.toStdString();
    ASSERT_EQ(l->objects.size(), 2);
    EXPECT_EQ(l->objects[0].kind, ObjectKind::Band);
    EXPECT_EQ(l->objects[0].code, 4);
    const LayoutObject &f = l->objects[1];
    EXPECT_EQ(f.kind, ObjectKind::Field);
    EXPECT_EQ(f.top, 7000);
    EXPECT_EQ(f.left, 0);
    EXPECT_TRUE(f.printWhen.isEmpty());
    EXPECT_TRUE(f.mask.isEmpty());
    EXPECT_EQ(f.font.name, "黑体");   // the layout's default font
    EXPECT_EQ(f.font.size, 12);
    EXPECT_EQ(l->page, PageSetup());
}

TEST(Layout, MissingOrBrokenFileGivesAMessageNamingIt)
{
    QTemporaryDir dir;
    struct Case { const char *name; QByteArray content; const char *expected; };
    const Case cases[] = {
        {"missing", {}, "不存在"},
        {"notjson", "{\"format\": ", "已损坏"},
        {"foreign", R"({"objects": []})", "不是报表格式"},
        {"noobjects", R"({"format": "till-report-layout"})", "没有对象列表"},
        {"badkind", R"({"format": "till-report-layout", "objects": [{"kind": "circle"}]})",
         "第1个对象的种类不认识"},
        {"badtop", R"({"format": "till-report-layout", "objects": [{"kind": "field", "top": "x"}]})",
         "“top”不是数字"},
        {"negative", R"({"format": "till-report-layout", "objects": [{"kind": "box", "width": -5}]})",
         "尺寸是负数"},
        {"newer", R"({"format": "till-report-layout", "version": 99, "objects": []})", "太新"},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".json");
        // The {} of the "missing" case is a null QByteArray, so no file is written and load()
        // meets a path that does not exist.
        if (!c.content.isNull())
            writeFile(path, c.content);
        QString error;
        EXPECT_FALSE(Layout::load(path, &error)) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << c.name;
    }
}

TEST(Layout, UnreadableFileGivesAMessage)
{
    QTemporaryDir dir;
    // A folder where the layout should be: opening it fails even for root.
    QDir(dir.path()).mkdir("pos.json");
    QString error;
    EXPECT_FALSE(Layout::load(dir.filePath("pos.json"), &error));
    EXPECT_TRUE(error.contains("无法打开")) << error.toStdString();
}

TEST(Layout, FailedSaveGivesAMessageAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    // report is a plain file, so report/pos.json has no folder it could be created in.
    writeFile(dir.filePath("report"), "not a folder");
    QString error;
    EXPECT_FALSE(sampleLayout().save(dir.filePath("report/pos.json"), &error));
    EXPECT_TRUE(error.contains("无法保存")) << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"report"});
}

TEST(Layout, ObjectsBelongToTheBandWhoseGapOrBodyHoldsThem)
{
    Layout l = sampleLayout();
    // The results of bandOf() are compared with this pointer by address, so both must point into
    // the objects of l.
    const LayoutObject *detail = l.band(BandCode::Detail);
    ASSERT_TRUE(detail);
    LayoutObject o;
    o.top = 17000;   // in the gap before the detail band
    EXPECT_EQ(l.bandOf(o), detail);
    o.top = 14999;
    EXPECT_EQ(l.bandOf(o), l.band(BandCode::PageHeader));
    // The last position inside the detail band: 17100 + 2500 - 1.
    o.top = 19599;
    EXPECT_EQ(l.bandOf(o), detail);
    EXPECT_EQ(l.band(BandCode::Summary), nullptr);
}
