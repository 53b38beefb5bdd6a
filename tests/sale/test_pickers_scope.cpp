#include "test_pickers_scope.h"

#include "connection.h"
#include "formenv.h"
#include "loginwindows.h"
#include "tables.h"

#include <QDir>
#include <QFile>

namespace pickers_test {

namespace {

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString &f : source.entryList(QDir::Files))
        QFile::copy(source.filePath(f), to + '/' + f);
}

} // namespace

Shop::Shop(Engine e) : base(e, QStringLiteral("pickers"))
{
    base.createSchema();
    const QString source = qEnvironmentVariable("TILL_SOURCE_DIR");
    copyFolder(source + "/pic", folder.filePath("pic"));
    copyFolder(source + "/images", folder.filePath("images"));
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(folder.path());

    app.connectionName = base.connectionName();
    app.ODBCConn = core::adoptConnection(base.connectionName());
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
}

qint64 Shop::addGoods(const Goods &g)
{
    exec("INSERT INTO TabGoods (goodsCode, goodsName, goodsPinYin, barcode, goodsSort, goodsPrice1, goodsPrice2, "
         "goodsPrice3, goodsPrice4, goodsCalcPrice, isActive, goodsIsBargin, goodsUnits) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {g.code, g.name, g.pinyin, g.barcode, g.sort, money(g.price), money(g.price), money(g.price), money(g.price),
          money(Money()), g.active, base.dialect().bindBit(g.bargain), g.unit});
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
