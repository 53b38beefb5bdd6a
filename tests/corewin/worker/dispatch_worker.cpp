// A till application whose button handler throws, for the test of the event dispatch.
// Usage: corewin_dispatch_worker <logged|ignored|fatal|plain> <working folder>
// Clicks the button; a fatal error's screen is answered with its one button. Prints
// "went on" when the work continues after the click, and ends with 0.
#include "appstate.h"
#include "errors.h"
#include "frmerror.h"
#include "mainscreen.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    core::win::TillApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString mode = args[1];
    QDir::setCurrent(args[2]);
    core::AppState state;
    core::setApp(&state);
    core::win::installCoreWindows();

    QPushButton button(QStringLiteral("结算"));
    button.setObjectName(QStringLiteral("settle"));
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (mode == QLatin1String("logged"))
            throw core::OutsideError(QStringLiteral("打印机没有响应"));
        if (mode == QLatin1String("ignored"))
            throw core::StaleRequestError(QStringLiteral("窗口已关闭"));
        if (mode == QLatin1String("plain"))
            throw std::out_of_range("row 7 of 3");
        throw core::TillError(9, QStringLiteral("下标越界"), QStringLiteral("SELECT * FROM TabGoods WHERE goodsId = ?"));
    });
    button.show();

    // The fatal-error screen is modal: press its button once it is up.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *w = qobject_cast<core::win::frmerror *>(QApplication::activeModalWidget()))
            QTest::mouseClick(w->exitButton(), Qt::LeftButton);
    });
    poll.start(20);

    QTimer::singleShot(0, [&] {
        QTest::mouseClick(&button, Qt::LeftButton);
        std::printf("went on\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
