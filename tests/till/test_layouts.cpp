// The shipped layouts: they load, print every variable the sale and the shift report set,
// and come out right as receipt text and through the engine.
#include "../report/fake_printers.h"
#include "device_fixture.h"
#include "engine.h"
#include "evaluator.h"
#include "layout.h"
#include "money.h"
#include "output.h"
#include "pos.h"
#include "appstate.h"
#include "database.h"
#include "settings.h"
#include "recordsource.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>

using namespace till;
using namespace till_test;

namespace {

QString layoutPath(const QString &name)
{
    return qEnvironmentVariable("TILL_STAGE_DIR") + "/report/" + name + ".json";
}

// The text has to be a valid amount, because the parse result is dereferenced unchecked.
QVariant money(const char *text) { return QVariant::fromValue(*Money::parse(text)); }

// These names serve twice: as words to look for in the layouts and as keys into the report
// variables of AppState.
const QStringList CompanyVariables = {"公司名称", "公司电话", "公司地址", "公司账户", "公司开户行", "公司传真", "公司介绍"};
const QStringList SaleVariables = {"标题", "单号", "应付", "实付", "找零", "收银员", "优惠", "总积分", "尾注", "类型",
                                   "导购员", "仓库", "金额大写", "地址", "电话", "欠款", "整单折扣", "操作员",
                                   "客户编号", "客户名称", "客户地址", "客户联系人", "客户电话", "客户传真",
                                   "客户联系人手机", "业务员名称"};
const QStringList ShiftVariables = {"标题", "收银员", "操作员"};

// Some customer values end in blanks, such as "K0001     ", so that the receipt test can see them
// trimmed. The decimal counts nAmountDec and nPriceDec travel as text like the other values.
QVariantMap saleVariables()
{
    return {{"标题", QString("　　　　　欢迎光临\r\n好邻居便利店\r\n")}, {"单号", "LS26122600012"}, {"应付", "19.00"},
            {"实付", "20.00"}, {"找零", "1.00"}, {"收银员", "张三"}, {"优惠", "1.00"}, {"总积分", "120"},
            {"尾注", "谢谢"}, {"类型", "销售"}, {"导购员", "[3]李四"}, {"仓库", "总仓"},
            {"金额大写", "壹拾玖元整"}, {"地址", "人民路1号"}, {"电话", "13800000000"}, {"欠款", "0"},
            {"整单折扣", "0"}, {"nAmountDec", "0"}, {"nPriceDec", "2"}, {"操作员", "张三"},
            {"客户编号", "K0001     "}, {"客户名称", "王五      "}, {"客户地址", "人民路1号 "},
            {"客户联系人", "王五"}, {"客户电话", "13800000000"}, {"客户传真", ""}, {"客户联系人手机", "13900000000"},
            {"业务员名称", "赵六"}, {"公司名称", "好邻居便利店"}, {"公司电话", "010-12345678"},
            {"公司地址", "北京市人民路1号"}, {"公司账户", "6222000011112222"}, {"公司开户行", "工商银行"},
            {"公司传真", "010-12345679"}, {"公司介绍", "二十四小时营业"}};
}

// The last line carries a discount and a fractional quantity: 4 at 90 percent is 3.6, and 2.25 of
// it is 8.1. The three amounts add up to 19.60, a figure found in no variable, so a layout that
// prints it must have summed the records.
report::TableSource saleLines()
{
    return report::TableSource(
        {"条码", "商品名称", "单位", "参考价", "折扣", "数量", "单价", "金额", "原价"},
        {{"6901234567890", "可口可乐500ml", "瓶", money("3.5"), money("100"), money("2"), money("3.5"), money("7"), money("3.5")},
         {"6909876543210", "康师傅红烧牛肉面", "袋", money("4.5"), money("100"), money("1"), money("4.5"), money("4.5"), money("4.5")},
         {"2100001", "散装大米", "千克", money("4"), money("90"), money("2.25"), money("3.6"), money("8.1"), money("4")}});
}

// Only the title differs from the sale's variables. Its blanks before and after the first line let
// the text test tell kept indentation from dropped trailing blanks.
QVariantMap shiftVariables()
{
    QVariantMap v = saleVariables();
    v["标题"] = QString("  前台日报   \r\n好邻居便利店\r\n");
    return v;
}

report::TableSource shiftRows()
{
    return report::TableSource({"分类汇总", "金额"},
                               {{"初始金额", money("200")}, {"销售额", money("1234.5")}, {"销售金额", money("1000")},
                                {"退货金额", money("-10")}, {"欠款金额", money("20")}, {"付款方式-现金", money("1010")},
                                {"付款方式-会员卡", money("204.5")}, {"实收金额", money("1210")}});
}

// The shop's texts as a new installation has them: the defaults RefreshSettings writes.
QVariantMap withDefaultCompanyTexts(QVariantMap vars)
{
    // A fresh SQLite database with nothing but the schema makes RefreshSettings supply its
    // defaults. Only the company texts are copied over; the caller's other variables stay as
    // passed.
    testing_support::Database shop(testing_support::Engine::Sqlite);
    shop.createSchema();
    core::AppState s;
    EXPECT_TRUE(core::RefreshSettings(s, shop.db()));
    for (const QString &name : CompanyVariables)
        vars[name] = s.reportVariables.value(name);
    return vars;
}

// Every expression and condition of the layout evaluates on the first record.
void expectEveryExpressionWorks(const QString &name, report::RecordSource &records, const QVariantMap &vars)
{
    // A failed ASSERT here leaves only this helper, so the calling test still goes on to its next
    // layout.
    const auto layout = report::Layout::load(layoutPath(name));
    ASSERT_TRUE(layout) << name.toStdString();
    report::Evaluator e;
    e.setVariables(vars);
    // No page is being rendered, so the page number and page total have to be set by hand.
    e.setVariable("_PAGENO", 1);
    e.setVariable("_PAGETOTAL", 1);
    // The caller passes the same source for two layouts. Without the rewind the second one would
    // be evaluated on the second record.
    records.rewind();
    ASSERT_TRUE(records.next());
    e.setRecord(records);
    for (const report::LayoutObject &o : layout->objects) {
        if (!o.isText())
            continue;
        const auto r = e.evaluate(o.expression);
        EXPECT_TRUE(r.ok()) << name.toStdString() << ": " << o.expression.toStdString() << " " << r.error.toStdString();
        // A blank condition is not evaluated at all; only conditions with some text have to work.
        if (!o.printWhen.trimmed().isEmpty()) {
            const auto c = e.evaluate(o.printWhen);
            EXPECT_TRUE(c.ok()) << name.toStdString() << ": " << o.printWhen.toStdString();
        }
    }
}

// The names a layout's expressions mention.
QString allExpressions(const QString &name)
{
    // The layout is dereferenced unchecked, so the file must load. The blank and the line end keep
    // neighbouring expressions from running together into one word.
    const auto layout = report::Layout::load(layoutPath(name));
    QString all;
    for (const report::LayoutObject &o : layout->objects)
        all += o.expression + ' ' + o.printWhen + '\n';
    return all;
}

} // namespace

TEST(ShippedLayouts, PrintEveryVariableTheirCallersSet)
{
    const struct {
        const char *layout;
        QStringList variables;
        QStringList fields;
    } rows[] = {
        {"pos", SaleVariables + CompanyVariables + QStringList{"nAmountDec", "nPriceDec"}, {"商品名称", "数量", "单价", "金额", "单位"}},
        {"xsck", SaleVariables + CompanyVariables, {"条码", "商品名称", "单位", "参考价", "折扣", "数量", "单价", "金额", "原价"}},
        {"syrb", ShiftVariables + CompanyVariables, {"分类汇总", "金额"}},
    };
    for (const auto &row : rows) {
        const QString all = allExpressions(row.layout);
        // A name counts only when no letter touches it on either side. 电话 is therefore not found
        // inside 公司电话 or 客户电话, and 金额 is not found inside 金额大写; each needs its own place in the
        // layout.
        for (const QString &v : row.variables + row.fields)
            EXPECT_TRUE(all.contains(QRegularExpression("(^|[^\\p{L}])" + v + "($|[^\\p{L}])")))
                << row.layout << " does not print " << v.toStdString();
    }
    auto lines = saleLines();
    expectEveryExpressionWorks("pos", lines, saleVariables());
    expectEveryExpressionWorks("xsck", lines, saleVariables());
    auto shift = shiftRows();
    expectEveryExpressionWorks("syrb", shift, shiftVariables());
}

TEST(ShippedLayouts, ReceiptAsTextForAPortPrinter)
{
    auto lines = saleLines();
    QString error;
    // The text is compared in pieces rather than as a whole, because the receipt also prints a
    // date that changes from run to run.
    const QString text = ReceiptPrinter::reportText(layoutPath("pos"), lines, saleVariables(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The first item, on row 0, follows a blank; every later row begins with CR.
    EXPECT_TRUE(text.startsWith(" 　　　　　欢迎光临\r好邻居便利店\r单号：LS26122600012\r日期：")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r收银员：张三 仓库：总仓\r"));
    // Each line: its name, then quantity, unit, price and amount; the last one keeps its end.
    EXPECT_TRUE(text.contains("\r可口可乐500ml\r     2瓶 ×    3.50       7.00\n 康师傅红烧牛肉面\r     1袋 ×    4.50       4.50\n"));
    // The quantity 2.25 appears as 2, with nAmountDec passed as 0, while the price 3.6 appears as
    // 3.60, with nPriceDec passed as 2.
    EXPECT_TRUE(text.contains("\n 散装大米\r     2千克 ×    3.60       8.10\r---"));
    EXPECT_TRUE(text.contains("\r应付：19.00 优惠：1.00\r实付：20.00 找零：1.00\r大写：壹拾玖元整\r"));
    EXPECT_FALSE(text.contains("欠款："));   // nothing owed
    // The value was passed with five trailing blanks; the CR straight after K0001 shows that they
    // are gone.
    EXPECT_TRUE(text.contains("\r客户编号：K0001\r"));
    EXPECT_TRUE(text.endsWith("\r谢谢\n\n\n\n\n"));
}

TEST(ShippedLayouts, ReceiptWithoutACustomerLeavesTheCustomerOut)
{
    auto lines = saleLines();
    QVariantMap vars = saleVariables();
    // The customer number and the other customer fields stay filled, so it is this name alone that
    // must suppress them.
    vars["客户名称"] = "不记名客户";
    // An amount other than zero brings back the debt line that the previous test expects to be
    // missing.
    vars["欠款"] = "20";
    const QString text = ReceiptPrinter::reportText(layoutPath("pos"), lines, vars);
    EXPECT_TRUE(text.contains("客户：不记名客户"));
    EXPECT_FALSE(text.contains("客户编号"));
    EXPECT_TRUE(text.contains("\r欠款：20.00\r"));
}

TEST(ShippedLayouts, ShiftReportAsText)
{
    auto rows = shiftRows();
    const QString text = ReceiptPrinter::reportText(layoutPath("syrb"), rows, shiftVariables());
    // Three blanks lead the text: one that the first item on row 0 gets, and two from the title
    // itself. The title's three trailing blanks are dropped before the CR.
    EXPECT_TRUE(text.startsWith("   前台日报\r好邻居便利店\r收银员：张三\r操作员：张三\r打印时间："));
    EXPECT_TRUE(text.contains("\r初始金额       200.00\n 销售额      1234.50\n"));
    EXPECT_TRUE(text.contains("\n 付款方式-会员卡       204.50\n"));
    EXPECT_TRUE(text.contains("实收金额      1210.00\r---"));
}

TEST(ShippedLayouts, RenderThroughTheEngineToPdf)
{
    // The PDFs are kept for viewing; without the variable they land in the temporary folder, under
    // the same names on every run.
    const QString dir = qEnvironmentVariable("TILL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const struct {
        const char *layout;
        QVariantMap vars;
        bool shift;
        QStringList expected;
    } rows[] = {
        {"pos", withDefaultCompanyTexts(saleVariables()), false,
         {"单号：LS26122600012", "可口可乐500ml", "8.10", "大写：壹拾玖元整", "谢谢", "Pellmore软件有限公司",
          "电话：010-88886666", "账号：XXXXXXXXXXXXXXXXXX"}},
        {"xsck", withDefaultCompanyTexts(saleVariables()), false,
         {"销 售 出 库 单", "6901234567890", "康师傅红烧牛肉面", "19.60", "第1页 共1页"}},
        {"syrb", withDefaultCompanyTexts(shiftVariables()), true,
         {"前台日报", "付款方式-会员卡", "204.50", "交班人签字：", "Pellmore软件有限公司"}},
    };
    // The default introduction, whole, over the lines of its box.
    const QString intro = QStringLiteral("Pellmore软件致力于商业用户信息化解决方案。更多选择，更多惊喜！");
    for (const auto &row : rows) {
        // New sources for each layout start before their first record, so no rewind is needed.
        report::TableSource sale = saleLines();
        report::TableSource shift = shiftRows();
        report::RenderOptions options;
        options.variables = row.vars;
        QString error;
        const auto doc = report::renderFile(layoutPath(row.layout), row.shift ? static_cast<report::RecordSource &>(shift) : sale,
                                            options, &error);
        // This ASSERT sits in the test body itself, so a layout that fails to render ends the test
        // and the remaining layouts are not tried.
        ASSERT_TRUE(doc) << error.toStdString();
        EXPECT_EQ(doc->pageCount, 1) << row.layout;
        const QString text = doc->text();
        for (const QString &e : row.expected)
            EXPECT_TRUE(text.contains(e)) << row.layout << ": " << e.toStdString() << "\n" << text.toStdString();
        QString joined = text;
        // The introduction wraps inside its box, so its pieces are separated by line ends.
        // Removing all white space, the ideographic blank included, lets it be found as one
        // string.
        joined.remove(QRegularExpression(QStringLiteral("[\\s\u3000]")));
        EXPECT_TRUE(joined.contains(intro)) << row.layout << "\n" << text.toStdString();
        // The engine does not clip: every text has to fit its box and the paper.
        QImage fineGrid(1, 1, QImage::Format_RGB32); // 1200 dpi, as fine as a PDF
        // Qt wants dots per metre: 1200 dots per 0.0254 m is rounded to 47244.
        fineGrid.setDotsPerMeterX(qRound(1200 / 0.0254));
        fineGrid.setDotsPerMeterY(qRound(1200 / 0.0254));
        for (const report::DisplayItem &item : doc->items) {
            if (item.kind != report::DisplayItem::Kind::Text || item.text.trimmed().isEmpty())
                continue;
            const double dots = QFontMetricsF(report::qtFont(item.font), &fineGrid).horizontalAdvance(item.text.trimmed());
            // Boxes are measured in 1/10000 inch. A text of 600 dots is half an inch wide, which
            // gives 600 * 10000 / 1200 = 5000 units.
            const double units = dots * 10000 / 1200;
            // The 100 units of slack are a hundredth of an inch; the check against the paper's
            // edge below has none.
            EXPECT_LE(units, item.rect.width() + 100) << row.layout << ": " << item.text.toStdString();
            EXPECT_LE(item.rect.right(), doc->page.width) << row.layout << ": " << item.text.toStdString();
        }
        const QString pdf = dir + "/layout-" + row.layout + ".pdf";
        EXPECT_TRUE(report::exportPdf(*doc, pdf, &error)) << error.toStdString();
        EXPECT_GT(QFile(pdf).size(), 1000);
    }
}

// Unlike the tests above, this one needs a Config.ini and therefore the device fixture.
class DriverPrinter : public DeviceTest {};

TEST_F(DriverPrinter, PrintsTheLayoutOnTheDefaultPrinterWithoutADialog)
{
    testing_support::FakePrinters printers;
    RecordingRawPrinter raw;
    ini("小票打印机", {{"启用", "是"}, {"接口类型", "有驱动小票打印机"}});
    POS pos;
    auto lines = saleLines();
    EXPECT_TRUE(pos.Printer.RunReport(layoutPath("pos"), lines));
    ASSERT_EQ(printers.files.size(), 1);
    EXPECT_EQ(printers.opened, QStringList{QString()});   // the default printer
    EXPECT_GT(QFile(printers.files[0]).size(), 1000);
    // RunReport renders the layout through the driver. Only plain text given to Print goes raw on
    // this printer type, as test_pos.cpp checks.
    EXPECT_TRUE(raw.jobs.isEmpty());
}
