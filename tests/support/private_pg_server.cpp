/*
 * Runs the pg-test-server script with start, restart or stop, and reads the server's address from
 * the file whose path it passes. That path lies in this object's temporary folder and is the same
 * for each command, which ties the later ones to the server started first.
 */
#include "private_pg_server.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

namespace testing_support {

// conf_ is built from dir_, so dir_ must stay declared before it.
PrivatePgServer::PrivatePgServer() : conf_(dir_.filePath(QStringLiteral("pg.conf")))
{
    started_ = run(QStringLiteral("start"));
}

// The script runs while the members still exist; dir_ deletes the folder with the conf file only
// after this body.
PrivatePgServer::~PrivatePgServer() { run(QStringLiteral("stop")); }

bool PrivatePgServer::restart() { return run(QStringLiteral("restart")); }

PgServer PrivatePgServer::server() const
{
    PgServer s;
    QFile f(conf_);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return s;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // The value runs from the first '=' to the end of the line, further '=' included.
        const QString key = line.section(u'=', 0, 0), value = line.section(u'=', 1);
        if (key == QLatin1String("host")) s.host = value;
        else if (key == QLatin1String("port")) s.port = value.toInt();
        else if (key == QLatin1String("user")) s.user = value;
        else if (key == QLatin1String("password")) s.password = value;
    }
    return s;
}

bool PrivatePgServer::run(const QString &command)
{
    QProcess p;
    p.start(qEnvironmentVariable("TILL_SOURCE_DIR") + QStringLiteral("/scripts/pg-test-server"), {command, conf_});
    // False when the script can't start or takes over two minutes, when it crashes, and when it
    // exits with a code other than 0.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << "pg-test-server " << command.toStdString() << ": " << p.readAllStandardError().toStdString();
    return ok;
}

} // namespace testing_support
