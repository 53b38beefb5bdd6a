/*
 * Builds a dialog that sets operator names, memos and passwords, with userid deciding at each step
 * which mode applies. init() fills the fields for that mode, save() checks what was typed and
 * hashes the password, and write() picks the table or setting that receives it. The OK and Cancel
 * handlers set closing_ before they end the dialog, so closeEvent() asks about saving only when
 * the window is closed some other way. core::app() supplies the database, the logged-in uid and
 * the UserPassword that the lock compares against.
 */
#include "czy.h"

#include "appstate.h"
#include "buttons.h"
#include "controls.h"
#include "dialogs.h"
#include "errors.h"
#include "loginnotice.h"
#include "password.h"
#include "schema.h"
#include "settings.h"
#include "shift.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace till {
namespace {

// Letters typed into the name turn to upper case.
class UpperCase : public GbWidthValidator {
public:
    using GbWidthValidator::GbWidthValidator;
    // The text is changed in place, so the line edit shows the capitals and the base class
    // measures the same text that the field will keep.
    State validate(QString &input, int &pos) const override
    {
        input = input.toUpper();
        return GbWidthValidator::validate(input, pos);
    }
};

void box(const QString &text, const QString &title, QWidget *parent)
{
    platform::messageBox(text, title, platform::Icon::Stop, platform::Buttons::Ok, parent);
}

} // namespace

// There are three outcomes: nullopt when the query fails, with the reason in *error if a pointer
// was given; an empty record when no row has this id; otherwise the trimmed name and memo. A
// caller that must tell a missing operator from a failed query has to look at the name, not only
// at the optional.
std::optional<OperatorRecord> operatorById(const QSqlDatabase &db, int userId, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT userName, userMemo FROM TabUser WHERE userId = ?"));
    q.addBindValue(userId);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    if (!q.next())
        return OperatorRecord{};
    return OperatorRecord{q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
}

czy::czy(const QVariant &argument, QWidget *parent)
    : xp::xpform(parent)
{
    bool numeric = false;
    const int n = argument.toInt(&numeric);
    // Anything but -2 or a positive number falls back to adding: 0, -5 and "abc" all become -1,
    // while the text "7" converts and edits operator 7.
    userid = numeric && (n == -2 || n > 0) ? n : -1;

    setObjectName(QStringLiteral("czy"));
    setWindowTitle(userid == -2 ? QStringLiteral("修改密码") : QStringLiteral("操作员"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);

    name_ = new xp::xptext(this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setMaxLength(10);
    name_->setValidator(new UpperCase(30, name_));
    password1_ = new xp::xptext(this);
    password1_->setObjectName(QStringLiteral("password1"));
    password2_ = new xp::xptext(this);
    password2_->setObjectName(QStringLiteral("password2"));
    for (QLineEdit *p : {password1_, password2_}) {
        p->setEchoMode(QLineEdit::Password);
        p->setMaxLength(30);
        // The old stored form held 30 bytes; a longer password is refused as it is typed.
        p->setValidator(new GbWidthValidator(30, p));
    }
    memo_ = new xp::xptext(this);
    memo_->setObjectName(QStringLiteral("memo"));
    memo_->setMaxLength(45);
    memo_->setValidator(new GbWidthValidator(50, memo_));

    auto *form = new QFormLayout;
    nameLabel_ = new QLabel(QStringLiteral("操作员帐号："), this);
    form->addRow(nameLabel_, name_);
    form->addRow(new QLabel(QStringLiteral("密码：")), password1_);
    form->addRow(new QLabel(QStringLiteral("再输入一遍：")), password2_);
    form->addRow(new QLabel(QStringLiteral("说明：")), memo_);

    auto *ok = new xp::over(this);
    ok->setObjectName(QStringLiteral("okButton"));
    auto *cancel = new xp::cancel(this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Without auto-default, Enter pressed in a field does not click one of these buttons. The
    // casts give the braced list a single element type, which the loop needs.
    for (QPushButton *b : {static_cast<QPushButton *>(ok), static_cast<QPushButton *>(cancel)})
        b->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save()) {
            closing_ = true;
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        closing_ = true;
        reject();
    });
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(row);
}

bool czy::init()
{
    // No function right: every operator may change the own password.
    core::AppState &app = core::app();
    if (userid == -2) {
        // The name is hidden but still filled in below, because save() refuses an empty name in
        // every mode.
        name_->hide();
        nameLabel_->hide();
        // Uid 0 has no lookup in TabUser: its name and memo are fixed texts here, and write()
        // keeps its password in a setting.
        if (app.uid == 0) {
            name_->setText(QStringLiteral("Admin"));
            memo_->setText(QStringLiteral("系统管理员"));
            memo_->setEnabled(false);
        } else {
            QSqlError e;
            const auto op = operatorById(app.db(), app.uid, &e);
            if (!op) {
                core::DataErr(e);
                return false;
            }
            name_->setText(op->name);
            memo_->setText(op->memo);
        }
        password1_->setFocus();
    } else if (userid > 0) {
        QSqlError e;
        const auto op = operatorById(app.db(), userid, &e);
        if (!op) {
            core::DataErr(e);
            return false;
        }
        name_->setText(op->name);
        memo_->setText(op->memo);
        // Only the password stays open to editing. The disabled fields still hold their text,
        // which save() reads and write() stores back with the new password.
        name_->setEnabled(false);
        memo_->setEnabled(false);
        password1_->setFocus();
    } else {
        name_->setFocus();
    }
    return true;
}

// The checks run from cheap to costly, and the first that fails shows its box and returns false.
// The database is not touched until all the field checks have passed.
bool czy::save()
{
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        box(QStringLiteral("操作员不允许为空！"), QStringLiteral("错误"), this);
        name_->setFocus();
        return false;
    }
    // Outer spaces are dropped before hashing. The lock trims what is typed there too, so both
    // sides must keep doing so or a password with a space at its end would stop matching.
    const QString pw = password1_->text().trimmed();
    if (pw.isEmpty()) {
        box(QStringLiteral("密码不允许为空！"), QStringLiteral("错误"), this);
        password1_->setFocus();
        return false;
    }
    if (pw != password2_->text().trimmed()) {
        box(QStringLiteral("两次密码不一样！请重新输入！"), QStringLiteral("提示"), this);
        password1_->setFocus();
        return false;
    }
    const std::pair<QLineEdit *, QString> typed[] = {{name_, QStringLiteral("操作员帐号")},
                                                     {password1_, QStringLiteral("密码")},
                                                     {password2_, QStringLiteral("密码")},
                                                     {memo_, QStringLiteral("说明")}};
    // This looks at the raw field text, not the trimmed copies, so a control character at either
    // end is caught as well.
    for (const auto &[field, label] : typed) {
        if (core::hasControlCharacters(field->text())) {
            box(core::controlCharactersMessage(label), QStringLiteral("错误"), this);
            field->setFocus();
            return false;
        }
    }
    const QString stored = password::hash(pw);
    const QString memo = memo_->text().trimmed();
    // Only a new operator can bring in a name that is already taken; the other modes do not let
    // the name be edited. The column is trimmed in the query because name is trimmed too, so a
    // stored "ANNA " still counts as a duplicate of "ANNA".
    if (userid == -1) {
        QSqlQuery q(core::app().db());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM TabUser WHERE TRIM(userName) = ?"));
        q.addBindValue(name);
        if (!q.exec() || !q.next()) {
            core::DataErr(q.lastError());
            return true;
        }
        if (q.value(0).toInt() > 0) {
            box(QStringLiteral("操作员账号已存在！"), QStringLiteral("错误"), this);
            return false;
        }
    }
    write(name, stored, memo);
    return true;
}

// Stores the hashed password where the mode requires it: the ADMIN setting for uid 0, one column
// of the own row for -2, a new row for -1, and the whole row for a positive id. Returns false
// after a failed write.
bool czy::write(const QString &name, const QString &stored, const QString &memo)
{
    core::AppState &app = core::app();
    const QSqlDatabase db = app.db();
    if (userid == -2 && app.uid == 0) {
        if (!core::WriteValue(db, QStringLiteral("ADMIN"), stored))
            return false;
        app.UserPassword = stored;
        return true;
    }
    QSqlQuery q(db);
    if (userid == -2) {
        q.prepare(QStringLiteral("UPDATE TabUser SET userPassword = ? WHERE userId = ?"));
        q.addBindValue(stored);
        q.addBindValue(app.uid);
    } else if (userid == -1) {
        q.prepare(QStringLiteral("INSERT INTO TabUser (userName, userPassword, userMemo) VALUES (?, ?, ?)"));
        q.addBindValue(name);
        q.addBindValue(stored);
        q.addBindValue(memo);
    } else {
        // The placeholders are positional, so the bindings must follow the order of the question
        // marks, with the id last.
        q.prepare(QStringLiteral("UPDATE TabUser SET userName = ?, userPassword = ?, userMemo = ? "
                                 "WHERE userId = ?"));
        q.addBindValue(name);
        q.addBindValue(stored);
        q.addBindValue(memo);
        q.addBindValue(userid);
    }
    // An UPDATE whose id matches no row still executes without an SQL error, so the row count is
    // tested as well. The INSERT is judged by exec() alone.
    if (!q.exec() || (userid != -1 && q.numRowsAffected() != 1)) {
        core::DataErr(q.lastError());
        return false;
    }
    // The lock opens with the new password only once it is stored.
    if (userid == -2)
        app.UserPassword = stored;
    return true;
}

void czy::closeEvent(QCloseEvent *e)
{
    // The flag is raised before the question is asked, so a further close event does not ask a
    // second time.
    if (!closing_) {
        closing_ = true;
        const auto a = platform::messageBox(QStringLiteral("是否保存？"), QStringLiteral("提示"),
                                            platform::Icon::Question, platform::Buttons::YesNo, this);
        if (a == platform::Answer::Yes)
            save();
    }
    xp::xpform::closeEvent(e);
}

} // namespace till
