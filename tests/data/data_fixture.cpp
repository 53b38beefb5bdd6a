/*
 * Gives a test its own temporary working folder, an installed application state and an empty
 * database on the chosen engine. connectRun chains the steps: makeDatabase yields the settings,
 * writeNetConfig stores them in the folder, qmt_sqlcreate opens the connection, and its number
 * lands in folder.state, where the destructor finds it to close. The folder does not drop a
 * PostgreSQL database, so a caller keeps the returned settings and passes them to dropDatabase
 * once the connection is closed.
 */
#include "data_fixture.h"

#include "jpw.h"
#include "pg_server.h"

#include <QFile>

namespace data_test {

StartFolder::StartFolder()
{
    previous_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    QString error;
    if (!jpw::isLoaded() && !jpw::load(qEnvironmentVariable("TILL_STAGE_DIR"), &error))
        ADD_FAILURE() << "JPW.DLL: " << error.toStdString();
    core::setApp(&state);
    state.lmainpath = dir_.path() + QLatin1Char('/');
}

StartFolder::~StartFolder()
{
    if (state.ODBCConn > 0)
        core::qmt_sqldelete(state.ODBCConn);
    core::setApp(nullptr);
    // dir_ is removed only after this body ends, so the process has left the folder by then.
    QDir::setCurrent(previous_);
}

core::NetConfig makeDatabase(Engine s, const StartFolder &folder)
{
    core::NetConfig c;
    if (s == Engine::Sqlite) {
        QDir(folder.path()).mkpath(QStringLiteral("data"));
        QFile f(folder.file(QStringLiteral("data/KRNPOSCS.db")));
        // Opening for writing is what creates the empty file; qmt_sqlcreate gives 0 when it is
        // absent.
        f.open(QIODevice::WriteOnly);
        c.server = QStringLiteral("(local)");
        c.database = QStringLiteral("KRNPOSCS");
        return c;
    }
    const auto pg = testing_support::pgServer();
    if (!pg) {
        ADD_FAILURE() << "the private PostgreSQL server is not running";
        return c;
    }
    c.server = QStringLiteral("%1:%2").arg(pg->host).arg(pg->port);
    c.uid = pg->user;
    c.pwd = pg->password;
    c.database = testing_support::createPgDatabase(QStringLiteral("data"));
    return c;
}

void dropDatabase(Engine s, const core::NetConfig &cfg)
{
    if (s == Engine::Postgres && !cfg.database.isEmpty())
        testing_support::dropPgDatabase(cfg.database);
}

core::NetConfig connectRun(Engine s, StartFolder &folder)
{
    const core::NetConfig cfg = makeDatabase(s, folder);
    EXPECT_TRUE(core::writeNetConfig(folder.path(), cfg));
    folder.state.ODBCConn = core::qmt_sqlcreate();
    EXPECT_GT(folder.state.ODBCConn, 0) << core::lastConnectError().text().toStdString();
    folder.state.connectionName = core::connectionNameOf(folder.state.ODBCConn);
    return cfg;
}

} // namespace data_test
