// Pictures of the scanning window with a bill, at 1024x768 and 800x600, in the normal and
// the black-and-white scheme, for looking at them (TILL_SCREENSHOT_DIR).

#include "windowfixture.h"

#include "dialect.h"
#include "sk.h"

#include "windows.h"
#include "xpgrid.h"

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QPainter>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test fills a test shop with settings and goods, calls load(), opens the till window through
// perpos2::open() and puts goods on the bill by code. The scanning window is then resized and
// saved as a picture. The payment window is modal, so those tests register a callback with
// whenModal first and then press F4 in the barcode box; the callback does its work inside that key
// press and closes the window with Escape. Results reach the checks after the key press through
// locals captured by reference.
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
    // Only "bw" turns the setting on; "normal" is otherwise just a label for the test name and the
    // file name.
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
    // Column 1 takes what the other 650 pixels leave, but at least 10: a grid 700 wide gives 50,
    // and one of 660 or less gives 10.
    EXPECT_EQ(p->pos()->grid()->column(1).width, std::max(10, p->pos()->grid()->width() - 650));
    // The first code is added twice: 2 x 3.50 + 45.80 + 8.60 = 61.40, so the goods sold by 公斤
    // count as a quantity of 1.
    EXPECT_EQ(p->pos()->totalBox()->text(), "61.40");
    const QString file = QStringLiteral("sale-pos-%1-%2x%3.png").arg(QString::fromLatin1(s.scheme)).arg(s.width).arg(s.height);
    EXPECT_TRUE(QFile::exists(testing_support::screenshot(p->pos(), file)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScanWindowPicture,
                         ::testing::Values(Shot{"normal", 1024, 768}, Shot{"normal", 800, 600}, Shot{"bw", 1024, 768},
                                           Shot{"bw", 800, 600}),
                         [](const ::testing::TestParamInfo<Shot> &i) {
                             // Gives names such as normal_1024 and bw_800. Test names must be
                             // unique within the suite, so a further size with a width already
                             // used for its scheme needs the height in the name too.
                             return std::string(i.param.scheme) + "_" + std::to_string(i.param.width);
                         });

} // namespace

namespace {

class PaymentWindowPicture : public ::testing::TestWithParam<const char *> {};

// The payment window over a member's bill: two pay rows, the customer with its saving, the
// credit box ticked (red).
TEST_P(PaymentWindowPicture, WithPayRowsAndACustomer)
{
    const bool bw = QString::fromLatin1(GetParam()) == "bw";
    sale_test::SaleWindows w;
    w.shop.setting("黑白屏幕", bw ? "是" : "否");
    w.shop.setting("是否允许欠款销售", "是");
    w.shop.addGoods({"6901234567892", "", "可口可乐 500ml", "3.50", "3.20"});
    w.shop.addGoods({"6907992100012", "", "伊利纯牛奶 250ml*16", "45.80", "42.00"});
    w.shop.database().exec("INSERT INTO TabCustomer (customerCode, customerName, CustomerPrice, customerBargin) "
                           "VALUES ('K001', '王五', '售价2', ?)",
                           {w.shop.database().dialect().bindMoney(sale_test::m("0.95"))});
    w.shop.load();
    w.shop.app.UserName = "ANNA(早班)";
    w.pickerAnswers["xzkh"] = {w.shop.database().scalar("SELECT customerId FROM TabCustomer").toLongLong()};
    w.shop.rec.answers = {platform::Answer::Yes};
    sale::perpos2 *p = sale::perpos2::open();
    ASSERT_NE(p, nullptr);
    for (const char *code : {"6901234567892", "6907992100012", "6901234567892"})
        p->addgoods(QString::fromLatin1(code));
    QString file;
    // Must be registered before F4 is pressed below. If the callback does not get as far as the
    // screenshot, file stays empty and the exists check at the end fails.
    testing_support::whenModal([&](QWidget *modal) {
        auto *s = qobject_cast<sale::sk *>(modal);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->blackAndWhite(), bw);
        // front() needs a non-empty list, hence the test for empty() and the fallback id 1.
        s->attachCustomer(w.pickerAnswers["xzkh"].empty() ? 1 : w.pickerAnswers["xzkh"].front().toLongLong());
        s->receivedBox()->setValue(sale_test::m("20"));
        QTest::keyClick(s->receivedBox(), Qt::Key_Return);
        s->nextPayMethod();
        s->receivedBox()->setValue(sale_test::m("30"));
        QTest::keyClick(s->receivedBox(), Qt::Key_Return);
        s->creditBox()->setChecked(true);
        QTest::qWaitForWindowExposed(s);
        file = testing_support::screenshot(s, QStringLiteral("sale-sk-%1.png").arg(QString::fromLatin1(GetParam())));
        QTest::keyClick(s, Qt::Key_Escape);
    });
    QTest::keyClick(p->pos()->barcode(), Qt::Key_F4);
    EXPECT_TRUE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Schemes, PaymentWindowPicture, ::testing::Values("normal", "bw"));

// Members with till-made codes, a rate and a saving: the payment window keeps its size and
// fits the screens of 1024x768 and 800x600 (pictures of both). A common name is shown
// whole; a very long one is shortened in its middle, the code and the saving in sight.
TEST(PaymentWindowSize, AMemberWithALongCodeAndNameLeavesItAsItWas)
{
    sale_test::SaleWindows w;
    w.shop.addGoods({"6907992100012", "", "伊利纯牛奶 250ml*16", "45.80", "42.00"});
    const auto addMember = [&](const char *code, const char *name) {
        w.shop.database().exec("INSERT INTO TabCustomer (customerCode, customerName, CustomerPrice, customerBargin, isactive) "
                               "VALUES (?, ?, '售价2', ?, 1)",
                               {QString::fromUtf8(code), QString::fromUtf8(name),
                                w.shop.database().dialect().bindMoney(sale_test::m("0.95"))});
        // The highest id is the row just inserted, as the ids ascend and nothing else adds
        // customers in between.
        return w.shop.database().scalar("SELECT MAX(customerId) FROM TabCustomer").toLongLong();
    };
    const qint64 common = addMember("KH27010100001", "王芳");
    const qint64 longName = addMember("KH27010100002", "欧阳娜娜（城东花园店）");
    w.shop.load();
    w.shop.app.UserName = "ANNA(早班)";
    sale::perpos2 *p = sale::perpos2::open();
    ASSERT_NE(p, nullptr);
    p->addgoods(QStringLiteral("6907992100012"));
    for (const auto &[member, name] : {std::pair{common, "common"}, std::pair{longName, "long"}}) {
        SCOPED_TRACE(name);
        w.shop.rec.answers = {platform::Answer::Yes};
        // Both sizes start as the invalid QSize(-1, -1), so comparing them would succeed even if
        // the callback never ran; the label comparison is what fails then.
        QSize before, after;
        QString label, tip;
        testing_support::whenModal([&](QWidget *modal) {
            auto *s = qobject_cast<sale::sk *>(modal);
            ASSERT_NE(s, nullptr);
            QTest::qWaitForWindowExposed(s);
            before = s->size();
            ASSERT_TRUE(s->attachCustomer(member));
            // A changed label only posts a layout request. Handling the events and activating the
            // layout applies it now, so that after would show any growth.
            QCoreApplication::processEvents();
            s->layout()->activate();
            after = s->size();
            // Grabbed once and drawn centred on both canvases, since the window is not resized per
            // screen: a picture of 700x500 would land at (162, 134) on 1024x768 and at (50, 50) on
            // 800x600.
            const QPixmap shot = s->grab();
            label = s->customerLabel()->text();
            tip = s->customerLabel()->toolTip();
            for (const QSize screen : {QSize(1024, 768), QSize(800, 600)}) {
                // frameGeometry() includes the window frame, which size() leaves out.
                EXPECT_LE(s->frameGeometry().width(), screen.width());
                EXPECT_LE(s->frameGeometry().height(), screen.height());
                QPixmap canvas(screen);
                canvas.fill(QColor(128, 128, 128));
                QPainter painter(&canvas);
                painter.drawPixmap((screen.width() - shot.width()) / 2, (screen.height() - shot.height()) / 2, shot);
                painter.end();
                const QString file =
                    QStringLiteral("sale-sk-member-%1-%2x%3.png").arg(QString::fromLatin1(name)).arg(screen.width()).arg(screen.height());
                // The temporary directory is used only when the variable is not set.
                EXPECT_TRUE(canvas.save(qEnvironmentVariable("TILL_SCREENSHOT_DIR", QDir::tempPath()) + '/' + file));
            }
            // Both passes share one till window and its bill, so the member is taken off before
            // the window closes. The button is found by its object name.
            QTest::mouseClick(s->findChild<QPushButton *>("clearCust"), Qt::LeftButton);
            QTest::keyClick(s, Qt::Key_Escape);
        });
        QTest::keyClick(p->pos()->barcode(), Qt::Key_F4);
        EXPECT_EQ(after, before);
        if (member == common) {
            // The saving is 45.80 - 42.00 x 0.95 = 45.80 - 39.90 = 5.90: the member's price level
            // 售价2 picks 42.00, and the rate applies to that.
            EXPECT_EQ(label, "[KH27010100001]王芳<折扣>0.950优惠5.90");
            EXPECT_EQ(tip, QString()) << "shown whole";
        } else {
            // text() holds the whole string for the long name too; the shortening is seen only in
            // the picture, and the tooltip carrying the full text is its sign here.
            EXPECT_EQ(label, "[KH27010100002]欧阳娜娜（城东花园店）<折扣>0.950优惠5.90");
            EXPECT_EQ(tip, label);
        }
    }
}

} // namespace
