/*
 * Finds the test server through the key=value file that TILL_PG_CONF names, and creates or drops
 * databases on it. The file is read again on each call, so nothing is cached between calls.
 * Creating and dropping both go through one helper with a short-lived connection to the `postgres`
 * database, since PostgreSQL can't drop the database a session is connected to. Creation reports a
 * failure by exception, dropping swallows it.
 */
#include "pg_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>

#include <stdexcept>

namespace testing_support {
namespace {

// Runs statements on the maintenance database in a connection of its own.
void onMaintenance(const std::function<void(QSqlDatabase &)> &work)
{
    const auto s = pgServer();
    if (!s)
        throw std::runtime_error("the private PostgreSQL server of the test fixture is not running");
    // Qt's connection registry is shared by the whole process; a fresh UUID keeps this call from
    // replacing a connection in use elsewhere.
    const QString name = QStringLiteral("pgadmin-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The handle lives in a scope of its own because removeDatabase() expects that no
        // QSqlDatabase copy or query on the connection is left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s->host);
        db.setPort(s->port);
        db.setUserName(s->user);
        db.setPassword(s->password);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

std::optional<PgServer> pgServer()
{
    QFile f(qEnvironmentVariable("TILL_PG_CONF"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    PgServer s;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Splits at the first '=' only, so a value may hold one itself: `password=a=b` gives
        // `a=b`.
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString k = line.left(eq).trimmed(), v = line.mid(eq + 1).trimmed();
        if (k == QLatin1String("host")) s.host = v;
        else if (k == QLatin1String("port")) s.port = v.toInt();
        else if (k == QLatin1String("user")) s.user = v;
        else if (k == QLatin1String("password")) s.password = v;
    }
    // toInt() gives 0 for a port that isn't a number, so a garbled port counts as no server just
    // as a missing one does. User and password aren't checked.
    if (s.host.isEmpty() || s.port <= 0)
        return std::nullopt;
    return s;
}

QString createPgDatabase(const QString &prefix)
{
    // The process id and 32 random bits as eight hex digits, as in `t_4711_00c0ffee`, keep tests
    // running side by side apart. Lower case matters because the name goes unquoted into the SQL:
    // PostgreSQL folds it there, and connecting with a mixed-case name would then find no such
    // database.
    const QString name = (prefix + QStringLiteral("_%1_%2"))
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'))
                             .toLower();
    onMaintenance([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The name is made here of a prefix, digits and hex letters: nothing from outside.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name)))
            throw std::runtime_error(q.lastError().text().toStdString());
    });
    return name;
}

void dropPgDatabase(const QString &name)
{
    try {
        onMaintenance([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        });
    } catch (...) {
    }
}

} // namespace testing_support
