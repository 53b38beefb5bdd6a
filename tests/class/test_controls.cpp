/*
 * Drives the form controls as a user would, with key clicks, focus changes, mouse clicks and
 * context menu events, and compares their texts, selections, menus and styles with fixed
 * expectations. Tests that build widgets declare an EnvironmentScope ahead of them, so that the
 * widgets are destroyed while the environment and its folder still exist. Settings such as the
 * number of decimals are put into that environment before the boxes are made. The Focused fixture
 * supplies an active window and a way to inspect a popup menu; the closing test renders a window
 * to a picture instead of comparing values.
 */
#include "buttons.h"
#include "controls.h"
#include "editmenu.h"
#include "fixture.h"
#include "xpform.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace classtest;

namespace {

struct MaskCase {
    const char *kind;   // "amount" or "price"
    int width;
    // Empty stands for a setting that gives no answer; the row using it expects 15 nines, the mask
    // a price of that width gets with 0 decimals.
    std::optional<int> decimals;
    QString mask;       // the mask text the rule gives
    QString typed;
    QString shown;      // what the box holds after typing
};

TEST(NumericBoxes, MaskFollowsWidthAndDecimals)
{
    // The masks fit one character per 7 pixels, the point included, with at most 15 characters and
    // at least one integer place. Width 70 with 2 decimals gives 10 characters: 7 digits, the
    // point and 2 digits. Width 300 would give 42 and stops at 15. Width 21 leaves 3 - 1 - 2 = 0
    // integer places, so one is kept and the mask grows to 4 characters.
    const MaskCase cases[] = {
        {"amount", 70, 0, QStringLiteral("9999999999"), QStringLiteral("123456789012"), QStringLiteral("1234567890")},
        {"amount", 70, 0, QStringLiteral("9999999999"), QStringLiteral("12.5"), QStringLiteral("125")},
        {"amount", 70, 2, QStringLiteral("9999999.99"), QStringLiteral("12345678.123"), QStringLiteral("1234567.12")},
        {"price", 140, 2, QStringLiteral("999999999999.99"), QStringLiteral("3.456"), QStringLiteral("3.45")},
        {"price", 300, 2, QStringLiteral("999999999999.99"), QStringLiteral("-7.1"), QStringLiteral("-7.1")},
        {"price", 140, std::nullopt, QStringLiteral("999999999999999"), QStringLiteral("4.5"), QStringLiteral("45")},
        // Too narrow for its decimals: one place before the point stays.
        {"price", 21, 2, QStringLiteral("9.99"), QStringLiteral("12.345"), QStringLiteral("1.34")},
        {"amount", 35, 4, QStringLiteral("9.9999"), QStringLiteral("0.12345"), QStringLiteral("0.1234")},
        {"amount", 6, 0, QStringLiteral("9"), QStringLiteral("42"), QStringLiteral("4")},
    };
    for (const MaskCase &c : cases) {
        EnvironmentScope scope;
        // Both settings get the same value, so a row need not care which of them its kind of box
        // reads. The captured row outlives the scope, which ends with the loop pass.
        scope.env().amountDecimals = [&]() { return c.decimals; };
        scope.env().priceDecimals = [&]() { return c.decimals; };
        xp::xpform w;
        auto *layout = new QVBoxLayout(&w);
        xp::NumberBox *box = QByteArray(c.kind) == "amount" ? static_cast<xp::NumberBox *>(new xp::amount(&w, c.width))
                                                            : new xp::price(&w, c.width);
        layout->addWidget(box);
        auto *other = new xp::xptext(&w);
        layout->addWidget(other);
        w.show();
        QApplication::setActiveWindow(&w);
        // Entering by Tab selects the whole content, which the typing below relies on: without the
        // selection the keys would be added to the initial zero.
        box->setFocus(Qt::TabFocusReason);
        const std::string what = std::string(c.kind) + " " + std::to_string(c.width) + " typing " + c.typed.toStdString();
        EXPECT_EQ(box->mask().text(), c.mask) << what;
        // An untouched box shows zero with all its decimals: "0.00" for 2 decimals, plain "0" for
        // a mask without a point.
        EXPECT_EQ(box->text(), c.mask.contains(u'.') ? QStringLiteral("0.") + QString(box->mask().decimals, u'0') : QStringLiteral("0")) << what;
        // The first key replaces the selected value.
        QTest::keyClicks(box, c.typed);
        // Keys that do not fit are dropped one by one and the later ones still count. With mask
        // 9.99, "12.345" keeps 1, refuses 2, takes the point, 3 and 4, and refuses 5, which leaves
        // "1.34". Without decimals the point itself is refused, so "12.5" becomes "125".
        EXPECT_EQ(box->text(), c.shown) << what;
    }
}

TEST(NumericBoxes, ValueIsExactAndFormattedOnLeaving)
{
    EnvironmentScope scope;
    scope.env().priceDecimals = []() { return 2; };
    xp::xpform w;
    auto *layout = new QVBoxLayout(&w);
    auto *p = new xp::price(&w, 140);
    auto *next = new xp::xptext(&w);
    layout->addWidget(p);
    layout->addWidget(next);
    w.show();
    QApplication::setActiveWindow(&w);
    p->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(p, QStringLiteral("19.9"));
    // Moving the focus away is what pads the text; until then the box holds "19.9" as typed.
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(p->text(), QStringLiteral("19.90"));
    // Money counts in ten-thousandths, so 19.90 is 199000 units.
    EXPECT_EQ(p->value(), Money::fromUnits(199000));
    p->setValue(Money::fromUnits(12345));   // 1.2345 shows rounded half away from zero
    EXPECT_EQ(p->text(), QStringLiteral("1.23"));
}

TEST(NumericMask, KeywordAndParsedMasks)
{
    EXPECT_EQ(xp::NumericMask::ofPlaces(15, 0).text(), QString(15, u'9'));
    EXPECT_EQ(xp::NumericMask::ofPlaces(15, 2).text(), QStringLiteral("999999999999.99"));
    // A mask text is read back into its places, one before the point and two after; a text that is
    // no numeric mask, such as "XXXX", yields an empty optional rather than some default.
    const auto zk = xp::NumericMask::parse(QStringLiteral("9.99"));
    ASSERT_TRUE(zk);
    EXPECT_EQ(zk->integerPlaces, 1);
    EXPECT_EQ(zk->decimals, 2);
    EXPECT_FALSE(xp::NumericMask::parse(QStringLiteral("XXXX")));
    EXPECT_EQ(zk->format(Money::fromUnits(8500)), QStringLiteral("0.85"));
    // A value too large for the mask is shown as asterisks over the mask's full width, never cut
    // to fewer digits: 12 needs two integer places, 9.99 has one and is 4 characters long.
    EXPECT_EQ(zk->format(Money::fromInt(12)), QStringLiteral("****"));
}

// Base for tests that depend on the keyboard focus. Controls are added to a window that is already
// shown and active, since focus and selection behave as for a user only there.
class Focused : public ::testing::Test {
protected:
    void SetUp() override
    {
        layout = new QVBoxLayout(&w);
        w.show();
        QApplication::setActiveWindow(&w);
        // A fatal failure here keeps the test body from running, so no test goes on to report
        // misleading focus errors in an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // The explicit show() is needed because Qt leaves a child hidden when it is created after its
    // parent became visible. The window owns the control through the parent given at construction.
    template <class T>
    T *place(T *c)
    {
        layout->addWidget(c);
        c->show();
        return c;
    }
    // Opens the control's menu by a right-click and hands it to `look` before closing it.
    bool rightClickMenu(QWidget *target, const std::function<void(QMenu *)> &look)
    {
        bool seen = false;
        QApplication::setActiveWindow(&w);
        // The timer is armed before the event is sent, because a menu run with exec() would not
        // return until closed; the timer then fires inside the menu's own loop. When no menu
        // opens, it fires in processEvents() below and finds no popup, so the result is false.
        // That call also makes sure the lambda runs while the locals it refers to still exist.
        QTimer::singleShot(0, [&]() {
            if (auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                seen = true;
                look(m);
                m->close();
            }
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &e);
        QCoreApplication::processEvents();
        return seen;
    }
    // The name is the action's object name, not its label, and must belong to an action that is a
    // child of the menu, as the found pointer is used directly.
    static bool enabled(QMenu *m, const char *name) { return m->findChild<QAction *>(QString::fromLatin1(name))->isEnabled(); }

    // Declared ahead of the window on purpose: members are destroyed in reverse order, so the
    // window goes first.
    EnvironmentScope scope;
    xp::xpform w;
    QVBoxLayout *layout;
};

TEST_F(Focused, PasswordBoxMenuNeverOffersCutOrCopy)
{
    auto *pw = place(new xp::xptext(&w));
    pw->setEchoMode(QLineEdit::Password);
    pw->setText(QStringLiteral("secret"));
    pw->setFocus(Qt::TabFocusReason);
    // Without a selection cut and copy would be disabled in an ordinary box too, and the checks
    // below would show nothing about passwords.
    ASSERT_TRUE(pw->hasSelectedText());
    // Gives paste something to offer, so that its enabled state is meaningful.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    EXPECT_TRUE(rightClickMenu(pw, [](QMenu *m) {
        EXPECT_FALSE(enabled(m, "cut"));
        EXPECT_FALSE(enabled(m, "copy"));
        EXPECT_TRUE(enabled(m, "paste"));
        EXPECT_TRUE(enabled(m, "clear"));
        EXPECT_TRUE(enabled(m, "selectAll"));
        EXPECT_TRUE(enabled(m, "undo"));
    }));
}

TEST_F(Focused, MenuFollowsSelectionAndClipboardOfTheFocusedControl)
{
    auto *a = place(new xp::xptext(&w));
    auto *b = place(new xp::xptext(&w));
    a->setText(QStringLiteral("苹果"));
    b->setText(QStringLiteral("香蕉"));
    QApplication::clipboard()->clear();
    b->setFocus(Qt::TabFocusReason);
    // Undoes the selection that the Tab entry has just made.
    b->deselect();
    // Right-click on a, but b has the focus and no selection.
    EXPECT_TRUE(rightClickMenu(a, [](QMenu *m) {
        EXPECT_FALSE(enabled(m, "cut"));
        EXPECT_FALSE(enabled(m, "clear"));
        EXPECT_FALSE(enabled(m, "paste"));
        auto labels = QStringList();
        for (QAction *x : m->actions())
            labels << x->text();
        // Separators appear in the list as empty texts, so the grouping of the menu is checked
        // along with the order and wording.
        EXPECT_EQ(labels, (QStringList{QStringLiteral("撤消编辑操作(&U)\tCtrl+Z"), QStringLiteral("重做编辑操作(&D)\tCtrl+R"),
                                       QString(), QStringLiteral("剪切(&T)\tCtrl+X"), QStringLiteral("复制(&C)\tCtrl+C"),
                                       QStringLiteral("粘贴(&P)\tCtrl+V"), QStringLiteral("删除(&D)"), QString(),
                                       QStringLiteral("全选(&A)\tCtrl+A")}));
    }));
    // Now the focused box has a selection while the click still lands on the other one. The
    // clipboard must end up with the focused box's text, which shows that the actions, and not
    // just their enabled states, follow the focus.
    b->selectAll();
    EXPECT_TRUE(rightClickMenu(a, [](QMenu *m) {
        EXPECT_TRUE(enabled(m, "copy"));
        m->findChild<QAction *>(QStringLiteral("copy"))->trigger();
    }));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("香蕉"));
}

TEST_F(Focused, ComboMenuRules)
{
    auto *list = place(new xp::xpcombo(&w));
    list->addItems({QStringLiteral("一"), QStringLiteral("二")});
    EXPECT_FALSE(rightClickMenu(list, [](QMenu *) {})) << "a drop-down list shows no menu";
    auto *editable = place(new xp::xpcombo(&w));
    editable->setEditable(true);
    editable->setEditText(QStringLiteral("总店"));
    editable->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(editable->lineEdit()->hasSelectedText()) << "entered by keyboard: text selected";
    EXPECT_TRUE(rightClickMenu(editable->lineEdit(), [](QMenu *m) { EXPECT_TRUE(enabled(m, "cut")); }));
    editable->lineEdit()->deselect();
    // The focus has to be given up first: setFocus() on a widget that already has it sends no new
    // focus event, so the mouse reason would go unnoticed.
    editable->clearFocus();
    editable->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(editable->lineEdit()->hasSelectedText()) << "entered by mouse: nothing selected";
}

TEST_F(Focused, TabbingInSelectsAllSoTheFirstKeyReplaces)
{
    auto *first = place(new xp::xptext(&w));
    auto *second = place(new xp::xptext(&w));
    auto *spin = place(new xp::xpspinner(&w));
    second->setText(QStringLiteral("6901234"));
    spin->setValue(12);
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), second);
    QTest::keyClicks(second, QStringLiteral("88"));
    EXPECT_EQ(second->text(), QStringLiteral("88"));
    // The style is read while the second box has the focus: green belongs to the focused box, and
    // the two greys to the one just left.
    EXPECT_TRUE(second->styleSheet().contains(QStringLiteral("#008000")));
    EXPECT_TRUE(first->styleSheet().contains(QStringLiteral("#c0c0c0")));
    EXPECT_TRUE(first->styleSheet().contains(QStringLiteral("#f0f0f0")));
    QTest::keyClick(second, Qt::Key_Tab);
    // The keys go to whatever widget Tab reached. A result of 5, rather than 125 or 512, shows
    // that the old 12 was selected and replaced.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    EXPECT_EQ(spin->value(), 5);
}

TEST(Buttons, CaptionsAccessKeysAndTips)
{
    EnvironmentScope scope;
    struct Row {
        QPushButton *b;
        QString text, tip;
    };
    // Parent of all the buttons in the table, which it deletes at the end of the test.
    QWidget w;
    const Row rows[] = {
        {new xp::over(&w), QStringLiteral("完成(&O)"), QStringLiteral("保存当前内容")},
        {new xp::cancel(&w), QStringLiteral("放弃(&C)"), QStringLiteral("放弃当前更改")},
        {new xp::add(&w), QStringLiteral("新增(&A)"), QStringLiteral("新增一条信息")},
        {new xp::edit(&w), QStringLiteral("编辑(&M)"), QStringLiteral("编辑当前信息")},
        {new xp::delete_(&w), QStringLiteral("删除"), QStringLiteral("删除选定信息")},
        {new xp::exit(&w), QStringLiteral("退出(&X)"), QStringLiteral("退出当前窗口")},
        {new xp::printer(&w), QStringLiteral("打印(&P)"), QStringLiteral("打印当前信息")},
        {new xp::excel(&w), QStringLiteral("&Excel"), QStringLiteral("导出为Excel文件")},
        {new xp::help(&w), QStringLiteral("帮助(&H)"), QString()},
        {new xp::total(&w), QStringLiteral("汇总(&T)"), QString()},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.b->text(), r.text);
        EXPECT_EQ(r.b->toolTip(), r.tip);
        EXPECT_FALSE(r.b->icon().isNull()) << r.text.toStdString();
    }
    // The marker \< becomes Qt's & before the access letter, while an ampersand in the caption is
    // doubled so that Qt displays it instead of taking B as the access key.
    EXPECT_EQ(xp::accessText(QStringLiteral("A&B\\<S")), QStringLiteral("A&&B&S"));
}

TEST(Buttons, AltAndTheLetterPressesTheButton)
{
    EnvironmentScope scope;
    xp::xpform w;
    auto *layout = new QVBoxLayout(&w);
    auto *text = new xp::xptext(&w);
    auto *ok = new xp::over(&w);
    ok->setCaption(QStringLiteral("确定(\\<O)"));
    layout->addWidget(text);
    layout->addWidget(ok);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&]() { ++clicks; });
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The focus is kept off the button, so the click can only come from the shortcut reaching it
    // through the window.
    text->setFocus();
    ASSERT_EQ(ok->shortcut(), QKeySequence(QStringLiteral("Alt+O")));
    QTest::keyClick(text, Qt::Key_O, Qt::AltModifier);
    // A shortcut animates the press before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return clicks == 1; }, 2000));
}

TEST(Buttons, ExitClosesOnlyItsWindowAfterTheWindowsOwnHandler)
{
    EnvironmentScope scope;
    scope.env().operatorId = []() { return 0; };
    xp::xpform outer;
    outer.show();
    xp::xpform inner(&outer);
    auto *x = new xp::exit(&inner);
    QStringList order;
    // Records whether the window was still visible when its own handler ran. The handler is
    // connected after the button was constructed, so the closing must not happen before handlers
    // added later have had their turn.
    QObject::connect(x, &QPushButton::clicked, [&]() { order << (inner.isVisible() ? "own, still open" : "own, closed"); });
    ASSERT_TRUE(inner.openModeless());
    QTest::mouseClick(x, Qt::LeftButton);
    // Lets a close that was put off to the event loop finish before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, QStringList{QStringLiteral("own, still open")});
    EXPECT_FALSE(inner.isVisible());
    EXPECT_TRUE(outer.isVisible());
}

TEST(SmallControls, LabelsAndTheLink)
{
    EnvironmentScope scope;
    QWidget parent;
    parent.resize(200, 50);
    xp::xplabel l(&parent);
    EXPECT_EQ(l.text(), QStringLiteral("Label1"));
    l.resize(100, 20);
    l.move(0, 7);
    // Centring changes only x: (200 - 100) / 2 = 50, and y stays 7.
    l.gocenter();
    EXPECT_EQ(l.pos(), QPoint(50, 7));
    l.resize(197, 20);
    l.move(0, 7);
    // Here the parent is just 200 - 197 = 3 pixels wider, so the label is left where it is instead
    // of moving to 1.
    l.gocenter();
    EXPECT_EQ(l.x(), 0) << "not more than 4 pixels wider: stays";

    xp::xplabelhyperlink link(&parent);
    link.setText(QStringLiteral("网络设置"));
    int opened = 0;
    link.setClickHandler([&]() { ++opened; });
    link.resize(80, 20);
    parent.show();
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    // Hovering is imitated by sending the enter and leave events directly; the underline must come
    // with the first and go with the second.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.font().underline());

    xp::int_ n(&parent, 35);
    EXPECT_EQ(n.mask().text(), QStringLiteral("99999"));
    xp::barcode bc(&parent);
    // Shown before resizing, because Qt holds back the resize event of a hidden widget until it is
    // shown.
    bc.show();
    bc.resize(150, 24);
    // QRect::right() is the last pixel inside, hence the + 1 for parts that touch without a gap
    // and 149 for the end of a widget 150 wide.
    EXPECT_EQ(bc.button()->geometry().left(), bc.text()->geometry().right() + 1);
    EXPECT_EQ(bc.button()->geometry().right(), 149);
    EXPECT_EQ(xp::xpcheckbox(&parent).text(), QStringLiteral("Check1"));
}

} // namespace

#include "smallclasses.h"
#include "windows.h"

#include <QHBoxLayout>

namespace {

// Draws the controls together for a look by eye. It fails by itself only if the window does not
// become active; the outcome is the picture.
TEST(Look, ControlsAndButtons)
{
    EnvironmentScope scope;
    scope.env().amountDecimals = []() { return 2; };
    xp::xpform w;
    w.setWindowTitle(QStringLiteral("控件"));
    auto *l = new QVBoxLayout(&w);
    auto *focused = new xp::xptext(&w);
    focused->setText(QStringLiteral("6901234567890"));
    auto *other = new xp::xptext(&w);
    other->setText(QStringLiteral("可口可乐"));
    auto *qty = new xp::amount(&w, 140);
    qty->setValue(Money::fromInt(3));
    auto *combo = new xp::xpcombo(&w);
    combo->addItem(QStringLiteral("总仓[01]"));
    auto *bar = new xp::xpprogressbar(&w);
    bar->setMinimumHeight(20);
    for (QWidget *c : std::initializer_list<QWidget *>{focused, other, qty, combo, bar})
        l->addWidget(c);
    auto *row1 = new QHBoxLayout, *row2 = new QHBoxLayout;
    for (QWidget *b : std::initializer_list<QWidget *>{new xp::over(&w), new xp::cancel(&w), new xp::add(&w), new xp::edit(&w), new xp::delete_(&w)})
        row1->addWidget(b);
    for (QWidget *b : std::initializer_list<QWidget *>{new xp::exit(&w), new xp::printer(&w), new xp::excel(&w), new xp::help(&w), new xp::total(&w)})
        row2->addWidget(b);
    l->addLayout(row1);
    l->addLayout(row2);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    bar->setMaxvalue(10);
    bar->setValue(6);
    // Focus is set last, so the picture shows one text box in its focused style beside another
    // without it.
    focused->setFocus(Qt::TabFocusReason);
    testing_support::screenshot(&w, QStringLiteral("controls.png"));
}

} // namespace
