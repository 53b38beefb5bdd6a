#pragma once
// What the form library takes from the program that links it. The till fills this from
// its shared state at start; dbkeeper leaves most of it empty, so nothing here needs the
// till's application object.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace xp {

// One row of the cached function list (TabPermit): the function's id and its name.
struct PermitFunction {
    int id = 0;
    QString modelName;
};

struct FormEnvironment {
    // The logged-in operator's id: -1 before login, 0 the built-in administrator.
    std::function<int()> operatorId;
    // The program's one database connection (ODBCConn).
    std::function<QSqlDatabase()> connection;
    // The cached function list in its fixed order (by id), so the first match is the same
    // on every driver; empty: the cached cursor "tabPermit". nullopt: the list could not
    // be read (the provider has reported why), and every window under rights is refused.
    std::function<std::optional<std::vector<PermitFunction>>()> permitFunctions;
    // Re-reads the shop settings (RefreshSettings); empty in programs without them.
    std::function<void()> refreshSettings;
    // Reports a failed database call in the program's own words (DataErr); when empty
    // the library shows the same two boxes itself.
    std::function<void(const QSqlError &)> dataError;
    // Decimal places of quantities and prices (AmountDec, PriceDec); nullopt when the
    // program has no such settings.
    std::function<std::optional<int>()> amountDecimals;
    std::function<std::optional<int>()> priceDecimals;
    // The till's default warehouse (posmrck), for the warehouse choosers.
    std::function<QString()> defaultWarehouse;
    // The start folder, where pic/, images/ and Config.ini live; empty: the working folder.
    QString startFolder;
    // Whether the form's load and unload steps run (tillstation: yes; dbkeeper: no).
    bool formSteps = true;
};

// The environment in force; a default one (nobody logged in, no connection) until the
// program installs its own.
FormEnvironment &environment();
void setEnvironment(FormEnvironment env);

// Helpers over the environment with safe answers when a part is missing.
int operatorId();
std::optional<int> amountDecimals();
std::optional<int> priceDecimals();
QString startPath(const QString &relative);   // startFolder + "/" + relative
void reportDataError(const QSqlError &error);

} // namespace xp
