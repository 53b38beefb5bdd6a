// The sale windows for real on the offscreen platform: opening, switching and closing
// through the slot table, the refusals, the close question, the key table, the barcode
// box and the help text.

#include "windowfixture.h"

#include "cursor.h"
#include "sprmain.h"
#include "sprposmodify.h"
#include "xpgrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "windows.h"

#include <gtest/gtest.h>

namespace {

using sale::perpos2;
using sale_test::m;
using sale_test::press;
using sale_test::SaleWindows;

QStringList shownBoxes(const SaleWindows &w) { return sale_test::shownBoxes(w.shop.rec); }

void addShopGoods(SaleWindows &w)
{
    w.shop.addGoods({"6901", "", "可乐", "5.00", "4.00", 1, "3.00"});
    w.shop.addGoods({"ab12", "", "苹果", "8.00"});
    w.shop.load();
}

void scan(perpos2 *p, const QString &code)
{
    QLineEdit *box = p->pos()->barcode();
    box->setFocus();
    QTest::keyClicks(box, code);
    QTest::keyClick(box, Qt::Key_Return);
}

TEST(SaleWindow, OpensWithItsControlsAndAFreshBill)
{
    SaleWindows w;
    addShopGoods(w);
    w.shop.setting("收银台", "  一号收银台 ");
    w.shop.app.UserName = "ANNA(早班)";
    w.shop.app.UserLoginTime = "2026/12/30 08:00:00";
    perpos2 *p = perpos2::open();
    ASSERT_NE(p, nullptr);
    sale::ScanWindow *pos = p->pos();
    EXPECT_EQ(pos->windowTitle(), "前台POS销售");
    EXPECT_EQ(pos->objectName(), "POS");
    EXPECT_FALSE(pos->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(pos->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(pos->isVisible());
    EXPECT_EQ(pos->findChild<QLabel *>("title")->text(), "一号收银台");
    EXPECT_EQ(pos->findChild<QLabel *>("bUser")->text(), "ANNA(早班)");
    EXPECT_EQ(pos->findChild<QLabel *>("bLoginTime")->text(), "2026/12/30 08:00:00");
    EXPECT_TRUE(pos->findChild<QLabel *>("bMachine")->text().contains(" # "));
    EXPECT_FALSE(pos->findChild<QLabel *>("BTime")->text().isEmpty());
    EXPECT_EQ(pos->clock()->interval(), 1000);
    EXPECT_TRUE(pos->clock()->isActive());
    EXPECT_EQ(pos->totalBox()->text(), "0.00");
    EXPECT_FALSE(pos->totalBox()->isEnabled());
    EXPECT_EQ(pos->warehouseBox()->text(), "01");
    EXPECT_FALSE(pos->warehouseBox()->isVisible());
    EXPECT_EQ(p->bill().listName(), "List" + QString::number(p->handle()));
    EXPECT_EQ(p->bill().employee, 0);
    EXPECT_EQ(w.shop.app.OpenCount, 1);
    EXPECT_EQ(w.shop.app.openarr[0], p->handle());

    // Buttons with their tool tips.
    const QList<std::pair<const char *, const char *>> buttons = {
        {"帮助 F1", "查看帮助"}, {"锁屏 F2", "锁定屏幕"}, {"新窗口 F3", "新打开销售窗口"}, {"收款 F4", "保存当前内容"},
        {"开钱箱 F5", "打开钱箱"}, {"计算器 F6", "调用计算器"}, {"当前报表 F7", "打印当前操作员日报信息"},
        {"交接班 F8", "交接班"}, {"设置硬件 F9", "设置硬件信息"}, {"退出 F12", "退出当前窗口"}};
    QStringList found;
    for (QPushButton *b : pos->findChildren<QPushButton *>())
        if (b->isVisibleTo(pos) && !b->toolTip().isEmpty())
            found << b->text() + "=" + b->toolTip();
    for (const auto &[caption, tip] : buttons)
        EXPECT_TRUE(found.contains(QString::fromUtf8(caption) + "=" + QString::fromUtf8(tip))) << caption;
    EXPECT_FALSE(pos->findChild<QPushButton *>("blackWhite")->isVisibleTo(pos));

    // The grid's columns with their widths.
    xp::xpgrid *grid = pos->grid();
    ASSERT_EQ(grid->columnCount(), 8);
    const QStringList headers{"条码", "商品名称", "单位", "参考价", "折扣", "数量", "单价", "金额"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(grid->column(i).caption, headers[i]);
    EXPECT_EQ(grid->column(0).width, 180);
    EXPECT_EQ(grid->column(1).width, std::max(10, grid->width() - 650));
    // The keyword masks with the shop's decimals.
    EXPECT_TRUE(grid->column(3).mask.endsWith(".99")) << grid->column(3).mask.toStdString();
    EXPECT_EQ(grid->column(4).mask, "9.99");
    EXPECT_TRUE(grid->column(5).mask.endsWith(".999")) << grid->column(5).mask.toStdString();
    EXPECT_EQ(grid->column(7).width, 110);
}

TEST(SaleWindow, ThreeWindowsSwitchWithPAndClosingTheFirstShowsTheSecond)
{
    SaleWindows w;
    addShopGoods(w);
    perpos2 *a = perpos2::open();
    scan(a, "6901");
    perpos2 *b = perpos2::open();
    perpos2 *c = perpos2::open();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(w.shown(), c);
    EXPECT_EQ(w.shop.app.OpenCount, 3);
    press(c->pos()->barcode(), Qt::Key_P, "p");
    EXPECT_EQ(w.shown(), a);
    // The hidden bill stayed as it was.
    EXPECT_EQ(a->bill().total(), m("5.00"));
    press(a->pos()->barcode(), Qt::Key_P, "p");
    EXPECT_EQ(w.shown(), b);
    press(b->pos()->barcode(), Qt::Key_P, "p");
    EXPECT_EQ(w.shown(), c);
    // An upper-case P is typed.
    press(c->pos()->barcode(), Qt::Key_P, "P");
    EXPECT_EQ(w.shown(), c);
    EXPECT_EQ(c->pos()->barcode()->text(), "P");

    // F12 on the window of slot 1 shows the window of slot 2.
    press(c->pos()->barcode(), Qt::Key_P, "p");
    ASSERT_EQ(w.shown(), a);
    w.shop.rec.answers = {platform::Answer::Yes};
    press(a->pos()->barcode(), Qt::Key_F12);
    EXPECT_EQ(shownBoxes(w), QStringList{"提示|本窗口还有未结帐的商品，确定要关闭吗？"});
    EXPECT_EQ(w.shop.rec.last().icon, platform::Icon::Question);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.shown(), b);
    EXPECT_EQ(w.shop.app.OpenCount, 2);
    EXPECT_EQ(w.shop.app.openarr[0], 0);
    EXPECT_EQ(cursor::Engine::instance().cursor("List" + QString::number(b->handle() - 1)), nullptr);
    EXPECT_EQ(perpos2::openSets(), (QList<perpos2 *>{b, c}));
}

TEST(SaleWindow, TheCloseQuestionKeepsTheBillOnNo)
{
    SaleWindows w;
    addShopGoods(w);
    perpos2 *a = perpos2::open();
    scan(a, "6901");
    w.shop.rec.answers = {platform::Answer::No};
    press(a->pos()->barcode(), Qt::Key_F12);
    EXPECT_EQ(w.shop.rec.boxes.size(), 1u);
    EXPECT_EQ(w.shown(), a);
    EXPECT_EQ(a->bill().lineCount(), 1);
    // Ctrl+W closes too; an empty bill goes without a question.
    a->bill().createtable(0);
    press(a->pos()->barcode(), Qt::Key_W, QString(), Qt::ControlModifier);
    EXPECT_EQ(w.shop.rec.boxes.size(), 1u);
    EXPECT_EQ(w.shop.app.OpenCount, 0);
    EXPECT_TRUE(perpos2::openSets().isEmpty());
}

TEST(SaleWindow, TheTwentyFirstIsRefusedBeforeAnythingIsBuilt)
{
    SaleWindows w;
    w.shop.load();
    std::vector<perpos2 *> open;
    for (int i = 0; i < 20; ++i)
        open.push_back(perpos2::open());
    ASSERT_EQ(w.shop.app.OpenCount, 20);
    const int windows = QApplication::topLevelWidgets().size();
    press(open.back()->pos()->barcode(), Qt::Key_F3);
    EXPECT_EQ(shownBoxes(w), QStringList{"POS前台提示|打开页面过多，请先关闭！"});
    EXPECT_EQ(w.shop.rec.last().icon, platform::Icon::Question);
    EXPECT_EQ(w.shop.rec.last().buttons, platform::Buttons::Ok);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(w.shown(), open.back());
    EXPECT_EQ(w.shop.app.OpenCount, 20);
    // A freed slot is taken by the next opening.
    open[4]->close();
    perpos2 *again = perpos2::open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(w.shop.app.openarr[4], again->handle());
}

TEST(SaleWindow, ARefusedRightShowsTheMenuOnlyWhenNoSaleWindowIsLeft)
{
    SaleWindows w;
    w.shop.database().exec("INSERT INTO TabPermit (ModelName) VALUES ('前台POS销售')");
    w.shop.database().exec("INSERT INTO TabUser (userName) VALUES ('ANNA')");
    w.shop.load();
    till::sprmain menu;
    ASSERT_TRUE(menu.openModeless());
    QWidget *menuButtons = menu.findChild<QWidget *>("buttons");
    ASSERT_NE(menuButtons, nullptr);

    // The administrator has every right: one window opens and the menu's controls go.
    menu.openSale();
    ASSERT_EQ(w.shop.app.OpenCount, 1);
    perpos2 *first = w.shown();
    EXPECT_TRUE(menuButtons->isHidden());

    // An operator without the right asks for another from F3: refused, the window stays
    // and the menu stays hidden.
    w.shop.app.uid = 1;
    press(first->pos()->barcode(), Qt::Key_F3);
    EXPECT_EQ(shownBoxes(w), QStringList{"错误|对不起,你无权使用此功能!"});
    EXPECT_EQ(w.shop.app.OpenCount, 1);
    EXPECT_EQ(w.shown(), first);
    EXPECT_TRUE(menuButtons->isHidden());

    // Closing the last window brings the menu back; a refused opening from the menu too.
    first->close();
    EXPECT_FALSE(menuButtons->isHidden());
    menu.openSale();
    EXPECT_EQ(w.shop.app.OpenCount, 0);
    EXPECT_FALSE(menuButtons->isHidden());
    EXPECT_EQ(w.shop.rec.boxes.size(), 2u);
}

TEST(ScanKeys, TheKeyTableActsOnTheWindowAlsoWhileTheBoxHoldsText)
{
    SaleWindows w;
    addShopGoods(w);
    perpos2 *p = perpos2::open();
    QLineEdit *box = p->pos()->barcode();
    scan(p, "ab12");
    scan(p, "6901");
    EXPECT_EQ(p->bill().lineCount(), 2);
    EXPECT_EQ(p->pos()->totalBox()->text(), "13.00");
    EXPECT_TRUE(box->text().isEmpty());
    cursor::Cursor *l = p->bill().lines();
    const std::vector<qint64> rows = l->rowIds();
    EXPECT_EQ(l->current(), rows[1]);

    // Typed letters become upper case; the line keys do not go into the box.
    QTest::keyClicks(box, "x1");
    EXPECT_EQ(box->text(), "X1");
    // "/", "*" and "-" open the line editor on the current line; a cancel changes nothing.
    QStringList editors;
    for (const auto &[key, text] : {std::pair{Qt::Key_Slash, "/"}, std::pair{Qt::Key_Asterisk, "*"},
                                    std::pair{Qt::Key_Minus, "-"}}) {
        testing_support::whenModal([&](QWidget *modal) {
            editors << modal->objectName();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        press(box, key, text);
    }
    EXPECT_EQ(editors, QStringList({"sprposmodify", "sprposmodify", "sprposmodify"}));
    EXPECT_EQ(box->text(), "X1");
    EXPECT_EQ(p->pos()->totalBox()->text(), "13.00");
    // A saved change reaches the total.
    testing_support::whenModal([&](QWidget *modal) {
        auto *editor = static_cast<sale::sprposmodify *>(modal);
        editor->quantityBox()->setValue(m("3"));
        QTest::mouseClick(editor->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    });
    press(box, Qt::Key_Slash, "/");
    EXPECT_EQ(l->value(rows[1], sale::line::Quantity).value<Money>(), m("3"));
    EXPECT_EQ(p->pos()->totalBox()->text(), "23.00");
    box->clear();

    // Up, Down past the last line (none current: the line keys do nothing), Up back.
    press(box, Qt::Key_Up);
    EXPECT_EQ(l->current(), rows[0]);
    press(box, Qt::Key_Up);
    EXPECT_EQ(l->current(), rows[0]);
    press(box, Qt::Key_Down);
    press(box, Qt::Key_Down);
    EXPECT_TRUE(l->eof());
    {
        // Any editor that opened now would be closed here and noted.
        bool editorOpened = false;
        QTimer guard;
        guard.setInterval(10);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                editorOpened = true;
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        guard.start();
        press(box, Qt::Key_Slash, "/");
        press(box, Qt::Key_Delete);
        guard.stop();
        EXPECT_FALSE(editorOpened);
    }
    EXPECT_TRUE(w.shop.rec.boxes.empty());
    press(box, Qt::Key_Up);
    EXPECT_EQ(l->current(), rows[1]);

    // Delete asks with the goods' name; No keeps the line, Yes removes it.
    w.shop.rec.answers = {platform::Answer::No, platform::Answer::Yes};
    press(box, Qt::Key_Delete);
    EXPECT_EQ(p->bill().lineCount(), 2);
    press(box, Qt::Key_Delete);
    EXPECT_EQ(shownBoxes(w), QStringList({"提示|你确定要删除'可乐'吗?", "提示|你确定要删除'可乐'吗?"}));
    EXPECT_EQ(p->bill().lineCount(), 1);
    EXPECT_EQ(l->current(), rows[0]);
    EXPECT_EQ(p->pos()->totalBox()->text(), "8.00");
    w.opened.clear();

    // F7, F8, F9 through the window table.
    press(box, Qt::Key_F7);
    press(box, Qt::Key_F8);
    press(box, Qt::Key_F9);
    EXPECT_EQ(w.opened, QStringList({"sprsyrb", "sprsyrb|C", "yjsz|SZ"}));

    // Enter on the grid adds the code in the box.
    box->setText("6901");
    QTest::keyClick(p->pos()->grid(), Qt::Key_Return);
    EXPECT_EQ(p->bill().lineCount(), 2);
    EXPECT_TRUE(box->text().isEmpty());

    // "+" shows the payment window with the total; Esc hides it, the bill untouched.
    bool shownPayment = false;
    testing_support::whenModal([&](QWidget *modal) {
        shownPayment = modal->objectName() == "sk" && modal->windowTitle() == "收款";
        EXPECT_EQ(modal->findChild<QLineEdit *>("sdje")->text().toStdString(), "13.00");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    press(box, Qt::Key_Plus, "+");
    EXPECT_TRUE(shownPayment);
    EXPECT_EQ(p->bill().lineCount(), 2);

    // Deleting every line leaves the total 0.
    w.shop.rec.answers = {platform::Answer::Yes, platform::Answer::Yes};
    press(box, Qt::Key_Delete);
    press(box, Qt::Key_Delete);
    EXPECT_EQ(p->bill().lineCount(), 0);
    EXPECT_EQ(p->pos()->totalBox()->text(), "0.00");
}

TEST(ScanKeys, TheBarcodeBoxTakesFifteenCharactersAndSwallowsBackspaceWhenEmpty)
{
    SaleWindows w;
    addShopGoods(w);
    perpos2 *p = perpos2::open();
    QLineEdit *box = p->pos()->barcode();
    QTest::keyClicks(box, "1234567890abcdefg");
    EXPECT_EQ(box->text(), "1234567890ABCDE");
    box->clear();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(p->bill().lineCount(), 0);
    EXPECT_TRUE(w.shop.rec.boxes.empty());
    // An unknown code stays in the box for correction.
    scan(p, "999");
    EXPECT_EQ(box->text(), "999");
    EXPECT_EQ(p->bill().lineCount(), 0);
}

TEST(ScanKeys, F1ShowsTheHelpText)
{
    SaleWindows w;
    w.shop.load();
    perpos2 *p = perpos2::open();
    press(p->pos()->barcode(), Qt::Key_F1);
    ASSERT_EQ(w.shop.rec.boxes.size(), 1u);
    const auto &box = w.shop.rec.boxes[0];
    EXPECT_EQ(box.title, "提示");
    EXPECT_EQ(box.icon, platform::Icon::Information);
    const QStringList lines = box.text.split('\n');
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[0], "针对标准PC键盘，请尽量使用小键盘操作，快捷键如下：");
    // Each line is a key label, spaces, and its text; empty lines between the groups.
    const QStringList keys{"", "", "↑", "↓", "Delete", "", "/", "*", "-", "", "+", "", "P", "", "", "ESC", "↑", "↓",
                           "Delete", "", "PageDown", "PageUp", "Home", "End", "/", "*", "", "回车", "+", "F5"};
    const QStringList texts{"", "", "向上选择一商品", "向下选择一商品", "删除选定商品", "", "修改数量", "修改单价", "修改折扣", "",
                            "结帐", "", "切换销售界面", "", "", "取消", "向上选择一付款方式", "向下选择一付款方式",
                            "删除选定付款方式", "", "更改付款方式", "更改销售类别（销售或退货）", "实收栏设置焦点",
                            "会员编号设置焦点", "欠款或非欠款切换", "导购员设置焦点", "", "增加一种付款",
                            "结帐，F4键相同(对于纯现金结帐，不需增加付款方式)", "结帐，不打印单据"};
    for (int i = 2; i < 30; ++i) {
        if (keys[i].isEmpty() && i != 14) {
            EXPECT_TRUE(lines[i].isEmpty()) << i;
            continue;
        }
        if (i == 14) {
            EXPECT_EQ(lines[i], "结帐窗口对应快捷键：");
            continue;
        }
        EXPECT_TRUE(lines[i].startsWith(keys[i])) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith(texts[i])) << lines[i].toStdString();
        const QString gap = lines[i].mid(keys[i].size(), lines[i].size() - keys[i].size() - texts[i].size());
        EXPECT_FALSE(gap.isEmpty()) << i;
        for (QChar c : gap)
            EXPECT_TRUE(c == QChar(0x3000) || (i == 29 && c == ' ')) << i;
    }
}

} // namespace
