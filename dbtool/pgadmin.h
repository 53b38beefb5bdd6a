#pragma once
// What the tool does on a PostgreSQL server as its administrator role: databases, the
// login that owns the shop database, and the sessions that use it. Names are quoted as
// identifiers; every other value is bound. Each function returns false (or nullopt) with
// the server's error and leaves nothing half done that it began itself.

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

namespace dbtool::pg {

struct Endpoint {
    QString host;        // empty: the local socket
    int port = 0;        // 0: the default port
    QString user;        // empty: the operating-system user
    QString password;
    // "host:port" as netConfig.ini names a server.
    QString serverText() const;
};

// Opens the Qt connection `name` on `database`, waiting at most `timeoutSeconds`.
bool open(const QString &name, const Endpoint &at, const QString &database, int timeoutSeconds,
          QSqlError *error = nullptr);

std::optional<bool> databaseExists(QSqlDatabase &server, const QString &database, QSqlError *error = nullptr);
// UTF8 from template0, owned by `owner`.
bool createDatabase(QSqlDatabase &server, const QString &database, const QString &owner, QSqlError *error = nullptr);
bool dropDatabase(QSqlDatabase &server, const QString &database, QSqlError *error = nullptr);
bool setDatabaseOwner(QSqlDatabase &server, const QString &database, const QString &owner, QSqlError *error = nullptr);

std::optional<bool> roleExists(QSqlDatabase &server, const QString &role, QSqlError *error = nullptr);
// A login without server-wide rights; its password goes to the server as a SCRAM verifier.
bool createLogin(QSqlDatabase &server, const QString &role, const QString &password, QSqlError *error = nullptr);
std::optional<bool> isSuperuser(QSqlDatabase &server, const QString &role, QSqlError *error = nullptr);

// New sessions refused (CONNECT revoked from everybody and from the owner) / allowed again.
bool refuseConnections(QSqlDatabase &server, const QString &database, const QString &owner, QSqlError *error = nullptr);
bool allowConnections(QSqlDatabase &server, const QString &database, const QString &owner, QSqlError *error = nullptr);
// The other sessions on `database`; nullopt when the list cannot be read.
std::optional<QList<qint64>> sessionsOn(QSqlDatabase &server, const QString &database, QSqlError *error = nullptr);
// Ends a session and waits for it to go; true when it is gone.
bool endSession(QSqlDatabase &server, qint64 pid, QSqlError *error = nullptr);

// Gives `owner` every table and sequence of the public schema that another role owns (a
// database made before the login existed).
bool ownTables(QSqlDatabase &database, const QString &owner, QSqlError *error = nullptr);

// Where the server keeps the database's files; the server address and name when the role
// may not read the data folder. nullopt when the database is unknown.
std::optional<QString> dataFilePath(QSqlDatabase &server, const QString &database, const Endpoint &at);

} // namespace dbtool::pg
