// The goods record form as a real window driven by keys, on both drivers: what it shows
// when it opens, its checks in order with their messages, the save, continue-adding, a
// failed save and its retry, and pictures of both pages.
#include "recordshop.h"

#include "controls.h"
#include "cursor.h"
#include "adapter.h"
#include "faults.h"
#include "spzl.h"
#include "recordwindows.h"
#include "windows.h"
#include "windowtable.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace records_test;
using testing_support::pressKey;
using testing_support::typeText;

namespace {

// Fixture for the form tests. Each test gets a fresh shop on the engine given as its parameter and
// owns at most one form. The helpers find boxes by object name and send key events to them, and
// the tests then read back the recorded message boxes, the database and the application's cached
// rows.
class Spzl : public ::testing::TestWithParam<Engine> {
protected:
    // Makes the shop but no form, so a test can add settings, warehouses or goods first and then
    // call open(), which lets the form start with them in place.
    void SetUp() override
    {
        shop = std::make_unique<RecordShop>(GetParam());
        shop->openData();
    }
    void TearDown() override
    {
        // The form goes first, while the shop whose data it was opened on still exists.
        form.reset();
        shop.reset();
    }
    // Builds, starts and shows the form, then waits until it has the keyboard. The argument list
    // goes to the form unchanged: in these tests none opens it without a category, {-1, 0} with
    // the first one chosen, and {0, -1, id} edits the goods with that id. A second call builds the
    // new form and then destroys the old one, so references from an earlier call end there.
    records::spzl &open(const QVariantList &args = {})
    {
        form = std::make_unique<records::spzl>(args);
        EXPECT_TRUE(form->start());
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        // QApplication::focusWidget() gives a widget only while a window of the application is
        // active, and pressAlt sends its keys there.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }
    // Object names are Chinese: read as UTF-8.
    template <class T = QLineEdit>
    T *box(const char *name)
    {
        // Gives null, with a recorded failure, when no form is open, the name is unknown or the
        // widget is not a T. The test runs on after that, because gtest's ASSERT macros cannot be
        // used in a function that returns a value.
        T *w = form ? form->findChild<T *>(QString::fromUtf8(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types into a box as a cashier would: focus it, select what is there, type over it.
    void typeInto(QWidget *w, const QString &text)
    {
        w->setFocus();
        // A combo box is typed into through its inner line edit. Its list is hidden first, since
        // an open list would hold the keyboard. After the swap the selectAll below serves both
        // kinds of box.
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            c->hidePopup();
            w = c->lineEdit();
        }
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
        // Typing an empty text would send no key and leave the old text standing, so the selection
        // is removed with Delete instead.
        if (text.isEmpty())
            pressKey(w, Qt::Key_Delete);
        else
            typeText(w, text);
    }
    // Fills the name, barcode and small unit, the three boxes whose emptiness stops a save. The
    // category is not touched, so it must come from the arguments of open() or from the test
    // itself.
    void fillRequired(const QString &name, const QString &code, const QString &unit)
    {
        typeInto(box("txt商品名称"), name);
        typeInto(box("txt条码"), code);
        typeInto(box<QComboBox>("cbounits"), unit);
    }
    // Access keys go to the box with the focus, as a cashier presses them.
    // The button animates its press first and acts when it comes up again.
    void pressAlt(Qt::Key k)
    {
        // The key may close the form. A QPointer turns null if the form is destroyed, so the wait
        // below can notice that before it looks at the button pointers collected here.
        QPointer<records::spzl> w = form.get();
        const auto buttons = form->findChildren<QAbstractButton *>();
        QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier);
        // Waits up to ten seconds until the form is gone or hidden, or no button is still held
        // down. Checking straight after the key would come before the button has acted.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return !w || !w->isVisible()
                || std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton *b) { return b->isDown(); });
        }, 10000));
    }
    void pressOk() { pressAlt(Qt::Key_O); }
    int goods() { return shop->scalar("SELECT count(*) FROM TabGoods").toInt(); }
    // Counts the goods with this barcode in the application's cached TabGoods cursor, where
    // goods() asks the database. Comparing the two shows whether a save also reached the cache.
    // Each matching row adds 1, as the comparison is a bool.
    qint64 cachedRows(const QString &code)
    {
        cursor::Cursor *c = shop->app.adapter("TabGoods")->cursor();
        qint64 n = 0;
        for (qint64 row : c->rowIds())
            n += c->value(row, QStringLiteral("条码")).toString() == code;
        return n;
    }

    // Declared before the form so that, even without TearDown, reverse destruction removes the
    // form first.
    std::unique_ptr<RecordShop> shop;
    std::unique_ptr<records::spzl> form;
};

TEST_P(Spzl, OpensEmptyWithoutACategoryAndStopsAtTheCategoryCheck)
{
    records::spzl &w = open();
    EXPECT_EQ(w.windowTitle(), "新增商品资料");
    // Index -1 is Qt's value for no item chosen, which is what makes the category check fire
    // below.
    EXPECT_EQ(box<QComboBox>("cbo商品类别")->currentIndex(), -1);
    EXPECT_EQ(box<QComboBox>("cbounits")->currentText(), "");
    EXPECT_EQ(box<xp::amount>("txt库存上限")->value(), Money());
    EXPECT_FALSE(box<QWidget>("Optiongroup1")->isVisible());
    EXPECT_TRUE(box<QCheckBox>("clearAfterAdd")->isChecked());
    // Ticked but greyed out: the box becomes available only while autoAdd is ticked, as the
    // continue-adding test shows.
    EXPECT_FALSE(box<QCheckBox>("clearAfterAdd")->isEnabled());
    fillRequired("Cola可乐", "690123", "瓶");
    // Latin letters stay as typed and each Chinese character gives the first letter of its pinyin:
    // Cola, then 可 (ke) and 乐 (le), make ColaKL.
    EXPECT_EQ(box("txt拼音首字")->text(), "ColaKL");
    pressOk();
    // Comparing the whole list also proves that one press of OK shows one message and then stops.
    ASSERT_EQ(shop->rec.texts(), QStringList{"请选择类别！"});
    EXPECT_EQ(shop->rec.last().title, "提示");
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::Stop);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), box<QComboBox>("cbo商品类别"));
    EXPECT_EQ(goods(), 0);
}

TEST_P(Spzl, TheFirstCategoryBringsItsUnitAndLimitsAndAChoiceReplacesThem)
{
    open({-1, 0});
    EXPECT_EQ(box<QComboBox>("cbo商品类别")->currentText(), "饮料");
    EXPECT_EQ(box<QComboBox>("cbounits")->currentText(), "瓶");
    EXPECT_EQ(box<xp::amount>("txt库存上限")->value(), Money::fromInt(100));
    EXPECT_EQ(box<xp::amount>("txt库存下限")->value(), Money::fromInt(10));
    // A unit typed by hand, so the choice below has something to replace. The new category
    // overwrites it with its own 包, and the upper limit goes from 100 to 50.
    typeInto(box<QComboBox>("cbounits"), "个");
    auto *sort = box<QComboBox>("cbo商品类别");
    sort->setFocus();
    pressKey(sort, Qt::Key_Down);   // 零食
    EXPECT_EQ(sort->currentText(), "零食");
    EXPECT_EQ(box<QComboBox>("cbounits")->currentText(), "包");
    EXPECT_EQ(box<xp::amount>("txt库存上限")->value(), Money::fromInt(50));
}

TEST_P(Spzl, ChecksInOrderEachWithItsMessageAndFocus)
{
    // With this setting at 否 a repeated name is refused. The continue-adding test leaves it out
    // and saves two goods named 雪碧.
    shop->setting("允许重复商品名称", "否");
    // One row feeds all three duplicate checks: 雪碧 for the name, 111 for the barcode and AUX for
    // the auxiliary barcode. It counts as a duplicate although its isActive is 2, not 1.
    shop->exec("INSERT INTO TabGoods (goodsName, goodsCode, BarCode, goodsSort, isActive) VALUES ('雪碧', '111', 'AUX', 1, 2)");
    records::spzl &w = open({-1, 0});
    // The category has already filled in 瓶, so the box is emptied to let the check for a missing
    // small unit fire.
    typeInto(box<QComboBox>("cbounits"), "");
    // One step types into one box and presses OK. An empty box name types nothing, an empty
    // message skips the press, and an empty focus leaves the focus unchecked.
    struct Step {
        const char *box;
        const char *typed;
        const char *message;
        const char *focus;
    };
    // The steps build on each other: each cures the complaint before it, so the next check in
    // order becomes the one that speaks. Moving a step changes which message comes up. " 瓶" with a
    // leading blank still equals 瓶, and "aux" still collides with the stored AUX, so blanks and
    // letter case do not get round the checks.
    const Step steps[] = {
        {"", "", "请输入商品名称！", "txt商品名称"},
        {"txt商品名称", "雪碧", "请输入商品条码！", "txt条码"},
        {"txt条码", "111", "请输入商品小单位！", "cbounits"},
        {"cbounits", "瓶", "", ""},   // units alike: the big unit next
        {"cboAssunits", " 瓶", "大小单位不能一致！", ""},
        {"cboAssunits", "箱", "请正确输入单位的换算关系！", "txt换算率"},
        {"txt换算率", "12", "系统设置不允许商品名称重复！", "txt商品名称"},
        {"txt商品名称", "芬达", "此条码已经存在，系统设置不允许有重复的商品条码！", "txt条码"},
        {"txt条码", "222", "", ""},
        {"txtBarcode", "aux", "此辅助条码已经存在，系统设置不允许有重复的商品条码！", "txtBarcode"},
    };
    int shown = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        if (*s.box) {
            QWidget *b = box<QWidget>(s.box);
            typeInto(b, QString::fromUtf8(s.typed));
        }
        if (!*s.message)
            continue;
        pressOk();
        // One more box per press, no fewer and no more. The ASSERT also guards last() below
        // against reading the box of an earlier step.
        ASSERT_EQ(int(shop->rec.boxes.size()), ++shown);
        EXPECT_EQ(shop->rec.last().text, QString::fromUtf8(s.message));
        EXPECT_EQ(shop->rec.last().title, "错误");
        if (*s.focus) {
            QWidget *f = box<QWidget>(s.focus);
            QWidget *at = QApplication::focusWidget();
            // In an editable combo box the focus may sit on its inner line edit, so a child of the
            // named box counts as well.
            EXPECT_TRUE(at == f || (at && f->isAncestorOf(at))) << (at ? at->objectName().toStdString() : "none");
        }
    }
    typeInto(box("txtBarcode"), "AUX2");
    pressOk();
    // No message beyond those counted: with the auxiliary barcode changed to AUX2 the save passes.
    EXPECT_EQ(int(shop->rec.boxes.size()), shown);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabGoods WHERE goodsCode = '222' AND ass_units = '箱' AND conv_promt = 12")
                  .toInt(), 1);
}

// A price typed below zero stops the save with its own message, in the box it names.
TEST_P(Spzl, APriceBelowZeroIsRefusedInItsBox)
{
    records::spzl &w = open({-1, 0});
    fillRequired("可乐", "1201", "瓶");
    for (const char *name : {"txt参考售价1", "txt加权价"}) {
        SCOPED_TRACE(name);
        // The recorder gathers boxes across rounds, so it is emptied for the exact comparison
        // below.
        shop->rec.boxes.clear();
        QLineEdit *price = box(name);
        typeInto(price, "-5");
        pressOk();
        // Cuts off the three letters of "txt": "txt参考售价1" becomes "参考售价1", and the expected
        // message is "参考售价1不能为负数！".
        const QString label = QString::fromUtf8(name).mid(3);
        ASSERT_EQ(shop->rec.texts(), QStringList{label + "不能为负数！"});
        EXPECT_EQ(shop->rec.last().title, "错误");
        EXPECT_EQ(shop->rec.last().icon, platform::Icon::Stop);
        EXPECT_EQ(QApplication::focusWidget(), price);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(goods(), 0);
        // Puts this price right, so the next round, and the save after the loop, are not stopped
        // by it again.
        typeInto(price, "5");
    }
    shop->rec.boxes.clear();
    pressOk();
    EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('|').toStdString();
    EXPECT_FALSE(w.isVisible());
    // The stored value is read through the dialect, so one comparison with Money holds for either
    // engine.
    EXPECT_EQ(shop->base.dialect().readMoney(shop->scalar("SELECT goodsPrice1 FROM TabGoods WHERE goodsCode = '1201'")),
              Money::fromInt(5));
}

// A control character pasted into the name is refused before the duplicate checks or the
// save send anything, on either driver.
TEST_P(Spzl, APastedControlCharacterIsRefusedBeforeAnythingIsSent)
{
    // Turns on the duplicate name check, one of the steps the refusal has to come before.
    shop->setting("允许重复商品名称", "否");
    records::spzl &w = open({-1, 0});
    fillRequired("", "1301", "瓶");
    QLineEdit *name = box("txt商品名称");
    // The zero character sits in the middle, giving three characters: 可, the zero and 乐. It goes
    // through the clipboard because it cannot be typed as a key.
    QGuiApplication::clipboard()->setText(QStringLiteral("可") + QChar(0) + QStringLiteral("乐"));
    name->setFocus();
    pressKey(name, Qt::Key_V, Qt::ControlModifier);
    // Makes sure the box kept the zero character. Had it dropped it, the name would be an ordinary
    // one and the refusal below would not be tested.
    ASSERT_EQ(name->text().size(), 3) << "the box did not take the pasted text";
    pressOk();
    ASSERT_EQ(shop->rec.texts(), QStringList{"商品名称不能包含控制字符！"});
    EXPECT_EQ(shop->rec.last().title, "错误");
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(goods(), 0);
    typeInto(name, "可乐");
    shop->rec.boxes.clear();
    pressOk();
    EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('|').toStdString();
    EXPECT_EQ(shop->scalar("SELECT goodsName FROM TabGoods WHERE goodsCode = '1301'").toString(), "可乐");
}

TEST_P(Spzl, ContinueAddingWithAndWithoutClearing)
{
    records::spzl &w = open({-1, 0});
    auto *autoAdd = box<QCheckBox>("autoAdd");
    autoAdd->setFocus();
    // Ticked with the space bar, so the form's own reaction, enabling clearAfterAdd, is tested
    // along with it.
    pressKey(autoAdd, Qt::Key_Space);
    ASSERT_TRUE(autoAdd->isChecked());
    EXPECT_TRUE(box<QCheckBox>("clearAfterAdd")->isEnabled());
    fillRequired("可乐", "1001", "瓶");
    typeInto(box("txt型号"), "500ml");
    pressOk();
    ASSERT_EQ(shop->rec.texts(), QStringList{"保存成功!,按回车键继续下一商品录入。"});
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::Information);
    EXPECT_TRUE(w.isVisible());
    // Cleared but for the category, the small unit and the limits.
    EXPECT_EQ(box("txt商品名称")->text(), "");
    EXPECT_EQ(box("txt条码")->text(), "");
    EXPECT_EQ(box("txt型号")->text(), "");
    EXPECT_EQ(box<QComboBox>("cbo商品类别")->currentText(), "饮料");
    EXPECT_EQ(box<QComboBox>("cbounits")->currentText(), "瓶");
    EXPECT_EQ(box<xp::amount>("txt库存上限")->value(), Money::fromInt(100));
    // After a save that keeps the form open the focus is back at the category, ready for the next
    // goods.
    EXPECT_EQ(QApplication::focusWidget(), box<QComboBox>("cbo商品类别"));

    // Without clearing the next goods starts as a copy, refused until its barcode changes.
    auto *clear = box<QCheckBox>("clearAfterAdd");
    clear->setFocus();
    pressKey(clear, Qt::Key_Space);
    ASSERT_FALSE(clear->isChecked());
    fillRequired("雪碧", "1002", "瓶");
    pressOk();
    EXPECT_EQ(box("txt商品名称")->text(), "雪碧");
    // The form still holds barcode 1002, which the save just before has written, so the same
    // values are now refused as a duplicate.
    pressOk();
    EXPECT_EQ(shop->rec.last().text, "此条码已经存在，系统设置不允许有重复的商品条码！");
    typeInto(box("txt条码"), "1003");
    pressOk();
    EXPECT_EQ(shop->rec.last().text, "保存成功!,按回车键继续下一商品录入。");
    // Unticking autoAdd disables clearAfterAdd and keeps its tick.
    autoAdd->setFocus();
    pressKey(autoAdd, Qt::Key_Space);
    EXPECT_FALSE(clear->isEnabled());
    pressAlt(Qt::Key_C);
    EXPECT_FALSE(w.isVisible());
    // Barcodes 1001, 1002 and 1003. The refused second press on 1002 added nothing.
    EXPECT_EQ(goods(), 3);
    // The cache was read again as the form closed.
    EXPECT_EQ(cachedRows("1003"), 1);
}

TEST_P(Spzl, AFailedSaveKeepsTheTypedValuesAndARetryWritesOneGoods)
{
    // Set up on the shop's connection but not armed yet, so opening and filling in the form run
    // without a refusal.
    testing_support::RefuseNthWrite fault(shop->db());
    records::spzl &w = open({-1, 0});
    fillRequired("可乐", "2001", "瓶");
    fault.arm(2);   // the goods row, after the lock row
    pressOk();
    EXPECT_TRUE(w.isVisible());
    // Only that something was shown is checked, not its wording.
    ASSERT_FALSE(shop->rec.boxes.empty());
    EXPECT_EQ(goods(), 0);
    // The goods must be missing from the cache as well as from the table, otherwise the form would
    // leave the application showing goods that do not exist.
    EXPECT_EQ(cachedRows("2001"), 0);
    EXPECT_EQ(box("txt条码")->text(), "2001");
    EXPECT_EQ(box("txt商品名称")->text(), "可乐");
    // Zero switches the refusal off. The retry then uses what is still in the boxes, with nothing
    // typed again.
    fault.arm(0);
    pressOk();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(goods(), 1);
    EXPECT_EQ(cachedRows("2001"), 1);
    // Outside the save, a write of another window commits on its own.
    QSqlDatabase other = shop->base.connect();
    shop->setting("x", "1");
    // Read over a second connection, which would not normally see the row if the earlier save had
    // left its transaction open.
    EXPECT_EQ(testing_support::scalar(other, "SELECT count(*) FROM TabSetting WHERE SettingId = 'x'").toInt(), 1);
}

TEST_P(Spzl, CancelWritesNothing)
{
    records::spzl &w = open({-1, 0});
    fillRequired("可乐", "3001", "瓶");
    pressKey(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(goods(), 0);
    // Escape drops the typed values without asking.
    EXPECT_TRUE(shop->rec.boxes.empty());
}

TEST_P(Spzl, CostMethodAsksAndSpecialGoodsTakeNoDiscountOrPoints)
{
    records::spzl &w = open({-1, 0});
    // Widgets on a hidden tab page cannot take the focus, so the page is turned before keys are
    // sent to the radio button.
    w.pages()->setCurrentIndex(1);
    QRadioButton *fifo = nullptr;
    // The button is looked up by its caption, since only the group around it is found by object
    // name.
    for (QRadioButton *b : box<QWidget>("OptCalcost")->findChildren<QRadioButton *>())
        if (b->text() == "先进先出法")
            fifo = b;
    ASSERT_NE(fifo, nullptr);
    ASSERT_EQ(fifo->text(), "先进先出法");
    // The answer is set before the key, because the question comes up while the key is being
    // handled. No must leave the old method chosen; Yes, further down, lets the change stand.
    shop->rec.answers = {platform::Answer::No};
    fifo->setFocus();
    pressKey(fifo, Qt::Key_Space);
    ASSERT_FALSE(shop->rec.boxes.empty());
    EXPECT_EQ(shop->rec.last().text, "您确定修改本商品的成本核算为先进先出法");
    EXPECT_EQ(shop->rec.last().title, "提示");
    EXPECT_FALSE(fifo->isChecked());
    shop->rec.answers = {platform::Answer::Yes};
    fifo->setFocus();
    pressKey(fifo, Qt::Key_Space);
    EXPECT_TRUE(fifo->isChecked());
    box<QCheckBox>("chk特价商品")->setChecked(true);
    fillRequired("可乐", "4001", "瓶");
    pressOk();
    EXPECT_FALSE(w.isVisible());
    // 先进先出法 is stored as calcost 2, and ticking the special-price box stores 0 in both
    // goodsIsBargin and goodsIsMark.
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabGoods WHERE calcost = 2 AND goodsIsBargin = 0 AND goodsIsMark = 0")
                  .toInt(), 1);
}

TEST_P(Spzl, AClickOnTheStockBoxPreparesEveryWarehouseWithNothingToPost)
{
    // Inserted as 02 then 01 on purpose: the prepared rows must come out in order of code, not of
    // insertion.
    shop->exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('02', '仓库'), ('01', '门店')");
    records::spzl &w = open({-1, 0});
    EXPECT_TRUE(w.record().tmpinit.empty());
    auto *stock = box<xp::amount>("txt期初库存");
    EXPECT_TRUE(stock->isReadOnly());
    EXPECT_EQ(stock->toolTip(), "点击输入初始库存量");
    // The box is read-only, so the click does not start any typing. It fills tmpinit with one row
    // per warehouse, each with quantity zero.
    QTest::mouseClick(stock, Qt::LeftButton);
    const records::GoodsRecord g = w.record();
    ASSERT_EQ(g.tmpinit.size(), 2u);
    EXPECT_EQ(g.tmpinit[0].cwhcode, "01");
    EXPECT_EQ(g.tmpinit[0].cwhname, "门店");
    EXPECT_EQ(g.tmpinit[1].cwhcode, "02");
    EXPECT_TRUE(g.tmpinit[0].qty.isZero() && g.tmpinit[1].qty.isZero());
    EXPECT_EQ(stock->value(), Money());
    fillRequired("可乐", "5001", "瓶");
    pressOk();
    EXPECT_FALSE(w.isVisible());
    // All quantities are zero, so there is neither a demand for a weighted price nor a question
    // about opening stock, and no stock rows are written.
    EXPECT_TRUE(shop->rec.boxes.empty());
    EXPECT_EQ(goods(), 1);
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabStorageChange").toInt(), 0);
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM goodsstock").toInt(), 0);
}

TEST_P(Spzl, InEditModeTheStockBoxPreparesTheGoodsStockAndAFailedQueryIsShown)
{
    shop->exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '门店'), ('02', '仓库')");
    shop->exec("INSERT INTO TabGoods (goodsName, goodsCode, goodsSort, goodsUnits, isActive) VALUES ('可乐', '111', 1, '瓶', 1)");
    const qint64 id = shop->scalar("SELECT goodsId FROM TabGoods WHERE goodsCode = '111'").toLongLong();
    // The third row belongs to another goods, id + 1. Its 9 must not turn up in warehouse 01,
    // where this goods has 2.
    shop->exec("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) VALUES ('02', ?, 7.5), ('01', ?, 2), ('01', ?, 9)",
               {id, id, id + 1});
    records::spzl &w = open({0, -1, id});
    ASSERT_EQ(w.windowTitle(), "编辑商品资料");
    QTest::mouseClick(box<xp::amount>("txt期初库存"), Qt::LeftButton);
    const records::GoodsRecord g = w.record();
    ASSERT_EQ(g.tmpinit.size(), 2u);
    // Code, name and quantity are joined so that one comparison covers all three: "01", "门店" and 2
    // give "01门店2".
    EXPECT_EQ(g.tmpinit[0].cwhcode + g.tmpinit[0].cwhname + g.tmpinit[0].qty.toPlainString(), "01门店2");
    EXPECT_EQ(g.tmpinit[1].cwhcode + g.tmpinit[1].cwhname + g.tmpinit[1].qty.toPlainString(), "02仓库7.5");
    EXPECT_TRUE(shop->rec.boxes.empty());

    // With the table gone the next click's query must fail. The error has to name the table, and
    // the two rows prepared by the first click must not remain as if they were current.
    shop->exec("DROP TABLE goodsstock");
    QTest::mouseClick(box<xp::amount>("txt期初库存"), Qt::LeftButton);
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_TRUE(shop->rec.last().text.contains("goodsstock", Qt::CaseInsensitive)) << shop->rec.last().text.toStdString();
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::None);
    EXPECT_TRUE(w.record().tmpinit.empty());
}

// The form offers no way to type an opening stock; a record that carries one is checked,
// asked about and posted with the goods.
TEST_P(Spzl, AnOpeningStockNeedsAWeightedPriceAndAYesThenPostsWithTheGoods)
{
    shop->exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '门店')");
    // A user number that can be recognised in changeUser when the stock change is checked at the
    // end.
    shop->app.uid = 3;
    records::spzl &w = open({-1, 0});
    fillRequired("可乐", "5002", "瓶");
    // Taken after the typing, so that setRecord puts the typed name, barcode and unit back
    // together with the added stock of 5.
    records::GoodsRecord g = w.record();
    g.tmpinit = {{"01", "门店", Money::fromInt(5)}};
    w.setRecord(g);
    EXPECT_EQ(box<xp::amount>("txt期初库存")->value(), Money::fromInt(5));
    pressOk();
    ASSERT_EQ(shop->rec.texts(), QStringList{"错误,由于你设置了期初库存,必需填写加权价!"});
    EXPECT_EQ(shop->rec.last().title, "错误");
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::Stop);
    typeInto(box("txt加权价"), "2.5");
    // No answer is set for this question, so it takes its default and nothing is written.
    pressOk();   // the question's default is No
    ASSERT_EQ(shop->rec.boxes.size(), 2u);
    EXPECT_EQ(shop->rec.last().text, "你输入了初期库存，将会影响库存数量。如果确定，此商品将不能删除！");
    EXPECT_EQ(shop->rec.last().answer, platform::Answer::No);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(goods(), 0);
    // Continue-adding without clearing: the next goods is a copy but for the stock posted.
    box<QCheckBox>("autoAdd")->setChecked(true);
    box<QCheckBox>("clearAfterAdd")->setChecked(false);
    shop->rec.answers = {platform::Answer::Yes};
    pressOk();
    EXPECT_EQ(shop->rec.last().text, "保存成功!,按回车键继续下一商品录入。");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(box("txt条码")->text(), "5002");
    EXPECT_EQ(box<xp::amount>("txt期初库存")->value(), Money());
    // The copy keeps barcode 5002 but drops the opening stock, so the quantity already posted is
    // not carried into the next goods.
    EXPECT_TRUE(w.record().tmpinit.empty());
    pressAlt(Qt::Key_C);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(goods(), 1);
    const qint64 id = shop->scalar("SELECT goodsId FROM TabGoods WHERE goodsCode = '5002'").toLongLong();
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabStorageChange WHERE changeUser = 3 AND cwhcode = '01' "
                           "AND changeCodeNumber LIKE 'BD%'").toInt(), 1);
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabList WHERE listGoods = ?", {id}).toInt(), 1);
    // The quantity of 5 given in tmpinit has arrived as the goods' stock.
    EXPECT_EQ(shop->scalar("SELECT stockqty FROM goodsstock WHERE goodsid = ?", {id}).toDouble(), 5.0);
    // The cached stock was read again with the goods as the form closed.
    cursor::Cursor *stock = shop->app.adapter("goodsstock")->cursor();
    EXPECT_NE(stock->find(QStringLiteral("goodsid"), id), 0);
}

TEST_P(Spzl, TheWindowTableOpensIt)
{
    records::registerRecordWindows();
    bool seen = false;
    // Prepared before openWindow, which returns only after the modal window closes. The callback
    // runs while it is open, notes its name and title, and ends it with Escape.
    testing_support::whenModal([&](QWidget *m) {
        seen = m->objectName() == "spzl" && m->windowTitle() == "新增商品资料";
        pressKey(m, Qt::Key_Escape);
    });
    ASSERT_TRUE(platform::openWindow("spzl"));
    EXPECT_TRUE(seen);
    // Puts an empty entry in place of the real one, so the registration does not carry over into
    // later tests of the same run.
    platform::registerWindow("spzl", {});
}

// Both pages, as they would sit on screens of 1024×768 and 800×600.
TEST_P(Spzl, Screenshots)
{
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "one set of pictures";
    records::spzl &w = open({-1, 0});
    fillRequired("可口可乐", "6901234567892", "瓶");
    for (int page = 0; page < 2; ++page) {
        w.pages()->setCurrentIndex(page);
        // Pages count from 0 but the pictures from 1: spzl-page1 and spzl-page2.
        screenshotsOnScreens(&w, QStringLiteral("spzl-page%1").arg(page + 1));
    }
}

// Runs each Spzl test once for every engine that drivers() returns, with driverRow naming the
// runs.
INSTANTIATE_TEST_SUITE_P(Drivers, Spzl, ::testing::ValuesIn(testing_support::drivers()), testing_support::driverRow);

// The unit and origin lists as a cashier uses them. Entered by Tab, a list drops open; an
// item chosen from it by keys or with the mouse is what the box shows and what is saved.
class SpzlLists : public Spzl {
protected:
    void SetUp() override
    {
        // The base step makes the shop, so it has to come before the insert.
        Spzl::SetUp();
        // These goods supply the list entries: 个, 包 and 箱 as units, 上海 and 广州 as origins. The
        // second has an empty big unit.
        shop->exec("INSERT INTO TabGoods (goodsName, goodsCode, goodsSort, goodsUnits, ass_units, goodssite, isActive) "
                   "VALUES ('可乐', '9001', 1, '个', '箱', '上海', 1), ('雪碧', '9002', 1, '包', '', '广州', 1)");
    }
    // Enters the box with Tab from the box before it, as a cashier moves through the form.
    QComboBox *enterByTab(const char *list, const char *before)
    {
        auto *c = box<QComboBox>(list);
        // Turns to the tab page that holds the list, as a box on a hidden page cannot be reached
        // with Tab.
        for (int i = 0; i < form->pages()->count(); ++i)
            if (form->pages()->widget(i)->isAncestorOf(c))
                form->pages()->setCurrentIndex(i);
        QWidget *from = box<QWidget>(before);
        from->setFocus();
        // A real Tab key gives the focus with Qt's tab reason, which a plain setFocus() does not.
        // The box named in before must come directly ahead of the list in the tab order, or the
        // check below fails.
        pressKey(from, Qt::Key_Tab);
        EXPECT_TRUE(c->hasFocus());
        return c;
    }
    static bool listOpen(QComboBox *c) { return c->view()->isVisible(); }
    // Open, and holding the keyboard as the platform gave it the focus.
    static bool listReady(QComboBox *c)
    {
        // The popup is a window of its own. It can be visible a moment before the platform gives
        // it the keyboard, and keys sent in that gap might not reach it.
        return listOpen(c) && QGuiApplication::focusWindow() == c->view()->window()->windowHandle();
    }
    static bool waitOpen(QComboBox *c) { return QTest::qWaitFor([c] { return listReady(c); }, 5000); }
    static bool waitClosed(QComboBox *c)
    {
        // The list being hidden is not enough: the form's window must have the keyboard back
        // before the next key is sent.
        return QTest::qWaitFor([c] { return !listOpen(c) && QGuiApplication::focusWindow() == c->window()->windowHandle(); },
                               5000);
    }
    static QStringList items(QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // The open list's own keys: the popup holds the keyboard.
    static void listKey(QComboBox *c, Qt::Key k) { QTest::keyClick(c->view(), k); }
    // Picks an item from a list that is open or about to open, and returns once it has closed. The
    // ASSERTs leave only this helper; the calling test carries on with the failure recorded.
    void choose(QComboBox *c, const QString &item, bool mouse)
    {
        ASSERT_TRUE(waitOpen(c)) << "the list did not drop open";
        const int row = c->findText(item);
        ASSERT_GE(row, 0) << item.toStdString();
        QAbstractItemView *view = c->view();
        if (mouse) {
            // Turns the row into the view's own index, which visualRect needs to find where to
            // click.
            const QModelIndex at = view->model()->index(row, c->modelColumn(), view->rootIndex());
            // A release too soon after the list opened is taken for the click that opened it.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                // Clicks again on each pass until the list closes, for up to five seconds, so a
                // click that came too early does no harm.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
                return !listOpen(c);
            }, 5000));
        } else {
            // Moves one row at a time towards the wanted one. At most count() + 1 keys are sent,
            // so a row that cannot be reached ends the loop instead of hanging it.
            for (int i = 0; i <= c->count() && view->currentIndex().row() != row; ++i)
                listKey(c, view->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
            listKey(c, Qt::Key_Return);
        }
        EXPECT_TRUE(waitClosed(c));
    }
};

TEST_P(SpzlLists, AnItemChosenFromEachListByKeysOrMouseIsShownAndSaved)
{
    struct Case {
        const char *list, *before, *item;
        bool mouse;
        const char *column;   // where the save stores it
    };
    // Each list is tried once by keys and once by mouse, with a different item each time.
    // cboAssunits is also asked for 个, which the test goods use only as a small unit.
    const Case cases[] = {
        {"cbounits", "txt积分", "个", false, "goodsUnits"},  {"cbounits", "txt积分", "包", true, "goodsUnits"},
        {"cboAssunits", "cbounits", "箱", false, "ass_units"}, {"cboAssunits", "cbounits", "个", true, "ass_units"},
        {"cboarea", "txt保质期", "上海", false, "goodssite"}, {"cboarea", "txt保质期", "广州", true, "goodssite"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.mouse ? " by mouse " : " by keys ") + c.item);
        // The rounds share one shop, so each needs its own barcode, 801 to 806, or the duplicate
        // check would refuse the save.
        const QString code = QStringLiteral("80%1").arg(++n);
        open({-1, 1});
        fillRequired(QStringLiteral("商品%1").arg(n), code, "瓶");
        // A big unit without a conversion rate is refused, so one is given for these rounds.
        if (std::string(c.list) == "cboAssunits")
            typeInto(box("txt换算率"), "12");
        QComboBox *list = enterByTab(c.list, c.before);
        choose(list, QString::fromUtf8(c.item), c.mouse);
        EXPECT_EQ(list->currentText(), QString::fromUtf8(c.item));
        // The index must point to the chosen item too, not merely the text match it.
        EXPECT_EQ(list->itemText(list->currentIndex()), list->currentText());
        pressOk();
        EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('|').toStdString();
        EXPECT_FALSE(form->isVisible());
        // A column name cannot be a bound value, so it is put into the text from the table above,
        // while the barcode is bound.
        EXPECT_EQ(shop->scalar(QStringLiteral("SELECT %1 FROM TabGoods WHERE goodsCode = ?").arg(QLatin1String(c.column)), {code})
                      .toString(),
                  QString::fromUtf8(c.item));
        shop->rec.boxes.clear();
    }
}

// A list opened and closed without a choice (Esc, F4 twice) leaves the box's text; a unit
// first used on the server while the form was open is in the list the next time the box
// is entered.
TEST_P(SpzlLists, OpeningAndClosingAListWithoutAChoiceKeepsTheText)
{
    open({-1, 1});
    QComboBox *units = enterByTab("cbounits", "txt积分");
    ASSERT_TRUE(waitOpen(units)) << "the list did not drop open";
    EXPECT_EQ(units->currentText(), "瓶");
    listKey(units, Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(units));
    EXPECT_EQ(units->currentText(), "瓶");
    pressKey(units, Qt::Key_F4);
    ASSERT_TRUE(waitOpen(units));
    // The second F4 goes to the list, which holds the keyboard by now, and closes it again.
    listKey(units, Qt::Key_F4);
    ASSERT_TRUE(waitClosed(units));
    EXPECT_EQ(units->currentText(), "瓶");
    EXPECT_EQ(units->currentIndex(), units->findText("瓶"));

    // Written straight to the table while the form is open. The list still lacks 盒 on the next
    // line, since it is refreshed when a box is entered, not when the table changes.
    shop->exec("INSERT INTO TabGoods (goodsName, goodsCode, goodsSort, goodsUnits, isActive) VALUES ('饼干', '9003', 2, '盒', 1)");
    EXPECT_FALSE(items(units).contains("盒"));
    QComboBox *big = enterByTab("cboAssunits", "cbounits");
    ASSERT_TRUE(waitOpen(big));
    listKey(big, Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(big));
    EXPECT_TRUE(items(big).contains("盒"));
    EXPECT_EQ(big->currentText(), "");
    units = enterByTab("cbounits", "txt积分");
    ASSERT_TRUE(waitOpen(units));
    listKey(units, Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(units));
    EXPECT_TRUE(items(units).contains("盒"));
    // Reading the list again must not disturb the text already in the box.
    EXPECT_EQ(units->currentText(), "瓶");

    fillRequired("芒果汁", "8101", "瓶");
    pressOk();
    EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('|').toStdString();
    EXPECT_EQ(shop->scalar("SELECT goodsUnits FROM TabGoods WHERE goodsCode = '8101'").toString(), "瓶");
}

// A unit or origin not in the list is typed as the box is entered: the open list hands
// the typing to the box.
TEST_P(SpzlLists, TextTypedAsTheListDropsOpenGoesIntoTheBox)
{
    open({-1, 1});
    // The unit 瓶 is only a start: the first case below types 桶 over it, and 桶 is what must be
    // saved.
    fillRequired("芒果汁", "8201", "瓶");
    const struct {
        const char *list, *before, *typed, *column;
    } cases[] = {{"cbounits", "txt积分", "桶", "goodsUnits"}, {"cboarea", "txt保质期", "Hainan海南", "goodssite"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        QComboBox *list = enterByTab(c.list, c.before);
        ASSERT_TRUE(waitOpen(list));
        // Each key goes where the keyboard is at that moment, as a cashier's keys do.
        for (const QChar ch : QString::fromUtf8(c.typed))
            typeText(QApplication::focusWidget(), QString(ch));
        // The first character arrives while the list is open, the later ones after it has closed.
        // The full text in the box shows that none was lost, not even the H of "Hainan海南".
        EXPECT_FALSE(listOpen(list));
        EXPECT_EQ(list->currentText(), QString::fromUtf8(c.typed));
        EXPECT_TRUE(list->hasFocus());
    }
    // A word the input method gives while the list is open.
    QComboBox *big = enterByTab("cboAssunits", "cbounits");
    ASSERT_TRUE(waitOpen(big));
    // An input method delivers finished text as one event instead of key presses, so this takes
    // another path than the typing above. The preedit text is empty and only the commit string
    // carries the word.
    QInputMethodEvent word(QString(), {});
    word.setCommitString(QStringLiteral("箩"));
    QCoreApplication::sendEvent(QApplication::focusWidget(), &word);
    EXPECT_FALSE(listOpen(big));
    EXPECT_EQ(big->currentText(), "箩");
    // The big unit is now 箩, so the save needs a conversion rate.
    typeInto(box("txt换算率"), "20");
    pressOk();
    EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('|').toStdString();
    EXPECT_EQ(shop->scalar("SELECT ass_units FROM TabGoods WHERE goodsCode = '8201'").toString(), "箩");
    // The unit and origin typed in the loop must have been saved as well, in the same goods row.
    for (const auto &c : cases)
        EXPECT_EQ(shop->scalar(QStringLiteral("SELECT %1 FROM TabGoods WHERE goodsCode = '8201'").arg(QLatin1String(c.column)))
                      .toString(),
                  QString::fromUtf8(c.typed));
}

// The first instantiation covers only the tests written for Spzl. A derived fixture is a suite of
// its own and needs this line for its tests to run, and the inherited Spzl tests are not repeated
// here.
INSTANTIATE_TEST_SUITE_P(Drivers, SpzlLists, ::testing::ValuesIn(testing_support::drivers()), testing_support::driverRow);

} // namespace
