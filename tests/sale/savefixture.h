#pragma once
// A till's shop for the confirmation of the payment window without a window: the sale
// test shop (schema, shared state, settings, every box recorded) in its start folder as
// the working folder (Err.txt lands there), one bill, and the rows a settlement reads.

#include "bill.h"
#include "salefixture.h"
#include "save.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace sale_test {

class SaveTest : public ::testing::TestWithParam<platform::Engine> {
public:   // the case tables of the tests drive it
    void SetUp() override;
    void TearDown() override;

    SaleShop &shop() { return *shop_; }
    testing_support::RecordingDialogs &rec() { return shop_->rec; }
    QSqlDatabase db() const { return shop_->db(); }
    const platform::Dialect &dialect() const { return platform::dialectFor(GetParam()); }
    bool exec(const QString &sql, const QVariantList &values = {}) { return shop_->database().exec(sql, values); }
    QVariant scalar(const QString &sql, const QVariantList &values = {}) { return shop_->database().scalar(sql, values); }
    Money money(const QString &sql, const QVariantList &values = {}) { return dialect().readMoney(scalar(sql, values)); }

    // A goods of its own cost method (2: kept by batch); its id.
    qint64 addGoods(const char *code, int calcost = 0);
    void addStock(qint64 goods, double qty) { shop_->addStock(goods, QStringLiteral("01"), qty); }
    // A customer; a null limit or term stays NULL.
    qint64 addCustomer(const char *code, const char *balance = "0", const QDate &birth = {},
                       std::optional<const char *> limit = std::nullopt, std::optional<int> term = std::nullopt);
    // A credit document of the customer `days` ago that still owes `owed`.
    void addDebt(qint64 customer, const char *number, int days, const char *owed);
    // An inbound batch line (purchase "CR..."), `remain` of `count` left.
    void addBatch(qint64 goods, const char *number, const char *code, double count, double remain, int daysAgo = 1);
    void addOperator(int id, const char *name);
    // A line of `qty` at `price`; the goods' calcost copied in.
    void addLine(qint64 goods, const char *qty, const char *price, const char *cost = "0", int calcost = 0);
    void addPay(int payId, const char *amount, const QString &name = QStringLiteral("现金"));

    // The confirm action on the bill with `state`.
    std::optional<sale::SavedSale> confirm(int receipt = 1);

    // What a settlement writes (the number counter in TabSetting is used up anyway).
    testing_support::Snapshot written() const;
    // The bill's lines and pay rows as text, to show it stayed as it was.
    QStringList billText() const;

    std::unique_ptr<SaleShop> shop_;
    std::unique_ptr<sale::Bill> bill;
    std::unique_ptr<sale::SaleSave> save;
    sale::PaymentState state;
    QDate today = QDate::currentDate();

private:
    QString previousDir_;
};

} // namespace sale_test
