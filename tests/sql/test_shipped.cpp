#include "database.h"

#include "backup.h"
#include "datagen.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

namespace {

QString shippedFile() { return testing_support::shippedBackup(); }

// The rows a till needs to start, on any driver.
void expectStartingRows(QSqlDatabase &db)
{
    auto scalar = [&](const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec() && q.next()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.value(0);
    };
    EXPECT_EQ(scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = 'updatever'").toString(), "2.56");
    const QString warehouse = scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = ?", {"POS默认仓库"}).toString().trimmed();
    EXPECT_FALSE(warehouse.isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM WareHouse WHERE cWhcode = ?", {warehouse}).toInt(), 1);
    for (const char *key : {"收银台", "名称", "货币符号", "默认参考售价", "是否允许负库存销售", "数量小数位数", "价格小数位数",
                            "自动备份次数", "积分设置", "会员默认售价", "介绍"})
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabSetting WHERE SettingId = ?", {QString::fromUtf8(key)}).toInt(), 1) << key;
    EXPECT_EQ(scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = ?", {"介绍"}).toString(),
              QStringLiteral("    Pellmore软件致力于商业用户信息化解决方案。\r\u3000\u3000更多选择，更多惊喜！"));
    // The install's own folder goes in at the first start, not from the shipped file.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabSetting WHERE SettingId = ?", {"备份路径"}).toInt(), 0);
    for (const char *function : {"前台POS销售", "硬件设置", "编辑报表", "POS", "商品资料"})
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabPermit WHERE ModelName = ?", {QString::fromUtf8(function)}).toInt(), 1) << function;
    // The built-in administrator may add goods at the till; every other right is the shop's to grant.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tabTouchPermit").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tabTouchPermit t JOIN TabPermit p ON p.id = t.PermitId "
                     "WHERE t.UserId = 0 AND p.ModelName = ?", {"商品资料"}).toInt(), 1);
    // One ordinary goods category, so the first goods can be added at the till.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabSortGoods").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabSortGoods WHERE goodsId >= 1 AND goodsMeFather = 0 "
                     "AND TRIM(goodsName) <> '' AND TRIM(goodsUnits) <> ''").toInt(), 1);
    // Nothing a shop would have to delete.
    for (const char *table : {"TabGoods", "TabCustomer", "TabUser", "TabSell", "TabList", "TabMarks", "TabShift", "TabPayMethod"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table))).toInt(), 0) << table;
}

TEST(ShippedDatabase, IsABackupOfEveryTableWithTheRowsATillNeeds)
{
    QString e;
    ASSERT_TRUE(platform::checkBackup(shippedFile(), core::schema(), &e)) << e.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(shippedFile(), dir.filePath(core::kShippedBackup)));
    ASSERT_TRUE(core::createEmbeddedDatabase(dir.path(), &e)) << e.toStdString();
    {
        QSqlDatabase db = testing_support::openConnection(platform::Engine::Sqlite, dir.filePath("data/KRNPOSCS.db"), "shipped");
        expectStartingRows(db);
    }
    testing_support::closeConnection("shipped");
}

class ShippedOnServer : public testing_support::DatabaseTest {};

TEST_P(ShippedOnServer, RestoresOntoEveryDriver)
{
    database().loadShipped();
    expectStartingRows(db);
}

// The sample shop for trying the till goes into the shipped database once, on either driver:
// goods of its categories with a code and a price on every level and stock in the default
// warehouse, and a member of a customer category with a card balance. A database that holds
// goods already is left as it is.
TEST_P(ShippedOnServer, TakesTheSampleShopOnce)
{
    database().loadShipped();
    QString summary, error;
    ASSERT_TRUE(benchdata::addSampleShop(db, &summary, &error)) << error.toStdString();
    EXPECT_TRUE(summary.startsWith("30 goods in 6 categories")) << summary.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabGoods g JOIN TabSortGoods s ON s.goodsId = g.goodsSort "
                     "JOIN goodsstock k ON k.goodsid = g.goodsId AND k.cwhcode = '01' AND k.stockqty = 100 "
                     "WHERE g.goodsPrice1 >= g.goodsPrice2 AND g.goodsPrice2 >= g.goodsPrice3 AND g.goodsPrice3 >= g.goodsPrice4 "
                     "AND g.goodsPrice4 > 0 AND g.isActive = 1 AND LENGTH(g.goodsCode) = 13")
                  .toInt(),
              30);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT goodsCode) FROM TabGoods").toInt(), 30);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabCustomer c JOIN TabSortCustomer s ON s.customerId = c.customerSort "
                     "WHERE c.customerCode = 'M0001' AND c.isactive = 1 AND c.CustomerPrice = '售价2'")
                  .toInt(),
              1);
    EXPECT_EQ(dialect().readMoney(scalar("SELECT customerBalance FROM TabCustomer")), Money::fromInt(500));

    const testing_support::Snapshot once = database().snapshot();
    EXPECT_FALSE(benchdata::addSampleShop(db, &summary, &error));
    EXPECT_TRUE(error.contains("holds goods already")) << error.toStdString();
    EXPECT_TRUE(testing_support::sameContents(once, database().snapshot()));
}

INSTANTIATE_FOR_DRIVERS(ShippedOnServer);

TEST(ShippedDatabase, DbkeeperCreatesTheEmbeddedDatabaseOnceWithoutAWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(shippedFile(), dir.filePath(core::kShippedBackup)));
    const QString program = QDir(qEnvironmentVariable("TILL_STAGE_DIR")).filePath("dbkeeper");
    auto run = [&] {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");   // no display needed at all
        p.setProcessEnvironment(env);
        p.start(program, {"--create-embedded"});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    };
    EXPECT_EQ(run(), 0);
    const QString db = dir.filePath("data/KRNPOSCS.db");
    ASSERT_TRUE(QFileInfo::exists(db));
    const QDateTime made = QFileInfo(db).lastModified();
    EXPECT_EQ(run(), 0);   // already there: left alone
    EXPECT_EQ(QFileInfo(db).lastModified(), made);

    QFile::remove(db);
    QFile::remove(dir.filePath(core::kShippedBackup));
    EXPECT_NE(run(), 0);   // nothing to create it from
    EXPECT_FALSE(QFileInfo::exists(db));
}

} // namespace
