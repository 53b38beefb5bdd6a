// The customer display after each entry: the unit price mode, then the price, as the
// device object on a pseudo-terminal receives them.

#include "salefixture.h"

#include "bill.h"
#include "device_fixture.h"
#include "entry.h"
#include "pos.h"

#include <gtest/gtest.h>

namespace {

using sale::EntryOutcome;
using sale_test::m;

class EntryDisplay : public till_test::DeviceTest {};

TEST_F(EntryDisplay, EachEntryShowsItsUnitPriceAndARefusalShowsNothing)
{
    testing_support::Pty com;
    mapPort("COM2", com);
    ini("顾客显示屏", {{"启用", "是"}, {"接口类型", "串口(COM)"}, {"端口", "COM2"}, {"配置", "2400,N,8,1"},
                       {"指令", "27,81,65,$,13"}});
    sale_test::SaleShop shop(platform::Engine::Sqlite);
    const qint64 cola = shop.addGoods({"6901", "", "可乐", "5.00"});
    const qint64 juice = shop.addGoods({"9001", "", "果汁", "10.00"});
    shop.addPromotion("P1", 2, -1, 1);
    shop.addPromoLine("P1", juice, "7.50");
    shop.load();
    shop.app.Pos = std::make_shared<POS>();
    ASSERT_TRUE(shop.app.Pos->CustMonitor.enabled);
    sale::Bill bill(90, 3, 2);
    bill.createtable(0);
    sale::ItemEntry entry(bill);
    entry.warehouse = "01";

    const auto shown = [](const char *price) {
        return (QByteArray::fromHex("1B7331") + QByteArray::fromHex("1B5141") + QByteArray(price) + QByteArray::fromHex("0D"))
            .toHex(' ');
    };
    ASSERT_EQ(entry.addgoods(QStringLiteral("6901")), EntryOutcome::Added);
    EXPECT_EQ(com.read(11).toHex(' '), shown("5.00"));
    // The second of the same goods shows its unit price again, not the line's amount.
    ASSERT_EQ(entry.addgoods(cola), EntryOutcome::Added);
    EXPECT_EQ(com.read(11).toHex(' '), shown("5.00"));
    ASSERT_EQ(entry.addgoods(QStringLiteral("9001")), EntryOutcome::Added);
    EXPECT_EQ(com.read(11).toHex(' '), shown("7.50"));
    ASSERT_EQ(entry.addgoods(QStringLiteral("0000")), EntryOutcome::NotFound);
    EXPECT_TRUE(com.written().isEmpty());
    shop.app.Pos.reset();
}

} // namespace
