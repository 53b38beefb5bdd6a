// Pictures of the main menu, the login and the lock at the screen's size, for looking at
// them (TILL_SCREENSHOT_DIR; under xvfb-run with QT_QPA_PLATFORM=xcb for a real screen).
#include "lock.h"
#include "sprlogin.h"
#include "sprmain.h"
#include "tillscope.h"
#include "windows.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace login_test;

namespace {

void copyPictures(const QString &folder)
{
    const QDir source(qEnvironmentVariable("TILL_SOURCE_DIR") + "/pic");
    QDir().mkpath(folder + "/pic");
    for (const QString &f : source.entryList(QDir::Files))
        QFile::copy(source.filePath(f), folder + "/pic/" + f);
}

QString sized(const char *name)
{
    const QSize s = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1-%2x%3.png").arg(name).arg(s.width()).arg(s.height());
}

TEST(Screenshots, MainMenuLoginAndLock)
{
    TillScope till;
    copyPictures(till.folder.path());
    till.tdb->addOperator("ANNA", "早班", "x");
    till.app.UserName = "ANNA(早班)";
    till.app.UserLoginTime = "2026/12/26 08:00:00";

    till::sprmain menu;
    ASSERT_TRUE(menu.openModeless());
    // The menu covers the screen once its start-up is through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.size() == QGuiApplication::primaryScreen()->availableSize(); }, 10000))
        << menu.width() << 'x' << menu.height();
    menu.tick();
    const auto *buttons = menu.findChild<QWidget *>("buttons");
    // the button group sits in the middle of the window, the heading 80 px above it
    EXPECT_NEAR(buttons->geometry().center().x(), menu.width() / 2, 2);
    EXPECT_NEAR(buttons->geometry().center().y(), menu.height() / 2, 2);
    EXPECT_EQ(menu.findChild<QLabel *>("heading")->y(), buttons->y() - 80);
    EXPECT_TRUE(QFile::exists(testing_support::screenshot(&menu, sized("mainmenu"))));

    till::sprlogin login(1);
    ASSERT_TRUE(login.start());
    login.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&login));
    EXPECT_TRUE(QFile::exists(testing_support::screenshot(&login, sized("login"))));
    login.hide();

    till::lock lock;
    ASSERT_TRUE(lock.start());
    lock.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&lock));
    QCoreApplication::sendPostedEvents();   // its covering of the screen, queued by its start
    EXPECT_TRUE(QFile::exists(testing_support::screenshot(&lock, sized("lock"))));
    lock.check("x");
    lock.hide();

    // the layout editor over the shipped receipt
    QDir().mkpath(till.folder.filePath("report"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TILL_SOURCE_DIR") + "/report/pos.json",
                            till.folder.filePath("report/pos.json")));
    till.app.uid = 0;
    QString shot;
    testing_support::whenModal([&](QWidget *frame) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->size() == QGuiApplication::primaryScreen()->availableSize(); }, 10000));
        shot = testing_support::screenshot(frame, sized("layouteditor"));
        if (auto *exit = frame->findChild<QPushButton *>("exitButton"))
            exit->click();
    });
    till::modifyreport("前台小票", &menu);
    EXPECT_TRUE(QFile::exists(shot));
    menu.hide();
}

} // namespace
