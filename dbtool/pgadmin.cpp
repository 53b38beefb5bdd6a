#include "pgadmin.h"

#include "dialect.h"
#include "scram.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

namespace dbtool::pg {

namespace {

QString ident(const QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
}

bool exec(QSqlDatabase &db, const QString &sql, QSqlError *error, const QVariantList &values = {})
{
    return platform::execSql(db, sql, values, error);
}

std::optional<QVariant> scalar(QSqlDatabase &db, const QString &sql, const QVariantList &values, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

QString Endpoint::serverText() const
{
    const QString h = host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
    return port > 0 ? h + u':' + QString::number(port) : h;
}

bool open(const QString &name, const Endpoint &at, const QString &database, int timeoutSeconds, QSqlError *error)
{
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(at.host);
        if (at.port > 0)
            db.setPort(at.port);
        db.setUserName(at.user);
        db.setPassword(at.password);
        db.setDatabaseName(database);
        const platform::Dialect &d = platform::dialectFor(platform::Engine::Postgres);
        d.prepareConnection(db, timeoutSeconds);
        ok = db.open() && d.configureConnection(db, error);
        if (!ok && error && db.lastError().isValid())
            *error = db.lastError();
        if (!ok)
            db.close();
    }
    if (!ok)
        QSqlDatabase::removeDatabase(name);
    return ok;
}

std::optional<bool> databaseExists(QSqlDatabase &server, const QString &database, QSqlError *error)
{
    auto v = scalar(server, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"), {database}, error);
    if (!v)
        return std::nullopt;
    return v->toInt() > 0;
}

bool createDatabase(QSqlDatabase &server, const QString &database, const QString &owner, QSqlError *error)
{
    return exec(server,
                QStringLiteral("CREATE DATABASE %1 OWNER %2 ENCODING 'UTF8' TEMPLATE template0")
                    .arg(ident(server, database), ident(server, owner)),
                error);
}

bool dropDatabase(QSqlDatabase &server, const QString &database, QSqlError *error)
{
    return exec(server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(ident(server, database)), error);
}

bool setDatabaseOwner(QSqlDatabase &server, const QString &database, const QString &owner, QSqlError *error)
{
    return exec(server, QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(ident(server, database), ident(server, owner)),
                error);
}

std::optional<bool> roleExists(QSqlDatabase &server, const QString &role, QSqlError *error)
{
    auto v = scalar(server, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ?"), {role}, error);
    if (!v)
        return std::nullopt;
    return v->toInt() > 0;
}

bool createLogin(QSqlDatabase &server, const QString &role, const QString &password, QSqlError *error)
{
    // Utility statements take no parameters; the verifier is Base64 and digits of our own
    // making, so it can stand as a literal without carrying anything from outside.
    const QString verifier = scramVerifier(password);
    if (verifier.isEmpty()) {
        if (error)
            *error = QSqlError(QStringLiteral("SCRAM"), QStringLiteral("无法生成密码校验值"), QSqlError::UnknownError);
        return false;
    }
    return exec(server,
                QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION PASSWORD '%2'")
                    .arg(ident(server, role), verifier),
                error);
}

std::optional<bool> isSuperuser(QSqlDatabase &server, const QString &role, QSqlError *error)
{
    auto v = scalar(server, QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = ?"), {role}, error);
    if (!v)
        return std::nullopt;
    return v->toBool();
}

bool refuseConnections(QSqlDatabase &server, const QString &database, const QString &owner, QSqlError *error)
{
    return exec(server, QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC, %2").arg(ident(server, database), ident(server, owner)),
                error);
}

bool allowConnections(QSqlDatabase &server, const QString &database, const QString &owner, QSqlError *error)
{
    return exec(server, QStringLiteral("GRANT CONNECT ON DATABASE %1 TO PUBLIC, %2").arg(ident(server, database), ident(server, owner)),
                error);
}

std::optional<QList<qint64>> sessionsOn(QSqlDatabase &server, const QString &database, QSqlError *error)
{
    QSqlQuery q(server);
    q.prepare(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid()"));
    q.addBindValue(database);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    QList<qint64> pids;
    while (q.next())
        pids << q.value(0).toLongLong();
    return pids;
}

bool endSession(QSqlDatabase &server, qint64 pid, QSqlError *error)
{
    // Waits up to 5 s for the session to end; a session already gone counts as ended.
    auto ended = scalar(server, QStringLiteral("SELECT pg_terminate_backend(CAST(? AS integer), 5000)"), {pid}, error);
    if (ended && ended->toBool())
        return true;
    auto left = scalar(server, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = CAST(? AS integer)"), {pid}, error);
    return left && left->toInt() == 0;
}

bool ownTables(QSqlDatabase &database, const QString &owner, QSqlError *error)
{
    QSqlQuery q(database);
    q.prepare(QStringLiteral("SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p') "
                             "AND pg_get_userbyid(c.relowner) <> ?"));
    q.addBindValue(owner);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    for (const QString &t : tables)   // owned sequences follow their table
        if (!exec(database, QStringLiteral("ALTER TABLE public.%1 OWNER TO %2").arg(ident(database, t), ident(database, owner)), error))
            return false;
    return true;
}

std::optional<QString> dataFilePath(QSqlDatabase &server, const QString &database, const Endpoint &at)
{
    auto oid = scalar(server, QStringLiteral("SELECT oid FROM pg_database WHERE datname = ?"), {database}, nullptr);
    if (!oid || oid->isNull())
        return std::nullopt;
    // Reading the data folder needs superuser or pg_read_all_settings; ask first, so no
    // refused statement is sent.
    auto may = scalar(server,
                      QStringLiteral("SELECT rolsuper OR pg_has_role(current_user, 'pg_read_all_settings', 'USAGE') "
                                     "FROM pg_roles WHERE rolname = current_user"),
                      {}, nullptr);
    if (may && may->toBool()) {
        auto dir = scalar(server, QStringLiteral("SELECT current_setting('data_directory')"), {}, nullptr);
        if (dir && !dir->toString().isEmpty())
            return dir->toString() + QStringLiteral("/base/") + oid->toString();
    }
    return at.serverText() + u'/' + database;
}

} // namespace dbtool::pg
