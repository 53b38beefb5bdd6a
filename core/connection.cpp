#include "connection.h"

#include "appstate.h"
#include "jpw.h"
#include "scrambler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <sys/stat.h>

namespace core {

namespace {

QString netConfigPath(const QString &folder) { return QDir(folder).filePath(QLatin1String(kNetConfigFile)); }

QMap<int, QString> &handles()
{
    static QMap<int, QString> h;
    return h;
}

int nextHandle = 0;
QSqlError lastError_;

bool isLocal(const QString &server)
{
    const QString s = server.trimmed();
    return s.isEmpty() || s.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0;
}

} // namespace

platform::Engine engineFor(const NetConfig &cfg)
{
    if (const auto named = platform::engineNamed(cfg.driver))
        return *named;
    return isLocal(cfg.server) ? platform::Engine::Sqlite : platform::Engine::Postgres;
}

std::optional<NetConfig> readNetConfig(const QString &folder)
{
    const QString path = netConfigPath(folder);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    jpw::iniSet(QLatin1String(kNetConfigSection), path);
    NetConfig c;
    c.server = jpw::iniRead(QStringLiteral("Server"));
    c.uid = unPassword(jpw::iniRead(QStringLiteral("UID")));
    c.pwd = unPassword(jpw::iniRead(QStringLiteral("Pwd")));
    c.database = unPassword(jpw::iniRead(QStringLiteral("Database")));
    c.driver = jpw::iniRead(QStringLiteral("Driver"));
    return c;
}

bool writeNetConfig(const QString &folder, const NetConfig &cfg, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    for (const QString &v : {cfg.uid, cfg.pwd, cfg.database})
        if (!scrambler::fits(v))
            return fail(QStringLiteral("值太长"));
    const QString path = netConfigPath(folder);
    // A copy beside the file takes all four keys; only a complete copy replaces the file.
    const QString temp = QDir(folder).filePath(QStringLiteral(".netConfig.ini.") + QUuid::createUuid().toString(QUuid::Id128));
    QFile::remove(temp);
    if (QFileInfo::exists(path)) {
        if (!QFile::copy(path, temp))
            return fail(QStringLiteral("无法复制 %1").arg(path));
    } else {
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly))
            return fail(f.errorString());
    }
    ::chmod(QFile::encodeName(temp).constData(), 0600);
    jpw::iniSet(QLatin1String(kNetConfigSection), temp);
    const bool ok = jpw::iniWrite(QStringLiteral("Server"), cfg.server) && jpw::iniWrite(QStringLiteral("UID"), Password(cfg.uid))
                    && jpw::iniWrite(QStringLiteral("Pwd"), Password(cfg.pwd))
                    && jpw::iniWrite(QStringLiteral("Database"), Password(cfg.database));
    if (!ok || ::chmod(QFile::encodeName(temp).constData(), 0600) != 0
        || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法写入 %1").arg(path));
    }
    return true;
}

QString connectValue(const QString &value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}'))
                       && (value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace()));
    if (plain)
        return value;
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString connectText(const QString &server, const QString &uid, const QString &pwd, const QString &database)
{
    return QStringLiteral("DRIVER=SQL SERVER;SERVER=%1;UID=%2;PWD=%3;DATABASE=%4")
        .arg(connectValue(server), connectValue(uid), connectValue(pwd), connectValue(database));
}

QString embeddedDatabaseFile(const QString &startFolder, const QString &database)
{
    const QString name = database.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
        return {};
    return QDir(startFolder).filePath(QStringLiteral("data/") + name + QStringLiteral(".db"));
}

bool openConnection(const QString &connectionName, const NetConfig &cfg, const QString &startFolder, int timeoutSeconds,
                    QSqlError *error)
{
    auto fail = [&](const QSqlError &e) {
        if (error)
            *error = e;
        QSqlDatabase::removeDatabase(connectionName);
        return false;
    };
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    const platform::Dialect &dialect = platform::dialectFor(engineFor(cfg));
    QString file;
    if (dialect.is(platform::Engine::Sqlite)) {
        file = embeddedDatabaseFile(startFolder, cfg.database);
        // Opening a missing file would make an empty database: that is no connection.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return fail(QSqlError(QStringLiteral("数据库不存在"), file, QSqlError::ConnectionError));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect.qtDriver(), connectionName);
    switch (dialect.engine()) {
    case platform::Engine::Sqlite:
        db.setDatabaseName(file);
        break;
    case platform::Engine::Postgres: {
        QString host = cfg.server.trimmed();
        const int colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !host.contains(QLatin1Char(']'), Qt::CaseSensitive) && host.count(QLatin1Char(':')) == 1) {
            bool ok = false;
            const int port = host.mid(colon + 1).toInt(&ok);
            if (ok)
                db.setPort(port);
            host = host.left(colon);
        }
        db.setHostName(host);
        db.setUserName(cfg.uid);
        db.setPassword(cfg.pwd);
        db.setDatabaseName(cfg.database);
        break;
    }
    case platform::Engine::SqlServer:
        db.setDatabaseName(connectText(cfg.server, cfg.uid, cfg.pwd, cfg.database));
        break;
    }
    dialect.prepareConnection(db, timeoutSeconds);
    if (!db.open())
        return fail(db.lastError());
    QSqlError cfgErr;
    if (!dialect.configureConnection(db, &cfgErr)) {
        db.close();
        return fail(cfgErr);
    }
    return true;
}

bool testConnection(const NetConfig &cfg, const QString &startFolder, int timeoutSeconds, QSqlError *error)
{
    const QString name = QStringLiteral("connection-test-") + QUuid::createUuid().toString(QUuid::Id128);
    const bool ok = openConnection(name, cfg, startFolder, timeoutSeconds, error);
    if (ok) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    return ok;
}

int &sql_id()
{
    static int own = 0;
    return hasApp() ? app().sql_id : own;
}

QString connectionNameOf(int handle) { return handles().value(handle); }

QSqlDatabase connectionOf(int handle)
{
    const QString n = connectionNameOf(handle);
    return n.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(n, false);
}

QSqlError lastConnectError() { return lastError_; }

int adoptConnection(const QString &connectionName)
{
    const int handle = ++nextHandle;
    handles().insert(handle, connectionName);
    return handle;
}

void qmt_sqldelete(int handle)
{
    if (handle <= 0)
        return;
    const QString n = handles().take(handle);
    if (!n.isEmpty()) {
        platform::clearSessionLimits(n);
        QSqlDatabase::database(n, false).close();
        QSqlDatabase::removeDatabase(n);
    }
    sql_id() = 0;
}

int qmt_sqlcreate() { return qmt_sqlcreate(QDir::currentPath()); }

int qmt_sqlcreate(const QString &startFolder, int timeoutSeconds)
{
    int &id = sql_id();
    if (id > 0) {
        QSqlDatabase db = connectionOf(id);
        QSqlQuery q(db);
        if (db.isOpen() && q.exec(QStringLiteral("SELECT 1")))
            return id;
        qmt_sqldelete(id);
    }
    const std::optional<NetConfig> cfg = readNetConfig(startFolder);
    if (!cfg) {
        id = -1;
        return -1;
    }
    if (cfg->database.trimmed().isEmpty())
        return -1;
    const int handle = ++nextHandle;
    const QString name = QStringLiteral("till-%1").arg(handle);
    // Set on open and on every reopen.
    platform::setSessionLimits(name, kTillSessionLimits);
    if (!openConnection(name, *cfg, startFolder, timeoutSeconds, &lastError_)) {
        platform::clearSessionLimits(name);
        id = 0;
        return 0;
    }
    handles().insert(handle, name);
    id = handle;
    return handle;
}

} // namespace core
