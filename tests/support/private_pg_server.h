#pragma once
// A PostgreSQL server of one test's own, started with the fixture's script: for a test that
// restarts or stops its server (doing that to the shared one would end every other test's
// sessions). Stopped and removed at the end.

#include "pg_server.h"

#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class PrivatePgServer {
public:
    PrivatePgServer();
    ~PrivatePgServer();
    PrivatePgServer(const PrivatePgServer &) = delete;
    PrivatePgServer &operator=(const PrivatePgServer &) = delete;

    bool started() const { return started_; }
    // A fast shut-down (every session is ended) and a start on the same port.
    bool restart();
    // Its address and superuser.
    PgServer server() const;
    // The file the script wrote (host, port, user, password), as TILL_PG_CONF names one.
    QString conf() const { return conf_; }

private:
    bool run(const QString &command);
    QTemporaryDir dir_;
    QString conf_;
    bool started_ = false;
};

} // namespace testing_support
