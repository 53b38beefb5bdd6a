#pragma once
// Operators and shifts of a till over TabUser and TabShift, without windows: the login
// form, the float dialog and the shift report call these and show what they return.
//
// Every function takes the connection and leaves it in automatic commit; every outside
// value is bound. Times of a shift are the database's clock as text
// "yyyy-MM-dd HH:mm:ss.zzz".

#include "money.h"
#include "result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace till {

inline const QString kOnDuty = QStringLiteral("上班");
inline const QString kOffDuty = QStringLiteral("下班");
inline const QString kSaleFunction = QStringLiteral("前台POS销售");

// The till's name in TabShift.mid: setup.ini [Installation] TillName in the start folder,
// else the computer's name; trimmed, and cut to the bytes (GB18030) the column holds.
QString tillName();
// "computer#user", as the main menu shows the till.
QString machineIdentification();

using platform::DbError;
using platform::Result;
using platform::Status;

// The database's clock now, to the millisecond.
Result<QString> databaseNow(const QSqlDatabase &db);

struct ShiftRow {
    int shiftid = 0;
    int userid = -1;
    QString status;      // trimmed
    QString startdate;   // database time
    Money inimoney;
};

// The till's last shift: greatest modifydate, then greatest shiftid; nullopt when the
// till has no shift yet.
Result<std::optional<ShiftRow>> lastShift(const QSqlDatabase &db, const QString &mid);

struct OperatorRow {
    int userId = 0;
    QString userName;    // trimmed
    QString userMemo;    // trimmed
    QString userPassword;
};

// "Admin" first, then every operator who may log in, in the database's order.
Result<QStringList> loginNames(const QSqlDatabase &db);
// Rows of TabUser named so (letter case and blanks around the name ignored).
Result<std::vector<OperatorRow>> operatorsNamed(const QSqlDatabase &db, const QString &name);
// Replaces the stored password of one operator (an old stored form met at the login),
// only while the row still holds `replaced`; fails when it no longer does.
Status storeOperatorPassword(const QSqlDatabase &db, int userId, const QString &stored, const QString &replaced);

// Opens a shift ("上班") for the operator and returns it as stored.
Result<ShiftRow> openShift(const QSqlDatabase &db, const QString &mid, int userId, Money float_);
// Closes the operator's open shifts of the till with the cash handed over; returns the
// number of rows closed.
Result<int> closeShift(const QSqlDatabase &db, const QString &mid, int userId, Money handed);
// The handover: the outgoing operator's open shift closed with `handed`, the incoming
// operator's shift opened, both or neither.
Result<ShiftRow> handOverShift(const QSqlDatabase &db, const QString &mid, int outgoing,
                                 Money handed, int incoming, Money float_);

// ---- login -----------------------------------------------------------------------------

enum class LoginMode { Startup, Handover };
enum class Focus { None, Name, Password };

// What the window shows when a login stops.
struct LoginMessage {
    QString text;
    QString title;
    Focus focus = Focus::None;
    bool databaseError = false;   // show the error through the database-error report
    DbError error;
};

struct LoginInput {
    LoginMode mode = LoginMode::Startup;
    QString name;
    QString password;
    int currentUid = -1;          // the handing-over operator (handover)
    Money actMoney;               // cash expected in the drawer (handover)
    QString mid;
};

// Callbacks for what the login asks on its way; each may be left empty.
struct LoginHooks {
    // The administrator's stored password ("" when none); nullopt when it cannot be read.
    std::function<std::optional<QString>()> adminPassword;
    // Stores a new administrator password (an old form met at the login) in place of
    // `replaced`, and only while the setting still holds it.
    std::function<bool(const QString &stored, const QString &replaced)> storeAdminPassword;
    // The right to take over a shift; false after it showed its own message.
    std::function<bool(int userId)> mayTakeOver;
    // The float of the shift about to open (start-up); nullopt: cancelled.
    std::function<std::optional<Money>()> askFloat;
    // The float typed for the next shift (handover).
    Money nextFloat;
};

struct LoginResult {
    bool loggedIn = false;
    std::optional<LoginMessage> message;
    // The operator and shift state to set, valid when logged in.
    int uid = -1;
    QString userName;
    QString userPassword;     // stored form
    QString shiftStart;       // SBdate: the shift's start on the database clock
    Money shiftFloat;         // POSiniMoney
    bool resumed = false;
    bool handedOver = false;
};

// The whole login: checks the name and password, decides the shift from the till's last
// row and writes it. Nothing of the operator or shift changes unless loggedIn.
LoginResult login(const QSqlDatabase &db, const LoginInput &in, const LoginHooks &hooks);

// The operator's display name: "Admin(系统管理员)" or "name(memo)".
QString displayName(int uid, const QString &name, const QString &memo);

// ---- shift report ----------------------------------------------------------------------

struct ReportLine {
    QString label;
    Money amount;
};

struct ShiftReportInput {
    QString start;       // SBdate
    QString end;         // the database's clock when the report opens
    int uid = -1;
    QString warehouse;   // the till's warehouse, trimmed
    Money float_;        // POSiniMoney
};

// The rows of the shift report in their order; the last is "实收金额".
Result<std::vector<ReportLine>> shiftReport(const QSqlDatabase &db, const ShiftReportInput &in);

} // namespace till
