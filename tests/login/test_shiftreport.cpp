// The shift report's rows over a small fixture of sales, returns, credit and payments.
#include "shift.h"
#include "testdb.h"

#include <gtest/gtest.h>

using namespace login_test;

namespace {

const QString kStart = "2026-12-20 08:00:00.000";
const QString kEnd = "2026-12-20 18:00:00.000";
const int anna = 11, bo = 12;

Money m(const char *text) { return Money::parse(text).value(); }

class ShiftReport : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override { tdb = std::make_unique<TestDb>(GetParam()); }

    void sell(const char *code, const char *time, int user, const char *wh, int customer,
              const char *count, const char *pay, const char *shortage, int method,
              const char *memo, const char *order = nullptr)
    {
        tdb->exec("INSERT INTO TabSell (sellCodeNumber, sellDate, sellUser, cwhcode, sellCustomer, "
                  "sellMoneyCount, sellMoneyPay, sellMoneyShort, sellMethod, selltype, sellMemo, sellorder) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {code, QString("2026-12-20 ") + time, user, wh, customer, tdb->money(m(count)),
                   tdb->money(m(pay)), tdb->money(m(shortage)), method, method ? 1 : 5,
                   QString::fromUtf8(memo), order ? QVariant(order) : QVariant(QMetaType(QMetaType::QString))});
    }
    void pay(const char *code, const char *time, int user, int method, const char *amount, int selltype = 0)
    {
        tdb->exec("INSERT INTO TabSellPay (PayCodeNumber, PayDate, userid, PayMethod, PayMoney, selltype) "
                  "VALUES (?, ?, ?, ?, ?, ?)",
                  {code, QString("2026-12-20 ") + time, user, method, tdb->money(m(amount)), selltype});
    }
    std::vector<till::ReportLine> report(int uid = anna)
    {
        const auto r = till::shiftReport(tdb->db(), {kStart, kEnd, uid, "01", m("100")});
        EXPECT_TRUE(r.ok()) << r.error().text().toStdString();
        return r.valueOr({});
    }
    static QStringList text(const std::vector<till::ReportLine> &lines)
    {
        QStringList out;
        for (const auto &l : lines)
            out << l.label + '=' + l.amount.toString(2);
        return out;
    }
    std::unique_ptr<TestDb> tdb;
};

TEST_P(ShiftReport, EmptyShiftShowsTheFloatTwice)
{
    EXPECT_EQ(text(report()), (QStringList{"初始金额=100.00", "销售额=0.00", "销售金额=0.00", "退货金额=0.00",
                                           "欠款金额=0.00", "客户消费金额=0.00", "不记名客户消费金额=0.00",
                                           "实收金额=100.00"}));
}

TEST_P(ShiftReport, SalesReturnsCreditAndPayments)
{
    tdb->exec("INSERT INTO TabPayMethod (PayMethod) VALUES ('银行卡 ')");
    const int bank = tdb->scalar("SELECT MAX(PayId) FROM TabPayMethod").toInt();
    // cash and member card
    sell("LS1", "09:00:00.000", anna, "01", -1, "100", "100", "0", 1, "前台销售");
    pay("LS1", "09:00:00.000", anna, -1, "60");
    pay("LS1", "09:00:00.000", anna, -2, "40");
    pay("LS1", "09:00:00.000", anna, -1, "500", 1);             // not a till payment
    // on credit for a member
    sell("LS2", "10:00:00.000", anna, "01", 5, "50", "20", "30", 1, "前台销售");
    pay("LS2", "10:00:00.000", anna, -1, "20");
    // a return refunded in cash
    sell("LS3", "11:00:00.000", anna, "01", -1, "-10", "-10", "0", 0, "前台退货");
    pay("LS3", "11:00:00.000", anna, -1, "-10");
    // a return at another warehouse
    sell("LS4", "11:30:00.000", anna, "02", -1, "-5", "-5", "0", 0, "前台退货");
    pay("LS4", "11:30:00.000", anna, -1, "-5");
    // paid by the shop's own method
    sell("LS5", "12:00:00.000", anna, "01", 5, "30", "30", "0", 1, "前台销售");
    pay("LS5", "12:00:00.000", anna, bank, "30");
    pay("LS5", "12:00:00.000", anna, bank + 40, "7");              // a method the shop does not list
    // a credit settled in cash: cash for the drawer, not a sale
    sell("SK1", "13:00:00.000", anna, "01", 5, "0", "30", "-30", 1, "", "LS2");
    pay("SK1", "13:00:00.000", anna, -1, "30");
    // an opening debt entered with a new customer: no credit given at the sale screen
    sell("XS1", "14:00:00.000", anna, "01", 5, "50", "0", "50", 1, "客户初始欠款");
    // outside the period, by another operator
    sell("LS6", "07:59:59.999", anna, "01", -1, "999", "999", "0", 1, "前台销售");
    pay("LS6", "07:59:59.999", anna, -1, "999");
    sell("LS7", "09:30:00.000", bo, "01", -1, "77", "77", "0", 1, "前台销售");
    pay("LS7", "09:30:00.000", bo, -1, "77");
    // both ends of the period are inside it
    sell("LS8", "18:00:00.000", anna, "01", -1, "1", "1", "0", 1, "前台销售");
    pay("LS8", "18:00:00.000", anna, -1, "1");

    EXPECT_EQ(text(report()), (QStringList{
        "初始金额=100.00",
        "销售额=221.00",            // 100 + 50 - 10 + 30 + 0 + 50 + 1
        "销售金额=86.00",           // cash of sales 60 + 20 - 10 + 1, less the returns -15
        "退货金额=-15.00",          // both returns, any warehouse
        "欠款金额=30.00",           // the credit of LS2 only
        "客户消费金额=130.00",       // 50 + 30 + 0 + 50
        "不记名客户消费金额=91.00",  // 100 - 10 + 1
        "付款方式-现金=96.00",       // 60 + 20 - 10 - 5 + 30 + 1
        "付款方式-会员卡=40.00",
        "付款方式-银行卡=30.00",
        "实收金额=196.00",          // every cash payment plus the float
    }));
    EXPECT_EQ(text(report(bo)).filter("付款方式").join(','), "付款方式-现金=77.00");
}

INSTANTIATE_FOR_DRIVERS(ShiftReport);

} // namespace
