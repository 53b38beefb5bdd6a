/*
 * Drives the small dialogs and controls with key, mouse and signal events and checks what they
 * return, display or resize. A modal dialog blocks its caller, so askWith registers a callback
 * before opening the input box, and that callback types and closes it. Each test starts with an
 * EnvironmentScope, whose hooks supply what a control reads from the program around it, such as
 * the database connection. The controls find their partners through the shared parent widget, as
 * the date range does with its summary button and the warehouse chooser with a property.
 */
#include "buttons.h"
#include "controls.h"
#include "dialog_recorder.h"
#include "fixture.h"
#include "inputbox.h"
#include "smallclasses.h"
#include "windows.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using namespace classtest;
using testing_support::whenModal;

namespace {

// Opens the input dialog and drives it with keys.
QVariant askWith(const std::function<void(QWidget *)> &keys, const QVariantList &args, QString *title = nullptr,
                 QString *prompt = nullptr)
{
    // Must be registered before ask(), which returns only once the dialog is closed. Title and
    // prompt are read before the keys run, because the keys normally close the dialog.
    whenModal([&](QWidget *m) {
        if (title)
            *title = m->windowTitle();
        if (prompt)
            *prompt = m->findChild<xp::xplabel *>()->text();
        keys(m);
    });
    // QVariantList::value() gives an invalid QVariant past the end, so an omitted mask becomes an
    // empty string. The default value is tested by size instead, so that leaving it out means an
    // empty text and not an invalid variant.
    return xp::inputbox::ask(args.value(0), args.value(1), args.size() > 2 ? args[2] : QVariant(QString()),
                             args.value(3).toString());
}

// The type of the default decides the type of the result: 0.0 turns the typed "12.5" into a
// double. Escape hands back the default itself, here the integer 7.
TEST(InputBox, ConfirmGivesTheTypedValueAndCancelTheDefault)
{
    EnvironmentScope scope;
    QString title, prompt;
    const QVariant typed = askWith(
        [](QWidget *m) {
            QTest::keyClicks(m->findChild<xp::xptext *>(), QStringLiteral("12.5"));
            QTest::keyClick(m->findChild<xp::xptext *>(), Qt::Key_Return);
        },
        {QStringLiteral("输入收到金额"), QStringLiteral("请输入实际收到金额"), 0.0}, &title, &prompt);
    EXPECT_EQ(title, QStringLiteral("输入收到金额"));
    EXPECT_EQ(prompt, QStringLiteral("请输入实际收到金额"));
    EXPECT_EQ(typed.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(typed.toDouble(), 12.5);

    const QVariant cancelled = askWith([](QWidget *m) { QTest::keyClick(m->findChild<xp::xptext *>(), Qt::Key_Escape); },
                                       {QStringLiteral("输入"), QStringLiteral("数量"), 7});
    EXPECT_EQ(cancelled, QVariant(7));
}

TEST(InputBox, NumericDefaultTakesNumbersOnly)
{
    EnvironmentScope scope;
    const QVariant v = askWith(
        [](QWidget *m) {
            auto *t = m->findChild<xp::xptext *>();
            QTest::keyClicks(t, QStringLiteral("ab3c"));
            // The letters are dropped as they are typed, and nothing of the default 0 stays in
            // front of the 3.
            EXPECT_EQ(t->text(), QStringLiteral("3"));
            QTest::mouseClick(m->findChild<xp::over *>(), Qt::LeftButton);
        },
        {QStringLiteral("输入"), QStringLiteral("数量"), 0});
    EXPECT_EQ(v, QVariant(3));
}

TEST(InputBox, TitleAndPromptOnlyGiveAnEmptyText)
{
    EnvironmentScope scope;
    QString title, prompt;
    const auto confirmBlank = [](QWidget *m) {
        EXPECT_EQ(m->findChild<xp::xptext *>()->text(), QString());
        QTest::mouseClick(m->findChild<xp::over *>(), Qt::LeftButton);
    };
    EXPECT_EQ(askWith(confirmBlank, {QStringLiteral("标题"), QStringLiteral("提示")}), QVariant(QString()));
    // Closing the window gives the same empty text as confirming a blank field, so a caller
    // without a default cannot tell the two apart.
    EXPECT_EQ(askWith([](QWidget *m) { m->close(); }, {QStringLiteral("标题"), QStringLiteral("提示")}), QVariant(QString()));
    // Arguments that are not texts fall back.
    askWith([](QWidget *m) { m->close(); }, {5, 6}, &title, &prompt);
    EXPECT_EQ(title, QStringLiteral("输入"));
    EXPECT_EQ(prompt, QStringLiteral("输入数据"));
    // A numeric mask limits the places.
    const QVariant masked = askWith(
        [](QWidget *m) {
            // With the mask 999.99 the field takes 123, drops 4 and 5, accepts the point and 67,
            // and drops the 8. The default is a text, so the result stays a text as well.
            QTest::keyClicks(m->findChild<xp::xptext *>(), QStringLiteral("12345.678"));
            QTest::keyClick(m->findChild<xp::xptext *>(), Qt::Key_Enter);
        },
        {QStringLiteral("t"), QStringLiteral("p"), QString(), QStringLiteral("999.99")});
    EXPECT_EQ(masked, QVariant(QStringLiteral("123.67")));
}

TEST(ProgressBar, PercentageFromValueAndMaximum)
{
    EnvironmentScope scope;
    xp::xpprogressbar bar;
    // The bar keeps one pixel free on each side: 202 by 20 outside leaves 200 by 18 inside. Half
    // of the maximum is therefore 100 pixels, and 100 / 202 is 49.5 percent, shown as 49.
    bar.resize(202, 20);
    bar.show();
    bar.setMaxvalue(10);
    bar.setValue(5);
    EXPECT_EQ(bar.barWidth(), 100);
    EXPECT_EQ(bar.caption(), QStringLiteral("49%")) << "bar width over control width, whole part";
    bar.setValue(10);
    // A full bar reads 100% although 200 / 202 cut to a whole number would be 99, so the full case
    // does not follow the width ratio.
    EXPECT_EQ(bar.caption(), QStringLiteral("100%"));
    EXPECT_EQ(bar.barWidth(), 200);
    EXPECT_TRUE(bar.inverseLabel()->isVisible());
    // Negative and non-numeric values are ignored, and the 10 set before stays.
    bar.setValue(-1);
    bar.setValue(QStringLiteral("x"));
    EXPECT_EQ(bar.value(), 10);
    bar.setValue(0);
    EXPECT_FALSE(bar.inverseLabel()->isVisible()) << "the bar ends before the caption";
    // A maximum of 0 is raised to 1, which keeps a division by it defined.
    bar.setMaxvalue(0);
    EXPECT_EQ(bar.maxvalue(), 1);
    EXPECT_EQ(bar.bar()->height(), 18);
}

TEST(DateRange, EntriesSetTheTwoDatesAndPressTheSummary)
{
    EnvironmentScope scope;
    QWidget w;
    // The day is passed in, so the expected ranges do not depend on the clock.
    auto *d = new xp::my_date(&w, QDate(2026, 3, 15));
    auto *sum = new xp::total(&w);
    // The date control is never connected to this button here. It reaches it as a child of the
    // same parent, and the press count below depends on this object name.
    sum->setObjectName(QStringLiteral("total"));
    int presses = 0, changes = 0;
    QObject::connect(sum, &QPushButton::clicked, [&]() { ++presses; });
    QObject::connect(d, &xp::my_date::dtp1Changed, [&]() { ++changes; });
    EXPECT_EQ(d->Combo1()->currentText(), QStringLiteral("显示当天"));
    struct Row {
        int entry;
        QDate from, to;
    };
    // Taking 15 March 2026 as today, the entries mean today, the month so far, the whole previous
    // month, the whole year, the previous year, and 2002 up to the end of this year.
    const Row rows[] = {
        {0, {2026, 3, 15}, {2026, 3, 15}}, {1, {2026, 3, 1}, {2026, 3, 15}}, {2, {2026, 2, 1}, {2026, 2, 28}},
        {3, {2026, 1, 1}, {2026, 12, 31}}, {4, {2025, 1, 1}, {2025, 12, 31}}, {5, {2002, 1, 1}, {2026, 12, 31}},
    };
    for (const Row &r : rows) {
        d->choose(r.entry);
        EXPECT_EQ(d->dtp1()->date(), r.from) << r.entry;
        EXPECT_EQ(d->dtp2()->date(), r.to) << r.entry;
    }
    // Six choices give exactly six presses and six signals, so setting both dates must not trigger
    // the summary twice.
    EXPECT_EQ(presses, 6);
    EXPECT_EQ(changes, 6);
    // In January the previous month lies in the previous year. This control has no parent and so
    // no summary button to press, which choose() has to cope with.
    xp::my_date january(nullptr, QDate(2026, 1, 10));
    january.choose(2);
    EXPECT_EQ(january.dtp1()->date(), QDate(2025, 12, 1));
    EXPECT_EQ(january.dtp2()->date(), QDate(2025, 12, 31));
}

TEST(Splitter, DragResizesTheControlsOnEitherSide)
{
    EnvironmentScope scope;
    QWidget w;
    w.resize(600, 300);
    auto *left = new QWidget(&w);
    left->setGeometry(0, 0, 200, 300);
    auto *bar = new xp::splitter(&w);
    bar->setGeometry(200, 0, 4, 300);
    auto *right = new QWidget(&w);
    right->setGeometry(204, 0, 396, 300);
    bar->addobject(left);
    bar->addobject(right);
    // The bar is registered too, because it has to move along with its neighbours.
    bar->addobject(bar);
    w.show();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, 100));
    // Pressed at x 2 and moved to x 52, the drag covers 50 pixels: the bar goes from 200 to 250,
    // the left side grows to 250, and the right side starts at 254 with 346 left.
    QMouseEvent move(QEvent::MouseMove, QPointF(52, 100), bar->mapToGlobal(QPointF(52, 100)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(bar->x(), 250);
    EXPECT_EQ(left->width(), 250);
    EXPECT_EQ(right->geometry(), QRect(254, 0, 346, 300));
    // Not closer than minimumsize to the edge: the bar stays.
    QMouseEvent far(QEvent::MouseMove, QPointF(400, 100), bar->mapToGlobal(QPointF(400, 100)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    // The bar now stands at 250, so local x 400 is 650 in a window 600 wide. The move is dropped
    // as a whole and not cut to the nearest allowed place.
    QApplication::sendEvent(bar, &far);
    EXPECT_EQ(bar->x(), 250);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(2, 100));
    EXPECT_EQ(bar->mousedownat(), 0);
}

TEST(Warehouses, ChoosersListEveryWarehouseAndFollowTheChoice)
{
    EnvironmentScope scope;
    TestDatabase data(Engine::Sqlite);
    ASSERT_TRUE(data.isOpen());
    data.exec(QStringLiteral("create table WareHouse (cWhcode text, cwhName text)"));
    // The padded code and name check that both are trimmed before they are shown as name[code].
    data.exec(QStringLiteral("insert into WareHouse values ('01  ', ' 总仓 '), ('02', '门店')"));
    // Both hooks have to be set before the chooser is built, since its constructor already fills
    // the list and picks the default.
    scope.env().connection = [&]() { return data.db(); };
    scope.env().defaultWarehouse = []() { return QStringLiteral("02"); };
    QWidget w;
    auto *all = new xp::whcode(&w);
    ASSERT_TRUE(all->created());
    QStringList items;
    for (int i = 0; i < all->count(); ++i)
        items << all->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("总仓[01]"), QStringLiteral("门店[02]"), QStringLiteral("所有仓库[所有]")}));
    EXPECT_EQ(all->currentText(), QStringLiteral("门店[02]"));
    EXPECT_EQ(w.property("whcode").toString(), QStringLiteral("02"));
    all->setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, so setCurrentIndex alone would not
    // update the parent's property.
    emit all->activated(0);
    EXPECT_EQ(w.property("whcode").toString(), QStringLiteral("01"));
    auto *plain = new xp::whcode1(&w);
    // This variant lists the two warehouses without the extra entry for all of them.
    EXPECT_EQ(plain->count(), 2);
    data.exec(QStringLiteral("drop table WareHouse"));
    // With the table gone the constructor still completes and reports the failure through
    // created(). Declared after w, the control is destroyed first and leaves the parent's child
    // list in time.
    xp::whcode1 failed(&w);
    EXPECT_FALSE(failed.created());
}

} // namespace
