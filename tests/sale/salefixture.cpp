/*
 * Builds a till's shop on a database of the given engine and makes its own application state the
 * current one for as long as the object lives. The constructor creates the schema, fills the
 * shared state and writes the settings; the add methods insert rows through the same Database.
 * load() comes after them, because it runs OpenData() over the rows present at that moment. The
 * destructor undoes the shared part.
 */
#include "salefixture.h"

#include "connection.h"
#include "dialect.h"
#include "promotion.h"
#include "tables.h"

#include <gtest/gtest.h>

namespace sale_test {

SaleShop::SaleShop(platform::Engine engine)
{
    database_ = std::make_unique<testing_support::Database>(engine, QStringLiteral("sale"));
    database_->createSchema();
    app.connectionName = database_->connectionName();
    app.ODBCConn = core::adoptConnection(database_->connectionName());
    app.lmainpath = folder_.path() + QLatin1Char('/');
    app.posmrck = QStringLiteral("01");
    app.cksj = QStringLiteral("售价1");
    app.fkcxs = QStringLiteral("是");
    app.AmountDec = 3;
    app.PriceDec = 2;
    app.uid = 0;
    app.UserName = QStringLiteral("Admin");
    // setApp() hands back the state that was current, and the destructor sets it again, so no
    // pointer to this object's app stays behind.
    previous_ = core::setApp(&app);
    database_->exec(QStringLiteral("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '总店')"));
    setting(QStringLiteral("POS默认仓库"), QStringLiteral("01"));
    setting(QStringLiteral("数量小数位数"), QStringLiteral("3"));
}

void SaleShop::setting(const QString &key, const QString &value)
{
    // Deleting first leaves one row per key, so a test can replace a value the constructor wrote.
    database_->exec(QStringLiteral("DELETE FROM TabSetting WHERE SettingId = ?"), {key});
    database_->exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)"), {key, value});
}

SaleShop::~SaleShop()
{
    // The members are still alive while this body runs, so the database is open and app is current
    // during the clean-up.
    sale::dropPromoList();
    app.clearAdapters();
    core::setApp(previous_);
}

QString SaleShop::dayText(int days)
{
    return platform::Dialect::dateTimeText(QDateTime::currentDateTime().addDays(days));
}

qint64 SaleShop::addGoods(const Goods &g)
{
    // m() dereferences the parse result unchecked: each price must be a valid amount text.
    const auto money = [this](const char *t) { return database_->dialect().bindMoney(m(t)); };
    database_->exec(QStringLiteral("INSERT INTO TabGoods (goodsCode, BarCode, goodsName, goodsUnits, goodsPrice1, goodsPrice2, "
                                   "goodsCalcPrice, isActive, goodsSort, goodsPoint) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 2)"),
                    {QString::fromUtf8(g.code), QString::fromUtf8(g.barcode), QString::fromUtf8(g.name),
                     QString::fromUtf8(g.unit), money(g.price1), money(g.price2), money(g.cost), g.active});
    // The highest id is the new row as long as ids grow and nothing else inserts between the two
    // statements.
    return database_->scalar(QStringLiteral("SELECT MAX(goodsId) FROM TabGoods")).toLongLong();
}

void SaleShop::addStock(qint64 goodsId, const QString &warehouse, double quantity)
{
    database_->exec(QStringLiteral("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) VALUES (?, ?, ?)"),
                    {warehouse, goodsId, quantity});
}

void SaleShop::addPromotion(const QString &number, int model, std::optional<int> beginDays, std::optional<int> endDays,
                            int active, const QString &warehouse)
{
    // A missing date is bound as a null string, so the column gets NULL; -1 days gives yesterday
    // at the present time.
    database_->exec(QStringLiteral("INSERT INTO TabSalePromotion (PromoCodeNumber, PromoModel, PromoBeginDate, PromoEndDate, "
                                   "isActive, cwhcode) VALUES (?, ?, ?, ?, ?, ?)"),
                    {number, model, beginDays ? QVariant(dayText(*beginDays)) : QVariant(QMetaType::fromType<QString>()),
                     endDays ? QVariant(dayText(*endDays)) : QVariant(QMetaType::fromType<QString>()), active, warehouse});
}

void SaleShop::addPromoLine(const QString &number, qint64 goodsId, const char *price1, const char *price2, const char *count)
{
    const auto money = [this](const char *t) {
        // A null pointer must not reach m(), which needs a text; it becomes a null integer variant
        // instead.
        return t ? database_->dialect().bindMoney(m(t)) : QVariant(QMetaType::fromType<qlonglong>());
    };
    database_->exec(QStringLiteral("INSERT INTO TabSalePromoList (listCodeNumber, ListGoodsId, ListUnits, ListPromoPrice1, "
                                   "ListPromoPrice2, ListPromoCount) VALUES (?, ?, ?, ?, ?, ?)"),
                    {number, goodsId, QStringLiteral("个"), money(price1), money(price2), money(count)});
}

void SaleShop::load()
{
    // A failed ASSERT only leaves load(); the calling test runs on unless it checks for a fatal
    // failure.
    ASSERT_TRUE(OpenData());
}

} // namespace sale_test
