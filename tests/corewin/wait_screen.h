#pragma once
// A till screen for the wait message: the run's state with a shown main window and the
// core windows installed, undone when it goes; it counts the message's paint events.

#include "appstate.h"
#include "mainscreen.h"
#include "startup.h"
#include "wait.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

struct WaitScreen : QObject {
    core::AppState s;
    core::AppState *old = nullptr;
    QWidget main;
    bool exposed = false;
    int paints = 0;   // of the wait message

    WaitScreen()
    {
        old = core::setApp(&s);
        main.setGeometry(100, 80, 800, 600);
        main.show();
        exposed = QTest::qWaitForWindowExposed(&main);
        s.mainWindow = &main;
        core::win::installCoreWindows();
        qApp->installEventFilter(this);
    }
    ~WaitScreen() override
    {
        qApp->removeEventFilter(this);
        core::ClearWait();
        s.mainWindow = nullptr;
        core::setStartupUi({});
        core::setApp(old);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("waitMessage"))
            ++paints;
        return false;
    }
};
