/*
 * Gives the end-to-end tests a shop folder, a database and two ways to run the till in it: as a
 * separate process on an Xvfb display, or inside the test process. Shop lays out the folder first;
 * ShopDatabase then rewrites its configuration for one driver, before the database tool creates
 * the database. Shop's queries open a short-lived connection from netConfig.ini, so they follow
 * whatever that file names at the time. XServer starts programs and drives their windows through
 * xdotool. runTill installs the till's windows and hooks, waits for the main menu, hands control
 * to the test and then cleans up with endRun.
 */
#include "shop.h"

#include "appstate.h"
#include "connection.h"
#include "dialect.h"
#include "jpw.h"
#include "pg_server.h"
#include "pgadmin.h"
#include "scrambler.h"
#include "loginwindows.h"
#include "mainscreen.h"
#include "pos.h"
#include "process.h"
#include "procedures.h"
#include "settings.h"
#include "shutdown.h"
#include "sprmain.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSqlDriver>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

namespace e2e {

// Empty when the variable is not set; Shop would then look for the script at /scripts/layout-shop
// and record a failure.
QString stageDir() { return qEnvironmentVariable("TILL_STAGE_DIR"); }
QString sourceDir() { return qEnvironmentVariable("TILL_SOURCE_DIR"); }

// Negative results are the helper's own: -1 not started within 10 seconds, -2 killed at the
// timeout, -3 crashed. *out is written only when the program ended by itself, so after -1 or -2 it
// keeps its former content.
int runProgram(const QString &program, const QStringList &args, const QString &folder, QString *out, int timeoutMs)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

namespace {

// Whether a client is served on the display within the time.
bool displayAnswers(const QString &display, int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    // False also when xdotool could not be started, so a missing xdotool looks like a display that
    // does not answer.
    if (probe.waitForFinished(timeoutMs))
        return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    probe.kill();
    probe.waitForFinished();
    return false;
}

// Starts Xvfb on a display it picks itself and waits until that display answers a client;
// the display, or empty with the reason. A server that fails after naming its display
// would fail the test's first program instead. Without -noreset the server starts over
// whenever its last client goes (the probe, each xdotool call), and a program connecting
// just then is refused.
QString launchXvfb(QProcess &server, QString *why)
{
    // With -displayfd 1 the server chooses a free display and writes its number to standard
    // output, where the loop below reads it.
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server.waitForStarted(30000)) {
        *why = QStringLiteral("Xvfb did not start: ") + server.errorString();
        return {};
    }
    // Every failure after the start must go through this: the constructor starts the same QProcess
    // again for its next attempt, which works only once the old server has ended.
    auto stop = [&server] {
        server.terminate();
        if (!server.waitForFinished(30000)) {
            server.kill();
            server.waitForFinished();
        }
    };
    // One limit for both waits: if the number takes 10 seconds to come, 50 remain for the display
    // to answer.
    const QDeadlineTimer deadline(60000);
    QByteArray out;
    // Reads up to the newline because the number may come in pieces: "1" and then "02\n" is
    // display 102, not 1. The wait is at least 1 ms, even if the deadline passes between the check
    // and the call.
    while (!out.contains('\n') && !deadline.hasExpired() && server.state() == QProcess::Running)
        if (server.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            out += server.readAllStandardOutput();
    bool ok = false;
    // Empty output fails the conversion too, so this one check covers a server that ended or
    // stayed silent until the deadline.
    const int n = out.trimmed().toInt(&ok);
    if (!ok) {
        *why = QStringLiteral("Xvfb gave no display: ") + QString::fromUtf8(out + server.readAllStandardError());
        stop();
        return {};
    }
    const QString display = u':' + QString::number(n);
    while (!deadline.hasExpired() && server.state() == QProcess::Running) {
        if (displayAnswers(display, int(std::max<qint64>(1, deadline.remainingTime()))))
            return display;
        server.waitForFinished(50);   // a pause that ends early when the server goes
    }
    *why = QStringLiteral("display %1 did not answer (Xvfb %2): %3")
               .arg(display, server.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"),
                    QString::fromUtf8(server.readAllStandardError()));
    stop();
    return {};
}

} // namespace

XServer::XServer()
{
    QStringList failures;
    // A failed attempt leaves server_ stopped and display empty, so the loop can start it again.
    // If a later attempt succeeds, the earlier reasons go to stderr only and the test does not
    // fail.
    for (int attempt = 0; attempt < 3 && display.isEmpty(); ++attempt) {
        QString why;
        display = launchXvfb(server_, &why);
        if (display.isEmpty())
            failures << why;
    }
    // ADD_FAILURE records the failure but does not end the test, so a test must check display
    // itself before it starts a program.
    if (display.isEmpty())
        ADD_FAILURE() << failures.join(u'\n').toStdString();
    else if (!failures.isEmpty())
        std::cerr << "Xvfb started again after: " << failures.join(u'\n').toStdString() << std::endl;
}

XServer::~XServer()
{
    // Not running means either that no attempt succeeded (display is empty, already reported) or
    // that the server died during the test, which is worth a note.
    if (server_.state() == QProcess::NotRunning) {
        if (!display.isEmpty())   // gone before the test was through: why
            std::cerr << "Xvfb on " << display.toStdString() << " ended early with " << server_.exitCode() << ": "
                      << server_.readAllStandardError().toStdString() << std::endl;
        return;
    }
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished();
    }
}

QProcessEnvironment XServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // Replaces an inherited platform such as offscreen, on which the program's windows would never
    // reach this display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// True only for exit code 0. *out gets standard output alone, without error messages, so callers
// can read it as window ids; it is also filled when the command ran but failed, and left alone
// after a timeout.
bool XServer::xdotool(const QStringList &args, QString *out, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(30000)) {
        ADD_FAILURE() << "xdotool did not start (scripts/packages.txt installs it)";
        return false;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool XServer::start(QProcess &process, const QString &program, const QString &folder) const
{
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Probed first so that a dead server is reported as such and not as a fault of the program
    // started next.
    if (!displayAnswers(display, 60000)) {
        ADD_FAILURE() << "the display " << display.toStdString() << " no longer answers";
        return false;
    }
    process.start(program, {});
    return process.waitForStarted(30000);
}

QString XServer::waitForWindow(const QString &title, int timeoutMs)
{
    // A search fails outright when a window goes while it looks at it (an X error ends
    // xdotool), so it is repeated until the time is up rather than run once with --sync.
    const QString exact = u'^' + QRegularExpression::escape(title) + u'$';
    // The search runs at least once, even with a timeout of 0, and one that hangs can overrun the
    // limit by up to 5 seconds.
    QElapsedTimer clock;
    clock.start();
    do {
        QString ids;
        if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), exact}, &ids, 5000)) {
            // xdotool prints one id per line. value(0) gives an empty string when there is none,
            // and the loop goes on.
            const QString id = ids.split(u'\n', Qt::SkipEmptyParts).value(0).trimmed();
            if (!id.isEmpty())
                return id;
        }
        QTest::qWait(20);
    } while (clock.elapsed() < timeoutMs);
    return {};
}

bool XServer::keys(const QString &window, const QStringList &command)
{
    // Both steps go into one xdotool call, for example "windowfocus --sync 42 key Return", so the
    // keys follow once the focus has arrived. An empty window gives false at once, which lets
    // callers pass on the result of waitForWindow unchecked.
    return !window.isEmpty() &&
           xdotool(QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window} + command, nullptr, 60000);
}

QStringList XServer::windowNames()
{
    QString out;
    // The pattern "." matches any title with at least one character, and %@ applies getwindowname
    // to all the windows found. A failed search gives an empty or partial list, not a test
    // failure.
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("."),
             QStringLiteral("getwindowname"), QStringLiteral("%@")},
            &out, 5000);
    return out.split(u'\n', Qt::SkipEmptyParts);
}

bool XServer::pressEnterIn(const QString &title, int timeoutMs)
{
    return keys(waitForWindow(title, timeoutMs), {QStringLiteral("key"), QStringLiteral("Return")});
}

bool XServer::waitForKeyboard(const QString &window, int timeoutMs)
{
    if (window.isEmpty())
        return false;
    QElapsedTimer clock;
    clock.start();
    do {
        QString focused;
        // Both this command and the search print ids as decimal numbers, so they compare as text
        // once the newline is trimmed.
        if (xdotool({QStringLiteral("getwindowfocus")}, &focused, 5000) && focused.trimmed() == window)
            return true;
        QTest::qWait(20);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

bool XServer::typeAsIs(const QStringList &command) { return xdotool(command, nullptr, 60000); }

Shop::Shop()
{
    // Set before anything else, because file() and the script's arguments depend on it. The checks
    // are EXPECTs: a failed layout is recorded with the script's output, and the constructor still
    // runs to its end.
    path = dir.filePath(QStringLiteral("shop"));
    const int rc = runProgram(QStringLiteral("bash"),
                              {sourceDir() + QStringLiteral("/scripts/layout-shop"), stageDir(), path},
                              sourceDir(), &layoutOutput);
    EXPECT_EQ(rc, 0) << layoutOutput.toStdString();
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("data/KRNPOSCS.db"))).isFile()) << layoutOutput.toStdString();
    // The test reads netConfig.ini as the programs do, through the shop's own library.
    QString error;
    EXPECT_TRUE(jpw::load(path, &error)) << error.toStdString();
}

QString Shop::file(const QString &name) const { return QDir(path).filePath(name); }

namespace {

// A random 32-bit number in hexadecimal, 255 giving "ff". It keeps connection names apart within
// the process, and logins and databases apart on the shared server.
QString uniqueSuffix() { return QString::number(QRandomGenerator::global()->generate(), 16); }

// Runs f over a connection of the shop's own, as netConfig.ini names the database.
template <class F>
auto onShopDatabase(const Shop &shop, F f)
{
    const QString name = QStringLiteral("e2e-") + uniqueSuffix();
    // Read anew for each call, so a netConfig.ini rewritten by ShopDatabase counts from the next
    // statement on.
    const auto net = core::readNetConfig(shop.path);
    EXPECT_TRUE(net.has_value()) << "no netConfig.ini in " << shop.path.toStdString();
    QSqlError e;
    EXPECT_TRUE(core::openConnection(name, net.value_or(core::NetConfig{}), shop.path, core::kConnectTimeout, &e))
        << e.text().toStdString();
    // The inner function ends the life of db before removeDatabase, which Qt requires to be called
    // with no handle left on the connection. f must return a value that outlives the connection,
    // not a query, and cannot return void.
    auto r = [&] {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        auto value = f(db);
        db.close();
        return value;
    }();
    QSqlDatabase::removeDatabase(name);
    return r;
}

} // namespace

void Shop::exec(const QString &sql, const QVariantList &values) const
{
    onShopDatabase(*this, [&](QSqlDatabase &db) { return testing_support::exec(db, sql, values); });
}

QVariant Shop::scalar(const QString &sql, const QVariantList &values) const
{
    return onShopDatabase(*this, [&](QSqlDatabase &db) { return testing_support::scalar(db, sql, values); });
}

Money Shop::money(const QString &sql, const QVariantList &values) const
{
    return onShopDatabase(*this, [&](QSqlDatabase &db) {
        // The stored form depends on the driver (the SQLite backup holds 70 as 700000), so the
        // conversion is done here, while the connection can still tell its dialect.
        return platform::dialectOf(db).readMoney(testing_support::scalar(db, sql, values));
    });
}

ShopDatabase::ShopDatabase(Shop &s, Engine d) : shop(s), driver(d)
{
    // adm stays empty on SQLite, which has no logins.
    if (driver == Engine::Sqlite) {
        database = QStringLiteral("KRNPOSCS");
        EXPECT_TRUE(QFile::remove(shop.file(QStringLiteral("data/KRNPOSCS.db"))));
        return;
    }
    const auto pg = testing_support::pgServer();
    if (!pg) {
        ADD_FAILURE() << "the private PostgreSQL server is not running";
        return;
    }
    // One suffix serves all names: 1f gives the login adm_1f and the database KRNPOSCS_1f, so
    // leftovers of one test can be matched.
    const QString suffix = uniqueSuffix();
    adm = QStringLiteral("adm_") + suffix;
    // Upper-case letters: the name reaches the server quoted.
    database = QStringLiteral("KRNPOSCS_") + suffix;
    const QString admPassword = QStringLiteral("adm pw;") + suffix;
    {
        QSettings setup(shop.file(QStringLiteral("setup.ini")), QSettings::IniFormat);
        setup.setValue(QStringLiteral("Installation/AdmPassword"), Password(admPassword));
        setup.setValue(QStringLiteral("Installation/PgAdminUser"), pg->user);
        setup.setValue(QStringLiteral("Installation/PgAdminPassword"), pg->password);
        // Writes the file now, so that status() reports a failed write and the programs read the
        // new values.
        setup.sync();
        EXPECT_EQ(setup.status(), QSettings::NoError);
    }
    core::NetConfig net;
    net.server = pg->host + u':' + QString::number(pg->port);
    // The tool learns this login only through adjust(). A test that skips it would have the tool
    // work with another login than the one the shop connects with.
    net.uid = adm;
    net.pwd = admPassword;
    net.database = database;
    QString error;
    EXPECT_TRUE(core::writeNetConfig(shop.path, net, &error)) << error.toStdString();
    // The tool restores the shipped backup named after the database.
    EXPECT_TRUE(QFile::copy(shop.file(QStringLiteral("KRNPOSCS.DBK")), shop.file(database + QStringLiteral(".DBK"))));
}

ShopDatabase::~ShopDatabase()
{
    const auto pg = testing_support::pgServer();
    if (driver != Engine::Postgres || !pg)
        return;
    const QString name = QStringLiteral("e2e-su-") + uniqueSuffix();
    QSqlError e;
    // Connects to the postgres database because PostgreSQL does not drop a database from a
    // connection to itself. If the connection fails, nothing is dropped and the test does not
    // fail.
    if (dbtool::pg::open(name, {pg->host, pg->port, pg->user, pg->password}, QStringLiteral("postgres"), 10, &e)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        dbtool::pg::dropDatabase(db, database);
        // Comes after the database, since PostgreSQL refuses to drop a role that still owns one.
        // IF EXISTS covers a test that ended before the tool made the login.
        QSqlQuery(db).exec(QStringLiteral("DROP ROLE IF EXISTS ") + db.driver()->escapeIdentifier(adm, QSqlDriver::TableName));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void ShopDatabase::adjust(dbtool::ToolSettings &settings) const
{
    settings.dbName = database;
    if (driver == Engine::Postgres)
        settings.admLogin = adm;
}

void installTillProgram(const QString &folder)
{
    // The program starts in its start folder: the form library takes it from there.
    QDir::setCurrent(folder);
    till::installTillFormEnvironment();
    core::win::installCoreWindows();
    till::registerTillWindows();
    core::setDataHooks(core::standardDataHooks());
    // Each call makes a new POS, so a second run in the same test does not share the first one's.
    core::setPosFactory([](core::AppState &) { return std::make_shared<POS>(); });
    // Looks up the application state at each call and captures nothing, so the hook stays valid
    // between runs; without a POS it returns false.
    core::setCodeAndHeight([](QString &code, Money &value, int &mode) {
        return core::hasApp() && core::app().Pos && core::app().Pos->DigitalScales.GetCodeAndHeight(code, value, mode);
    });
}

// Runs more than once per test, from runTill and again from the fixture's TearDown, and also when
// no till was started. Each step must therefore cope with having nothing left to drop.
void endRun()
{
    core::removeShutdownHandler();
    core::removeHotKeys();
    delete till::sprmain::instance();
    if (core::hasApp()) {
        core::closeConnections(core::app());
        delete core::app().mainWindow;
        // Cleared because the application state outlives this call, and the next endRun would
        // otherwise delete the window twice.
        core::app().mainWindow = nullptr;
    }
}

int runTill(const QString &folder, const std::function<void()> &onMenu)
{
    installTillProgram(folder);
    testing_support::ExitTrap trap;
    // Stays -1 unless a ProcessExit arrives, so a run that ends because onMenu returned can be
    // told from an exit with code 0.
    int code = -1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The menu opens after the shut-down handler is installed, in the routine's own loop.
        till::sprmain *menu = till::sprmain::instance();
        // The modal check holds onMenu back while the login or the float dialog is still open.
        if (!core::shutdownHandlerInstalled() || !menu || !menu->isVisible() || QApplication::activeModalWidget())
            return;
        // Stopped before onMenu, whose dialogs run event loops of their own: a timer still active
        // would call onMenu again inside itself.
        poll.stop();
        try {
            onMenu();
            QCoreApplication::exit(0);
        } catch (const platform::ProcessExit &e) {
            // Caught here because an exception must not pass through Qt's event loop. The code is
            // kept in the variable, and exit(0) only makes the loop return; its 0 is not the
            // result.
            code = e.code;
            QCoreApplication::exit(0);
        }
    });
    poll.start();
    try {
        core::runTillstation(folder);
    } catch (const platform::ProcessExit &e) {
        // Reached when the program ends outside the callback, for example before the menu is up.
        code = e.code;
    }
    // What the end of the process would drop.
    endRun();
    return code;
}

} // namespace e2e
