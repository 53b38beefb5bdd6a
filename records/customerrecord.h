#pragma once
// The customer record as the customer form edits it, its checks and its save. The form
// fills its boxes from a CustomerRecord and reads them back into one; the checks and the
// save work on the record alone, so they run without a window.

#include "dialogs.h"
#include "money.h"
#include "result.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace records {

struct CustomerRecord {
    qint64 customerId = 0;        // the customer being edited; 0 for a new one
    QString code;
    QString name;
    qint64 sort = 0;              // the category (customerSort); 0: none chosen
    QString sortName;             // the category's name as the list shows it
    QString priceLevel = QStringLiteral("售价1");
    Money bargin = Money::fromInt(1);   // 0.5 is half price
    Money countMoney;             // cumulative spending, shown only
    qint64 points = 0;            // opening points: a whole number
    Money balance;                // member-card balance, shown only
    Money moneyIn;                // opening debt
    Money creditMoney;
    qint64 oweDays = 0;
    QString site;                 // stored as shown
    QString address;
    QString relatUser;
    QString jurPerson;
    QString memo;
    int isActive = 1;             // 1 active, 2 stopped
    QDate birthday;               // null: none (stored as 1900-01-01)
    QString tel;
    QString sex = QStringLiteral("女");
    QString identity;
    QString contPerson;
    QString spareTel;
    QString tax;
    QString mobile;
    QString email;
    QString qq;
};

// Where a refused check sends the focus.
enum class CustomerField { None, Sort, Name, Code, Bargin, Points, MoneyIn, Text };

struct CustomerRefusal {
    QString message;
    QString title;
    platform::Icon icon = platform::Icon::Stop;
    CustomerField focus = CustomerField::None;
    QString label;                // for CustomerField::Text: the label of the box too wide
};

// The widest text each box may hold, in GB18030 bytes.
namespace customerWidth {
constexpr int Code = 30, Name = 30, Short = 30, Tel = 50, Address = 200;
}

// The lowest and highest discount rate.
Money lowestBargin();
Money highestBargin();
bool barginInRange(Money rate);
// The message of a rate outside the range (it ends with a blank).
QString barginMessage();

// The stored birthday: none is 1900-01-01, and a stored date in 1900 shows as none.
QDate storedBirthday(const QDate &shown);
QDate shownBirthday(const QDate &stored);

// The checks that need no server, in the form's order: category chosen, category named,
// name, code; then the discount range, a new customer's opening points and debt below
// zero, control characters and the widths. The first refusal, or none.
std::optional<CustomerRefusal> checkFields(const CustomerRecord &c);

// Whether another customer than `c.customerId` holds the code (stopped customers too,
// ignoring letter case). The refusal, none, or the server's error.
platform::Result<std::optional<CustomerRefusal>> checkCode(const QSqlDatabase &db, const CustomerRecord &c);

// Every check in order: checkFields, then (a new customer only) checkCode.
platform::Result<std::optional<CustomerRefusal>> checkCustomer(const QSqlDatabase &db, const CustomerRecord &c);

struct CustomerSaved {
    qint64 customerId = 0;                 // the server's key of the new customer
    QString debtNumber;                    // the "XS" number of the opening debt, if any
    std::optional<CustomerRefusal> refused;   // a code another till saved meanwhile
};

// Writes a new customer in one transaction: the customer row with its key read back, the
// opening points in TabMarks and the opening debt as an "XS" document in TabSell, both on
// that key; `operatorId` is the uid written with them. The checks run again inside the
// transaction, after a lock every adding till takes, so two tills cannot both add one
// code. On any failure or refusal nothing of the attempt remains on the server (the "XS"
// counter included).
platform::Result<CustomerSaved> addCustomer(const QSqlDatabase &db, const CustomerRecord &c, int operatorId);

// Writes the fields the form edits of an existing customer (c.customerId); the code,
// opening debt, points and spending stay as stored.
platform::Result<CustomerSaved> updateCustomer(const QSqlDatabase &db, const CustomerRecord &c);

// Reads one customer from the server, with the name of its category; nullopt (in the
// value) when there is none.
platform::Result<std::optional<CustomerRecord>> readCustomer(const QSqlDatabase &db, qint64 customerId);

// Every row of TabSortCustomer (system categories with negative ids included) by name:
// its id and name.
struct CustomerCategory {
    qint64 id = 0;
    QString name;
};
platform::Result<QList<CustomerCategory>> customerCategories(const QSqlDatabase &db);

// The regions a customer may be given: the distinct origins of the goods, regions of the
// customers and of the suppliers, without NULLs.
platform::Result<QStringList> regions(const QSqlDatabase &db);

} // namespace records
