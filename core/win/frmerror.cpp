/*
 * Shows a fatal run-time error in a modal dialog that ends in leaving the program. The constructor
 * first switches off shutdown steps and hot keys, then composes and records the report, and last
 * builds the widgets that display it. registerErrorWindow makes the dialog available by name, fed
 * from the last recorded error or from the caller's arguments.
 */
#include "frmerror.h"

#include "appstate.h"
#include "shutdown.h"
#include "windowtable.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace core::win {

frmerror::frmerror(const core::RuntimeError &error, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmerror"));
    setWindowTitle(QStringLiteral("错误处理程序"));
    setModal(true);
    // No backup, no hot keys and no closing of the main window from here on.
    if (core::hasApp()) {
        core::app().skipShutdownBackup = true;
        core::app().hotKeysSuspended = true;
    }
    core::removeShutdownHandler();

    // An error can strike before the application state exists; caption and version are then empty
    // and the report is still made.
    const QString caption = core::hasApp() ? core::mainCaption(core::app()) : QString();
    const QString version = core::hasApp() ? core::app().Version : QString();
    report_ = core::fatalReport(error, caption, version);
    // Recorded before any widget is built, so the record does not depend on the dialog being
    // shown.
    core::appendFatalReport(report_);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("很抱歉，系统运行出现错误, 错误信息如下："), this));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("report"));
    // Works on a copy: report_ keeps its \r\n line ends.
    text_->setPlainText(QString(report_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    lay->addWidget(text_);
    auto *advice = new QLabel(QStringLiteral("出错可能是由于数据错误、程序设计缺陷或用户误操作造成，请及时联络Kelderwick软件客服部以获取技术支持。"), this);
    advice->setWordWrap(true);
    lay->addWidget(advice);
    lay->addWidget(new QLabel(QStringLiteral("Kelderwick软件技术支持热线：010-88886666"), this));
    lay->addWidget(new QLabel(QStringLiteral("请联系Kelderwick软件客服部报告此错误，以获取技术支持。"), this));
    auto *mail = new QLabel(QStringLiteral("Kelderwick软件客服电子邮箱：<a href=\"#\">support@kelderwick.example</a>"), this);
    mail->setTextInteractionFlags(Qt::NoTextInteraction);
    lay->addWidget(mail);
    lay->addWidget(new QLabel(QStringLiteral("客户投诉：010-88886667"), this));
    exit_ = new QPushButton(QStringLiteral("退出系统"), this);
    exit_->setObjectName(QStringLiteral("cmdExit"));
    lay->addWidget(exit_, 0, Qt::AlignHCenter);
    connect(exit_, &QPushButton::clicked, this, [] { core::abandonAndExit(); });
    resize(560, 460);
}

frmerror::~frmerror() = default;

// Ignoring the event keeps the dialog up when the window system asks it to close.
void frmerror::closeEvent(QCloseEvent *e) { e->ignore(); }

// QDialog answers Esc with reject(), which would end exec(), so the key is stopped before the base
// class sees it.
void frmerror::keyPressEvent(QKeyEvent *e)
{
    // Esc does not leave; the button is the only way out.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

void registerErrorWindow()
{
    platform::registerWindow(QStringLiteral("frmerror"), [](const QVariantList &args) -> QVariant {
        core::RuntimeError e = core::lastRuntimeError();
        // Three or more arguments override line, message and statement together; with fewer, the
        // last recorded error is shown unchanged.
        if (args.size() >= 3) {
            e.line = args[0].toInt();
            e.message = args[1].toString();
            e.statement = args[2].toString();
        }
        QWidget *parent = core::hasApp() ? core::app().mainWindow : nullptr;
        frmerror w(e, parent);
        w.exec();
        return {};
    });
}

} // namespace core::win
