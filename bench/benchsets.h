#pragma once
// The data sets the benchmarks share: the size from TILL_BENCH_GOODS (100,000 goods
// unless set), a working folder, and the SQLite data set made once per run.

#include "datagen.h"
#include "dialect.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace benchsets {

inline int goodsInSet()
{
    const int n = qEnvironmentVariableIntValue("TILL_BENCH_GOODS");
    return n > 0 ? n : 100000;
}

inline QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline QSqlDatabase &sqliteSet()
{
    static QSqlDatabase db = [] {
        // TILL_BENCH_SQLITE may name a data set made before (tillgen) of the same size.
        QString file = qEnvironmentVariable("TILL_BENCH_SQLITE");
        if (file.isEmpty()) {
            file = workDir().filePath(QStringLiteral("set.db"));
            QString error;
            if (!benchdata::generateSqliteFile(file, {goodsInSet()}, &error))
                qFatal("data set: %s", qPrintable(error));
        }
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-sqlite"));
        d.setDatabaseName(file);
        platform::dialectOf(d).prepareConnection(d);
        if (!d.open())
            qFatal("open: %s", qPrintable(d.lastError().text()));
        return d;
    }();
    return db;
}

// The PostgreSQL database of TILL_BENCH_PG; `prepare` runs once on it (fills or creates
// what the benchmark needs) and fails the run with its message.
template <class Prepare>
QSqlDatabase &pgSet(Prepare prepare)
{
    static QSqlDatabase db = [&] {
        QString error;
        QSqlDatabase d = benchdata::openPostgres(qEnvironmentVariable("TILL_BENCH_PG"), QStringLiteral("bench-pg"), &error);
        if (!d.isOpen() || !prepare(d, &error))
            qFatal("PostgreSQL: %s", qPrintable(error));
        return d;
    }();
    return db;
}

// The data set on PostgreSQL (TILL_BENCH_PG), generated unless the database already holds
// a set of this size.
inline QSqlDatabase &pgDataSet()
{
    return pgSet([](QSqlDatabase &d, QString *error) {
        QSqlQuery probe(d);
        if (probe.exec(QStringLiteral("SELECT count(*) FROM TabGoods")) && probe.next()
            && probe.value(0).toInt() == goodsInSet())
            return true;
        return benchdata::generate(d, {goodsInSet()}, error);
    });
}

// Runs one of PostgreSQL's own programs (pg_dump, psql) of version 15 on the database of
// TILL_BENCH_PG, the references the benchmarks are measured beside; false with its
// output when it fails.
inline bool runPgTool(const QString &program, const QStringList &arguments, QString *error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &part : qEnvironmentVariable("TILL_BENCH_PG").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString k = part.section(QLatin1Char('='), 0, 0), v = part.section(QLatin1Char('='), 1);
        if (k == QLatin1String("host")) env.insert(QStringLiteral("PGHOST"), v);
        else if (k == QLatin1String("port")) env.insert(QStringLiteral("PGPORT"), v);
        else if (k == QLatin1String("user")) env.insert(QStringLiteral("PGUSER"), v);
        else if (k == QLatin1String("password")) env.insert(QStringLiteral("PGPASSWORD"), v);
        else if (k == QLatin1String("dbname")) env.insert(QStringLiteral("PGDATABASE"), v);
    }
    const QString own = QStringLiteral("/usr/lib/postgresql/15/bin/") + program;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QFileInfo(own).isExecutable() ? own : program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).trimmed() + p.errorString();
        return false;
    }
    return true;
}

} // namespace benchsets
