#pragma once
// The till's shared state: what the screens of every folder read and write for the whole
// run (operator, shift, sale-window bookkeeping, settings, connection, device object,
// cached adapters). The program's main routine owns the one instance and installs it;
// code of the till reaches it through core::app().

#include "money.h"

#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class POS;       // the device object (till/pos)
class ca;        // adapter base (core/adapter); the cached table adapters derive from it
class QWidget;

namespace core {

class AppState {
public:
    AppState();
    ~AppState();
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // --- set by the main routine ---------------------------------------------------
    QString Version = QStringLiteral("V1.0");
    int VerType = 2;
    Money ActMoney;       // expected cash of the shift
    Money POSiniMoney;    // float of the current shift
    Money posjb;          // float typed for the next shift
    QString SBdate;       // start of the current shift, empty before one is open
    int OpenRound = 1;
    int OpenCount = 0;
    int isPromt = 0;
    // Window handles of the open sale windows; 0 = free slot.
    std::array<qintptr, 20> openarr{};

    // The start folder with a trailing "/"; every file of the till is relative to it.
    QString lmainpath;

    // --- connection ------------------------------------------------------------------
    int sql_id = 0;       // handle opened last by qmt_sqlcreate
    int ODBCConn = 0;     // the one connection of the run; 0 or below: none
    // Qt SQL connection name behind ODBCConn (empty: none).
    QString connectionName;
    QSqlDatabase db() const;

    // --- set by ReadSettings -----------------------------------------------------------
    std::shared_ptr<POS> Pos;
    QString UserLoginTime;
    int uid = -1;                            // -1 nobody, 0 the built-in "Admin"
    QString UserPassword;                    // stored password form; before login: unlock code
    QString UserName = QStringLiteral("未登录");

    // --- settings (TabSetting), filled by ReadSettings / RefreshSettings ----------------
    QString syt, mc, fzr, yb, dz, dh, cz, khh, zh, sh, js;
    int DeskType = 1;
    int BackColor = 8421504;                 // red + 256*green + 65536*blue
    QString BackPicture;
    QString Ljgrk, HBFH, xgzk, xgcksj, cksj, qkxs, fkcxs;
    bool AutoBackup = false;
    QString BackupDir;
    int AmountDec = 0;
    int PriceDec = 2;
    int BackupTimes = 99;
    QString cfspmc, cftm, hbpm, RunPOS;
    QString posmrck = QStringLiteral("  ");  // the till's default warehouse
    QString slv, tqyj, tjdz, tjjf, smlj, cxjf;
    QString jfsz = QStringLiteral("金额");    // points basis, read once at start-up

    // Report variables the layouts print, by their names (公司名称 ... 公司介绍 and the
    // ones the sale and shift screens set before printing).
    QMap<QString, QString> reportVariables;

    // --- cached adapters, by table name (case ignored) -----------------------------------
    ca *adapter(const QString &table) const;
    void setAdapter(const QString &table, std::shared_ptr<ca> adapter);
    void clearAdapters();
    QStringList adapterNames() const;

    // Called by RefreshSettings to give the main window its colour and picture.
    std::function<void(const AppState &)> applyMainWindowLook;

    // --- windows -------------------------------------------------------------------------
    QWidget *mainWindow = nullptr;           // the main window while it exists
    // Hot keys are off while the screen lock or the fatal-error screen is open.
    bool hotKeysSuspended = false;
    // Set by the fatal-error screen: ending the program makes no backup.
    bool skipShutdownBackup = false;

private:
    QHash<QString, std::shared_ptr<ca>> adapters_;
};

// The main window's caption: "Hoskwa-商业进销存超市版 " and the version.
QString mainCaption(const AppState &s);

// The instance the program installed. Calling it before one is installed is a
// programming error (it aborts with a message).
AppState &app();
bool hasApp();
// Installs the instance (not owned) and returns the previous one; nullptr uninstalls.
AppState *setApp(AppState *state);

} // namespace core
