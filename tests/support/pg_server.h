#pragma once
// The private PostgreSQL server that the CTest fixture "pg" starts for the tests.

#include <QString>
#include <optional>

namespace testing_support {

struct PgServer {
    QString host;      // 127.0.0.1
    int port = 0;
    QString user;      // a superuser of the private cluster
    QString password;
};

// The server of the fixture, or nullopt when it did not start (the caller fails the test).
std::optional<PgServer> pgServer();

// Creates a database of its own for one test (UTF8, from template0) and returns its name;
// throws std::runtime_error with the server's text when that fails.
QString createPgDatabase(const QString &prefix = QStringLiteral("t"));

// Drops the database, ending its sessions first; errors are ignored.
void dropPgDatabase(const QString &name);

} // namespace testing_support
