#include "netconfig.h"

#include "appstate.h"
#include "buttons.h"
#include "connection.h"
#include "controls.h"
#include "dialogs.h"
#include "gb18030.h"
#include "passwordmask.h"
#include "process.h"
#include "scrambler.h"
#include "wait.h"
#include "windowtable.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSqlDatabase>
#include <QValidator>
#include <QVBoxLayout>

namespace core::win {

namespace {

int toolTimeout = kConnectTimeout;

// Refuses a value whose scrambled form could not be read back.
class ScramblerFit : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override { return scrambler::fits(input) ? Acceptable : Invalid; }
};

QLineEdit *field(QWidget *parent, const char *name)
{
    auto *e = new xp::xptext(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(new ScramblerFit(e));
    return e;
}

} // namespace

int netconfig::dbToolTimeout() { return toolTimeout; }

netconfig::netconfig(int mode, Variant variant, QWidget *parent)
    : xp::xpform(parent), startup_(mode == 1), variant_(variant)
{
    setWindowTitle(QStringLiteral("服务器连接设置"));
    setObjectName(QStringLiteral("netconfig"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    auto *header = new QLabel(QStringLiteral("服务器连接设置"), this);
    header->setObjectName(QStringLiteral("header"));
    QFont hf = header->font();
    hf.setPointSize(hf.pointSize() + 4);
    hf.setBold(true);
    header->setFont(hf);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(QPixmap(QDir(startFolder()).filePath(QStringLiteral("pic/key48.bmp"))));
    auto *hint = new QLabel(QStringLiteral("服务器可以使用机器名称,也可以使用IP地址"), this);
    hint->setObjectName(QStringLiteral("hint"));

    server_ = new xp::xpcombo(this);
    server_->setObjectName(QStringLiteral("server"));
    server_->setEditable(true);
    uid_ = field(this, "uid");
    pwd_ = field(this, "pwd");
    xp::maskWithEquals(pwd_);
    database_ = field(this, "database");

    auto *grid = new QGridLayout;
    const char *labels[] = {"服务器", "用户名", "密码", "数据库"};
    QWidget *fields[] = {server_, uid_, pwd_, database_};
    for (int i = 0; i < 4; ++i) {
        auto *l = new QLabel(QString::fromUtf8(labels[i]), this);
        l->setBuddy(fields[i]);
        grid->addWidget(l, i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    auto *testButton = new xp::xpbutton(QStringLiteral("测试连接(\\<T)"), QStringLiteral("refresh"), QString(), this);
    testButton->setObjectName(QStringLiteral("testButton"));
    auto *saveButton = new xp::xpbutton(QStringLiteral("保存设置(\\<S)"), QStringLiteral("ok"), QString(), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    testButton->setAutoDefault(false);
    saveButton->setAutoDefault(false);
    connect(testButton, &QPushButton::clicked, this, &netconfig::test);
    connect(saveButton, &QPushButton::clicked, this, &netconfig::save);

    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(header, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(testButton);
    buttons->addWidget(saveButton);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(hint);
    v->addLayout(grid);
    v->addLayout(buttons);

    if (variant_ == Variant::Till)
        server_->addItem(QStringLiteral("(local)"));
    server_->setCurrentText(QString());
    fillFromFile();
    if (variant_ == Variant::DbTool) {
        if (server_->currentText().isEmpty())
            server_->setCurrentText(QStringLiteral("(local)"));
        if (uid_->text().isEmpty())
            uid_->setText(QStringLiteral("sa"));
        if (database_->text().isEmpty())
            database_->setText(dbName());
        // An empty password stays empty (no built-in one); a stored one is kept.
    }
    server_->setFocus();
}

QString netconfig::startFolder() const
{
    return hasApp() && !app().lmainpath.isEmpty() ? app().lmainpath : QDir::currentPath();
}

void netconfig::fillFromFile()
{
    const std::optional<NetConfig> cfg = readNetConfig(startFolder());
    if (!cfg)
        return;
    storedDriver_ = cfg->driver;
    const QString stored = cfg->server.trimmed();
    bool listed = false;
    for (int i = 0; i < server_->count(); ++i)
        if (stored.startsWith(server_->itemText(i).trimmed(), Qt::CaseInsensitive))
            listed = true;
    if (!listed && !stored.isEmpty())
        server_->addItem(stored);
    server_->setCurrentText(stored);
    uid_->setText(cfg->uid);
    pwd_->setText(cfg->pwd);
    database_->setText(cfg->database);
}

void netconfig::test()
{
    ShowWait(QStringLiteral("正在检测连接是否正确..."));
    NetConfig cfg{server_->currentText().trimmed(), uid_->text().trimmed(), pwd_->text().trimmed(),
                  database_->text().trimmed(), storedDriver_};
    if (cfg.database.isEmpty()) {
        ClearWait();
        platform::messageBox(QStringLiteral("请填写数据库名称！"), QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
        database_->setFocus();
        return;
    }
    ClearWait();
    int timeout = kConnectTimeout;
    if (variant_ == Variant::DbTool) {
        timeout = 10;
        toolTimeout = 10;
    }
    if (testConnection(cfg, startFolder(), timeout))
        platform::messageBox(QStringLiteral("连接成功!"), QStringLiteral("提示"), platform::Icon::Information,
                             platform::Buttons::Ok, this);
    else
        platform::messageBox(QStringLiteral("连接失败!"), QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
}

void netconfig::save()
{
    NetConfig cfg{server_->currentText().trimmed(), uid_->text().trimmed(), pwd_->text().trimmed(),
                  database_->text().trimmed(), {}};
    QString why;
    if (!writeNetConfig(startFolder(), cfg, &why)) {
        // Nothing was written: say so, and keep the window for another try.
        platform::messageBox(QStringLiteral("保存失败!无法写入netConfig.ini。"), QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
        return;
    }
    platform::messageBox(QStringLiteral("保存成功!"), QStringLiteral("提示"), platform::Icon::Information,
                         platform::Buttons::Ok, this);
    if (variant_ == Variant::DbTool) {
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::database(name, false).close();
    }
    // The new settings take effect at the next start; no shut-down handler runs.
    platform::exitProcess(0);
}

void netconfig::showEvent(QShowEvent *e)
{
    xp::xpform::showEvent(e);
    server_->setFocus();
}

void netconfig::done(int r)
{
    xp::xpform::done(r);
    if (startup_)
        platform::exitProcess(0);
}

void registerNetconfigWindow(netconfig::Variant variant)
{
    platform::registerWindow(QStringLiteral("netconfig"), [variant](const QVariantList &args) {
        // The database tool asks for its own copy by name.
        const netconfig::Variant v =
            args.value(1).toString() == QLatin1String("dbkeeper") ? netconfig::Variant::DbTool : variant;
        netconfig w(args.isEmpty() ? 0 : args.first().toInt(), v);
        w.openModal();
        return QVariant();
    });
}

} // namespace core::win
