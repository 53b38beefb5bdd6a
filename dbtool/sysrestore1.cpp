#include "sysrestore1.h"

#include "buttons.h"
#include "controls.h"
#include "editmenu.h"
#include "netconfig.h"
#include "process.h"
#include "windowtable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QVBoxLayout>

#include <algorithm>

namespace dbtool {

sysrestore1::sysrestore1(const QString &startFolder, SettingsOpener openSettings, QWidget *parent)
    : QDialog(parent), settings_(readToolSettings(startFolder)), openSettings_(std::move(openSettings))
{
    setObjectName(QStringLiteral("sysrestore1"));
    setWindowTitle(QStringLiteral("数据库主控程序"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    auto *root = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    // The installation's picture, from the start folder the window works on.
    const QPixmap logo(QDir(settings_.startFolder).filePath(QStringLiteral("pic/logo.png")));
    if (!logo.isNull())
        picture->setPixmap(logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setFixedSize(64, 64);
    auto *heading = new QLabel(QStringLiteral("数据库管理程序"), this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    heading->setFont(big);
    head->addWidget(picture);
    head->addWidget(heading, 1);
    root->addLayout(head);

    auto *explain = new QLabel(QStringLiteral("使用数据库管理程序创建、备份、还原数据库。") + QString(6, QChar(0x3000))
                                   + QStringLiteral("此处备份是指手工备份,而系统设置中的备份是指自动的备份."),
                               this);
    explain->setObjectName(QStringLiteral("explain"));
    explain->setWordWrap(true);
    root->addWidget(explain);

    auto *body = new QHBoxLayout;
    list_ = new xp::xplist(this);
    list_->setObjectName(QStringLiteral("progress"));
    list_->setMinimumSize(300, 220);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    body->addWidget(list_, 1);

    auto *buttons = new QVBoxLayout;
    create_ = new QPushButton(QStringLiteral("自动创建数据库"), this);
    create_->setObjectName(QStringLiteral("create"));
    backup_ = new QPushButton(QStringLiteral("数据库备份"), this);
    backup_->setObjectName(QStringLiteral("backup"));
    restore_ = new QPushButton(QStringLiteral("数据库恢复"), this);
    restore_->setObjectName(QStringLiteral("restore"));
    exit_ = new QPushButton(xp::accessText(QStringLiteral("退出(\\<X)")), this);
    exit_->setObjectName(QStringLiteral("exit"));
    for (QPushButton *b : {create_, backup_, restore_, exit_}) {
        b->setMinimumHeight(32);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    link_ = new xp::xplabelhyperlink(this);
    link_->setObjectName(QStringLiteral("netsettings"));
    link_->setText(QStringLiteral("网络设置"));
    buttons->addWidget(link_, 0, Qt::AlignRight);
    body->addLayout(buttons);
    root->addLayout(body);

    connect(create_, &QPushButton::clicked, this, [this]() { run([](Operations &o) { o.createDatabase(); }); });
    connect(backup_, &QPushButton::clicked, this, [this]() { run([](Operations &o) { o.backupDatabase(); }); });
    connect(restore_, &QPushButton::clicked, this, [this]() { run([](Operations &o) { o.restoreDatabase(); }); });
    connect(exit_, &QPushButton::clicked, this, &sysrestore1::leave);
    link_->setClickHandler([this]() {
        if (openSettings_)
            openSettings_(this, 0);
    });

    // Wide enough for the explanation on one line where the screen allows, so it is
    // not broken inside a word.
    int width = 620;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    const QMargins m = root->contentsMargins();
    const int oneLine = explain->fontMetrics().horizontalAdvance(explain->text()) + m.left() + m.right() + 8;
    if (screen.isValid())
        width = std::clamp(oneLine, width, std::max(width, screen.width() * 9 / 10));
    resize(width, 400);
    if (screen.isValid())
        move(screen.center() - rect().center());
}

sysrestore1::~sysrestore1() = default;

QStringList sysrestore1::lines() const
{
    QStringList out;
    for (int i = 0; i < list_->count(); ++i)
        out << list_->item(i)->text();
    return out;
}

void sysrestore1::append(const QString &line)
{
    list_->addItem(line);
    list_->scrollToBottom();
    // Shown as it comes, while the operation goes on (the buttons are disabled meanwhile).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void sysrestore1::clear() { list_->clear(); }

ToolSettings sysrestore1::operationSettings() const
{
    ToolSettings s = settings_;
    if (core::win::netconfig::dbToolTimeout() != core::kConnectTimeout)
        s.timeoutSeconds = core::win::netconfig::dbToolTimeout();
    return s;
}

template <class Op>
void sysrestore1::run(Op op)
{
    OperationHooks hooks;
    hooks.parent = this;
    hooks.openSettingsAtStart = [this]() {
        if (openSettings_)
            openSettings_(this, 1);
    };
    Operations ops(operationSettings(), *this, hooks);
    for (QPushButton *b : {create_, backup_, restore_, exit_})
        b->setEnabled(false);
    struct Enable {
        sysrestore1 *w;
        ~Enable()
        {
            for (QPushButton *b : {w->create_, w->backup_, w->restore_, w->exit_})
                b->setEnabled(true);
        }
    } enable{this};
    op(ops);
}

// Leaving closes every connection the tool still holds and ends the process.
void sysrestore1::leave()
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    platform::exitProcess(0);
}

void sysrestore1::closeEvent(QCloseEvent *e)
{
    e->ignore();
    leave();
}

void sysrestore1::reject() { leave(); }

void openToolSettings(QWidget *parent, int mode)
{
    Q_UNUSED(parent);
    const bool opened = platform::openWindow(QStringLiteral("netconfig"), {mode, QStringLiteral("dbkeeper")}).has_value();
    if (!opened && mode == 1)
        platform::exitProcess(0);
}

} // namespace dbtool
