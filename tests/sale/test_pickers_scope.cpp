#include "test_pickers_scope.h"

#include "connection.h"
#include "dialect.h"
#include "formenv.h"
#include "loginwindows.h"
#include "pg_server.h"
#include "schema.h"
#include "tables.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace pickers_test {

std::string driverName(const ::testing::TestParamInfo<Driver> &info)
{
    return info.param == Driver::Sqlite ? "SQLite" : "PostgreSQL";
}

namespace {

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString &f : source.entryList(QDir::Files))
        QFile::copy(source.filePath(f), to + '/' + f);
}

} // namespace

Shop::Shop(Driver d) : driver_(d)
{
    name_ = "pickers-" + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db;
    if (d == Driver::Sqlite) {
        db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(dbDir_.filePath("KRNPOSCS.db"));
    } else {
        const auto s = testing_support::pgServer();
        if (!s) {
            ADD_FAILURE() << "the private PostgreSQL server is not running";
            return;
        }
        pgDatabase_ = testing_support::createPgDatabase("pickers");
        db = QSqlDatabase::addDatabase("QPSQL", name_);
        db.setHostName(s->host);
        db.setPort(s->port);
        db.setUserName(s->user);
        db.setPassword(s->password);
        db.setDatabaseName(pgDatabase_);
    }
    if (!db.open())
        ADD_FAILURE() << db.lastError().text().toStdString();
    QSqlError error;
    if (!core::createSchema(db, &error))
        ADD_FAILURE() << error.text().toStdString();

    const QString source = qEnvironmentVariable("TILL_SOURCE_DIR");
    copyFolder(source + "/pic", folder.filePath("pic"));
    copyFolder(source + "/images", folder.filePath("images"));
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(folder.path());

    app.connectionName = name_;
    app.ODBCConn = core::adoptConnection(name_);
    app.lmainpath = folder.path() + '/';
    app.uid = 0;
    app.UserName = "Admin";
    previous_ = core::setApp(&app);
    till::installTillFormEnvironment();
    setting("POS默认仓库", "01");
    exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '总店'), ('02', '分店')");
}

Shop::~Shop()
{
    xp::setEnvironment({});
    app.clearAdapters();
    core::setApp(previous_);
    QDir::setCurrent(oldCwd_);
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
    if (!pgDatabase_.isEmpty())
        testing_support::dropPgDatabase(pgDatabase_);
}

void Shop::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(db());
    if (values.isEmpty()) {
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return;
    }
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    for (const auto &v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
}

QVariant Shop::scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (const auto &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        return {};
    }
    return q.value(0);
}

QVariant Shop::money(Money m) const { return platform::dialectOf(db()).bindMoney(m); }

qint64 Shop::addGoods(const Goods &g)
{
    exec("INSERT INTO TabGoods (goodsCode, goodsName, goodsPinYin, barcode, goodsSort, goodsPrice1, goodsPrice2, "
         "goodsPrice3, goodsPrice4, goodsCalcPrice, isActive, goodsIsBargin, goodsUnits) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {g.code, g.name, g.pinyin, g.barcode, g.sort, money(g.price), money(g.price), money(g.price), money(g.price),
          money(Money()), g.active, g.bargain ? 1 : 0, g.unit});
    return scalar("SELECT MAX(goodsId) FROM TabGoods").toLongLong();
}

void Shop::addStock(qint64 goodsId, const QString &warehouse, double qty)
{
    exec("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) VALUES (?, ?, ?)", {warehouse, goodsId, qty});
}

qint64 Shop::addCategory(const QString &name, qint64 parent)
{
    const qint64 id = scalar("SELECT COALESCE(MAX(goodsId), 0) + 1 FROM TabSortGoods").toLongLong();
    exec("INSERT INTO TabSortGoods (goodsId, goodsName, goodsMeFather) VALUES (?, ?, ?)", {id, name, parent});
    return id;
}

void Shop::setting(const QString &key, const QString &value)
{
    exec("DELETE FROM TabSetting WHERE SettingId = ?", {key});
    exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)", {key, value});
}

void Shop::openData()
{
    ASSERT_TRUE(OpenData());
}

} // namespace pickers_test
