#pragma once
// A start folder laid out the way ./run lays out shop/: the staged programs, JPW.DLL,
// report/, pic/, images/, the shipped backup and netConfig.ini, and the embedded database
// that the database tool restores from the shipped backup.

#include "database.h"
#include "dialog_recorder.h"
#include "money.h"
#include "toolsettings.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

namespace e2e {

QString stageDir();
QString sourceDir();

// Runs a program (no shell) in `folder`; its exit code, with its output in *out.
int runProgram(const QString &program, const QStringList &args, const QString &folder, QString *out = nullptr,
               int timeoutMs = 60000);

// An X server of the test's own (Xvfb on a display it picks itself), for a program whose
// real message box must be answered: the offscreen platform cannot be reached from outside.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    QString display;   // ":N"; empty when the server did not start
    // The environment of a program shown on this server.
    QProcessEnvironment environment() const;
    // Starts the program in the folder on this server, its two outputs merged.
    bool start(QProcess &process, const QString &program, const QString &folder) const;
    // The first visible window of exactly that title, waited for; empty when none came.
    QString waitForWindow(const QString &title, int timeoutMs = 60000);
    // Gives the window the focus, then runs the xdotool command there, as a user's keys
    // (e.g. {"type", "12"} or {"key", "Return"}); false when it failed.
    bool keys(const QString &window, const QStringList &command);
    // The titles of the visible windows (for a failure's message).
    QStringList windowNames();
    // Waits for the window and presses Enter in it.
    bool pressEnterIn(const QString &title, int timeoutMs = 60000);
    // Waits until the window has the keyboard by the program's own doing (nothing is given
    // the focus); false when it did not get it in time.
    bool waitForKeyboard(const QString &window, int timeoutMs = 30000);
    // A user's keys wherever the keyboard is: nothing is given the focus first.
    bool typeAsIs(const QStringList &command);

private:
    bool xdotool(const QStringList &args, QString *out, int timeoutMs);
    QProcess server_;
};

class Shop {
public:
    Shop();
    QTemporaryDir dir;
    QString path;           // the start folder
    QString layoutOutput;   // what scripts/layout-shop printed

    QString file(const QString &name) const;
    // A statement over the shop's database as netConfig.ini names it (the till's own
    // connection settings), values bound in order.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    // An amount, read as the driver stores it.
    Money money(const QString &sql, const QVariantList &values = {}) const;
};

using platform::Engine;

// The shop's database on one driver, before the database tool has made it. SQLite: the
// file that the layout made is removed. PostgreSQL: setup.ini and netConfig.ini as the
// installer writes them for the private server, with a database and a login `adm` of the
// test's own (the server is shared by the tests), both dropped at the end.
class ShopDatabase {
public:
    ShopDatabase(Shop &shop, Engine driver);
    ~ShopDatabase();
    ShopDatabase(const ShopDatabase &) = delete;
    ShopDatabase &operator=(const ShopDatabase &) = delete;

    // Points the database tool's settings at this database: its name and its login.
    void adjust(dbtool::ToolSettings &settings) const;

    Shop &shop;
    Engine driver;
    QString database;   // netConfig.ini's Database
    QString adm;        // the login that owns it on PostgreSQL
};

// The windows and hooks that tillstation's main() installs before its start-up, in the
// start folder (the working folder from then on).
void installTillProgram(const QString &folder);

// Runs the till's main routine in `folder` as the program does, from installTillProgram
// on. `onMenu` runs in the program's event loop once the main menu is up and no other
// window is modal; the run ends when something ends the process (its code is returned)
// or, after onMenu returned, with -1. An ending before the menu also returns its code.
int runTill(const QString &folder, const std::function<void()> &onMenu);
// Drops what a run of the till leaves (its windows, hooks and connection), as the end of
// the process would; runTill calls it.
void endRun();

} // namespace e2e
