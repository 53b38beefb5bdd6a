/*
 * Runs the two windows through which a till gets its operator and the cash float of a shift. The
 * login window collects name and password, passes them with a set of callbacks to till::login(),
 * and copies the outcome into the application state only on success. At start-up the login opens
 * the float dialog when one is asked for; at a handover the float dialog comes first and opens the
 * login itself. The float travels between them in posjb, which must be written before the login
 * reads it and is cleared once a handover is done or abandoned.
 */
#include "sprlogin.h"

#include "appstate.h"
#include "buttons.h"
#include "controls.h"
#include "dialogs.h"
#include "errors.h"
#include "loginnotice.h"
#include "permit.h"
#include "wait.h"
#include "process.h"
#include "settings.h"
#include "tillname.h"
#include "windowtable.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace till {
namespace {

void stopBox(const QString &text, const QString &title, QWidget *parent)
{
    platform::messageBox(text, title, platform::Icon::Stop, platform::Buttons::Ok, parent);
}

// The administrator's stored password; a database that cannot answer ends the program.
std::optional<QString> adminPasswordOrExit(QWidget *parent)
{
    const auto pw = core::GetAdminPwd(core::app().db());
    if (pw)
        return pw;
    platform::messageBox(QStringLiteral("连接数据库发生错误，请先创建数据库！"), QStringLiteral("发生错误"),
                         platform::Icon::Stop, platform::Buttons::Ok, parent);
    // The process has to end here, since no return follows. Callers therefore get a filled
    // optional, in which an empty string means that no password is set.
    platform::exitProcess(1);
}

} // namespace

// Type is reduced to 0 or 1: sprlogin(0) is the handover, while any other number, say 7, becomes 1
// and makes mode() answer Startup.
sprlogin::sprlogin(int type, QWidget *parent)
    : xp::xpform(parent), Type(type == 0 ? 0 : 1)
{
    setObjectName(QStringLiteral("sprlogin"));
    setWindowTitle(QStringLiteral("前台登录"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setModal(true);
    setFixedSize(420, 260);
    if (const QString bg = picturePath(QStringLiteral("loginspr.jpg")); !bg.isEmpty()) {
        setObjectName(QStringLiteral("sprlogin"));
        // The selector names this one object; a rule without it would draw the picture on the
        // child widgets too.
        setStyleSheet(QStringLiteral("QDialog#sprlogin { border-image: url(%1); }").arg(bg));
    }

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("操作员")), 0, 0);
    operatorBox_ = new xp::xpcombo(this);
    operatorBox_->setObjectName(QStringLiteral("operatorBox"));
    operatorBox_->setEditable(true);
    // A typed name serves this login but is not added to the list.
    operatorBox_->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(operatorBox_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密  码")), 1, 0);
    passwordBox_ = new xp::xptext(this);
    passwordBox_->setObjectName(QStringLiteral("passwordBox"));
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setMaxLength(255);
    grid->addWidget(passwordBox_, 1, 1);

    warehouse_ = new QLabel(this);
    warehouse_->setObjectName(QStringLiteral("warehouse"));
    auto *link = new xp::xplabelhyperlink(this);
    link->setObjectName(QStringLiteral("netconfigLink"));
    link->setText(QStringLiteral("网络设置"));
    link->setClickHandler([] { platform::openWindow(QStringLiteral("netconfig")); });

    loginButton_ = new QPushButton(QStringLiteral("登录"), this);
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    cancelButton_ = new QPushButton(QStringLiteral("放弃"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Enter in the operator box must not log in: no button is the default.
    for (QPushButton *b : {loginButton_, cancelButton_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(loginButton_, &QPushButton::clicked, this, &sprlogin::login);
    connect(cancelButton_, &QPushButton::clicked, this, &sprlogin::reject);
    connect(passwordBox_, &QLineEdit::returnPressed, this, &sprlogin::login);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(link);
    buttons->addStretch();
    buttons->addWidget(loginButton_);
    buttons->addWidget(cancelButton_);

    auto *heading = new QLabel(QStringLiteral("前台登录"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setStyleSheet(QStringLiteral("color: white; font-size: 18pt; font-weight: bold;"));
    link->setStyleSheet(QStringLiteral("color: #1f4f9f;"));

    // Installing this layout on the dialog gives an owner to the labels that were created without
    // a parent.
    auto *box = new QVBoxLayout(this);
    box->addWidget(heading);
    box->addStretch();
    box->addLayout(grid);
    box->addWidget(warehouse_);
    box->addLayout(buttons);
}

sprlogin::~sprlogin() = default;

void sprlogin::load()
{
    // The login reads what it needs itself; the settings were read at start-up.
}

// Fills the window and returns true even when the names or the warehouse could not be read: the
// error is shown, and the operator can still type a name into the editable box. Only an unreadable
// administrator password ends the program.
bool sprlogin::init()
{
    const QSqlDatabase db = core::app().db();
    // Before a shift is resumed under a name another till uses.
    if (mode() == LoginMode::Startup)
        noticeSharedTillName(db, core::app().lmainpath.isEmpty() ? QDir::currentPath() : core::app().lmainpath, this);
    const auto names = loginNames(db);
    if (names)
        operatorBox_->addItems(*names);
    else
        core::DataErr(names.error());
    operatorBox_->setCurrentIndex(0);

    const QString code = core::app().posmrck.trimmed();
    QSqlQuery q(db);
    // Both sides are trimmed, the code above and the column here, so padding cannot hide the
    // warehouse.
    q.prepare(QStringLiteral("SELECT cwhName FROM WareHouse WHERE TRIM(cWhcode) = ?"));
    q.addBindValue(code);
    QString name;
    if (!q.exec()) {
        core::setLastDbError(q.lastError());
        core::RuntimeError e;
        e.number = 1526;
        e.message = q.lastError().text();
        core::myErr(e);
    } else if (q.next()) {
        name = q.value(0).toString().trimmed();
    }
    // With code "01" and name "Main" this reads "默认仓库： [01]Main"; when no row matched or the query
    // failed, nothing follows the bracket.
    warehouse_->setText(QStringLiteral("默认仓库： [") + code + u']' + name);

    const auto admin = adminPasswordOrExit(this);
    // With an empty administrator password the window starts on Admin with the cursor in the
    // password box; otherwise it starts at the operator box.
    if (admin && admin->isEmpty()) {
        operatorBox_->setCurrentText(QStringLiteral("Admin"));
        passwordBox_->setFocus();
    } else {
        operatorBox_->setFocus();
    }
    return true;
}

void sprlogin::focusOn(Focus f)
{
    if (f == Focus::Name)
        operatorBox_->setFocus();
    else if (f == Focus::Password)
        passwordBox_->setFocus();
}

// Makes one attempt. A failed one leaves the window open for the next, with the operator and shift
// fields of the application state untouched.
void sprlogin::login()
{
    core::AppState &app = core::app();
    const QSqlDatabase db = app.db();
    LoginInput in;
    in.mode = mode();
    in.name = operatorBox_->currentText();
    in.password = passwordBox_->text();
    // At a handover the application state still describes the outgoing operator, so uid is the one
    // whose shift gets closed. ActMoney is the cash total that the shift report stored when it
    // opened.
    in.currentUid = app.uid;
    in.actMoney = app.ActMoney;
    in.mid = tillName();

    LoginHooks hooks;
    hooks.adminPassword = [this] { return adminPasswordOrExit(this); };
    // Only over the form that was read: a password set meanwhile on another till stays.
    hooks.storeAdminPassword = [db](const QString &stored, const QString &replaced) {
        return core::replaceAdminPassword(db, stored, replaced).ok();
    };
    // Asked of the incoming operator only (never of the administrator), with the till's own
    // rule for a sale function missing from the list: nobody takes the till over then.
    hooks.mayTakeOver = [](int userId) { return chk_permit(kSaleFunction, userId); };
    // The non-null argument puts the dialog in its start-up form, which does not open another
    // login. Its confirm() leaves the amount in posjb, from where it is fetched after a successful
    // close.
    hooks.askFloat = [this]() -> std::optional<Money> {
        perposinimoney dialog(QStringLiteral("登录"), this);
        if (!dialog.openModal())
            return std::nullopt;
        return core::app().posjb;
    };
    // Copied before the login runs. At a handover perposinimoney::confirm() has already put the
    // typed float here; an amount asked for later by askFloat comes back through that callback
    // instead.
    hooks.nextFloat = app.posjb;

    const LoginResult r = till::login(db, in, hooks);
    if (!r.loggedIn) {
        // Without a message the attempt stops silently, as when a callback has already shown its
        // own. The focus is set after the box has closed.
        if (r.message) {
            if (r.message->databaseError)
                core::DataErr(r.message->error);
            else if (!r.message->text.isEmpty())
                stopBox(r.message->text, r.message->title, this);
            focusOn(r.message->focus);
        }
        return;
    }
    app.uid = r.uid;
    app.UserName = r.userName;
    app.UserPassword = r.userPassword;
    app.UserLoginTime = displayNow();
    // The shift report sums from SBdate, so it takes the start of the shift from the result;
    // UserLoginTime above is the text for the menu's status line.
    app.SBdate = r.shiftStart;
    app.POSiniMoney = r.shiftFloat;
    if (r.handedOver) {
        // The float now belongs to the opened shift; left in posjb, it would be carried along as
        // the next float.
        app.posjb = Money();
        core::win::FlashWait(QStringLiteral("交接班中，请等待..."), 2000);
    }
    hide();
    accept();
}

// Giving up also drops the float typed for the next shift, so that a later login does not pick it
// up.
void sprlogin::reject()
{
    core::app().posjb = Money();
    xp::xpform::reject();
}

// ---- float dialog ---------------------------------------------------------------------------

perposinimoney::perposinimoney(const QVariant &argument, QWidget *parent)
    : xp::xpform(parent), handover_(!argument.isValid() || argument.isNull())
{
    setObjectName(QStringLiteral("perposinimoney"));
    setWindowTitle(QStringLiteral("交接班初始金额"));
    // No close box: the float has to be confirmed (or, at a handover, left by 退出).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    amount_ = new xp::price(this, 160);
    amount_->setObjectName(QStringLiteral("amount"));
    amount_->setValue(Money());
    auto *ok = new xp::over(this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &perposinimoney::confirm);
    connect(amount_, &QLineEdit::returnPressed, this, &perposinimoney::confirm);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    // handover_ is true for an invalid or null argument. The text "登录" makes it false, and the
    // dialog then has no exit button.
    if (handover_) {
        auto *quit = new xp::xpbutton(QStringLiteral("退出(\\<X)"), QStringLiteral("file_exit"),
                                      QStringLiteral("退出当前窗口"), this);
        quit->setObjectName(QStringLiteral("exitButton"));
        quit->setAutoDefault(false);
        connect(quit, &QPushButton::clicked, this, &perposinimoney::leave);
        row->addWidget(quit);
    }
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("初始金额：")));
    box->addWidget(amount_);
    box->addLayout(row);
}

bool perposinimoney::init()
{
    amount_->setFocus();
    amount_->selectAll();
    return true;
}

// Accepts zero but not a negative amount; a refused amount leaves posjb as it was and the dialog
// open with the text selected.
void perposinimoney::confirm()
{
    const Money value = amount_->value();
    if (value.isNegative()) {
        platform::messageBox(QStringLiteral("初始金额不能为负数！"), QStringLiteral("提示"),
                             platform::Icon::Stop, platform::Buttons::Ok, this);
        amount_->setFocus();
        amount_->selectAll();
        return;
    }
    core::app().posjb = value;
    if (handover_) {
        // posjb has to be set by now, because this login copies it as the next float. The result
        // of openModal() is not used: the dialog closes whether the handover went through or was
        // given up.
        sprlogin next(0, this);
        next.openModal();
    }
    accept();
}

// Calls the base reject() directly. The override below calls leave() at a handover, so going
// through it would recurse without end.
void perposinimoney::leave()
{
    core::app().posjb = Money();
    xp::xpform::reject();
}

void perposinimoney::reject()
{
    // Esc: at start-up the float has to be confirmed; at a handover it is 退出.
    if (handover_)
        leave();
}

} // namespace till
