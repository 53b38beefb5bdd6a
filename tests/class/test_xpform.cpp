/*
 * Checks how a window decides whether the operator may open it, and what its load, init and unload
 * steps do. Starting a window refreshes the settings, then looks up its rights key or caption in
 * the function list and, for a listed function, the operator's row in `tabTouchPermit`; the row
 * sets the five buttons, a missing row refuses. The environment's hooks supply operator,
 * connection and functions, so tests steer the outcome through them. The rights tests run once per
 * database driver, the step tests without a database.
 */
#include "buttons.h"
#include "dialog_recorder.h"
#include "fixture.h"
#include "xpform.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace classtest;
using platform::Icon;
using testing_support::RecordingDialogs;

namespace {

// Compared as a whole, so the half-width comma and exclamation mark count; the database message
// further down has full-width ones.
const QString kRefused = QStringLiteral("对不起,你无权使用此功能!");

// A window with the five rights buttons on itself and one more inside a container.
class RightsWindow : public xp::xpform {
public:
    RightsWindow()
    {
        // The caption is what the right is looked up by, so tests pick another function by
        // changing it before `start()`.
        setWindowTitle(QStringLiteral("硬件设置"));
        for (const char *n : {"Add", "Edit", "Delete", "Excel", "Printer"}) {
            auto *b = new QPushButton(QString::fromLatin1(n), this);
            b->setObjectName(QString::fromLatin1(n));
            // All five start enabled, so a disabled one after `start()` was switched off by the
            // rights row.
            b->setEnabled(true);
        }
        box = new QGroupBox(this);
        inner = new QPushButton(box);
        // Shares its object name with the window's own Add button, to show that the rights reach
        // direct children only.
        inner->setObjectName(QStringLiteral("Add"));
    }
    // Without the direct-children option the search would also cover the `Add` inside the box.
    QPushButton *button(const char *n) { return findChild<QPushButton *>(QString::fromLatin1(n), Qt::FindDirectChildrenOnly); }
    QGroupBox *box;
    QPushButton *inner;
};

class RightsCheck : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // Created here and not as a plain member because the engine is known only through
        // `GetParam()`.
        data = std::make_unique<TestDatabase>(GetParam());
        ASSERT_TRUE(data->isOpen());
        const bool pg = GetParam() == Engine::Postgres;
        const QString b = pg ? QStringLiteral("boolean") : QStringLiteral("integer");
        // `arg(b)` replaces every `%1`, so all five right columns get the type chosen for the
        // engine.
        data->exec(QStringLiteral("create table tabTouchPermit (PermitId integer, UserId integer, PermitAdd %1, "
                                  "PermitModi %1, PermitDelete %1, PermitExcel %1, PermitPrint %1)").arg(b));
        const QString t = pg ? QStringLiteral("true") : QStringLiteral("1");
        const QString f = pg ? QStringLiteral("false") : QStringLiteral("0");
        // Operator 5: function 10 with add and print only; function 11 with nothing at all.
        data->exec(QStringLiteral("insert into tabTouchPermit values (10, 5, %1, %2, %2, %2, %1)").arg(t, f));
        data->exec(QStringLiteral("insert into tabTouchPermit values (11, 5, %1, %1, %1, %1, %1)").arg(f));
        auto &e = scope.env();
        // The hooks read the fixture's members at the moment of the call, so a test may change
        // `uid` or `functions` after this and the next `start()` sees it.
        e.operatorId = [this]() { return uid; };
        e.connection = [this]() { return data->db(); };
        e.permitFunctions = [this]() { return functions; };
        e.refreshSettings = [this]() { ++refreshes; };
    }

    EnvironmentScope scope;
    std::unique_ptr<TestDatabase> data;
    int uid = 5;
    int refreshes = 0;
    // Function 10 carries trailing blanks and must still match the caption 硬件设置. Function 12 is
    // listed but has no row in the table, which makes `POS` the case of a missing right.
    std::vector<xp::PermitFunction> functions{{10, QStringLiteral("硬件设置  ")}, {11, QStringLiteral("编辑报表")},
                                              {12, QStringLiteral("POS")}};
};

TEST_P(RightsCheck, AllowedOperatorGetsTheFiveButtonsByRight)
{
    RecordingDialogs rec;
    RightsWindow w;
    ASSERT_TRUE(w.start());
    EXPECT_FALSE(w.iserr());
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_TRUE(w.button("Add")->isEnabled());
    EXPECT_FALSE(w.button("Edit")->isEnabled());
    EXPECT_FALSE(w.button("Delete")->isEnabled());
    EXPECT_FALSE(w.button("Excel")->isEnabled());
    EXPECT_TRUE(w.button("Printer")->isEnabled());
    // A button inside a container is not the window's.
    w.inner->setEnabled(false);
    // The row grants Add, so a search through all descendants would switch the inner button on
    // again. It has to stay off.
    ASSERT_TRUE(w.start());
    EXPECT_FALSE(w.inner->isEnabled());
    EXPECT_EQ(refreshes, 2);
}

TEST_P(RightsCheck, RowWithAllRightsFalseStillOpensTheWindow)
{
    RecordingDialogs rec;
    RightsWindow w;
    w.setWindowTitle(QStringLiteral("编辑报表"));
    ASSERT_TRUE(w.start());
    EXPECT_TRUE(rec.boxes.empty());
    // A row with nothing granted still counts as a right to open; only the absence of a row
    // refuses.
    ASSERT_TRUE(w.rights().has_value());
    EXPECT_FALSE(w.button("Add")->isEnabled());
    EXPECT_FALSE(w.button("Printer")->isEnabled());
}

TEST_P(RightsCheck, MissingRightRefusesWithTheMessage)
{
    RecordingDialogs rec;
    RightsWindow w;
    w.setWindowTitle(QStringLiteral("POS"));
    // A refusal during the steps must also keep the window from being shown.
    EXPECT_FALSE(w.openModeless());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.iserr());
    // An assert, not an expect, because the lines below index into the list.
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, kRefused);
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(rec.boxes[0].icon, Icon::Stop);
    // The settings are refreshed even for a refused operator.
    EXPECT_EQ(refreshes, 1);
}

TEST_P(RightsCheck, QueryFailureReportsTheDatabaseErrorAndRefuses)
{
    // Makes the rights query itself fail, which must close the window just as a missing row does,
    // but with the two database messages in place of the refusal.
    data->exec(QStringLiteral("drop table tabTouchPermit"));
    RecordingDialogs rec;
    RightsWindow w;
    EXPECT_FALSE(w.start());
    EXPECT_TRUE(w.iserr());
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("连接数据库出现问题，请重启电脑！如果不行，请联系维护人员！"));
    EXPECT_EQ(rec.boxes[1].title, QStringLiteral("发生错误"));
    EXPECT_TRUE(rec.boxes[1].text.startsWith(QStringLiteral("读取数据发生错误！错误信息为：\n")));
    EXPECT_FALSE(rec.texts().contains(kRefused));
}

TEST_P(RightsCheck, WhoIsAskedAndWhoIsNot)
{
    struct Case {
        int uid;
        QString caption;
        bool allowed;
        const char *why;
    };
    // Operator 0 passes even for `POS`, which has no row, and -1 fails even for a function with
    // one. In between, a caption found in no function entry is open to operator 5, and letter case
    // counts: `pos` is not `POS`.
    const Case cases[] = {
        {0, QStringLiteral("POS"), true, "the administrator opens every window"},
        {-1, QStringLiteral("POS"), false, "nobody logged in fails closed"},
        {-1, QStringLiteral("硬件设置"), false, "nobody logged in fails closed even with a right"},
        {5, QStringLiteral("  硬件设置"), true, "blanks around the caption are ignored"},
        {5, QStringLiteral("pos"), true, "letter case differs: not under rights control"},
        {5, QStringLiteral("Form"), true, "a name not in the function list"},
        {7, QStringLiteral("硬件设置"), false, "another operator without a row"},
    };
    for (const Case &c : cases) {
        // A new recorder for each case keeps one refusal from showing up in the next case's texts.
        RecordingDialogs rec;
        uid = c.uid;
        RightsWindow w;
        w.setWindowTitle(c.caption);
        EXPECT_EQ(w.start(), c.allowed) << c.why;
        EXPECT_EQ(w.iserr(), !c.allowed) << c.why;
        EXPECT_EQ(rec.texts().contains(kRefused), !c.allowed) << c.why;
    }
}

TEST_P(RightsCheck, FirstOfTwoFunctionsWithOneNameDecides)
{
    RecordingDialogs rec;
    // Operator 5 has a row for 10 but none for 12. With 12 first the window is refused, with 10
    // first it opens, so the rights of equal names are not combined.
    functions = {{12, QStringLiteral("硬件设置")}, {10, QStringLiteral("硬件设置")}};
    RightsWindow w;
    EXPECT_FALSE(w.start());
    functions = {{10, QStringLiteral("硬件设置")}, {12, QStringLiteral("硬件设置")}};
    RightsWindow w2;
    EXPECT_TRUE(w2.start());
}

TEST_P(RightsCheck, RetitledWindowKeepsItsRight)
{
    RecordingDialogs rec;
    RightsWindow w;
    w.setRightsKey(QStringLiteral("硬件设置"));
    // Changing the title after the key is set must leave the key alone.
    w.setWindowTitle(QStringLiteral("编辑硬件设置"));
    EXPECT_TRUE(w.start());
    EXPECT_EQ(w.rightsKey(), QStringLiteral("硬件设置"));
    uid = 7;
    RightsWindow refused;
    refused.setRightsKey(QStringLiteral("硬件设置"));
    // This title is in no function entry and would pass by itself. The refusal of operator 7
    // therefore proves that the key, not the title, was looked up.
    refused.setWindowTitle(QStringLiteral("其他"));
    EXPECT_FALSE(refused.start());
}

INSTANTIATE_FOR_DRIVERS(RightsCheck);

// Windows that extend or replace the base steps.
class ExtendingWindow : public xp::xpform {
public:
    bool init() override
    {
        // The base check comes first so that a window's own set-up never runs for a refused
        // operator; `ownInit` records whether it was reached.
        if (!xpform::init())
            return false;   // refuses itself when iserr is set
        ownInit = true;
        return true;
    }
    bool ownInit = false;
};

// None of the overrides calls the base, so no refresh and no rights check can take place. The
// counters show how often the load and unload steps run.
class ReplacingWindow : public xp::xpform {
public:
    void load() override { ++loads; }
    bool init() override { return true; }
    void unload() override { ++unloads; }
    int loads = 0, unloads = 0;
};

TEST(FormSteps, ExtendingRunsTheCheckFirstAndStopsOnRefusal)
{
    EnvironmentScope scope;
    scope.env().operatorId = []() { return -1; };
    RecordingDialogs rec;
    ExtendingWindow w;
    EXPECT_FALSE(w.start());
    EXPECT_FALSE(w.ownInit);
    EXPECT_TRUE(w.iserr());
    // 0 is the administrator, so the same class now gets past the base check and on to its own
    // part.
    scope.env().operatorId = []() { return 0; };
    ExtendingWindow w2;
    EXPECT_TRUE(w2.start());
    EXPECT_TRUE(w2.ownInit);
}

TEST(FormSteps, ReplacingSkipsTheBaseSteps)
{
    EnvironmentScope scope;
    int refreshes = 0;
    // With the base `init` this operator would be refused, so opening proves that the check was
    // replaced.
    scope.env().operatorId = []() { return -1; };
    scope.env().refreshSettings = [&]() { ++refreshes; };
    RecordingDialogs rec;
    ReplacingWindow w;
    EXPECT_TRUE(w.openModeless());
    w.close();
    // Closing a second time must not run the unload step again.
    w.close();
    EXPECT_EQ(w.loads, 1);
    EXPECT_EQ(w.unloads, 1);
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(rec.boxes.empty());
}

TEST(FormSteps, TakenStepsRefreshOnLoadWithTheDefaultCaption)
{
    EnvironmentScope scope;
    int refreshes = 0;
    scope.env().operatorId = []() { return 3; };
    scope.env().refreshSettings = [&]() { ++refreshes; };
    xp::xpform w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Form"));
    EXPECT_TRUE(w.start());
    EXPECT_EQ(refreshes, 1);
}

// Counts the key presses a line edit really receives.
struct KeyCounter : QLineEdit {
    int presses = 0;
    void keyPressEvent(QKeyEvent *e) override
    {
        // Counted before the base class handles the key, so a press that adds no text is counted
        // too.
        ++presses;
        QLineEdit::keyPressEvent(e);
    }
};

TEST(FormSteps, UnloadDiscardsOnlyTheKeyWaitingBeforeTheClose)
{
    EnvironmentScope scope;
    scope.env().operatorId = []() { return 0; };
    KeyCounter next;
    next.show();
    QApplication::setActiveWindow(&next);
    {
        xp::xpform w;
        ASSERT_TRUE(w.openModeless());
        // One key waiting in the queue when the window closes: taken out.
        QCoreApplication::postEvent(&next, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        w.close();
        QCoreApplication::processEvents();
        // A second round also delivers whatever the first one may have queued.
        QCoreApplication::processEvents();
        EXPECT_EQ(next.presses, 0);
        EXPECT_EQ(next.text(), QString());
    }
    {
        xp::xpform w;
        ASSERT_TRUE(w.openModeless());
        w.close();
        // Lets work left over from the close finish before typing starts. If a discard were still
        // pending, the 6 would be lost and the field would read 9.
        QCoreApplication::processEvents();
        // Nothing waited: the first key of the next scan arrives whole.
        QTest::keyClicks(&next, QStringLiteral("69"));
        EXPECT_EQ(next.presses, 2);
        EXPECT_EQ(next.text(), QStringLiteral("69"));
    }
}

TEST(FormSteps, DbkeeperHasNoRefreshAndNoDiscard)
{
    EnvironmentScope scope;
    int refreshes = 0;
    // With `formSteps` off, opening must not call the refresh hook, which is set here only to be
    // counted, and the key queued before the close must reach the line edit.
    scope.env().formSteps = false;
    scope.env().operatorId = []() { return 0; };
    scope.env().refreshSettings = [&]() { ++refreshes; };
    KeyCounter next;
    next.show();
    xp::xpform w;
    ASSERT_TRUE(w.openModeless());
    QCoreApplication::postEvent(&next, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    w.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(next.presses, 1);
}

} // namespace
