// A goods added at the till reaches the sale: at the till that added it through the goods
// picker's "新增商品" at once, at another till once that till refreshed its cache (Ctrl+F1).
// The real sale window, goods picker and goods form, driven by keys and clicks.
#include "windowfixture.h"

#include "bill.h"
#include "cursor.h"
#include "buttons.h"
#include "goodsrecord.h"
#include "recordwindows.h"
#include "startup.h"
#include "windows.h"
#include "windowtable.h"
#include "xzsp11.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::child;
using testing_support::pressKey;
using testing_support::typeText;

namespace {

// Opens the sale window on a shop with one category and one goods, then adds further goods behind
// or through it and checks which of them a scan puts on the bill. SetUp stores its rows before
// load(), so later additions test whether the till learns of them. scan() goes through the barcode
// box as a cashier would, while lines() and goodsId() read the bill and the database to compare
// the two. The fixture does not delete p, and the hot keys are removed before w takes the
// application away.
class GoodsAtSale : public ::testing::TestWithParam<platform::Engine> {
protected:
    void SetUp() override
    {
        w = std::make_unique<sale_test::SaleWindows>(GetParam());
        w->shop.database().exec("INSERT INTO TabSortGoods (goodsId, goodsName, goodsUnits, goodsMeFather) "
                                "VALUES (1, '饮料', '瓶', 0)");
        w->shop.addGoods({"6901", "", "可乐", "5.00"});
        w->shop.load();
        core::installHotKeys(w->shop.app);
        p = sale::perpos2::open();
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override
    {
        core::removeHotKeys();
        w.reset();
    }
    void scan(const QString &code)
    {
        // As time passes at a till: what a closing window left queued is handled first.
        QCoreApplication::processEvents();
        QLineEdit *box = p->pos()->barcode();
        box->setFocus();
        // Clearing the box keeps a code left from an earlier scan from being joined to this one.
        box->clear();
        QTest::keyClicks(box, code);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The goods ids of the bill's lines, in order.
    QList<qint64> lines() const
    {
        QList<qint64> out;
        cursor::Cursor *c = p->bill().lines();
        for (qint64 row : c->rowIds())
            out << c->value(row, sale::line::GoodsId).toLongLong();
        return out;
    }
    qint64 goodsId(const QString &code)
    {
        // A code without a row turns into 0, which is why callers check that the id is above 0
        // before relying on it.
        return w->shop.database().scalar("SELECT goodsId FROM TabGoods WHERE goodsCode = ?", {code}).toLongLong();
    }

    std::unique_ptr<sale_test::SaleWindows> w;
    sale::perpos2 *p = nullptr;
};

TEST_P(GoodsAtSale, AGoodsAddedAtAnotherTillScansAfterThisTillRefreshedItsCache)
{
    // Saving over a second connection writes the row to the database without going through this
    // till's windows.
    QSqlDatabase other = w->shop.database().connect();
    records::GoodsRecord g;
    // Category 1 is the one SetUp inserted.
    g.sort = 1;
    g.name = QStringLiteral("雪碧");
    g.code = QStringLiteral("7001");
    g.units = QStringLiteral("瓶");
    g.prices[0] = Money::fromInt(3);
    const auto added = records::addGoods(other, g, records::DuplicateRules::of("是", "否"), 0);
    ASSERT_TRUE(added.ok() && !added->refused) << added.error().text().toStdString();

    scan("7001");
    // An empty bill here also proves that the single line found after the refresh comes from the
    // second scan.
    EXPECT_TRUE(lines().isEmpty()) << "the till's cache does not hold the new goods yet";
    sale_test::press(p->pos(), Qt::Key_F1, QString(), Qt::ControlModifier);
    scan("7001");
    ASSERT_EQ(lines(), QList<qint64>{added->goodsId});
    EXPECT_EQ(p->bill().total(), Money::fromInt(3));
}

TEST_P(GoodsAtSale, AGoodsAddedThroughThePickerIsSoldAtThisTillAtOnce)
{
    records::registerRecordWindows();
    sale::registerPickerWindows();
    bool formShown = false;
    // The handler has to be in place before the pick button is clicked, because that click does
    // not return until the modal picker closes.
    testing_support::whenModal([&](QWidget *modal) {
        auto *picker = qobject_cast<sale::xzsp11 *>(modal);
        ASSERT_NE(picker, nullptr);
        // The same holds one level deeper: the form opens from within the click on addButton, so
        // its handler is set up first.
        testing_support::whenModal([&](QWidget *form) {
            formShown = form->objectName() == "spzl";
            auto *sort = form->findChild<QComboBox *>(QStringLiteral("cbo商品类别"));
            ASSERT_NE(sort, nullptr);
            sort->setFocus();
            // The new form needs a category before it can save, and one Down press chooses the
            // only one in the shop.
            pressKey(sort, Qt::Key_Down);
            for (const auto &[name, text] : {std::pair{"txt商品名称", "芬达"}, std::pair{"txt条码", "7002"},
                                             std::pair{"txt参考售价1", "4.5"}}) {
                auto *box = form->findChild<QLineEdit *>(QString::fromUtf8(name));
                ASSERT_NE(box, nullptr) << name;
                box->setFocus();
                box->selectAll();
                typeText(box, QString::fromUtf8(text));
            }
            form->findChild<xp::over *>()->click();
            if (form->isVisible()) {
                ADD_FAILURE() << "the goods form did not save";
                // A form left open would keep its modal loop running and the click that opened it
                // would never return, so the failure is recorded and the form closed.
                form->close();
            }
        }, 30000);
        child<QPushButton>(picker, "addButton")->click();
        // By now the form has closed, and the picker has to find the new barcode without a
        // refresh.
        typeText(picker->searchBox(), "7002");
        QTest::keyClick(picker, Qt::Key_Return);
        if (picker->isVisible()) {
            ADD_FAILURE() << "the picker did not choose";
            // Closing the picker by hand likewise lets the outer click return, so the test can
            // report instead of hanging.
            picker->close();
        }
    }, 30000);
    child<QPushButton>(p->pos(), "pick")->click();
    // The flag is checked because a handler that never ran would otherwise leave no trace of its
    // own.
    EXPECT_TRUE(formShown);
    EXPECT_TRUE(w->shop.rec.boxes.empty()) << w->shop.rec.texts().join(' ').toStdString();
    const qint64 fanta = goodsId("7002");
    ASSERT_GT(fanta, 0);
    ASSERT_EQ(lines(), QList<qint64>{fanta});
    // A scan at the same till finds it without a refresh.
    scan("7002");
    // One piece came from the picker and one from the scan, which makes 2.
    EXPECT_EQ(p->bill().quantityOf(fanta), Money::fromInt(2));
    // Money counts 10000 units to 1, so 2 pieces at 4.50 are 9.00, or 90000 units.
    EXPECT_EQ(p->bill().total(), Money::fromUnits(90000));
}

INSTANTIATE_TEST_SUITE_P(Drivers, GoodsAtSale, ::testing::ValuesIn(testing_support::drivers()),
                         testing_support::driverRow);

} // namespace
