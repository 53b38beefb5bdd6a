/*
 * Sets up a till for one test: a database, the shared application state pointing at it, a
 * temporary current folder and the callbacks the forms ask for their data. The state and the
 * current folder belong to the whole process, so scopes must end in the reverse order of their
 * start.
 */
#include "tillscope.h"

#include "formenv.h"

#include <QDir>
#include <QSqlQuery>

namespace login_test {

TillScope::TillScope(Engine d)
{
    tdb = std::make_unique<TestDb>(d);
    app.connectionName = tdb->name();
    app.lmainpath = folder.path() + '/';
    app.posmrck = "01";
    app.syt = "Pellmore软件公司POS零售系统";
    previous_ = core::setApp(&app);
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(folder.path());
    xp::FormEnvironment env;
    env.operatorId = [] { return core::app().uid; };
    env.connection = [] { return core::app().db(); };
    env.permitFunctions = [] {
        std::vector<xp::PermitFunction> out;
        QSqlQuery q(core::app().db());
        // When the query fails the list stays empty, as it does for a table without rows.
        if (q.exec("SELECT id, ModelName FROM TabPermit ORDER BY id"))
            while (q.next())
                out.push_back({q.value(0).toInt(), q.value(1).toString()});
        return out;
    };
    env.priceDecimals = [] { return std::optional<int>(2); };
    env.amountDecimals = [] { return std::optional<int>(0); };
    env.startFolder = folder.path();
    xp::setEnvironment(env);
    tdb->exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '总店')");
}

TillScope::~TillScope()
{
    xp::setEnvironment({});
    QDir::setCurrent(oldCwd_);
    // The shared pointer has to leave app before this object's members are destroyed.
    core::setApp(previous_);
}

void TillScope::setAdminPassword(const QString &stored)
{
    // Deleting first makes a repeated call replace the password instead of adding a second ADMIN
    // row.
    tdb->exec("DELETE FROM TabSetting WHERE SettingId = 'ADMIN'");
    tdb->exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('ADMIN', ?)", {stored});
}

} // namespace login_test
