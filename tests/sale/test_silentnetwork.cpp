// Several tills on one server, one of which loses its network in the middle of a settlement
// (a pulled cable: nothing passes either way, nothing is closed or reset), or waits for rows
// another session holds. The cut-off till gives up within its answer limit with the failure
// box and keeps its bill and number; the server ends its session, so the other tills sell on;
// a till waiting for rows a live session holds gives up after the lock limit with the same
// box and its bill kept. PostgreSQL only: SQLite has no network.

#include "savefixture.h"

#include "connection.h"
#include "session.h"
#include "settlement.h"
#include "silentproxy.h"
#include "workers.h"
#include "transaction.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <future>
#include <thread>

namespace {

using namespace sale_test;
using namespace std::chrono_literals;

const char *const kTill = "till-through-the-cable";

class SilentNetworkTest : public SaveTest {
public:
    void SetUp() override
    {
        SaveTest::SetUp();
        a = addGoods("A");
        b = addGoods("B");
        addStock(a, 5);
        addStock(b, 5);
        addLine(a, "1", "10.00");
        addPay(-1, "10.00");
        proxy = std::make_unique<testing_support::SilentProxy>(shop().database().server().port);
        ASSERT_TRUE(proxy->listening());
        // The till's connection runs through the cable, set up as the till sets up its own.
        const QString name = QString::fromLatin1(kTill);
        platform::setSessionLimits(name, core::kTillSessionLimits);
        QSqlDatabase till = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        till.setHostName(QStringLiteral("127.0.0.1"));
        till.setPort(proxy->port());
        till.setUserName(shop().database().server().user);
        till.setPassword(shop().database().server().password);
        till.setDatabaseName(shop().database().location());
        dialect().prepareConnection(till, core::kConnectTimeout);
        ASSERT_TRUE(till.open()) << till.lastError().text().toStdString();
        ASSERT_TRUE(dialect().configureConnection(till));
        shop().app.connectionName = name;
        shop().app.ODBCConn = core::adoptConnection(name);
    }
    void TearDown() override
    {
        SaveTest::TearDown();
        proxy.reset();
        platform::clearSessionLimits(QString::fromLatin1(kTill));
        QSqlDatabase::database(QString::fromLatin1(kTill), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(kTill));
    }
    qint64 backendOfTheTill()
    {
        return testing_support::scalar(shop().app.db(), QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    }
    bool sessionGone(qint64 pid)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"), {pid}).toInt() == 0;
    }
    double stock(qint64 goods)
    {
        return scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ?"), {goods}).toDouble();
    }
    // Confirms the bill; should the limits not hold, the proxy is closed after 60 s so that the
    // test ends (and fails on the time it took).
    std::optional<sale::SavedSale> confirmOrRescue(qint64 *ms)
    {
        std::promise<void> done;
        std::thread rescue([this, finished = done.get_future()] {
            if (finished.wait_for(60s) == std::future_status::timeout)
                proxy->closeAll();
        });
        QElapsedTimer took;
        took.start();
        std::optional<sale::SavedSale> saved = confirm();
        *ms = took.elapsed();
        done.set_value();
        rescue.join();
        return saved;
    }

    qint64 a = 0, b = 0;
    std::unique_ptr<testing_support::SilentProxy> proxy;
};

// Other tills, each a program of its own, that sell one unit of a goods each once the
// cable has gone silent.
struct OtherTill {
    QString goods;
    QString line;   // what it wrote
};

void sellOnceSilent(const QString &spec, const QString &folder, std::vector<OtherTill> &tills,
                    const testing_support::SilentProxy &proxy)
{
    QStringList outs;
    std::vector<QStringList> args;
    for (size_t i = 0; i < tills.size(); ++i) {
        outs << folder + QStringLiteral("/other%1.txt").arg(i);
        args.push_back({spec, QString::number(i), tills[i].goods, outs.back()});
    }
    testing_support::ReadyWorkers running;
    running.start(QStringLiteral(SALE_SELL_WORKER), args);
    QDeadlineTimer silence(60000);
    while (!proxy.isSilent() && !silence.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(proxy.isSilent()) << "the till's network never went silent";
    running.go();
    running.finish(90000);
    for (size_t i = 0; i < tills.size(); ++i) {
        QFile f(outs[int(i)]);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            tills[i].line = QString::fromUtf8(f.readAll()).trimmed();
    }
}

qint64 tookMs(const QString &line)
{
    const int at = line.startsWith(QLatin1String("sale")) ? 2 : 1;
    return line.section(u' ', at, at).toLongLong();
}

// The cut-off till's bill goes silent at its commit: `commitReachesTheServer` says whether
// the commit was lost on the way there or its answer on the way back.
void cutOffAtTheCommit(SilentNetworkTest &t, bool commitReachesTheServer)
{
    const qint64 pid = t.backendOfTheTill();
    const QStringList kept = t.billText();
    const QString number = QStringLiteral("LS") + t.today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("00001");
    // Till 2 sells A, whose stock row this till holds; till 3 sells B.
    std::vector<OtherTill> others{{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}};
    std::thread sellers(sellOnceSilent, t.shop().database().spec(), t.shop().app.lmainpath, std::ref(others),
                        std::cref(*t.proxy));

    t.proxy->goSilentAt("COMMIT", commitReachesTheServer);
    qint64 ms = 0;
    const std::optional<sale::SavedSale> lost = t.confirmOrRescue(&ms);
    sellers.join();

    // The cut-off till: the failure box after the answer limit, the bill as it was.
    EXPECT_FALSE(lost);
    EXPECT_EQ(t.save->outcome(), sale::SaleSave::Outcome::Failed);
    EXPECT_EQ(shownBoxes(t.rec()), QStringList{QStringLiteral("错误|") + sale::kSaveFailed});
    EXPECT_GE(ms, 14500);
    EXPECT_LT(ms, 30000);
    EXPECT_EQ(t.billText(), kept);

    // The other tills sold meanwhile: B at once, A once the server had ended the cut-off
    // till's session (or at once when that commit had gone through), before that till knew.
    for (const OtherTill &o : others) {
        EXPECT_TRUE(o.line.startsWith(QLatin1String("sale "))) << o.goods.toStdString() << ": " << o.line.toStdString();
        EXPECT_LT(tookMs(o.line), 12000) << o.line.toStdString();
    }
    EXPECT_LT(tookMs(others[1].line), 4000) << others[1].line.toStdString();
    if (!commitReachesTheServer) {
        // A waited for the row until the server ended the session that held it.
        EXPECT_GE(tookMs(others[0].line), 4000) << others[0].line.toStdString();
        EXPECT_TRUE(t.sessionGone(pid));
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell WHERE sellCodeNumber = ?"), {number}).toInt(), 0);
    }

    // The cable back: the same bill confirmed again is written once, under its number.
    t.proxy->resume();
    t.rec().boxes.clear();
    const std::optional<sale::SavedSale> saved = t.confirm();
    ASSERT_TRUE(saved) << shownBoxes(t.rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saved->number, number);
    EXPECT_EQ(saved->foundWritten, commitReachesTheServer);
    EXPECT_NE(t.backendOfTheTill(), pid);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 3);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSellPay WHERE PayCodeNumber = ?"), {number}).toInt(), 1);
    EXPECT_DOUBLE_EQ(t.stock(t.a), 3);
    EXPECT_DOUBLE_EQ(t.stock(t.b), 4);
}

TEST_P(SilentNetworkTest, TheCommitLostOnTheWayTheCutOffTillGivesUpKeepingItsBillAndTheOtherTillsSell)
{
    cutOffAtTheCommit(*this, false);
}

TEST_P(SilentNetworkTest, TheCommitsAnswerLostOnTheWayBackTheCutOffTillGivesUpAndTheSaleIsWrittenOnce)
{
    cutOffAtTheCommit(*this, true);
}

// Another session (the back office, a till without limits) holds A's stock row and does not
// let go: the till gives up after the lock limit with the failure box, keeps its bill and
// writes nothing; once the row is free the same bill sells, under a number of its own.
TEST_P(SilentNetworkTest, ATillWaitingForRowsALiveSessionHoldsGivesUpAfterTheLockLimitKeepingItsBill)
{
    const QStringList kept = billText();
    const testing_support::Snapshot before = written();
    std::promise<void> holding, release;
    std::thread holder([&, let = release.get_future()] {
        const QString name = QStringLiteral("back-office");
        {
            QSqlDatabase o = testing_support::openConnection(platform::Engine::Postgres, shop().database().location(), name);
            platform::Transaction t(o);
            EXPECT_TRUE(testing_support::exec(o, QStringLiteral("UPDATE goodsstock SET stockqty = stockqty WHERE goodsid = ?"), {a}));
            holding.set_value();
            // Should the limit not hold, the till gets the row after 40 s (and the test fails).
            let.wait_for(40s);
            EXPECT_TRUE(t.commit());
        }
        testing_support::closeConnection(name);
    });
    holding.get_future().wait();
    QElapsedTimer took;
    took.start();
    const std::optional<sale::SavedSale> refused = confirm();
    const qint64 ms = took.elapsed();
    release.set_value();
    holder.join();

    EXPECT_FALSE(refused);
    EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Failed);
    EXPECT_EQ(shownBoxes(rec()), QStringList{QStringLiteral("错误|") + sale::kSaveFailed});
    EXPECT_GE(ms, 9500);
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(billText(), kept);
    EXPECT_TRUE(testing_support::sameContents(before, written()));
    QFile log(QStringLiteral("Err.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("lock timeout")));

    // A refused wait is no lost connection: the same session goes on, and the bill sells
    // under a new number (the first one stays a gap).
    rec().boxes.clear();
    const std::optional<sale::SavedSale> saved = confirm();
    ASSERT_TRUE(saved) << shownBoxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(saved->number.endsWith(QStringLiteral("00002"))) << saved->number.toStdString();
    EXPECT_DOUBLE_EQ(stock(a), 4);
}

INSTANTIATE_TEST_SUITE_P(Server, SilentNetworkTest, ::testing::Values(platform::Engine::Postgres), testing_support::driverRow);

} // namespace
