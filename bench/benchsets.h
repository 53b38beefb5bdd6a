#pragma once
// The data sets the benchmarks share: the size from TILL_BENCH_GOODS (100,000 goods
// unless set), a working folder, and the SQLite data set made once per run.

#include "datagen.h"
#include "dialect.h"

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

} // namespace benchsets
