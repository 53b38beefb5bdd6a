// The promotion list kept between entries, on both drivers: what another till (or this one)
// commits to the promotions, and the periods that begin or end by the server's clock, count
// from the next scan on; the limit per bill and the re-pricing go by the list as it is now.

#include "salefixture.h"

#include "bill.h"
#include "cursor.h"
#include "dialect.h"
#include "entry.h"
#include "promotion.h"
#include "reprice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using sale::EntryOutcome;
using sale_test::m;
using sale_test::SaleShop;

class KeptPromotions : public ::testing::TestWithParam<platform::Engine> {
protected:
    void SetUp() override
    {
        shop = std::make_unique<SaleShop>(GetParam());
        juice = shop->addGoods({"9001", "", "果汁", "10.00", "9.00"});
        tea = shop->addGoods({"9002", "", "茶", "8.00"});
        milk = shop->addGoods({"9003", "", "牛奶", "6.00"});
        cola = shop->addGoods({"9004", "", "可乐", "5.00"});
        shop->addPromotion("P1", 2, -1, 1);
        shop->addPromoLine("P1", juice, "7.50", "6.00");
        shop->load();
        bill = std::make_unique<sale::Bill>(88, shop->app.AmountDec, shop->app.PriceDec);
        bill->createtable(0);
        entry = std::make_unique<sale::ItemEntry>(*bill);
        entry->warehouse = "01";
        other = shop->database().connect();
    }

    // The unit price the scan of `code` took; a scan that adds nothing fails the test.
    Money scan(const char *code)
    {
        EXPECT_EQ(entry->addgoods(QString::fromLatin1(code)), EntryOutcome::Added) << code;
        return entry->lastUnitPrice();
    }

    // A statement of another till, committed.
    void elsewhere(const QString &sql, const QVariantList &values = {})
    {
        ASSERT_TRUE(testing_support::exec(other, sql, values));
    }
    QVariant money(const char *t) const { return shop->database().dialect().bindMoney(m(t)); }

    std::unique_ptr<SaleShop> shop;
    std::unique_ptr<sale::Bill> bill;
    std::unique_ptr<sale::ItemEntry> entry;
    QSqlDatabase other;
    qint64 juice = 0, tea = 0, milk = 0, cola = 0;
};

TEST_P(KeptPromotions, WhatAnotherTillOrThisOneCommitsCountsFromTheNextScan)
{
    EXPECT_EQ(scan("9001"), m("7.50"));
    EXPECT_EQ(scan("9001"), m("7.50"));
    EXPECT_EQ(scan("9002"), m("8.00"));

    // Added.
    elsewhere("INSERT INTO TabSalePromotion (PromoCodeNumber, PromoModel, PromoBeginDate, PromoEndDate, isActive, cwhcode) "
              "VALUES ('P2', 2, ?, ?, 1, '01')",
              {SaleShop::dayText(-1), SaleShop::dayText(1)});
    elsewhere("INSERT INTO TabSalePromoList (listCodeNumber, ListGoodsId, ListUnits, ListPromoPrice1) VALUES ('P2', ?, '个', ?)",
              {tea, money("6.50")});
    EXPECT_EQ(scan("9002"), m("6.50"));
    // Changed.
    elsewhere("UPDATE TabSalePromoList SET ListPromoPrice1 = ? WHERE listCodeNumber = 'P1'", {money("7.00")});
    EXPECT_EQ(scan("9001"), m("7.00"));
    // Switched off.
    elsewhere("UPDATE TabSalePromotion SET isActive = 2 WHERE PromoCodeNumber = 'P2'");
    EXPECT_EQ(scan("9002"), m("8.00"));
    // Moved to another warehouse, and back.
    elsewhere("UPDATE TabSalePromotion SET cwhcode = '02' WHERE PromoCodeNumber = 'P1'");
    EXPECT_EQ(scan("9001"), m("10.00"));
    elsewhere("UPDATE TabSalePromotion SET cwhcode = '01' WHERE PromoCodeNumber = 'P1'");
    EXPECT_EQ(scan("9001"), m("7.00"));
    // This till's own change.
    shop->database().exec("UPDATE TabSalePromoList SET ListPromoPrice1 = ? WHERE listCodeNumber = 'P1'", {money("6.80")});
    EXPECT_EQ(scan("9001"), m("6.80"));
    // A line deleted, then a whole promotion.
    elsewhere("INSERT INTO TabSalePromoList (listCodeNumber, ListGoodsId, ListUnits, ListPromoPrice1) VALUES ('P1', ?, '个', ?)",
              {milk, money("4.00")});
    EXPECT_EQ(scan("9003"), m("4.00"));
    elsewhere("DELETE FROM TabSalePromoList WHERE listCodeNumber = 'P1' AND ListGoodsId = ?", {juice});
    EXPECT_EQ(scan("9001"), m("10.00"));
    EXPECT_EQ(scan("9003"), m("4.00"));
    EXPECT_EQ(shop->app.isPromt, 1);
    elsewhere("DELETE FROM TabSalePromotion WHERE PromoCodeNumber = 'P1'");
    EXPECT_EQ(scan("9003"), m("6.00"));
    EXPECT_EQ(shop->app.isPromt, 0);
    EXPECT_TRUE(shop->rec.boxes.empty());
}

TEST_P(KeptPromotions, TheLimitPerBillIsTheOneOfTheListNow)
{
    shop->addPromotion("P3", 1, -1, 1);
    shop->addPromoLine("P3", tea, "6.00", nullptr, "3");
    EXPECT_EQ(scan("9002"), m("6.00"));
    EXPECT_EQ(scan("9002"), m("6.00"));
    elsewhere("UPDATE TabSalePromoList SET ListPromoCount = ? WHERE listCodeNumber = 'P3'", {money("2")});
    EXPECT_EQ(entry->addgoods(QStringLiteral("9002")), EntryOutcome::OverLimit);
    EXPECT_EQ(sale_test::shownBoxes(shop->rec), QStringList{"系统提示|此商品限量2,此单超出限量！"});
    elsewhere("UPDATE TabSalePromoList SET ListPromoCount = ? WHERE listCodeNumber = 'P3'", {money("4")});
    EXPECT_EQ(scan("9002"), m("6.00"));
    EXPECT_EQ(bill->quantityOf(tea), m("3"));
}

TEST_P(KeptPromotions, TheRepricingTakesThePromotionsAsTheyAreNow)
{
    EXPECT_EQ(scan("9001"), m("7.50"));
    elsewhere("UPDATE TabSalePromoList SET ListPromoPrice2 = ? WHERE listCodeNumber = 'P1'", {money("5.50")});
    ASSERT_TRUE(sale::repriceByLevel(*bill, "售价2", {}));
    cursor::Cursor *l = bill->lines();
    const qint64 row = l->rowIds().front();
    EXPECT_EQ(l->value(row, sale::line::RefPrice).value<Money>(), m("5.50"));
    // Ended meanwhile: the line keeps the price it has.
    elsewhere("UPDATE TabSalePromotion SET PromoEndDate = ? WHERE PromoCodeNumber = 'P1'", {SaleShop::dayText(-1)});
    ASSERT_TRUE(sale::repriceByLevel(*bill, "售价1", {}));
    EXPECT_EQ(l->value(row, sale::line::RefPrice).value<Money>(), m("5.50"));
    EXPECT_EQ(scan("9001"), m("10.00"));
}

// The till's view of the server's clock moved by whole hours, without any change of a row:
// the time zone of the till's session on PostgreSQL, of the process on SQLite (whose clock
// is the process's own).
class ClockShift {
public:
    explicit ClockShift(SaleShop &shop) : shop_(shop)
    {
        const char *tz = std::getenv("TZ");
        oldTz_ = tz ? std::optional<QByteArray>(tz) : std::nullopt;
        if (shop_.database().isPostgres())
            eastOfUtc_ = shop_.database().scalar("SELECT CAST(EXTRACT(TIMEZONE FROM now()) AS integer)").toInt();
        else
            eastOfUtc_ = QDateTime::currentDateTime().offsetFromUtc();
    }
    ~ClockShift()
    {
        if (shop_.database().isPostgres()) {
            shop_.database().exec("RESET TIME ZONE");
        } else {
            oldTz_ ? setenv("TZ", oldTz_->constData(), 1) : unsetenv("TZ");
            tzset();
        }
    }
    void by(int hours)
    {
        const int east = eastOfUtc_ + hours * 3600;
        const QString hhmm = QStringLiteral("%1:%2")
                                 .arg(std::abs(east) / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(std::abs(east) % 3600 / 60, 2, 10, QLatin1Char('0'));
        if (shop_.database().isPostgres()) {
            shop_.database().exec(QStringLiteral("SET TIME ZONE INTERVAL '%1%2' HOUR TO MINUTE").arg(east < 0 ? "-" : "+", hhmm));
        } else {
            // POSIX names the offset west of UTC.
            setenv("TZ", (QStringLiteral("TST") + (east < 0 ? "+" : "-") + hhmm).toLatin1().constData(), 1);
            tzset();
        }
    }

private:
    SaleShop &shop_;
    std::optional<QByteArray> oldTz_;
    int eastOfUtc_ = 0;
};

// The server's clock now, and that moment `hours` later, as the promotion tables hold it.
QString serverTimePlus(SaleShop &shop, int hours)
{
    const QVariant now = shop.database().scalar(QStringLiteral("SELECT ") + shop.database().dialect().nowExpression());
    const QDateTime t = now.metaType() == QMetaType::fromType<QDateTime>()
                            ? now.toDateTime()
                            : QDateTime::fromString(now.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return platform::Dialect::dateTimeText(t.addSecs(hours * 3600));
}

TEST_P(KeptPromotions, APeriodThatBeginsOrEndsBetweenTwoScansAppliesFromThatScan)
{
    ClockShift clock(*shop);
    shop->database().exec("INSERT INTO TabSalePromotion (PromoCodeNumber, PromoModel, PromoBeginDate, PromoEndDate, isActive, "
                          "cwhcode) VALUES ('P4', 2, ?, ?, 1, '01'), ('P5', 1, ?, ?, 1, '01')",
                          {serverTimePlus(*shop, 2), serverTimePlus(*shop, 6), SaleShop::dayText(-1), serverTimePlus(*shop, 4)});
    shop->addPromoLine("P4", milk, "4.00");
    shop->addPromoLine("P5", cola, "3.00");
    EXPECT_EQ(scan("9003"), m("6.00"));
    EXPECT_EQ(scan("9004"), m("3.00"));
    EXPECT_EQ(scan("9001"), m("7.50"));
    // Each step of the clock passes one beginning or end, and nothing else changes.
    const struct {
        int hours;
        const char *milk, *cola;
    } steps[] = {
        {3, "4.00", "3.00"},   // P4 has begun
        {5, "4.00", "5.00"},   // P5 has ended
        {7, "6.00", "5.00"},   // P4 has ended
        {0, "6.00", "3.00"},   // the server's clock set back: as the server says now
    };
    for (const auto &s : steps) {
        clock.by(s.hours);
        EXPECT_EQ(scan("9003"), m(s.milk)) << s.hours;
        EXPECT_EQ(scan("9004"), m(s.cola)) << s.hours;
        EXPECT_EQ(scan("9001"), m("7.50")) << s.hours;
    }
    EXPECT_TRUE(shop->rec.boxes.empty());
}

// A read that fails is reported and adds nothing; once the server answers again, the next
// scan reads the list again.
TEST_P(KeptPromotions, AFailedReadIsReportedAndTheNextScanReadsAgain)
{
    EXPECT_EQ(scan("9001"), m("7.50"));
    elsewhere("ALTER TABLE TabSalePromoList RENAME TO TabSalePromoListAway");
    EXPECT_EQ(entry->addgoods(QStringLiteral("9001")), EntryOutcome::Failed);
    EXPECT_FALSE(shop->rec.boxes.empty());
    elsewhere("ALTER TABLE TabSalePromoListAway RENAME TO TabSalePromoList");
    elsewhere("UPDATE TabSalePromoList SET ListPromoPrice1 = ? WHERE listCodeNumber = 'P1'", {money("7.20")});
    EXPECT_EQ(scan("9001"), m("7.20"));
}

INSTANTIATE_FOR_DRIVERS(KeptPromotions);

} // namespace
