// Two tills adding goods at the same instant on the shared server, each with its own
// connection in its own thread: both are held at one lock and let go together.
#include "database.h"
#include "goodsrecord.h"
#include "settings.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace testing_support;
using records::DuplicateRules;
using records::GoodsRecord;
using records::SaveOutcome;

namespace {

struct TillResult {
    bool ok = false;
    QString error;
    std::optional<records::Refusal> refused;
};

class GoodsRace : public DatabaseTest {
protected:
    Engine engine() const override { return Engine::Postgres; }
    void SetUp() override
    {
        DatabaseTest::SetUp();
        database().createSchema();
        exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '门店'), ('02', '仓库')");
    }

    // Each record saved by a till of its own, all of them started while `gate` holds the
    // lock every adding till takes; the gate opens once every till waits for it.
    std::vector<TillResult> addAtOnce(const std::vector<GoodsRecord> &goods)
    {
        QSqlDatabase gate = openSecond();
        EXPECT_TRUE(gate.transaction());
        EXPECT_TRUE(core::nextId(gate, QStringLiteral("GoodsSave")).ok());

        std::vector<std::future<TillResult>> tills;
        for (size_t i = 0; i < goods.size(); ++i) {
            tills.push_back(std::async(std::launch::async, [this, i, g = goods[i]] {
                const QString name = QStringLiteral("till-%1").arg(i);
                TillResult out;
                {
                    QSqlDatabase till = openConnection(Engine::Postgres, database().location(), name);
                    const auto r = records::addGoods(till, g, DuplicateRules::of("是", "否"), int(i) + 1);
                    out.ok = r.ok();
                    if (r.ok())
                        out.refused = r->refused;
                    else
                        out.error = r.error().text();
                }
                closeConnection(name);
                return out;
            }));
        }
        waitForWaiters(int(goods.size()));
        EXPECT_TRUE(gate.commit());

        std::vector<TillResult> results;
        for (auto &t : tills) {
            if (t.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                ADD_FAILURE() << "a till never finished its save";
                std::abort();   // a thread still holding a connection cannot be left behind
            }
            results.push_back(t.get());
        }
        return results;
    }

    // Until `n` connections of the database wait for a lock, as the server sees them.
    void waitForWaiters(int n)
    {
        QSqlDatabase watcher = openSecond();
        QDeadlineTimer deadline(30000);
        for (;;) {
            QSqlQuery q(watcher);
            ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                               "AND wait_event_type = 'Lock'") && q.next());
            if (q.value(0).toInt() >= n)
                return;
            ASSERT_FALSE(deadline.hasExpired()) << "the tills never all waited for the lock";
            QThread::msleep(10);
        }
    }

    static GoodsRecord goodsWith(const QString &code, const QString &name)
    {
        GoodsRecord g;
        g.sort = 1;
        g.name = name;
        g.code = code;
        g.units = QStringLiteral("瓶");
        return g;
    }
};

TEST_F(GoodsRace, TwoTillsAddingOneBarcodeAtOnceWriteOneGoodsAndRefuseTheOther)
{
    const auto results = addAtOnce({goodsWith("6901", "可乐"), goodsWith("6901", "可口可乐")});
    int written = 0, refused = 0;
    for (const TillResult &r : results) {
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        if (r.refused) {
            ++refused;
            EXPECT_EQ(r.refused->message, "此条码已经存在，系统设置不允许有重复的商品条码！");
            EXPECT_EQ(r.refused->title, "错误");
        } else {
            ++written;
        }
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabGoods WHERE goodsCode = '6901'").toInt(), 1);
}

TEST_F(GoodsRace, OpeningStockOfTillsAddingAtOnceTakesADifferentNumberPerWarehouseRow)
{
    std::vector<GoodsRecord> goods;
    for (int i = 0; i < 3; ++i) {
        GoodsRecord g = goodsWith(QStringLiteral("70%1").arg(i), QStringLiteral("商品%1").arg(i));
        g.calcPrice = Money::fromInt(2);
        g.tmpinit = {{"01", "门店", Money::fromInt(i + 1)}, {"02", "仓库", Money::fromInt(10)}};
        goods.push_back(g);
    }
    for (const TillResult &r : addAtOnce(goods)) {
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_FALSE(r.refused);
    }
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT changeCodeNumber) FROM TabStorageChange").toInt(), 6);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabStorageChange").toInt(), 6);
    // Each line carries its own document's warehouse and its own goods.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabList l JOIN TabStorageChange c ON c.changeCodeNumber = l.listCodeNumber "
                     "AND c.cwhcode = l.cwhcode").toInt(), 6);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM goodsstock").toInt(), 6);
    EXPECT_EQ(scalar("SELECT SUM(stockqty) FROM goodsstock WHERE cwhcode = '01'").toInt(), 6);
    // One counter per day: six numbers drawn from it (unless the day changed meanwhile).
    if (scalar("SELECT COUNT(DISTINCT SUBSTR(changeCodeNumber, 1, 8)) FROM TabStorageChange").toInt() == 1) {
        const QString key = scalar("SELECT MIN(SUBSTR(changeCodeNumber, 1, 8)) FROM TabStorageChange").toString();
        EXPECT_EQ(scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = ?", {key}).toString().trimmed(), "6");
    }
}

} // namespace
