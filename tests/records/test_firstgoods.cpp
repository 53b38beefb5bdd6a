// A new shop on the shipped database adds its first goods at the till, in the category
// the database ships with; a category the back office adds on the server shows in the
// goods form and the category chooser once the till refreshed its cache (Ctrl+F1). Real
// windows driven by keys, on both drivers.
#include "recordshop.h"

#include "backup.h"
#include "buttons.h"
#include "schema.h"
#include "spzl.h"
#include "startup.h"
#include "tree.h"
#include "windows.h"
#include "xzsp.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

using namespace records_test;
using testing_support::pressKey;
using testing_support::typeText;

namespace {

// Restores a backup into a fresh shop, opens the till's data and drives the goods form and
// category chooser with keys, comparing widget contents with what SQL reads back from the
// database. The restore comes before openData, so the till starts from the backup's category.
// show() fills the form or chooser slot; box(), typeInto() and categories() look inside form, so
// it has to be shown first. Hot keys live as long as the shop's application, which has to outlive
// both windows.
class FirstGoods : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        shop = std::make_unique<testing_support::TillShop>(GetParam(), QStringLiteral("firstgoods"));
        QSqlDatabase db = shop->db();
        QString e;
        ASSERT_TRUE(platform::restoreBackup(db, core::schema(), testing_support::shippedBackup(), &e)) << e.toStdString();
        shop->openData();
        core::installHotKeys(shop->app);
    }
    void TearDown() override
    {
        // The windows go first and the shop last, because they and the hot keys depend on the
        // application and database the shop holds.
        form.reset();
        chooser.reset();
        core::removeHotKeys();
        shop.reset();
    }
    template <class W>
    W &show(std::unique_ptr<W> &w, const QVariantList &args)
    {
        // The new window is built before the assignment destroys the one in the slot, so a
        // reference from an earlier show() on the same slot is dead after this line.
        w = std::make_unique<W>(args);
        EXPECT_TRUE(w->start());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        // Focus and key presses go to the active window, so the wait keeps later keys from being
        // lost.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }
    template <class T = QLineEdit>
    T *box(const char *name)
    {
        // Without a shown form, or with a name or type that does not match, the result is null and
        // the test is marked failed but runs on.
        T *w = form ? form->findChild<T *>(QString::fromUtf8(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void typeInto(const char *name, const QString &text)
    {
        QLineEdit *e = box(name);
        e->setFocus();
        // Selecting the old content first makes the typed text replace it, such as a price the
        // form already shows.
        e->selectAll();
        typeText(e, text);
    }
    QStringList categories()
    {
        QStringList out;
        auto *sort = box<QComboBox>("cbo商品类别");
        // The null test lets a missing box end in an empty list after box() has recorded the
        // failure.
        for (int i = 0; sort && i < sort->count(); ++i)
            out << sort->itemText(i);
        return out;
    }
    // The chooser's tree, node texts by key.
    QStringList treeNodes()
    {
        // Closing at the end hides the chooser; the object stays in its slot until the next show()
        // or TearDown.
        records::xzsp &x = show(chooser, {1});
        QStringList out;
        QTreeWidget *t = x.categoryTree()->treelist();
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            out << (*it)->text(0);
        x.close();
        return out;
    }
    // There is no filter, so this names the shipped category only while TabSortGoods holds a
    // single row.
    qint64 shipped() { return shop->scalar("SELECT goodsId FROM TabSortGoods").toLongLong(); }

    std::unique_ptr<testing_support::TillShop> shop;
    std::unique_ptr<records::spzl> form;
    std::unique_ptr<records::xzsp> chooser;
};

TEST_P(FirstGoods, TheShippedCategoryTakesTheFirstGoodsAtTheTill)
{
    const QString name = shop->scalar("SELECT goodsName FROM TabSortGoods").toString().trimmed();
    const QString unit = shop->scalar("SELECT goodsUnits FROM TabSortGoods").toString().trimmed();
    EXPECT_EQ(treeNodes(), (QStringList{"全部类别", name}));
    records::spzl &w = show(form, {});
    EXPECT_EQ(categories(), QStringList{name});
    auto *sort = box<QComboBox>("cbo商品类别");
    sort->setFocus();
    // One Down press is enough to reach the sole category, and the units box has to follow with
    // that category's unit.
    pressKey(sort, Qt::Key_Down);
    EXPECT_EQ(sort->currentText(), name);
    EXPECT_EQ(box<QComboBox>("cbounits")->currentText(), unit);
    typeInto("txt商品名称", "可乐");
    typeInto("txt条码", "6901");
    typeInto("txt参考售价1", "3.5");
    form->findChild<xp::over *>()->click();
    // A refused save would leave a message box recorded or the form still open, so both are
    // checked before the row is read.
    EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('|').toStdString();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(shop->scalar("SELECT goodsSort FROM TabGoods WHERE goodsCode = '6901'").toLongLong(), shipped());
    EXPECT_EQ(shop->scalar("SELECT goodsUnits FROM TabGoods WHERE goodsCode = '6901'").toString(), unit);
}

TEST_P(FirstGoods, ACategoryAddedOnTheServerShowsAfterTheCacheIsRefreshed)
{
    const QString name = shop->scalar("SELECT goodsName FROM TabSortGoods").toString().trimmed();
    QSqlDatabase backOffice = shop->base.connect();
    ASSERT_TRUE(testing_support::exec(backOffice, "INSERT INTO TabSortGoods (goodsId, goodsName, goodsUnits, goodsMeFather) "
                                                  "VALUES (7, '日用品', '件', 0)"));
    // The insert went through another connection, so the tree still has two nodes: the root and
    // the shipped category.
    EXPECT_EQ(treeNodes(), (QStringList{"全部类别", name})) << "the cache does not hold it yet";
    show(form, {});
    EXPECT_EQ(categories(), QStringList{name});
    pressKey(box<QComboBox>("cbo商品类别"), Qt::Key_F1, Qt::ControlModifier);
    form->close();

    records::spzl &w = show(form, {});
    QStringList now = categories();
    // Both lists are sorted because the test makes no demand on the order of categories in the
    // box.
    now.sort();
    QStringList expected{name, "日用品"};
    expected.sort();
    EXPECT_EQ(now, expected);
    auto *sort = box<QComboBox>("cbo商品类别");
    sort->setFocus();
    // The bound allows count() + 1 presses, so a missing category ends the loop and fails the
    // assertion below instead of looping forever.
    for (int i = 0; i <= sort->count() && sort->currentText() != "日用品"; ++i)
        pressKey(sort, Qt::Key_Down);
    ASSERT_EQ(sort->currentText(), "日用品");
    EXPECT_EQ(box<QComboBox>("cbounits")->currentText(), "件");
    w.close();
    QStringList nodes = treeNodes();
    EXPECT_TRUE(nodes.contains("日用品")) << nodes.join('|').toStdString();
    // Three nodes are the root, the shipped category and the new one, so the refresh has not
    // doubled an entry.
    EXPECT_EQ(nodes.size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FirstGoods, ::testing::ValuesIn(testing_support::drivers()), testing_support::driverRow);

} // namespace
