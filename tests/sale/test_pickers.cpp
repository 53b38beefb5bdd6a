// The goods, customer and salesperson pickers as real windows over a shop of the test's
// own, on both drivers: their lists, searches, keys, buttons and results.
#include "test_pickers_scope.h"

#include "tree.h"
#include "windowfixture.h"
#include "windows.h"
#include "windowtable.h"
#include "xpgrid.h"
#include "xzdgy.h"
#include "xzkh.h"
#include "xzsp11.h"

#include "cursor.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>

using namespace pickers_test;
using testing_support::child;

namespace {

// The texts a grid shows in one column, top to bottom.
QStringList shown(xp::xpgrid *g, int column = 0)
{
    // Reads through the model, not the drawn cells, so rows scrolled out of sight are included.
    QStringList out;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        out << g->model()->index(r, column).data().toString();
    return out;
}

// The text of one column in the current row, or an empty string when no row is current. Only the
// row is taken from the current index, so it makes no difference which cell of the row is current.
QString currentText(xp::xpgrid *g, int column = 0)
{
    const QModelIndex at = g->currentIndex();
    return at.isValid() ? g->model()->index(at.row(), column).data().toString() : QString();
}

// Brings a picker to the state a user meets: the list read by start(), then the window exposed. An
// ASSERT here leaves only this function, so the test body still runs on after a failure.
template <class W>
void open(W &w)
{
    ASSERT_TRUE(w.start());
    w.show();
    // Keys, clicks and cell positions in the tests need a window that is really on the screen, so
    // this waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// Replaces a window of the table for one test and takes it out again.
class WindowStandIn {
public:
    // Declare it after the locals its opener captures by reference: it is then destroyed first,
    // and the table never holds an opener that points at dead variables.
    WindowStandIn(const QString &name, platform::WindowOpener opener) : name_(name)
    {
        platform::registerWindow(name, std::move(opener));
    }
    // Registers an empty opener under the name. It does not bring back an opener that was there
    // before.
    ~WindowStandIn() { platform::registerWindow(name_, {}); }

private:
    QString name_;
};

// Each test runs once per driver on a shop built anew. The stock of goods is three active ones and
// a stopped one, filed so that stock, letter case and categories can each be told apart.
class Pickers : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        shop = std::make_unique<Shop>(GetParam());
        drinks = shop->addCategory("饮料");
        snacks = shop->addCategory("零食");
        // The only subcategory. Cola is filed here, so drinks itself has no goods directly under
        // it, which the category test relies on.
        soda = shop->addCategory("碳酸饮料", drinks);
        // The fields are code, name, pinyin initials, auxiliary barcode and category. Bread has a
        // lower-case code and a mixed-case auxiliary barcode for the letter case searches.
        cola = shop->addGoods({"6901234567890", "可口可乐", "KKKL", "", soda});
        bread = shop->addGoods({"ab12", "面包", "MB", "Zb77", snacks});
        biscuit = shop->addGoods({"X9", "Abc饼干", "ABCBG", "", snacks});
        Goods stoppedGoods{"S1", "停用商品", "TYSP", "", snacks};
        // 2 marks the goods as stopped. The list leaves them out unless the picker is asked for
        // them.
        stoppedGoods.active = 2;
        stopped = shop->addGoods(stoppedGoods);
        // Different amounts in two warehouses show that stock is read per warehouse: 7 for 01 and
        // 3 for 02, never 10.
        shop->addStock(cola, "01", 7);
        shop->addStock(cola, "02", 3);
        // Two rows of one goods that both stand for warehouse 01.
        shop->addStock(bread, "01", 5);
        // The trailing space is the point: both rows must count as 01, giving one line of 5 + 2 =
        // 7, not two lines of bread. The biscuit gets no stock row at all and must show 0.
        shop->addStock(bread, "01 ", 2);
    }

    // Kept apart from SetUp so that a test can add its own rows before the data is opened, or
    // change the database after it.
    void load() { shop->openData(); }

    std::unique_ptr<Shop> shop;
    qint64 drinks = 0, snacks = 0, soda = 0, cola = 0, bread = 0, biscuit = 0, stopped = 0;
};

// ---- goods picker

TEST_P(Pickers, GoodsListShowsEachActiveGoodsOnceWithItsStockInTheWarehouse)
{
    load();
    sale::xzsp11 w("01");
    open(w);
    EXPECT_EQ(w.windowTitle(), "选择");
    EXPECT_EQ(w.list()->rowCount(), 3);
    EXPECT_EQ(w.property("Tag").toString(), "01");
    // By name in the Chinese code page: Abc饼干, 可口可乐 (K), 面包 (M); no stopped goods.
    EXPECT_EQ(shown(w.grid()), QStringList({"X9", "6901234567890", "ab12"}));
    // In list order: the biscuit without a stock row, cola with 7, and bread with its two rows
    // added up to 7.
    EXPECT_EQ(shown(w.grid(), 3), QStringList({"0", "7", "7"}));
    EXPECT_EQ(currentText(w.grid()), "X9");
    QStringList headers;
    for (int c = 0; c < w.grid()->model()->columnCount(); ++c)
        headers << w.grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"条码", "商品名称", "单位", "当前库存", "备注"}));
    EXPECT_TRUE(w.grid()->column(3).totalled());

    // The third argument true brings in stopped goods as well. S1 comes last because 停 (T) follows
    // 面 (M).
    sale::xzsp11 other("02", QString(), true);
    open(other);
    EXPECT_EQ(shown(other.grid()), QStringList({"X9", "6901234567890", "ab12", "S1"}));
    // Bread has stock only in 01, so for warehouse 02 it stays in the list with 0.
    EXPECT_EQ(shown(other.grid(), 3), QStringList({"0", "3", "0", "0"}));
}

TEST_P(Pickers, GoodsListOrdersNamesByTheirCodePageBytesThenByGoodsId)
{
    // T1 and T4 share a name, so only the goods id can order them. T1 was added first and has the
    // lower id.
    const qint64 sameFirst = shop->addGoods({"T1", "同名", "TM", "", snacks});
    shop->addGoods({"T2", "可口", "KK", "", snacks});
    shop->addGoods({"T3", "abc", "ABC", "", snacks});
    shop->addGoods({"T4", "同名", "TM", "", snacks});
    shop->addGoods({"T5", "Abc", "ABC", "", snacks});
    shop->addGoods({"T6", "牛奶", "NN", "", snacks});
    // A changed row comes later in the cache than the goods added after it (on a server
    // that keeps rows where they were written); the list still orders by id.
    shop->exec("UPDATE TabGoods SET goodsMemo = 'x' WHERE goodsId = ?", {sameFirst});
    load();
    sale::xzsp11 w("01");
    open(w);
    // A shorter name first among equal bytes, capitals before small letters, letters
    // before Chinese, Chinese by pinyin in the code page.
    EXPECT_EQ(shown(w.grid()),
              QStringList({"T5", "X9", "T3", "T2", "6901234567890", "ab12", "T6", "T1", "T4"}));
    // The stock must follow its goods through the sorting: the two sevens belong to cola and bread
    // in the fifth and sixth rows.
    EXPECT_EQ(shown(w.grid(), 3), QStringList({"0", "0", "0", "0", "7", "7", "0", "0", "0"}));
}

TEST_P(Pickers, GoodsListReadsTheCacheAgainWhenItOpens)
{
    load();
    // Both changes come after load(), so the opened data still has 7 for cola and no N1. The
    // window can show 9 and N1 only by reading again.
    shop->exec("UPDATE goodsstock SET stockqty = 9 WHERE goodsid = ? AND cwhcode = '01'", {cola});
    shop->addGoods({"N1", "牛奶", "NN", "", snacks});
    sale::xzsp11 w("01");
    open(w);
    EXPECT_EQ(shown(w.grid()), QStringList({"X9", "6901234567890", "ab12", "N1"}));
    EXPECT_EQ(shown(w.grid(), 3).at(1), "9");
}

TEST_P(Pickers, GoodsOpenedWithAScannedCodeListsOnlyItsGoodsInAnyLetterCase)
{
    // DUP has the text as its own code and Y7 as its auxiliary barcode. The picker gets it in
    // small letters with spaces around it and must still find both.
    const qint64 a = shop->addGoods({"DUP", "甲", "J", "", snacks});
    const qint64 b = shop->addGoods({"Y7", "乙", "Y", "dup", snacks});
    load();
    sale::xzsp11 w("01", " dup ");
    open(w);
    EXPECT_EQ(shown(w.grid()), QStringList({"DUP", "Y7"}));
    // Moves from DUP to Y7 before choosing, so the id returned must be that of the current row and
    // not of the first one.
    QTest::keyClick(w.searchBox(), Qt::Key_Down);
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.id(), b);
    (void)a;
}

TEST_P(Pickers, GoodsWithAnUnknownCodeShowsNothingAndReturnsZero)
{
    load();
    sale::xzsp11 w("01", "NONE");
    open(w);
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);
    // With no row to choose, the button neither closes the window nor shows a message. The
    // customer and salesperson pickers ask whether to leave in the same case.
    child<QPushButton>(&w, "chooseButton")->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(shop->rec.boxes.empty());
    QTest::keyClick(w.searchBox(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    // 0 stands for no goods chosen.
    EXPECT_EQ(w.id(), 0);
}

// One search: the text typed and the first column expected afterwards, in list order. The
// salesperson list has names in that column, so there the codes are operator names.
struct SearchCase {
    const char *typed;
    QStringList codes;
};

TEST_P(Pickers, GoodsSearchFoldsLetterCaseOnBothSidesAndTakesTheTextAsAValue)
{
    load();
    sale::xzsp11 w("01");
    open(w);
    // The cases run one after another in the same window, so each also shows that the one before
    // left no filter behind.
    const std::vector<SearchCase> cases = {
        {"kkkl", {"6901234567890"}},          // pinyin initials, typed in lower case
        {"KkKl", {"6901234567890"}},
        {"ab", {"X9", "ab12"}},               // name Abc饼干 and pinyin ABCBG; the lower-case code
        {"AB1", {"ab12"}},                    // a code stored in lower case
        {"zb7", {"ab12"}},                    // the auxiliary barcode Zb77
        {"饼干", {"X9"}},
        {"690123", {"6901234567890"}},
        {"  mb  ", {"ab12"}},
        {"%", {}},                            // no pattern characters
        {"_", {}},
        {"' or 1=1 --", {}},
        {"TYSP", {}},                         // stopped goods are not in the list
        {"", {"X9", "6901234567890", "ab12"}},
        {"   ", {"X9", "6901234567890", "ab12"}},
    };
    for (const SearchCase &c : cases) {
        // Without clearing, the new text would be added to the last one.
        w.searchBox()->clear();
        testing_support::typeText(w.searchBox(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(w.grid()), c.codes) << c.typed;
        // The first match becomes the current row after each search, so Enter can take it at once.
        // An empty result leaves no current row.
        EXPECT_EQ(currentText(w.grid()), c.codes.isEmpty() ? QString() : c.codes.first()) << c.typed;
    }
}

TEST_P(Pickers, GoodsCategoryShowsOnlyTheGoodsFiledDirectlyUnderIt)
{
    load();
    sale::xzsp11 w("01");
    open(w);
    QTreeWidget *t = w.categories()->treelist();
    // Clicks a tree node by its key, an underscore and the category id. The ASSERT leaves only the
    // lambda, not the test.
    const auto click = [&](const QString &key) {
        QTreeWidgetItem *item = w.categories()->node(key);
        ASSERT_NE(item, nullptr) << key.toStdString();
        // The item's rectangle is in viewport coordinates, so an item scrolled out of view would
        // put the click outside the tree.
        t->scrollToItem(item);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(item).center());
    };
    click(QStringLiteral("_%1").arg(snacks));
    EXPECT_EQ(shown(w.grid()), QStringList({"X9", "ab12"}));
    click(QStringLiteral("_%1").arg(drinks));   // its goods are under its subcategory
    EXPECT_EQ(shown(w.grid()), QStringList());
    click(QStringLiteral("_%1").arg(soda));
    EXPECT_EQ(shown(w.grid()), QStringList({"6901234567890"}));
    // The search replaces the category filter, and the category the search.
    testing_support::typeText(w.searchBox(), "b");
    // Neither of these goods is filed under the soda category clicked just before, so the two
    // filters are not combined.
    EXPECT_EQ(shown(w.grid()), QStringList({"X9", "ab12"}));
    // The root node lists all active goods. Cola matches no "b", so its return shows that the
    // search no longer applies.
    click(QStringLiteral("_0"));
    EXPECT_EQ(shown(w.grid()), QStringList({"X9", "6901234567890", "ab12"}));
}

TEST_P(Pickers, GoodsKeysMoveTheRowFocusTheSearchChooseAndCancel)
{
    load();
    sale::xzsp11 w("01");
    open(w);
    QLineEdit *search = w.searchBox();
    // Typing and the arrow keys must work right after opening, so the focus has to start in the
    // search box.
    ASSERT_EQ(w.focusWidget(), search);
    // The arrow keys are sent to the search box but move the grid's current row. At either end the
    // row stays put and does not wrap round.
    QTest::keyClick(search, Qt::Key_Up);   // nothing above the first row
    EXPECT_EQ(currentText(w.grid()), "X9");
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);   // nothing below the last
    EXPECT_EQ(currentText(w.grid()), "ab12");
    QTest::keyClick(search, Qt::Key_Up);
    EXPECT_EQ(currentText(w.grid()), "6901234567890");

    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_Down);
    EXPECT_EQ(currentText(w.grid()), "ab12");
    // Home pressed in the grid goes to the search box instead of the first row.
    QTest::keyClick(w.grid(), Qt::Key_Home);
    EXPECT_EQ(w.focusWidget(), search);

    QTest::keyClick(search, Qt::Key_F1);
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_EQ(shop->rec.last().title, "快捷键");
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::Information);
    EXPECT_EQ(shop->rec.last().text, "此界面快捷键如下：\n\n"
                                     "↑      向上选择\n"
                                     "↓      向下选择\n"
                                     "Home    光标移至查询栏\n"
                                     "回车    选择\n"
                                     "ESC     取消");
    // The button must give the same text as F1, which the comparison with the first recorded box
    // checks.
    child<QPushButton>(&w, "helpButton")->click();
    EXPECT_EQ(shop->rec.boxes.size(), 2u);
    EXPECT_EQ(shop->rec.last().text, shop->rec.boxes.front().text);

    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The current row is still ab12 from the steps above. Neither Home nor the two help boxes
    // moved it.
    EXPECT_EQ(w.id(), bread);
}

TEST_P(Pickers, GoodsDoubleClickChoosesTheRowAndTheModalPickerReturnsIt)
{
    load();
    qint64 chosen = -1;
    // pickGoods() does not return until its window closes, so the steps to take inside it must be
    // set up before the call.
    testing_support::whenModal([&](QWidget *modal) {
        auto *w = qobject_cast<sale::xzsp11 *>(modal);
        // EXPECT with a check, not ASSERT: leaving the callback early would skip the closing step
        // below and the modal window would stay open.
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            xp::xpgrid *g = w->grid();
            // Row 1 is the second line of the list, cola. A picker that returned the first row
            // would give the biscuit and fail.
            const QRect cell = g->visualRect(g->model()->index(1, 1));
            // A click first, as a hand does: the view takes the double click on the row it pressed.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        }
        // If the double click did nothing, the window would keep pickGoods() from returning.
        // Closing it turns a hanging test into a failed one.
        if (modal->isVisible()) {
            ADD_FAILURE() << "the double click did not choose";
            modal->close();
        }
    });
    chosen = sale::pickGoods("01");
    EXPECT_EQ(chosen, cola);

    testing_support::whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(sale::pickGoods("01"), 0);
}

TEST_P(Pickers, NewGoodsSaysTheFormIsNotInstalledUntilItIs)
{
    load();
    sale::xzsp11 w("01", "ab12");
    open(w);
    child<QPushButton>(&w, "addButton")->click();
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_EQ(shop->rec.last().text, "商品资料程序尚未安装！");
    EXPECT_EQ(shop->rec.last().title, "提示");
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::Information);
    // With no goods form registered the list is left alone, still limited to the scanned code.
    EXPECT_EQ(shown(w.grid()), QStringList({"ab12"}));
}

TEST_P(Pickers, NewGoodsOpensTheGoodsFormThenListsEveryActiveGoodsWithoutAFilter)
{
    load();
    // Starts with one element, so an empty list afterwards shows both that the opener ran and that
    // it got no arguments.
    QVariantList passed{QStringLiteral("none")};
    WindowStandIn spzl("spzl", [&](const QVariantList &args) {
        passed = args;
        // Adds goods while the form is open, as a user would. N1 appears later only if the picker
        // reads its list again.
        shop->addGoods({"N1", "牛奶", "NN", "", snacks});
        return QVariant();
    });
    sale::xzsp11 w("01", "ab12");
    open(w);
    // Puts a search on top of the scanned code, so two filters are in force when the button is
    // clicked.
    testing_support::typeText(w.searchBox(), "mb");
    child<QPushButton>(&w, "addButton")->click();
    EXPECT_TRUE(passed.isEmpty());
    // Both filters are gone: the biscuit and cola match neither "ab12" nor "mb".
    EXPECT_EQ(shown(w.grid()), QStringList({"X9", "6901234567890", "ab12", "N1"}));
    EXPECT_TRUE(shop->rec.boxes.empty());
}

// Adding goods asks no right of anyone: not of the built-in administrator, who has no rights
// rows, nor of an operator without any, even where the goods form's name is registered.
TEST_P(Pickers, NewGoodsAsksNoRightOfTheAdministratorOrAnyOperator)
{
    // Enters the goods form among the things that need a right, but gives the right to nobody.
    shop->exec("INSERT INTO TabPermit (id, ModelKey, ModelName) VALUES (9, 'G01', '商品资料')");
    shop->exec("INSERT INTO TabUser (userName, userPassword) VALUES ('ANNA', 'x')");
    load();
    const int anna = shop->scalar("SELECT userId FROM TabUser WHERE userName = 'ANNA'").toInt();
    // User id 0 is the built-in administrator. Anna's id is read from the table, as the database
    // assigns it.
    for (const auto &[who, uid] : {std::pair<const char *, int>{"Admin", 0}, {"an operator without rights", anna}}) {
        SCOPED_TRACE(who);
        shop->app.uid = uid;
        shop->rec.boxes.clear();
        int opened = 0;
        WindowStandIn spzl("spzl", [&](const QVariantList &) {
            ++opened;
            // The code carries the user id, N0 in the first round, because the goods of one round
            // are still in the shop in the next.
            shop->addGoods({QStringLiteral("N%1").arg(uid), "牛奶", "NN", "", snacks});
            return QVariant();
        });
        sale::xzsp11 w("01");
        open(w);
        child<QPushButton>(&w, "addButton")->click();
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(shop->rec.texts().isEmpty()) << shop->rec.texts().join('|').toStdString();
        // Looks for the one code and not the whole list, which in the second round also holds N0.
        EXPECT_TRUE(shown(w.grid()).contains(QStringLiteral("N%1").arg(uid)));
    }
}

// ---- customer picker

class CustomerPicker : public Pickers {
protected:
    void SetUp() override
    {
        // Must come first: it creates the shop that the inserts below go into.
        Pickers::SetUp();
        zhang = addCustomer("VIP001", "张三", "ZS", "男", "13800001111", "北京路1号", "1980-05-06 00:00:00.000", 1);
        lily = addCustomer("vip002", "Lily", "LILY", "女", "020-88", "Main St", "1900-01-01 00:00:00.000", 1);
        gone = addCustomer("VIP003", "王五", "WW", "男", "139", "上海", nullptr, 2);
        // Two rows for one customer and none for the others: the list must add them up to 12 + 3.5
        // = 15.50 and show 0.00 for Lily.
        shop->exec("INSERT INTO TabMarks (CustomerId, MarksCount, MarksCount2) VALUES (?, ?, 0), (?, ?, 0)",
                   {zhang, shop->money(Money::fromInt(12)), zhang, shop->money(Money::parse("3.5").value())});
    }

    // Inserts one customer and returns its id. A null birth is stored as NULL. Balance, discount,
    // total spent, price level and contact are the same for all, so tests can expect fixed values.
    qint64 addCustomer(const char *code, const char *name, const char *pinyin, const char *sex, const char *tel,
                       const char *address, const char *birth, int active)
    {
        shop->exec("INSERT INTO TabCustomer (customerCode, customerName, customerPinYin, customerSex, customerTel, "
                   "customerAddress, customerBirth, isactive, customerBargin, customerBalance, customerCountMoney, "
                   "CustomerPrice, cont_person) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '售价2', '李四')",
                   {code, name, pinyin, sex, tel, address, birth ? QVariant(QString::fromLatin1(birth)) : QVariant(),
                    active, shop->money(Money::parse("0.95").value()),
                    shop->money(Money::parse("88.8").value()), shop->money(Money::fromInt(1000))});
        // Takes the highest id as that of the row just inserted. This holds as long as ids rise
        // and nothing else inserts in between.
        return shop->scalar("SELECT MAX(customerId) FROM TabCustomer").toLongLong();
    }

    qint64 zhang = 0, lily = 0, gone = 0;
};

TEST_P(CustomerPicker, ListShowsActiveCustomersWithTheirPointTotals)
{
    load();
    sale::xzkh w;
    open(w);
    EXPECT_EQ(w.windowTitle(), "选择客户");
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // The button for a new customer is shown only when the picker is built with true, as withAdd
    // is below.
    EXPECT_FALSE(w.addButton()->isVisible());
    QStringList headers;
    for (int c = 0; c < w.grid()->model()->columnCount(); ++c)
        headers << w.grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"编号", "名称", "会员卡金额", "性别", "电话", "折扣", "累计消费", "商品积分", "生日",
                                    "地址", "联系人", "售价"}));
    EXPECT_EQ(shown(w.grid(), 0), QStringList({"VIP001", "vip002"}));
    EXPECT_EQ(shown(w.grid(), 1), QStringList({"张三", "Lily"}));
    EXPECT_EQ(shown(w.grid(), 2), QStringList({"88.80", "88.80"}));
    EXPECT_EQ(shown(w.grid(), 5), QStringList({"0.95", "0.95"}));
    EXPECT_EQ(shown(w.grid(), 7), QStringList({"15.50", "0.00"}));
    // A birthday of 1900-01-01 counts as not known and shows as an empty cell.
    EXPECT_EQ(shown(w.grid(), 8), QStringList({"1980/05/06", ""}));
    EXPECT_EQ(shown(w.grid(), 10), QStringList({"李四", "李四"}));
    EXPECT_EQ(shown(w.grid(), 11), QStringList({"售价2", "售价2"}));

    sale::xzkh withAdd(true);
    open(withAdd);
    EXPECT_TRUE(withAdd.addButton()->isVisible());
    EXPECT_EQ(withAdd.addButton()->toolTip(), "新增客户");
}

// The columns of codes, numbers and dates are wide enough for long values of their kind:
// a code the till made, eleven-digit phones, large amounts.
TEST_P(CustomerPicker, ColumnsAreWideEnoughForTheirValues)
{
    shop->exec("INSERT INTO TabCustomer (customerCode, customerName, customerTel, customerBirth, isactive, "
               "customerBargin, customerBalance, customerCountMoney, CustomerPrice) "
               "VALUES ('KH27010100001', '赵六', '13912345678', '1999-12-28 00:00:00.000', 1, ?, ?, ?, '售价4')",
               {shop->money(Money::parse("0.88").value()), shop->money(Money::parse("99999.99").value()),
                shop->money(Money::parse("1234567.89").value())});
    load();
    sale::xzkh w;
    open(w);
    xp::xpgrid *g = w.grid();
    ASSERT_TRUE(shown(g, 0).contains("KH27010100001"));
    for (const char *caption : {"编号", "会员卡金额", "电话", "折扣", "累计消费", "商品积分", "生日", "售价"}) {
        // The column is looked up by its caption, so the test does not depend on the order of
        // columns. A caption that is not found stays -1 and stops the test.
        int column = -1;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (g->model()->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(caption))
                column = c;
        ASSERT_GE(column, 0) << caption;
        // What each shown value needs, as the list draws it, and a grid line.
        int needed = 0;
        // Takes the widest value over all rows, so the long code and amounts inserted above set
        // the width that is required.
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            QStyleOptionViewItem option;
            option.initFrom(g);
            option.font = g->font();
            needed = std::max(needed, g->itemDelegate()->sizeHint(option, g->model()->index(r, column)).width() + 1);
        }
        EXPECT_GE(g->columnWidth(column), needed) << caption;
    }
}

TEST_P(CustomerPicker, SearchFoldsLetterCaseOnBothSides)
{
    load();
    sale::xzkh w;
    open(w);
    // Covers each field the search looks in: code, name, pinyin, phone, address and sex. The
    // stopped customer must not turn up even by exact initials.
    const std::vector<SearchCase> cases = {
        {"vip", {"VIP001", "vip002"}},   // codes in either case
        {"VIP00", {"VIP001", "vip002"}},
        {"lily", {"vip002"}},
        {"main", {"vip002"}},
        {"zs", {"VIP001"}},
        {"138", {"VIP001"}},
        {"北京", {"VIP001"}},
        {"女", {"vip002"}},
        {"WW", {}},                     // a stopped customer
        {"%", {}},
        {"", {"VIP001", "vip002"}},
    };
    for (const SearchCase &c : cases) {
        w.searchBox()->clear();
        testing_support::typeText(w.searchBox(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(w.grid()), c.codes) << c.typed;
    }
}

TEST_P(CustomerPicker, EnterChoosesTheCurrentCustomerAndEscapeReturnsZero)
{
    load();
    sale::xzkh w;
    open(w);
    testing_support::typeText(w.searchBox(), "lily");
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The window also gives its result in the Str property, here the customer id alone.
    EXPECT_EQ(w.property("Str").toLongLong(), lily);

    testing_support::whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(sale::pickCustomer(), 0);
    // Chooses without moving first, so the first row, 张三, is taken.
    testing_support::whenModal([](QWidget *modal) { child<QPushButton>(modal, "chooseButton")->click(); });
    EXPECT_EQ(sale::pickCustomer(), zhang);
}

TEST_P(CustomerPicker, ChoosingWithoutARowAsksWhetherToLeave)
{
    load();
    sale::xzkh w;
    open(w);
    testing_support::typeText(w.searchBox(), "nobody");
    // The answer must be set before the key press, because the question is asked and answered
    // while that key is handled.
    shop->rec.answers = {platform::Answer::No};
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_EQ(shop->rec.last().text, "没有选择客户,是否退出?");
    EXPECT_EQ(shop->rec.last().title, "提示");
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::Question);
    EXPECT_EQ(shop->rec.last().buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(w.isVisible());
    // Yes closes the window without a customer, so the id is 0, the same as after Escape.
    shop->rec.answers = {platform::Answer::Yes};
    child<QPushButton>(&w, "chooseButton")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.id(), 0);
}

TEST_P(CustomerPicker, AListThatCannotBeReadIsReportedAndOpensNothing)
{
    load();
    // Dropped only after load(), so opening the data succeeds and the failure falls in the
    // picker's own start().
    shop->exec("DROP TABLE TabMarks");
    sale::xzkh w;
    EXPECT_FALSE(w.start());
    ASSERT_EQ(shop->rec.boxes.size(), 2u);
    EXPECT_EQ(shop->rec.boxes[0].text, "连接数据库出现问题，请重启电脑！如果不行，请联系维护人员！");
    EXPECT_TRUE(shop->rec.boxes[1].text.startsWith("读取数据发生错误！错误信息为：")) << shop->rec.boxes[1].text.toStdString();

    // Guards against a hang: should a window open after all, it is closed so that pickCustomer()
    // can return.
    testing_support::whenModal([](QWidget *modal) { modal->close(); }, 500);
    // A failed read gives the same 0 as a cancelled choice. Only the message boxes tell the two
    // apart.
    EXPECT_EQ(sale::pickCustomer(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_P(CustomerPicker, NewCustomerOpensTheRecordFormOverTheEditableCustomers)
{
    shop->exec("INSERT INTO TabSortCustomer (customerId, customerName) VALUES (1, '会员')");
    // Lily alone is left without a category, so the form's cursor should hold 张三 and the stopped
    // 王五, two rows in all.
    shop->exec("UPDATE TabCustomer SET customerSort = 1 WHERE customerId <> ?", {lily});
    load();
    sale::xzkh w(true);
    open(w);
    w.addButton()->click();
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_EQ(shop->rec.last().text, "客户资料程序尚未安装！");

    QVariantList passed;
    qint64 editable = -1;
    WindowStandIn khzl("khzl", [&](const QVariantList &args) {
        passed = args;
        // Looked up inside the opener because the cursor must be open at the moment the form
        // starts. -1 would mean there is none.
        cursor::Cursor *c = cursor::Engine::instance().cursor("tabcustomers");
        editable = c ? c->rowCount() : -1;
        if (c) {
            EXPECT_EQ(c->columnIndex("customersortname") >= 0, true);
            EXPECT_EQ(c->columnIndex("activename") >= 0, true);
        }
        // Stands for a customer entered in the form. It has no category, yet the picker must list
        // it after reading again.
        shop->exec("INSERT INTO TabCustomer (customerCode, customerName, isactive) VALUES ('VIP009', '新客', 1)");
        return QVariant();
    });
    w.addButton()->click();
    EXPECT_EQ(passed, QVariantList({-1, -1, -1, 0}));
    EXPECT_EQ(editable, 2);   // the customers of a category, active or stopped
    // The picker keeps to active customers: the stopped one was in the form's cursor but does not
    // enter this list.
    EXPECT_EQ(shown(w.grid()), QStringList({"VIP001", "vip002", "VIP009"}));
}

// ---- salesperson picker

TEST_P(Pickers, SalespersonListHoldsEveryOperatorAndAdmin)
{
    shop->exec("INSERT INTO TabUser (userName, userPassword) VALUES ('ANNA', 'x'), ('admiral', 'x')");
    const qint64 anna = shop->scalar("SELECT userId FROM TabUser WHERE userName = 'ANNA'").toLongLong();
    load();
    sale::xzdgy w;
    open(w);
    EXPECT_EQ(w.windowTitle(), "选择导购员");
    // Admin stands after the operators from the table.
    EXPECT_EQ(shown(w.grid()), QStringList({"ANNA", "admiral", "Admin"}));
    EXPECT_EQ(w.grid()->columnWidth(0), 150);

    // "adm" fits both admiral and Admin, while "admin" parts them at the fifth letter. Letter case
    // does not count on either side.
    const std::vector<SearchCase> cases = {
        {"admin", {"Admin"}}, {"ADMIN", {"Admin"}}, {"adm", {"admiral", "Admin"}},
        {"ann", {"ANNA"}},    {"%", {}},            {"", {"ANNA", "admiral", "Admin"}},
    };
    for (const SearchCase &c : cases) {
        w.searchBox()->clear();
        testing_support::typeText(w.searchBox(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(w.grid()), c.codes) << c.typed;
    }
    w.searchBox()->clear();
    // An operator can be found by number too. ANNA must be on top when her id is typed.
    testing_support::typeText(w.searchBox(), QString::number(anna));
    EXPECT_EQ(shown(w.grid()).first(), "ANNA");

    w.searchBox()->clear();
    testing_support::typeText(w.searchBox(), "admin");
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The result is one string: the user id, a line break of CR and LF, then the name. Admin has
    // id 0, so 0 cannot mean no choice here.
    EXPECT_EQ(w.property("Str").toString(), "0\r\nAdmin");
}

TEST_P(Pickers, SalespersonCancelledOrLeftWithoutAChoiceGivesMinusOne)
{
    shop->exec("INSERT INTO TabUser (userName, userPassword) VALUES ('ANNA', 'x')");
    const qint64 anna = shop->scalar("SELECT userId FROM TabUser WHERE userName = 'ANNA'").toLongLong();
    load();
    testing_support::whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // Cancelling gives -1 and a single space for the name. It is still a value, unlike the empty
    // optional of a failed query.
    EXPECT_EQ(sale::pickSalesperson(), std::optional<QString>("-1\r\n "));
    testing_support::whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_EQ(sale::pickSalesperson(), std::optional<QString>(QString::number(anna) + "\r\nANNA"));

    sale::xzdgy w;
    open(w);
    testing_support::typeText(w.searchBox(), "nobody");
    shop->rec.answers = {platform::Answer::No};
    child<QPushButton>(&w, "chooseButton")->click();
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_EQ(shop->rec.last().text, "没有选择导购员,是否退出?");
    EXPECT_EQ(shop->rec.last().title, "提示");
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::Question);
    EXPECT_TRUE(w.isVisible());
    shop->rec.answers = {platform::Answer::Yes};
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    // Leaving by Yes counts as cancelling even though it began with the choose key, and gives the
    // same text as Escape.
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(w.property("Str").toString(), "-1\r\n ");
}

TEST_P(Pickers, SalespersonQueryThatFailsIsReportedAndOpensNothing)
{
    load();
    shop->exec("DROP TABLE TabUser");
    testing_support::whenModal([](QWidget *modal) { modal->close(); }, 500);
    // No value at all, so a caller can tell a failed query from a cancelled choice, which returns
    // text beginning with -1.
    EXPECT_EQ(sale::pickSalesperson(), std::nullopt);
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_EQ(shop->rec.last().text, "数据库发生错误!");
    EXPECT_EQ(shop->rec.last().title, "错误");
}

// The scanning window's "…" opens the goods picker through the window table for the
// till's warehouse and puts the chosen goods on the bill.
TEST(GoodsPickerInTheSaleWindow, TheChosenGoodsGoesOnTheBill)
{
    // Uses the sale window's own shop, not the Pickers fixture. Its goods take the name third and
    // a price fourth.
    sale_test::SaleWindows w;
    w.shop.addGoods({"6901", "", "可乐", "5.00"});
    const qint64 bread = w.shop.addGoods({"ab12", "", "面包", "2.50"});
    w.shop.load();
    // The button finds the picker by way of the window table, so the pickers must be registered
    // before it is clicked.
    sale::registerPickerWindows();
    sale::perpos2 *p = sale::perpos2::open();
    ASSERT_NE(p, nullptr);
    testing_support::whenModal([](QWidget *modal) {
        auto *picker = qobject_cast<sale::xzsp11 *>(modal);
        EXPECT_NE(picker, nullptr);
        if (picker) {
            EXPECT_EQ(picker->warehouse(), "01");
            // Leaves only ab12, stored in small letters. The other code, 6901, does not match, so
            // Return takes the bread.
            testing_support::typeText(picker->searchBox(), "AB");
        }
        QTest::keyClick(modal, Qt::Key_Return);
    });
    // The click returns only after the picker has closed, so the bill can be checked on the next
    // line.
    child<QPushButton>(p->pos(), "pick")->click();
    ASSERT_EQ(p->bill().lineCount(), 1);
    cursor::Cursor *lines = p->bill().lines();
    EXPECT_EQ(lines->value(lines->rowIds().front(), sale::line::GoodsId).toLongLong(), bread);
}

INSTANTIATE_FOR_DRIVERS(Pickers);
// The derived fixture is a test suite of its own and needs its own list of drivers. The line above
// does not cover it.
INSTANTIATE_FOR_DRIVERS(CustomerPicker);

} // namespace
