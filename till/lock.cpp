#include "lock.h"

#include "appstate.h"
#include "loginnotice.h"
#include "wait.h"
#include "password.h"
#include "screencover.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSqlQuery>
#include <QTimer>

namespace till {

lock::lock(QWidget *parent)
    : xp::xpform(parent)
{
    setObjectName(QStringLiteral("lock"));
    setWindowTitle(QStringLiteral("系统锁定中"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    lockPicture_ = new QLabel(this);
    keyPicture_ = new QLabel(this);
    for (auto [label, file] : {std::pair{lockPicture_, "lock48.bmp"}, std::pair{keyPicture_, "key48.bmp"}}) {
        const QString p = picturePath(QString::fromLatin1(file));
        if (!p.isEmpty())
            label->setPixmap(QPixmap(p));
        label->setFixedSize(48, 48);
    }
    prompt_ = new QLabel(QStringLiteral("系统锁定中,请输入密码:"), this);
    prompt_->setObjectName(QStringLiteral("prompt"));
    QFont f = prompt_->font();
    f.setPointSize(14);
    prompt_->setFont(f);
    passwordBox_ = new QLineEdit(this);
    passwordBox_->setObjectName(QStringLiteral("passwordBox"));
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setMaxLength(255);
    passwordBox_->setFixedWidth(260);
    connect(passwordBox_, &QLineEdit::textChanged, this, &lock::check);
}

lock::~lock()
{
    if (followed_)
        followed_->removeEventFilter(this);
}

bool lock::init()
{
    // The hot keys (F2, Ctrl+F1) do nothing while the lock is open.
    core::AppState &app = core::app();
    previousSuspended_ = app.hotKeysSuspended;
    app.hotKeysSuspended = true;
    followed_ = app.mainWindow;
    if (followed_)
        followed_->installEventFilter(this);
    QTimer::singleShot(0, this, [this] { platform::coverScreen(this); });
    relayout();
    passwordBox_->setFocus();
    return true;
}

void lock::check(const QString &text)
{
    if (unlocked_)
        return;
    // The trimmed text against the stored forms, an empty one included: whoever logged in
    // without a password (the shipped Admin) gets the till back with a space.
    const QString typed = text.trimmed();
    core::AppState &app = core::app();
    // Before the login it is the installation's unlock code, and an empty one opens nothing.
    const bool userPassword = app.uid >= 0 || !app.UserPassword.trimmed().isEmpty();
    if (userPassword && password::verify(typed, app.UserPassword)) {
        finish(QStringLiteral("解锁成功!请稍侯..."), QStringLiteral("解锁成功"), 500);
        return;
    }
    // Read afresh each time, quietly: a database that cannot answer keeps the till locked
    // without a box at every keystroke. No setting is no password, as at the login.
    QSqlQuery q(app.db());
    q.prepare(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = ?"));
    q.addBindValue(QStringLiteral("ADMIN"));
    if (!q.exec())
        return;
    const QString admin = q.next() ? q.value(0).toString().trimmed() : QString();
    if (password::verify(typed, admin))
        finish(QStringLiteral("系统管理员解锁成功,请稍候..."), QStringLiteral("系统管理员解锁成功"), 1000);
}

void lock::finish(const QString &prompt, const QString &notice, int ms)
{
    unlocked_ = true;
    prompt_->setText(prompt);
    core::win::FlashWait(notice, ms);
    if (followed_) {
        followed_->removeEventFilter(this);
        followed_ = nullptr;
    }
    core::app().hotKeysSuspended = previousSuspended_;
    accept();
}

void lock::reject()
{
    // Esc does not open the lock.
    if (unlocked_)
        xp::xpform::reject();
}

void lock::closeEvent(QCloseEvent *e)
{
    if (unlocked_)
        xp::xpform::closeEvent(e);
    else
        e->ignore();
}

void lock::resizeEvent(QResizeEvent *e)
{
    xp::xpform::resizeEvent(e);
    relayout();
}

void lock::changeEvent(QEvent *e)
{
    xp::xpform::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        passwordBox_->setFocus();
}

bool lock::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == followed_ && e->type() == QEvent::Resize)
        relayout();
    return xp::xpform::eventFilter(watched, e);
}

void lock::relayout()
{
    prompt_->adjustSize();
    const int w = width(), h = height();
    const int row1 = lockPicture_->width() + 12 + prompt_->width();
    const int row2 = keyPicture_->width() + 12 + passwordBox_->width();
    const int left1 = w > 420 ? (w - row1) / 2 : 12;
    const int left2 = w > 420 ? (w - row2) / 2 : 12;
    const int top1 = h > 150 ? (h - 128) / 2 : 12;
    const int top2 = top1 + lockPicture_->height() + 20;
    lockPicture_->move(left1, top1);
    prompt_->move(left1 + lockPicture_->width() + 12, top1 + (lockPicture_->height() - prompt_->height()) / 2);
    keyPicture_->move(left2, top2);
    passwordBox_->move(left2 + keyPicture_->width() + 12,
                       top2 + (keyPicture_->height() - passwordBox_->height()) / 2);
}

} // namespace till
