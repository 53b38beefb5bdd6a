#include "appstate.h"
#include "mainscreen.h"
#include "startup.h"
#include "wait.h"
#include "wait_screen.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

TEST(WaitMessage, CentredOnTheMainWindowUntilTheNextKeyOrMessage)
{
    WaitScreen screen;
    ASSERT_TRUE(screen.exposed);
    QWidget &main = screen.main;

    // Without a text, the default one.
    core::ShowWait();
    EXPECT_EQ(core::win::waitText(), QStringLiteral("正在汇总数据，请稍候..."));
    core::ShowWait(QString());
    EXPECT_EQ(core::win::waitText(), QStringLiteral("正在汇总数据，请稍候..."));
    QWidget *w = core::win::waitWidget();
    const QPoint origin = main.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(w->y(), origin.y() + 300);
    EXPECT_EQ(w->x(), origin.x() + 400 - w->width() / 2);

    // The next message takes its place; a key press clears it.
    core::ShowWait(QStringLiteral("正在备份数据……"));
    EXPECT_EQ(core::win::waitText(), QStringLiteral("正在备份数据……"));
    QTest::keyClick(&main, Qt::Key_A);
    EXPECT_EQ(core::win::waitText(), QString());

    // A click clears it too, and so does ClearWait.
    core::ShowWait(QStringLiteral("正在生成预览……"));
    QTest::mouseClick(&main, Qt::LeftButton);
    EXPECT_EQ(core::win::waitText(), QString());
    core::ShowWait(QStringLiteral("正在刷新......"));
    core::ClearWait();
    EXPECT_EQ(core::win::waitText(), QString());

    // A flash shows for its time, then goes; what is queued runs while it shows.
    QString during;
    QTimer::singleShot(0, [&] { during = core::win::waitText(); });
    core::win::FlashWait(QStringLiteral("刷新完成．．．"), 150);
    EXPECT_EQ(during, QStringLiteral("刷新完成．．．"));
    EXPECT_EQ(core::win::waitText(), QString());
}


// What the user sees while a step blocks the one thread is what was painted before it
// began: the message must be on screen when ShowWait returns.
TEST(WaitMessage, IsOnScreenAndPaintedBeforeTheCallerBlocks)
{
    WaitScreen screen;
    ASSERT_TRUE(screen.exposed);
    for (const QString &text : {QStringLiteral("正在备份数据……"), QStringLiteral("正在汇总数据，请稍候...")}) {
        screen.paints = 0;
        core::ShowWait(text);
        // No event runs from here on, as in a blocking step.
        QWidget *w = core::win::waitWidget();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_TRUE(w->windowHandle()->isExposed()) << text.toStdString();
        EXPECT_GT(screen.paints, 0) << text.toStdString();
    }
}
