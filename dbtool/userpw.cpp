#include "userpw.h"

#include "controls.h"
#include "dialogs.h"
#include "passwordmask.h"
#include "password.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dbtool {

userpw::userpw(AdminPasswordReader reader, QWidget *parent) : QDialog(parent), reader_(std::move(reader))
{
    setObjectName(QStringLiteral("userpw"));
    setWindowTitle(QStringLiteral("管理员信息"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *layout = new QVBoxLayout(this);
    auto *hint1 = new QLabel(QStringLiteral("请输入管理员密码！"), this);
    auto *hint2 = new QLabel(QStringLiteral("只有管理员有重建数据库权限！"), this);
    layout->addWidget(hint1);
    layout->addWidget(hint2);

    auto *grid = new QGridLayout;
    user_ = new xp::xptext(this);
    user_->setObjectName(QStringLiteral("user"));
    user_->setText(QStringLiteral("ADMIN"));
    user_->setEnabled(false);
    password_ = new xp::xptext(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setMaxLength(255);
    xp::maskWithEquals(password_);
    grid->addWidget(new QLabel(QStringLiteral("用户名："), this), 0, 0);
    grid->addWidget(user_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密　码："), this), 1, 0);
    grid->addWidget(password_, 1, 1);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("ok"));
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    ok_->setDefault(true);   // Enter in the password field
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &userpw::confirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);   // Esc rejects too
    password_->setFocus();
}

bool userpw::ask(AdminPasswordReader reader, QWidget *parent)
{
    userpw dlg(std::move(reader), parent);
    return dlg.exec() == QDialog::Accepted;
}

void userpw::confirm()
{
    const QString typed = password_->text();
    const std::optional<QString> stored = reader_ ? reader_() : std::nullopt;
    if (!stored) {
        platform::messageBox(QStringLiteral("无法连接服务器!请重新在<网络设置>中设置服务器连接!"),
                             QStringLiteral("严重错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
        return;
    }
    if (!password::verify(typed, *stored)) {
        platform::messageBox(QStringLiteral("密码错误！"), QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
        password_->setFocus();
        password_->selectAll();
        return;
    }
    accept();
}

} // namespace dbtool
