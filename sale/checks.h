#pragma once
// The checks a bill passes before it is settled. Each check is one function: it reads what
// it needs (every value bound), shows its own message box when it refuses, and writes
// nothing. A failed query is reported through DataErr and refuses. The sale screen runs
// them in the order of SaleSave (save.h); the older sale window recombines them.
//
// Amounts compare as exact money. The warehouse is the till's (posmrck), trimmed.

#include "money.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace sale {

class Bill;

inline const QString kCreditNeedsCustomer = QStringLiteral("需要存在客户才能欠款操作！");
inline const QString kZeroBill = QStringLiteral("不能保存金额为零的无效单据");
inline const QString kPaidBelowTotal = QStringLiteral("实收金额小于应收金额，不能继续！请确认金额！");
inline const QString kNoSaleRecord = QStringLiteral("系统检测该商品在前台无销售记录，无法对该商品进行退货。");
inline const QString kBatchNoStock = QStringLiteral("该商品按批次出入库商品，不能负库存或者零库存出库！");
inline const QString kNoDebt = QStringLiteral("不能有欠款！");
inline const QString kCardNeedsCustomer = QStringLiteral("付款方式中包含会员卡消费，请输入会员编号！");
inline const QString kCardOverTotal = QStringLiteral("会员卡支付不能大于应收款金额！");
inline const QString kNoSalesperson = QStringLiteral("导购员编号没有找到！");

// The change of the payment window: pay rows − total; negative: owed.
Money billChange(const Bill &bill);

// A customer stored without a birthday carries the year 1900: no birthday at all.
bool isBirthday(const QDate &birth, const QDate &today);

// --- the confirm action, before save ---------------------------------------------------------
// Something owed needs a customer: "需要存在客户才能欠款操作！".
bool checkDebtHasCustomer(const Bill &bill);
// With negative stock forbidden: every goods of a sale in stock, as the server holds it now,
// for the bill's whole quantity of it ("不允许负库存销售！"). A return adds stock: passes.
bool checkStock(const Bill &bill, const QSqlDatabase &db, const QString &warehouse);

// --- the checks of save, in their order ---------------------------------------------------------
// 1. A bill of 0: "不能保存金额为零的无效单据".
bool checkTotal(const Bill &bill);
// 2. Paid less than the total without the credit box ticked.
bool checkPaid(const Bill &bill, bool credit);
// 3. Goods kept by batch (calcost 2): a sale needs the batches' remainders, a return needs
// as much sold from the warehouse's inbound batches; the bill's lines of one goods count
// together.
bool checkBatches(const Bill &bill, const QSqlDatabase &db, const QString &warehouse);

// 4. The bill's customer as the checks read it.
struct CheckedCustomer {
    qint64 id = -1;          // -1: none
    QString name;            // trimmed
    Money balance;           // the member card's balance
    qint64 sort = -1;        // customerSort
    QDate birth;
    bool birthday = false;   // the birth month and day are today's (none for year 1900)
    bool holiday = false;    // today lies in a holiday row
};
// Without a customer: id −1 and no flags. Not exactly one row of the code: "客户编号重复或不存在!".
std::optional<CheckedCustomer> readCustomer(const Bill &bill, const QSqlDatabase &db, const QDate &today);

// 5. Credit: the owed amount asked about (No ends), the credit control for a sale to a
// customer; something owed without the credit box: "不能有欠款！".
bool checkCredit(const Bill &bill, bool credit, const CheckedCustomer &customer, const QSqlDatabase &db,
                 const QDate &today);
// The credit control: true when the settlement must stop (an answer No to the overdue or
// the limit question, or a failed query). A null term or limit asks nothing.
bool chk_owe(const QSqlDatabase &db, Money owedNow, qint64 customerId, const QDate &today);

// 6. A member-card row (the first decides): a customer, no more than the total and, on a
// sale, within the balance ("会员卡余额不足..." with `priceDec` decimals). A return refunds
// the card: no balance needed.
bool checkMemberCard(const Bill &bill, const CheckedCustomer &customer, int priceDec);
// The balance message for a card payment of `amount` over `balance`.
QString cardBalanceMessage(Money balance, Money amount, int priceDec);

// The change is given back from the cash row only: cash paid below the change refuses
// (after the member card's check, before the salesperson's).
bool checkChangeFromCash(const Bill &bill);
// 7. A salesperson (employee not −1) is exactly one operator, or the built-in administrator 0.
bool checkSalesperson(const Bill &bill, const QSqlDatabase &db);

} // namespace sale
