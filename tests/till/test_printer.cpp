// Receipt text rendered from a layout, and how each printer type prints a layout.
#include "device_fixture.h"
#include "layout.h"
#include "money.h"
#include "pos.h"
#include "recordsource.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

using namespace till;
using namespace till_test;
using report::BandCode;
using report::Layout;
using report::LayoutObject;
using report::ObjectKind;

namespace {

// Builds small receipt layouts in code, has ReceiptPrinter turn them into text, and compares that
// text, or the bytes a device receives, with exact expectations. The ReportText fixture saves a
// layout to a temporary file and renders it with reportText, so no device takes part. PrinterTest
// goes further: it writes the shop's layout and the printer settings, builds a POS and runs the
// report against a pseudo terminal or a recording raw printer. Text from reportText has a head,
// the detail rows once per record, a tail and five line feeds.
LayoutObject band(BandCode code, int top, int height)
{
    LayoutObject o;
    o.kind = ObjectKind::Band;
    o.code = int(code);
    o.top = top;
    o.height = height;
    return o;
}

// The text is wrapped in quotes because an object's expression is evaluated: L1 is stored as "L1",
// a string constant, whereas a bare L1 would be looked up as a name.
LayoutObject label(const QString &text, int top, int left = 0)
{
    LayoutObject o;
    o.kind = ObjectKind::Label;
    o.expression = '"' + text + '"';
    o.top = top;
    o.left = left;
    return o;
}

// The expression is stored as given, so a constant needs its own quotes, as in "\"skipped\"". An
// empty condition prints the item unconditionally, and an empty mask leaves the value in its plain
// form.
LayoutObject field(const QString &expression, int top, int left = 0, const QString &when = {},
                   const QString &mask = {})
{
    LayoutObject o;
    o.kind = ObjectKind::Field;
    o.expression = expression;
    o.top = top;
    o.left = left;
    o.printWhen = when;
    o.mask = mask;
    return o;
}

// The parse result is dereferenced unchecked, so pass only literals that Money can parse.
QVariant money(const char *text) { return QVariant::fromValue(*Money::parse(text)); }

class ReportText : public ::testing::Test {
protected:
    // Renders through a saved file, so saving and loading the layout are tested along with the
    // text. The counter gives each call its own file, layout1.json, layout2.json and so on, and a
    // test may render more than once without overwriting. The caller keeps the record source and
    // can look at where rendering left it.
    QString text(const QList<LayoutObject> &objects, report::RecordSource &records,
                 const QVariantMap &vars = {})
    {
        Layout layout;
        layout.objects = objects;
        const QString file = dir_.filePath(QStringLiteral("layout%1.json").arg(++n_));
        QString error;
        EXPECT_TRUE(layout.save(file, &error)) << error.toStdString();
        const QString out = ReceiptPrinter::reportText(file, records, vars, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return out;
    }
    QTemporaryDir dir_;
    int n_ = 0;
};

// No title band, page header 3000, detail 1000: detail rows 7 to 8.
QList<LayoutObject> workedExample()
{
    // Rows are tops divided by 1000 and rounded. The detail starts at 4 plus the 3 rows of the
    // page header, which is 7, and ends one detail height later, at 8. L1 (row 2) and F1 (row 3)
    // are therefore head, D1 and D2 (row 7) repeat, and T1 (row 10) is tail.
    return {
        band(BandCode::PageHeader, 0, 3000),
        band(BandCode::Detail, 3000, 1000),
        label("L1", 2000),
        field("F1", 2900),                       // row 3 (2.9 rounds up)
        field("D2", 7000, 20000),                // listed before D1: rows sort by position
        field("D1", 7000, 1000),
        label("T1", 10000),
        band(BandCode::Summary, 9000, 2000),
        {ObjectKind::Line},                      // ignored
    };
}

} // namespace

TEST_F(ReportText, WorkedExampleByteForByte)
{
    // D1 at left 1000 must print before D2 at left 20000, so the first record reads "a1 b1"
    // although the layout lists D2 first. The first record opens with a CR, the second follows the
    // LF with a blank.
    report::TableSource records({"D1", "D2"}, {{"a1", "b1"}, {"a2", "12.50"}});
    const QString out = text(workedExample(), records, {{"F1", "f"}});
    // The LF after the last record goes, and only it: the last item keeps "12.50" whole.
    EXPECT_EQ(out, "\rL1\rf\ra1 b1\n a2 12.50\rT1\n\n\n\n\n");
    // Rendering moves the caller's source rather than a copy, so it stands past the last record
    // afterwards.
    EXPECT_FALSE(records.next());   // left at the end
}

TEST_F(ReportText, NoRecordsGiveHeadThenTail)
{
    report::TableSource records({"D1", "D2"}, {});
    // With an empty source the detail leaves no trace, not even an empty line: the CR of T1 comes
    // straight after the head.
    EXPECT_EQ(text(workedExample(), records, {{"F1", "f"}}), "\rL1\rf\rT1\n\n\n\n\n");
}

TEST_F(ReportText, OneRecord)
{
    report::TableSource records({"D1", "D2"}, {{"x", "y"}});
    // A single record has its LF removed like the last of several, so the CR of the tail follows
    // "y" directly.
    EXPECT_EQ(text(workedExample(), records, {{"F1", "f"}}), "\rL1\rf\rx y\rT1\n\n\n\n\n");
}

TEST_F(ReportText, MissingBandsPutTheDetailAtRowFour)
{
    // B = E = 4: rows 0-3 head, row 4 detail, rows above 4 tail.
    report::TableSource records({"v"}, {{"1"}, {"2"}});
    // Rounding decides the part an item belongs to: 3400 gives row 3, still head, while 4600 gives
    // row 5, past the detail row 4 and so printed once in the tail. The two fields on row 4 differ
    // in their left position alone and print side by side.
    const QString out = text({label("first", 0), label("h3", 3400), field("v", 4000),
                              field("v", 4000, 500), label("tail", 4600)},
                             records);
    // The first item of the layout, on row 0, follows a blank, not a CR.
    EXPECT_EQ(out, " first\rh3\r1 1\n 2 2\rtail\n\n\n\n\n");
}

TEST_F(ReportText, FalseConditionSkipsTheItemAndJoinsTheRestOfItsRow)
{
    report::TableSource records({"qty", "name"}, {{1, "甲"}, {0, "乙"}});
    // A skipped item still uses up the line break of its row. The first item of row 2 is false, so
    // h2 follows "head" after a blank. On row 5 the quantity prints for the first record (1 > 0)
    // and not for the second (0), whose "件" then joins the name.
    const QList<LayoutObject> objects = {
        band(BandCode::Detail, 0, 2000),             // detail rows 4 to 6
        label("head", 1000),
        field("\"skipped\"", 2000, 0, "false"),       // first of row 2: the rest joins row 1
        label("h2", 2000, 100),
        field("name", 4000, 100),
        field("qty", 5000, 100, "qty > 0"),         // first on its row
        field("\"件\"", 5000, 900),
        label("end", 9000, 0),
        field("\"never\"", 9000, 500, "false"),
    };
    const QString out = text(objects, records);
    EXPECT_EQ(out, "\rhead h2\r甲\r1 件\n 乙 件\rend\n\n\n\n\n");
}

TEST_F(ReportText, ValuesAsTheirMasksAndVariablesSay)
{
    report::TableSource records({"金额", "商品名称", "数量"},
                                {{money("12.5"), QString("  可乐  "), money("2")}});
    // The same amount appears plain and masked: 12.5 without a mask, 12.50 with two decimals. The
    // product 12.5 * 2 shows that fields take part in arithmetic as numbers and that the result
    // drops its zeros, giving 25. Blanks around the name 单号 must not stop it from being found.
    const QList<LayoutObject> objects = {
        field("收银员", 1000),
        field("商品名称", 4000),
        field("金额", 4000, 1000),
        field("金额", 4000, 2000, {}, " 999.99 "),
        field("金额 * 数量", 4000, 3000),
        field("  单号  ", 6000),
    };
    const QString out = text(objects, records, {{"收银员", "张三"}, {"单号", "LS26122600001"}});
    // A text keeps its leading blanks; a number loses its surrounding ones.
    EXPECT_EQ(out, "\r张三\r  可乐 12.5 12.50 25\rLS26122600001\n\n\n\n\n");
}

TEST_F(ReportText, MissingLayoutIsReported)
{
    report::TableSource records({"v"}, {{"1"}});
    QString error;
    EXPECT_EQ(ReceiptPrinter::reportText(dir_.filePath("nothing"), records, {}, &error), QString());
    EXPECT_FALSE(error.isEmpty());
}

class PrinterTest : public DeviceTest {
protected:
    // The shop's receipt layout, report/pos, holding these objects.
    bool writeReceiptLayout(const QList<LayoutObject> &objects)
    {
        // Layout::save is given a full path, so the folder is made first.
        QDir().mkpath(path("report"));
        Layout layout;
        layout.objects = objects;
        return layout.save(path("report/pos.json"));
    }
};

TEST_F(PrinterTest, PortPrinterPrintsTheLayoutAsGb18030Text)
{
    Pty com;
    mapPort("COM3", com);
    // The settings are written before the POS is built and no call loads them afterwards, so the
    // POS has to pick them up by itself.
    ini("小票打印机", {{"启用", "是"}, {"接口类型", "串口(COM)"}, {"端口", "COM3"}, {"配置", "9600,N,8,1"}});
    ASSERT_TRUE(writeReceiptLayout({label("合计", 1000), field("金额", 4000)}));
    report::TableSource records({"金额"}, {{money("3")}});
    POS pos;
    // The report name is given with a backslash and without an extension; it must still find
    // report/pos.json.
    EXPECT_TRUE(pos.Printer.RunReport("report\\pos", records));
    // BACF BCC6 is 合计 in GB18030, two bytes a character. The control characters go out as single
    // bytes.
    const QByteArray expected = "\r" + hex("BACFBCC6") + "\r3\n\n\n\n\n";
    EXPECT_EQ(com.read(expected.size()).toHex(' '), expected.toHex(' '));
}

TEST_F(PrinterTest, AReceiptThePortDidNotTakeIsNotPrinted)
{
    // Unplugged before the first receipt (the port does not open), and after one (the
    // open port fails the write).
    for (const bool printedBefore : {false, true}) {
        SCOPED_TRACE(printedBefore ? "unplugged after a receipt" : "unplugged before");
        auto com = std::make_unique<Pty>();
        mapPort("COM3", *com);
        ini("小票打印机", {{"启用", "是"}, {"接口类型", "串口(COM)"}, {"端口", "COM3"}, {"配置", "9600,N,8,1"}});
        ASSERT_TRUE(writeReceiptLayout({label("合计", 1000)}));
        report::EmptySource none;
        POS pos;
        if (printedBefore) {
            // Reading this receipt back proves the port was open and working, so the failure that
            // follows comes from the hang-up and not from the setup.
            ASSERT_TRUE(pos.Printer.RunReport("report/pos", none));
            const QByteArray receipt = "\r" + hex("BACFBCC6") + "\n\n\n\n\n";
            EXPECT_EQ(com->read(receipt.size()).toHex(' '), receipt.toHex(' '));
        }
        com->hangUp();
        EXPECT_FALSE(pos.Printer.RunReport("report/pos", none));
        // A second attempt must not report success merely because the first one already met the
        // fault.
        EXPECT_FALSE(pos.Printer.RunReport("report/pos", none)) << "and stays failed";
    }
}

TEST_F(PrinterTest, ALongReceiptOnASlowPortArrivesWhole)
{
    // Several times what the terminal holds, taken slowly: the whole takes longer than a
    // write may wait for a printer that takes nothing, and must still arrive whole.
    QList<QVariantList> rows;
    // The number is padded to four digits, so each row is 24 bytes in GB18030. With a separator
    // before and an LF after, 2500 rows come to about 65000 bytes, above the 60000 asserted below.
    for (int i = 0; i < 2500; ++i)
        rows.append({QStringLiteral("第%1行 可乐 500ml 3.50").arg(i, 4, 10, QChar(u'0'))});
    for (const QString type : {QStringLiteral("串口(COM)"), QStringLiteral("并口(LPT)")}) {
        SCOPED_TRACE(type.toStdString());
        Pty port;
        const QString name = type.startsWith(u'串') ? QStringLiteral("COM3") : QStringLiteral("LPT1");
        mapPort(name, port);
        ini("小票打印机", {{"启用", "是"}, {"接口类型", type}, {"端口", name}, {"配置", "9600,N,8,1"}});
        ASSERT_TRUE(writeReceiptLayout({field("v", 4000)}));
        report::TableSource records({"v"}, rows);
        QString error;
        // The expectation comes from reportText itself, so this test checks the transport and not
        // the layout. The same source is read again by RunReport, which must start from the first
        // record although this call left it at the end.
        const QByteArray expected = deviceText(ReceiptPrinter::reportText(path("report/pos.json"), records, {}, &error));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_GT(expected.size(), 60000);   // three times what the terminal holds

        QByteArray got;
        // The reader has to run beside RunReport, since the terminal cannot hold the whole
        // receipt. An empty read ends the loop, so join returns even when printing stops short.
        std::thread printer([&] {
            // Paces the reading like a slow printer: what is there, then a pause.
            while (got.size() < expected.size()) {
                const QByteArray part = port.read(1);
                if (part.isEmpty())
                    break;
                got += part;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
        POS pos;
        // The result is kept and checked after the join: a failing ASSERT in between would leave
        // the test with the thread still joinable, which terminates the program. The received
        // bytes are likewise compared only once the thread has ended.
        const bool printed = pos.Printer.RunReport("report/pos", records);
        printer.join();
        EXPECT_TRUE(printed);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

TEST_F(PrinterTest, DisabledPrinterPrintsNothing)
{
    // No printer settings are written here, so the printer stays off. The layout does exist, which
    // leaves the disabled state as the reason for the false result.
    RecordingRawPrinter raw;
    ASSERT_TRUE(writeReceiptLayout({label("x", 1000)}));
    report::EmptySource none;
    POS pos;
    EXPECT_FALSE(pos.Printer.RunReport("report/pos", none));
    pos.Printer.Print("x");
    EXPECT_TRUE(raw.jobs.isEmpty());
}

TEST_F(PrinterTest, SetChoosesTheListenerModeByType)
{
    POS pos;
    const struct {
        const char *type;
        ReceiptPrinter::ListenerMode mode;
    } rows[] = {{"串口(COM)", ReceiptPrinter::ListenerMode::NoOutput},
                {"并口(LPT)", ReceiptPrinter::ListenerMode::NoOutput},
                {"有驱动小票打印机", ReceiptPrinter::ListenerMode::Render},
                {"有驱动打印机", ReceiptPrinter::ListenerMode::Render},
                {"", ReceiptPrinter::ListenerMode::Render}};
    for (const auto &row : rows) {
        pos.Printer.Set(QString::fromUtf8(row.type));
        EXPECT_EQ(pos.Printer.listenerMode, row.mode) << row.type;
    }
    // An absent type leaves the one set by the loop's last round, while the port is replaced. The
    // command was never passed and keeps its default.
    pos.Printer.Set(std::nullopt, "COM9");
    EXPECT_EQ(pos.Printer.type, "");
    EXPECT_EQ(pos.Printer.port, "COM9");
    EXPECT_EQ(pos.Printer.command, "2,77");
}

TEST_F(PrinterTest, CapturePathJoinsItemsWithinFortyUnitsOnOneLine)
{
    RecordingRawPrinter raw;
    POS pos;
    pos.Printer.enabled = true;
    pos.Printer.Set("有驱动小票打印机");
    pos.Printer.BeforeReport();
    EXPECT_FALSE(pos.Printer.cursor.isEmpty());
    // Items arrive out of order. Tops 100 and 140 are exactly 40 apart and share a line, sorted by
    // position; 181 is 41 below the nearer one and starts a new line. The blanks around 12.50 are
    // dropped.
    pos.Printer.Render(500, 140, 10, 10, " 12.50 ");
    pos.Printer.Render(0, 100, 10, 10, "合计");
    pos.Printer.Render(0, 181, 10, 10, "谢谢");
    // The text is checked after this call, which closes the run that BeforeReport opened; Render
    // belongs between the two.
    pos.Printer.AfterReport();
    EXPECT_EQ(pos.Printer.text, " 合计 12.50\n谢谢\r\r\r\r\r.\r");
    EXPECT_TRUE(raw.jobs.isEmpty());   // rendering mode: the engine prints, not the text
}
