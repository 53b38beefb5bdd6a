#pragma once
// The database connection of both programs, from netConfig.ini in the start folder:
// section "Settings", Server plain, UID / Pwd / Database scrambled; the optional key
// Driver forces "SQLITE", "PSQL" or "ODBC". Server empty or "(local)" is the embedded
// SQLite database data/<Database>.db of the start folder, any other server (host or
// host:port) PostgreSQL; ODBC speaks to SQL Server with the connect text below.

#include "dialect.h"
#include "session.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

namespace core {

inline constexpr const char *kNetConfigFile = "netConfig.ini";
inline constexpr const char *kNetConfigSection = "Settings";
inline constexpr int kConnectTimeout = 5;

// The till's session on a server. Its transactions never wait for a person and last
// milliseconds, so: one idle inside a transaction for 5 s has lost its till, and the server
// ends it (its locks go); a lock wait gives up after 10 s, longer than that, so a till waiting
// for a lost till's rows gets them; a statement without a byte of answer for 15 s, longer
// than the lock wait, has lost its connection. dbkeeper's sessions have no limits.
inline constexpr platform::SessionLimits kTillSessionLimits{
    std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(15)};

struct NetConfig {
    QString server;     // as stored
    QString uid;        // plain (unscrambled)
    QString pwd;
    QString database;
    QString driver;     // "", "SQLITE", "PSQL" or "ODBC"
};

// The engine the settings name: Driver when it is set, else SQLite for an empty or
// "(local)" server and PostgreSQL for any other.
platform::Engine engineFor(const NetConfig &cfg);

// The folder's netConfig.ini through the outside function library's INI functions;
// nullopt when the file is missing.
std::optional<NetConfig> readNetConfig(const QString &folder);
// Writes the four keys (the scrambled ones through Password) into a copy of the file,
// then renames the copy over netConfig.ini with mode 0600, so the file holds the old or
// the new settings, never part. Other keys (Driver) are kept. False when it was not written.
bool writeNetConfig(const QString &folder, const NetConfig &cfg, QString *error = nullptr);

// One value of an ODBC connect text: unchanged, or in braces with "}" doubled when it holds
// ";", "{" or "}" or has a leading or trailing blank.
QString connectValue(const QString &value);
// "DRIVER=SQL SERVER;SERVER=...;UID=...;PWD=...;DATABASE=..."
QString connectText(const QString &server, const QString &uid, const QString &pwd, const QString &database);

// Opens `cfg` as the Qt connection `connectionName` (replacing one of that name), waiting
// at most `timeoutSeconds`; the driver never asks for a login. On failure the connection is
// removed again and false returned with the reason.
bool openConnection(const QString &connectionName, const NetConfig &cfg, const QString &startFolder,
                    int timeoutSeconds = kConnectTimeout, QSqlError *error = nullptr);
// A connection test that leaves no connection behind (the program's own is untouched).
bool testConnection(const NetConfig &cfg, const QString &startFolder, int timeoutSeconds = kConnectTimeout,
                    QSqlError *error = nullptr);
// The file of the embedded database of `database`; empty when the name is no plain file
// name (a path is never taken from the settings).
QString embeddedDatabaseFile(const QString &startFolder, const QString &database);

// The handle qmt_sqlcreate opened last (0: none; -1: no settings). The till's shared
// state carries it when installed.
int &sql_id();
// The connection of the run: a handle above 0, 0 or below when none could be made
// (-1: netConfig.ini missing or naming no database), with the till's session limits. The
// start folder is the working folder unless given.
int qmt_sqlcreate();
int qmt_sqlcreate(const QString &startFolder, int timeoutSeconds = kConnectTimeout);
// Closes the connection of a handle above 0 and sets sql_id to 0.
void qmt_sqldelete(int handle);
// Gives an open Qt connection a handle of its own (the database tool's connections,
// benchmarks); qmt_sqldelete closes it like the others.
int adoptConnection(const QString &connectionName);
// The Qt connection name behind a handle; empty when none.
QString connectionNameOf(int handle);
QSqlDatabase connectionOf(int handle);
// The reason of the last failed qmt_sqlcreate (for a log; never shown with a password).
QSqlError lastConnectError();

} // namespace core
