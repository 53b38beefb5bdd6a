/*
 * Decides a right in two steps: the function name is turned into an id through the cached
 * tabPermit cursor, then tabTouchPermit is asked for a row with that id and the operator. Every
 * false comes after a report, either the refusal box or DataErr, so callers need not add their
 * own.
 */
#include "permit.h"

#include "adapter.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"

#include <QSqlQuery>

#include <optional>

namespace till {

namespace {

const QString kNoRight = QStringLiteral("对不起,你无权使用此功能!");

void stop(const QString &text, const QString &title)
{
    platform::messageBox(text, title, platform::Icon::Stop, platform::Buttons::Ok);
}

} // namespace

bool isTillFunction(const QString &name)
{
    const QString n = name.trimmed();
    return n == QStringLiteral("前台POS销售") || n == QStringLiteral("硬件设置") || n == QStringLiteral("编辑报表");
}

bool chk_permit(const QString &functionName, int operatorId)
{
    std::optional<qint64> id;
    // Without the cached list id stays empty, so every name is treated as unregistered.
    if (const cursor::Cursor *permits = cursor::Engine::instance().cursor(QStringLiteral("tabPermit"))) {
        QSqlQuery q = cursor::Engine::instance().query(
            QStringLiteral("SELECT id FROM \"%1\" WHERE trim(ModelName, ' ') = ? ORDER BY %2rowid LIMIT 1")
                .arg(permits->name(), permits->order().isEmpty() ? QString() : permits->order() + QStringLiteral(", ")),
            {functionName.trimmed()});
        if (q.next())
            id = q.value(0).toLongLong();
    }
    if (!id) {
        // An unregistered name is open, but the till's own functions are never open by
        // default: a shop whose list lost a row must not hand the sale to everyone.
        if (!isTillFunction(functionName))
            return true;
        stop(kNoRight, QStringLiteral("错误"));
        return false;
    }
    ca q;
    q.selectText = QStringLiteral("SELECT PermitAdd, PermitModi, PermitExcel, PermitPrint, PermitDelete FROM tabTouchPermit "
                                  "WHERE PermitId = ? AND UserId = ?");
    // The order must follow the question marks: PermitId, then UserId.
    q.parameters = {*id, operatorId};
    if (!q.fill()) {
        core::DataErr(q.lastError());
        return false;
    }
    if (q.cursor()->rowCount() == 0) {
        stop(kNoRight, QStringLiteral("错误"));
        return false;
    }
    return true;
}

} // namespace till
