// Pictures of the scanning window with a bill, at 1024x768 and 800x600, in the normal and
// the black-and-white scheme, for looking at them (TILL_SCREENSHOT_DIR).

#include "windowfixture.h"

#include "windows.h"
#include "xpgrid.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Shot {
    const char *scheme;
    int width, height;
};

class ScanWindowPicture : public ::testing::TestWithParam<Shot> {};

TEST_P(ScanWindowPicture, WithABill)
{
    const Shot s = GetParam();
    sale_test::SaleWindows w;
    w.shop.setting("收银台", "Pellmore超市 一号收银台");
    w.shop.setting("黑白屏幕", QString::fromLatin1(s.scheme) == "bw" ? "是" : "否");
    w.shop.addGoods({"6901234567892", "", "可口可乐 500ml", "3.50"});
    w.shop.addGoods({"6907992100012", "", "伊利纯牛奶 250ml*16", "45.80"});
    w.shop.addGoods({"6920202888883", "", "红富士苹果", "8.60", "0", 1, "0", "公斤"});
    w.shop.load();
    w.shop.app.UserName = "ANNA(早班)";
    w.shop.app.UserLoginTime = "2026/12/30 08:00:00";
    sale::perpos2 *p = sale::perpos2::open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pos()->blackAndWhite(), QString::fromLatin1(s.scheme) == "bw");
    for (const char *code : {"6901234567892", "6907992100012", "6901234567892", "6920202888883"})
        p->addgoods(QString::fromLatin1(code));
    p->pos()->showNormal();
    p->pos()->resize(s.width, s.height);
    QTest::qWaitForWindowExposed(p->pos());
    EXPECT_EQ(p->pos()->grid()->column(1).width, std::max(10, p->pos()->grid()->width() - 650));
    EXPECT_EQ(p->pos()->totalBox()->text(), "61.40");
    const QString file = QStringLiteral("sale-pos-%1-%2x%3.png").arg(QString::fromLatin1(s.scheme)).arg(s.width).arg(s.height);
    EXPECT_TRUE(QFile::exists(testing_support::screenshot(p->pos(), file)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScanWindowPicture,
                         ::testing::Values(Shot{"normal", 1024, 768}, Shot{"normal", 800, 600}, Shot{"bw", 1024, 768},
                                           Shot{"bw", 800, 600}),
                         [](const ::testing::TestParamInfo<Shot> &i) {
                             return std::string(i.param.scheme) + "_" + std::to_string(i.param.width);
                         });

} // namespace
