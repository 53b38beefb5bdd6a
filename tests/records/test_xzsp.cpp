// The category chooser as a real window: its answers in category mode (choose, the
// question when nothing is chosen, Esc, the close box, a double click) and in goods mode
// (the list, the quick search, a category, Enter), and its pictures.
#include "recordshop.h"

#include "adapter.h"

#include "tree.h"
#include "recordwindows.h"
#include "windows.h"
#include "windowtable.h"
#include "xpgrid.h"
#include "xzsp.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace records_test;
using testing_support::pressKey;
using testing_support::typeText;

namespace {

// Each test gets a fresh shop and at most one window of its own, and runs once per database
// engine.
class Xzsp : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        shop = std::make_unique<RecordShop>(GetParam());
        // Category 3 becomes a child of category 1, so the tree under test has a second level.
        shop->exec("INSERT INTO TabSortGoods (goodsId, goodsName, goodsMeFather) VALUES (3, '碳酸饮料', 1)");
        // 可乐 lies in category 3, 面包 in 2. 停用 shares category 2 but has isActive 2, so no goods
        // list may show it. The doubled quote stores the barcode A'1, which the search test types.
        shop->exec("INSERT INTO TabGoods (goodsName, goodsCode, BarCode, goodsPinYin, goodsSort, goodsUnits, isActive) VALUES "
                   "('可乐', '111', 'A''1', 'KL', 3, '瓶', 1), ('面包', '222', '', 'MB', 2, '个', 1), "
                   "('停用', '333', '', 'TY', 2, '个', 2)");
        // Comes after the inserts so that the opened data holds them. A row added later by SQL
        // needs its adapter refreshed, as NewGoodsAsksNoRight does.
        shop->openData();
    }
    // Shows a new window and keeps it in w. The previous window is destroyed here, so a reference
    // from an earlier call must not be used again.
    records::xzsp &open(const QVariantList &args)
    {
        w = std::make_unique<records::xzsp>(args);
        EXPECT_TRUE(w->start());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        // Waiting for activation matters because keyboard focus takes effect only in the active
        // window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }
    void click(const QString &key)
    {
        QTreeWidgetItem *node = w->categoryTree()->node(key);
        // A failed ASSERT leaves only this helper; the calling test goes on without the click.
        ASSERT_NE(node, nullptr) << key.toStdString();
        QTreeWidget *t = w->categoryTree()->treelist();
        // The rectangle below is in viewport coordinates, so an item scrolled out of sight would
        // be clicked outside the visible area.
        t->scrollToItem(node);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(node).center());
    }
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < w->grid()->model()->rowCount(); ++r)
            out << w->grid()->model()->index(r, 1).data().toString();
        return out;
    }

    std::unique_ptr<RecordShop> shop;
    // Declared after shop, so the window is destroyed before the shop it works on.
    std::unique_ptr<records::xzsp> w;
};

TEST_P(Xzsp, CategoryModeReturnsTheClickedCategory)
{
    records::xzsp &x = open({1});
    EXPECT_EQ(x.windowTitle(), "选择类别");
    EXPECT_TRUE(x.isCategoryMode());
    click("_3");
    pressKey(x.categoryTree()->treelist(), Qt::Key_Return);
    EXPECT_FALSE(x.isVisible());
    EXPECT_EQ(x.id(), 3);
    EXPECT_TRUE(shop->rec.boxes.empty());
}

TEST_P(Xzsp, CategoryModeAsksWhenNothingIsChosen)
{
    records::xzsp &x = open({1});
    click("_2");
    // Clicking the root after category 2 takes the choice back, so Return has nothing to give and
    // must ask.
    click("_0");
    shop->rec.answers = {platform::Answer::No};
    pressKey(x.categoryTree()->treelist(), Qt::Key_Return);
    ASSERT_EQ(shop->rec.texts(), QStringList{"没有选择类别，是否退出？"});
    EXPECT_EQ(shop->rec.last().title, "提示");
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::Question);
    EXPECT_TRUE(x.isVisible());
    shop->rec.answers = {platform::Answer::Yes};
    pressKey(x.categoryTree()->treelist(), Qt::Key_Return);
    EXPECT_FALSE(x.isVisible());
    EXPECT_EQ(x.id(), 0);
}

TEST_P(Xzsp, EscReturnsNothingAndTheCloseBoxTheLastClick)
{
    records::xzsp &x = open({1});
    click("_1");
    pressKey(x.categoryTree()->treelist(), Qt::Key_Escape);
    EXPECT_FALSE(x.isVisible());
    EXPECT_EQ(x.id(), 0);
    // This call destroys x. Unlike Esc, which dropped the click on 1, closing y keeps its click on
    // 2.
    records::xzsp &y = open({1});
    click("_2");
    y.close();
    EXPECT_EQ(y.id(), 2);
}

TEST_P(Xzsp, ADoubleClickOnACategoryChoosesIt)
{
    records::xzsp &x = open({1});
    QTreeWidget *t = x.categoryTree()->treelist();
    QTreeWidgetItem *node = x.categoryTree()->node("_2");
    ASSERT_NE(node, nullptr);
    const QPoint at = t->visualItemRect(node).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(x.isVisible());
    EXPECT_EQ(x.id(), 2);
}

TEST_P(Xzsp, TheWindowTableAnswersTheChosenId)
{
    records::registerRecordWindows();
    // Set up before openWindow, which answers only once the dialog is finished; the Return key in
    // the callback finishes it.
    testing_support::whenModal([&](QWidget *m) {
        auto *x = qobject_cast<records::xzsp *>(m);
        ASSERT_NE(x, nullptr);
        QTreeWidgetItem *node = x->categoryTree()->node("_3");
        ASSERT_NE(node, nullptr);
        // The fixture's click() works on w, which is empty here because the window table creates
        // the window.
        x->categoryTree()->Click("_3");
        pressKey(x->categoryTree()->treelist(), Qt::Key_Return);
    });
    const auto answer = platform::openWindow("xzsp", {1});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toLongLong(), 3);
    // The registration outlives the fixture, so an empty function replaces it for the tests that
    // follow.
    platform::registerWindow("xzsp", {});
}

TEST_P(Xzsp, GoodsModeListsActiveGoodsFiltersAndChooses)
{
    records::xzsp &x = open({});
    EXPECT_EQ(x.windowTitle(), "选择商品");
    EXPECT_EQ(names(), (QStringList{"可乐", "面包"}));
    // The lower-case a'1 must find A'1: letter case is ignored, and the quote counts as plain
    // text.
    typeText(x.findChild<QLineEdit *>("search"), "a'1");
    EXPECT_EQ(names(), QStringList{"可乐"});
    x.findChild<QLineEdit *>("search")->clear();
    EXPECT_EQ(names(), (QStringList{"可乐", "面包"}));
    click("_2");
    EXPECT_EQ(names(), QStringList{"面包"});
    x.findChild<QLineEdit *>("search")->setFocus();
    // Return in the search box chooses from the list, where 面包 is the only row left.
    pressKey(x.findChild<QLineEdit *>("search"), Qt::Key_Return);
    EXPECT_FALSE(x.isVisible());
    EXPECT_EQ(x.id(), shop->scalar("SELECT goodsId FROM TabGoods WHERE goodsCode = '222'").toLongLong());
}

TEST_P(Xzsp, GoodsModeWithABarcodeListsOnlyThatGoods)
{
    // The blanks around the code are ignored, and 111 matches 可乐 by its goodsCode, as its BarCode
    // is A'1.
    open({QVariant(), QStringLiteral(" 111 ")});
    EXPECT_EQ(names(), QStringList{"可乐"});
}

// "新增商品" asks no right: an operator without a rights row for the goods record, with that
// function registered, opens the goods form as the built-in administrator does.
TEST_P(Xzsp, NewGoodsAsksNoRight)
{
    shop->exec("INSERT INTO TabPermit (id, ModelKey, ModelName) VALUES (9, 'G01', '商品资料')");
    ASSERT_TRUE(shop->app.adapter("TabPermit")->refresh());
    int opened = 0;
    platform::registerWindow("spzl", [&](const QVariantList &) {
        ++opened;
        return QVariant();
    });
    records::xzsp &x = open({});
    // The user changes while the window stays open, so a right checked at the click would show up
    // for 7.
    for (int uid : {7, 0}) {
        shop->app.uid = uid;
        x.findChild<QPushButton *>("addButton")->click();
    }
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('\n').toStdString();
    platform::registerWindow("spzl", {});
}

TEST_P(Xzsp, Screenshots)
{
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "one set of pictures";
    for (const QVariantList &args : {QVariantList{1}, QVariantList{}}) {
        records::xzsp &x = open(args);
        screenshotsOnScreens(&x, args.isEmpty() ? QStringLiteral("xzsp-goods") : QStringLiteral("xzsp-category"));
        x.close();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Xzsp, ::testing::ValuesIn(testing_support::drivers()), testing_support::driverRow);

} // namespace
