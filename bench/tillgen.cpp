// Writes a benchmark data set.
//   tillgen --goods 100000 --sqlite goods100k.db
//   tillgen --goods 100000 --pg "host=127.0.0.1 port=5432 user=u password=p dbname=empty_db"
//   tillgen --sample shop/data/KRNPOSCS.db   (a small sample shop in a shop's embedded database)

#include "datagen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QStringList>

#include <cstdio>

namespace {

// Adds the sample shop to an existing embedded database (never creates one).
int sample(const QString &file)
{
    // Opening a missing path with SQLite would create an empty database there, so the file has to
    // exist already.
    if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "tillgen: %s is not a shop database (lay out the shop first)\n", file.toLocal8Bit().constData());
        return 1;
    }
    QString summary, error;
    bool ok;
    {
        // The inner block ends the handle's life before removeDatabase, which expects the
        // connection to be unused.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sample"));
        db.setDatabaseName(file);
        // The timeout lets a statement wait up to five seconds for a lock, for instance while a
        // till has the file open.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI=0;QSQLITE_BUSY_TIMEOUT=5000"));
        ok = db.open() && benchdata::addSampleShop(db, &summary, &error);
        // If open failed, addSampleShop never ran and error is still empty. The reason has to be
        // read before close, after which isOpen would be false in any case.
        if (!db.isOpen())
            error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sample"));
    if (!ok) {
        std::fprintf(stderr, "tillgen: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s: %s\n", file.toLocal8Bit().constData(), summary.toUtf8().constData());
    return 0;
}

} // namespace

// Exit codes are 0 for success, 1 for a failed run and 2 for wrong usage.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--sample"))
        return sample(args[2]);
    benchdata::Size size;
    QString sqlite, pg;
    // Options are read in pairs. A last option without a value and pairs with an unknown name are
    // ignored, and a repeated option takes its later value.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--goods")) size.goods = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--sqlite")) sqlite = args[i + 1];
        else if (args[i] == QLatin1String("--pg")) pg = args[i + 1];
    }
    // The two isEmpty results are equal when neither or both targets are given, so exactly one
    // passes. A goods count that is not a number becomes 0 and is refused too.
    if (size.goods <= 0 || sqlite.isEmpty() == pg.isEmpty()) {
        std::fprintf(stderr, "usage: tillgen --goods N (--sqlite FILE | --pg \"host=.. port=.. user=.. password=.. dbname=..\")\n"
                             "       tillgen --sample SHOP-DATABASE-FILE\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    QString error;
    bool ok;
    if (!sqlite.isEmpty()) {
        ok = benchdata::generateSqliteFile(sqlite, size, &error);
    } else {
        QSqlDatabase db = benchdata::openPostgres(pg, QStringLiteral("tillgen"), &error);
        ok = db.isOpen() && benchdata::generate(db, size, &error);
    }
    if (!ok) {
        std::fprintf(stderr, "tillgen: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%d goods, %d customers, %d sales in %.1f s\n", size.goods, size.customers(), size.sales(), t.elapsed() / 1000.0);
    return 0;
}
