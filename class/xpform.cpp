/*
 * Runs a dialog through fixed steps: load, start of the controls, init with the rights check, then
 * centring over the parent. The dialog is shown only when init succeeds. The check maps the
 * window's key to a function id, reads the operator's row for that function from the database, and
 * enables or disables the matching buttons. Closing passes through done, which runs unload once.
 */
#include "xpform.h"

#include "cursor.h"
#include "dialogs.h"
#include "formenv.h"
#include "keystroke.h"
#include "pictures.h"
#include "xpgrid.h"

#include <QAbstractButton>
#include <QScreen>
#include <QSqlQuery>

#include <algorithm>

namespace xp {

// Reads id and name pairs from the cached cursor and sorts them by id. If ids 7 and 3 share a
// name, 3 comes first and is the one lookUpRights picks.
std::vector<PermitFunction> cachedPermitFunctions()
{
    std::vector<PermitFunction> out;
    cursor::Cursor *c = cursor::Engine::instance().cursor(QStringLiteral("tabPermit"));
    if (!c)
        return out;
    const int id = c->columnIndex(QStringLiteral("Id"));
    const int name = c->columnIndex(QStringLiteral("ModelName"));
    if (id < 0 || name < 0)
        return out;
    for (qint64 row : c->rowIds())
        out.push_back({c->value(row, id).toInt(), c->value(row, name).toString()});
    // The first match must be the same on every driver: the cache in the order of its key.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return out;
}

RightsCheck lookUpRights(const QString &key, int uid)
{
    RightsCheck out;
    // Operator 0 gets no lookup and the result carries no rights, so checkRights changes no
    // buttons.
    if (uid == 0)
        return out;
    if (uid < 0) {
        // Nobody is logged in: a window under rights control must not open for "nobody".
        out.answer = RightsAnswer::Refused;
        return out;
    }
    const auto &env = environment();
    const QString wanted = key.trimmed();
    std::optional<int> functionId;
    {
        // An empty optional means the list could not be read, which is distinct from a list
        // without a match.
        const std::optional<std::vector<PermitFunction>> functions =
            env.permitFunctions ? env.permitFunctions() : cachedPermitFunctions();
        // A list that cannot be read must not let every window open.
        if (!functions) {
            out.answer = RightsAnswer::QueryFailed;
            return out;
        }
        for (const PermitFunction &f : *functions) {
            if (f.modelName.trimmed() == wanted) {
                functionId = f.id;
                break;
            }
        }
    }
    // A key that matches no function is not under rights control: the result carries no rights and
    // no query is made.
    if (!functionId)
        return out;

    QSqlDatabase db = env.connection ? env.connection() : QSqlDatabase();
    QSqlQuery q(db);
    // The chain stops at the first failure, so nothing is prepared on a closed connection. Values
    // are bound in the order of the question marks: function id, then user.
    const bool ok = db.isOpen()
        && q.prepare(QStringLiteral("select PermitAdd, PermitModi, PermitDelete, PermitExcel, PermitPrint "
                                    "from tabTouchPermit where PermitId = ? and UserId = ?"))
        && (q.addBindValue(*functionId), q.addBindValue(uid), q.exec());
    if (!ok) {
        out.answer = RightsAnswer::QueryFailed;
        reportDataError(db.isOpen() ? q.lastError() : db.lastError());
        return out;
    }
    // Having no row for this function and user counts as a refusal, not as a row with five rights
    // switched off.
    if (!q.next()) {
        out.answer = RightsAnswer::Refused;
        return out;
    }
    Rights r;
    // The indexes follow the column order of the select above, so the two must be changed
    // together.
    r.add = q.value(0).toBool();
    r.modify = q.value(1).toBool();
    r.remove = q.value(2).toBool();
    r.excel = q.value(3).toBool();
    r.print = q.value(4).toBool();
    out.rights = r;
    return out;
}

xpform::xpform(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Form"));
    setWindowIcon(picture(QStringLiteral("logo")));
}

xpform::~xpform() = default;

bool xpform::start()
{
    load();
    // Grids read their stored settings and masks before the window's own initialisation.
    startControls(this);
    // A false result stops the opening before the window is placed or shown.
    if (!init())
        return false;
    if (parentWidget()) {
        const QRect p = parentWidget()->window()->geometry();
        // For a parent centred at (500, 400) and a window of 200 by 100, whose own centre is (99,
        // 49), the corner goes to (401, 351).
        move(p.center() - rect().center());
    }
    return true;
}

bool xpform::openModal()
{
    // Whatever it opens in turn, the window that opened it has the keyboard again after it.
    const platform::KeyboardReturn back;
    if (!start())
        return false;
    // The dialog's result code is dropped: true means that the window was opened, not that it was
    // accepted.
    exec();
    return true;
}

bool xpform::openModeless()
{
    if (!start())
        return false;
    show();
    return true;
}

QString xpform::rightsKey() const
{
    // Without a key of its own a window is looked up by its title, so the final title must be set
    // before init runs.
    return rightsKey_ ? *rightsKey_ : windowTitle();
}

void xpform::load()
{
    const auto &env = environment();
    if (env.formSteps && env.refreshSettings)
        env.refreshSettings();
}

bool xpform::init()
{
    return checkRights();
}

void xpform::unload()
{
    if (environment().formSteps)
        discardPendingKeystroke();
}

bool xpform::checkRights()
{
    const RightsCheck c = lookUpRights(rightsKey(), operatorId());
    switch (c.answer) {
    case RightsAnswer::QueryFailed:
        // No box is shown here, as lookUpRights has already reported a failed permission query.
        iserr_ = true;
        return false;
    case RightsAnswer::Refused:
        iserr_ = true;
        platform::messageBox(QStringLiteral("对不起,你无权使用此功能!"), QStringLiteral("错误"),
                             platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    case RightsAnswer::Allowed:
        break;
    }
    rights_ = c.rights;
    // Missing rights leave the buttons as they are, which differs from rights that are all false.
    if (c.rights)
        applyButtonRights(*c.rights);
    return true;
}

void xpform::applyButtonRights(const Rights &r)
{
    const std::pair<const char *, bool> buttons[] = {
        {"Add", r.add}, {"Edit", r.modify}, {"Delete", r.remove}, {"Excel", r.excel}, {"Printer", r.print}};
    // Buttons are matched by object name and a missing one is skipped. A granted right also
    // enables a button that was disabled before.
    for (const auto &[name, on] : buttons) {
        // Only buttons placed on the window itself, not those inside a container.
        if (auto *b = findChild<QAbstractButton *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
            b->setEnabled(on);
    }
}

void xpform::done(int r)
{
    if (!unloaded_) {
        // The flag is set before unload runs, so a nested done from within unload does not run it
        // a second time.
        unloaded_ = true;
        unload();
    }
    QDialog::done(r);
}

} // namespace xp
