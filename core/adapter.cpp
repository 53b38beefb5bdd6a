#include "adapter.h"

#include "appstate.h"
#include "connection.h"
#include "dialogs.h"
#include "schema.h"

namespace {

void bindRunConnection(ca &a)
{
    if (core::hasApp())
        a.setConnection(core::app().ODBCConn);
}

bool missing(const QString &property)
{
    platform::messageBox(QStringLiteral("此属性[%1]必须填写!").arg(property), QStringLiteral("系统提示"),
                         platform::Icon::Information, platform::Buttons::Ok);
    return false;
}

bool blank(const QString &s) { return s.trimmed().isEmpty(); }

} // namespace

ca::ca()
{
    cursorName = cursor::Engine::instance().uniqueName();
    rowMatch = cursor::RowMatch::Key;
    refreshRowAfterInsert = true;
    // A SQLite server keeps money as plain integers: the shop's schema says which are money.
    cursor::Engine::instance().setServerSchema(&core::schema());
    bindRunConnection(*this);
}

ca::~ca() = default;

void ca::setConnection(int handle)
{
    handle_ = handle;
    // No valid handle: no connection name, and a fill returns false.
    connectionName = handle > 0 ? core::connectionNameOf(handle) : QString();
}

myCa::myCa()
{
    // Not a ca for its creator: no generated cursor name, and the row as read decides.
    cursorName.clear();
    rowMatch = cursor::RowMatch::KeyAndModified;
    refreshRowAfterInsert = false;
}

bool myCa::ca_set()
{
    setConnection(ncon);
    if (blank(keyFieldList))
        return missing(QStringLiteral("KeyFieldList"));
    if (blank(ccmd) && blank(cwhere)) {
        if (blank(selectText))
            return missing(QStringLiteral("SelectCmd"));
    } else {
        selectText = ccmd + cwhere;
    }
    if (blank(cursorName))
        return missing(QStringLiteral("alias"));
    if (blank(tables))
        return missing(QStringLiteral("Tables"));
    if (blank(updatableFieldList))
        return missing(QStringLiteral("UpdatableFieldList"));
    if (blank(updateNameList)) {
        QStringList entries;
        for (const QString &column : updatableFieldList.split(QLatin1Char(',')))
            entries << column + QStringLiteral("  ") + tables.trimmed() + QLatin1Char('.') + column;
        updateNameList = entries.join(QLatin1Char(','));
    }
    if (blank(insertRefreshFieldList)) {
        if (cinstcmdreffldlst.isEmpty())
            return missing(QStringLiteral("cInstCmdRefFldLst]或[InsertCmdRefreshFieldList"));
        insertRefreshFieldList = cinstcmdreffldlst;
    }
    if (blank(insertRefreshCmd)) {
        // The engine binds @@IDENTITY to the key the server gave this very insert.
        insertRefreshCmd = blank(cinstcmdrefcmd)
                               ? QStringLiteral(" select ") + insertRefreshFieldList + QStringLiteral(" from ") + tables
                                     + QStringLiteral(" where ") + keyFieldList + QStringLiteral("=@@IDENTITY ")
                               : cinstcmdrefcmd;
    }
    return true;
}
