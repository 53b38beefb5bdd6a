/*
 * Follows an error through the till, from its number to the end of the program. errorKind sorts
 * the number, and myErr then ignores the error, adds it to Err.txt, or opens the frmerror screen,
 * whose button rolls back, discards unsent changes and exits with 1 without a backup. Exceptions
 * from event handlers enter the same path through routeException. Further tests cover the
 * scrubbing of reports, and the hot keys and cache refresh. The current AppState, the data hooks
 * and the working folder belong to the whole process, so the tests put them back when they end.
 */
#include "appstate.h"
#include "cursor.h"
#include "cursoradapter.h"
#include "dbfixture.h"
#include "dialog_recorder.h"
#include "errors.h"
#include "frmerror.h"
#include "mainscreen.h"
#include "pg_server.h"
#include "process.h"
#include "shutdown.h"
#include "startup.h"
#include "transaction.h"
#include "windows.h"
#include "windowtable.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The working folder of a test, restored afterwards.
struct InFolder {
    // The members are set up before the constructor's body runs, so old holds the folder from
    // before the switch. On the way out the destructor's body leaves dir before the member removes
    // it from disk.
    QTemporaryDir dir;
    QString old = QDir::currentPath();
    InFolder() { QDir::setCurrent(dir.path()); }
    ~InFolder() { QDir::setCurrent(old); }
    // A missing file and an empty one both give an empty result; a test that must tell them apart
    // has to look at the file itself.
    QByteArray errTxt() const
    {
        QFile f(dir.filePath(QStringLiteral("Err.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST(MyErr, LogsIgnoresOrOpensTheFatalScreenByNumber)
{
    EXPECT_EQ(core::errorKind(1429), core::ErrorKind::Logged);
    for (int n : {1548, 1591, 1592})
        EXPECT_EQ(core::errorKind(n), core::ErrorKind::Ignored);
    EXPECT_EQ(core::errorKind(1), core::ErrorKind::Fatal);

    InFolder f;
    core::RuntimeError e;
    e.number = 1548;
    core::myErr(e);
    // An ignored number leaves no trace in the log.
    EXPECT_TRUE(f.errTxt().isEmpty());

    e.number = 1429;
    e.message = QStringLiteral("打印机没有响应");
    core::myErr(e);
    core::myErr(e);
    const QString log = QString::fromUtf8(f.errTxt());
    EXPECT_TRUE(log.startsWith(QStringLiteral("错误报告\r\n"))) << log.toStdString();
    // The same error is reported twice and found twice, so a later report is added to the file and
    // does not replace the first.
    EXPECT_EQ(log.count(QStringLiteral("错误代码：1429  错误信息：打印机没有响应")), 2);
    EXPECT_EQ(log.count(QStringLiteral("\r\n")), 2);
}

TEST(MyErr, AnExceptionEscapingAnEventHandlerOpensTheFatalScreen)
{
    InFolder f;
    core::AppState s;
    core::AppState *old = core::setApp(&s);
    // Turns the program's exit into a thrown ProcessExit; without it the fatal path would end the
    // test run.
    testing_support::ExitTrap trap;
    QVariantList shown;
    platform::registerWindow(QStringLiteral("frmerror"), [&](const QVariantList &args) {
        shown = args;
        return QVariant();
    });
    QObject receiver;
    // The receiver's object name becomes the first entry of the call stack, written between
    // backslashes.
    receiver.setObjectName(QStringLiteral("perpos2"));
    try {
        core::win::routeException(&receiver,
                                  std::make_exception_ptr(core::TillError(7, QStringLiteral("坏了"), QStringLiteral("x = 1"))));
        ADD_FAILURE() << "the fatal path must end the program";
    } catch (const platform::ProcessExit &e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[1].toString(), QStringLiteral("坏了"));
    EXPECT_EQ(shown[2].toString(), QStringLiteral("x = 1"));
    EXPECT_TRUE(core::lastRuntimeError().callStack.startsWith(QStringLiteral("\\perpos2\\")));
    // Set on the fatal path, so that the exit makes no backup of data in a doubtful state.
    EXPECT_TRUE(s.skipShutdownBackup);

    // A logged kind goes on.
    core::win::routeException(&receiver, std::make_exception_ptr(core::OutsideError(QStringLiteral("COM1"))));
    EXPECT_TRUE(QString::fromUtf8(f.errTxt()).contains(QStringLiteral("错误代码：1429")));
    // Puts the real window back, because the one registered above refers to this test's local
    // variable.
    core::win::registerErrorWindow();
    core::setApp(old);
}

TEST(ErrorReport, HoldsEveryLineAndNoSecret)
{
    core::RuntimeError e;
    e.number = 12;
    // In an ODBC connection string a value in braces may hold semicolons, and a doubled closing
    // brace stands for one. A scrub that stopped at the first semicolon would leave the rest of
    // the password in the report.
    e.message = QStringLiteral("连接失败 DRIVER=SQL SERVER;SERVER=db1;UID=sa;PWD={p;w}}d};DATABASE=KRNPOSCS");
    e.statement = QStringLiteral("password = 'secret'");
    e.line = 88;
    e.callStack = QStringLiteral("\\main\\perpos2");
    const QString r = core::fatalReport(e, QStringLiteral("Hoskwa-商业进销存超市版 V1.0"), QStringLiteral("V1.0"));
    const QStringList lines = r.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 15);   // fourteen lines, each ended by CR LF
    EXPECT_EQ(lines[0], QString(50, QLatin1Char('-')));
    EXPECT_EQ(lines[1], QStringLiteral(" 错误版本: Hoskwa-商业进销存超市版 V1.0 V1.0"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral(" 出错时间: ")));
    EXPECT_EQ(lines[3], QStringLiteral(" 错误号  : 12"));
    EXPECT_EQ(lines[6], QStringLiteral(" 调用堆栈: \\main\\perpos2"));
    EXPECT_EQ(lines[7], QStringLiteral(" 程序行号: 88"));
    EXPECT_EQ(lines[10], QString(10, QLatin1Char('-')));
    EXPECT_TRUE(lines[13].startsWith(QStringLiteral(" 磁盘空间: ")));
    // The disk space fills a field of fixed width, ten characters, whatever the number.
    EXPECT_EQ(lines[13].size(), QStringLiteral(" 磁盘空间: ").size() + 10);
    EXPECT_FALSE(r.contains(QStringLiteral("secret")));
    EXPECT_FALSE(r.contains(QStringLiteral("p;w")));
    EXPECT_FALSE(r.contains(QStringLiteral("sa;")));
    EXPECT_FALSE(r.contains(QStringLiteral("db1")));
}

TEST(DErr, ReportsOncePerWindow)
{
    testing_support::RecordingDialogs rec;
    bool iserr = false;
    // The caller's flag is raised by the first report and silences the second. Without a flag each
    // call reports, so the four calls give one box and then two more.
    core::DErr(&iserr);
    core::DErr(&iserr);
    EXPECT_EQ(rec.boxes.size(), 1u);
    EXPECT_TRUE(iserr);
    core::DErr();
    core::DErr();
    ASSERT_EQ(rec.boxes.size(), 3u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("数据库发生错误!"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
}

TEST(Frmerror, TheButtonDiscardsEverythingAndEndsWithoutBackup)
{
    InFolder f;
    // The temporary folder gets a subfolder with a file in it, so the removal must work on a tree
    // and not only on an empty folder.
    QDir(f.dir.path()).mkpath(QStringLiteral("cytemp/sub"));
    QDir(f.dir.path()).mkpath(QStringLiteral("sysbak"));
    QFile(f.dir.filePath(QStringLiteral("cytemp/sub/a.tmp"))).open(QIODevice::WriteOnly);

    // The shop database with a row, and a write left pending in an open transaction.
    const QString conn = QStringLiteral("frmerror-shop");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(f.dir.filePath(QStringLiteral("shop.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE TabGoods (goodsId INTEGER PRIMARY KEY, goodsName TEXT)"));
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO TabGoods VALUES (1, '西瓜')"));
    }
    core::AppState s;
    // The state holds the connection's name only; s.db() looks the connection up by it.
    s.connectionName = conn;
    // Backup is switched on and has a folder, so the empty folder checked at the end shows that
    // the backup was left out on purpose.
    s.AutoBackup = true;
    s.BackupDir = f.dir.filePath(QStringLiteral("sysbak/"));
    core::AppState *old = core::setApp(&s);
    core::installShutdownHandler(s);

    // Held by pointer so that it stays open across the button press and can be deleted before its
    // connection is removed.
    auto *tx = new platform::Transaction(s.db());
    ASSERT_TRUE(tx->isActive());
    // Changes the row inside the open transaction; only a rollback can bring 西瓜 back.
    QSqlQuery(s.db()).exec(QStringLiteral("UPDATE TabGoods SET goodsName = '坏' WHERE goodsId = 1"));
    cursor::Cursor c(QStringLiteral("tabgoods"), {{QStringLiteral("goodsName"), cursor::Kind::Text}});
    c.append();
    ASSERT_TRUE(c.hasChanges());

    core::RuntimeError e;
    e.number = 5;
    e.message = QStringLiteral("下标越界");
    auto *w = new core::win::frmerror(e);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("错误处理程序"));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // Building the window is enough to take the shutdown handler out and suspend the hot keys,
    // even before it is shown.
    EXPECT_FALSE(core::shutdownHandlerInstalled());
    EXPECT_TRUE(s.hotKeysSuspended);
    EXPECT_TRUE(w->findChild<QPlainTextEdit *>()->toPlainText().contains(QStringLiteral(" 错误信息: 下标越界")));
    // Closing and Esc do not leave.
    w->show();
    // The close request is refused, so the exit button is the only way out tried here that works.
    w->close();
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());

    EXPECT_EQ(testing_support::exitCodeOf([w] { QTest::mouseClick(w->exitButton(), Qt::LeftButton); }), 1);
    EXPECT_FALSE(c.hasChanges());
    // The appended row was never sent, so dropping the change leaves the cursor with no rows at
    // all.
    EXPECT_EQ(c.rowCount(), 0);
    EXPECT_FALSE(QDir(f.dir.filePath(QStringLiteral("cytemp"))).exists());
    EXPECT_TRUE(QDir(s.BackupDir).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QString::fromUtf8(f.errTxt()).contains(QStringLiteral(" 错误信息: 下标越界\r\n")));
    {
        // Another connection sees the row as it was.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("frmerror-other"));
        other.setDatabaseName(f.dir.filePath(QStringLiteral("shop.db")));
        ASSERT_TRUE(other.open());
        // The query and its connection handle end with this block, since removeDatabase needs that
        // no one still uses the connection.
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT goodsName FROM TabGoods WHERE goodsId = 1")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("西瓜"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("frmerror-other"));
    // The window and the transaction go before the connection they work on is removed.
    delete w;
    delete tx;
    core::removeShutdownHandler();
    core::setApp(old);
    QSqlDatabase::removeDatabase(conn);
}

namespace {

// Installs data hooks that record each table re-read (answering `ok`) and a window side
// that records each wait message; returns the hooks.
core::DataHooks recordRefreshes(QStringList &read, QStringList &waits, std::function<bool(const QString &)> ok)
{
    core::DataHooks hooks;
    hooks.refreshTable = [&read, ok](core::AppState &, const QString &t) {
        read << t;
        return ok(t);
    };
    core::setDataHooks(hooks);
    core::StartupUi ui;
    ui.showWait = [&waits](const QString &t) { waits << t; };
    // Flashed messages go into the same list as lasting ones, so the list shows the order in which
    // the user sees them.
    ui.flashWait = [&waits](const QString &t, int) { waits << t; };
    core::setStartupUi(ui);
    return hooks;
}

} // namespace

TEST(HotKeys, WorkInAModalWindowAndRestWhileSuspended)
{
    core::AppState s;
    core::AppState *old = core::setApp(&s);
    int locks = 0;
    platform::registerWindow(QStringLiteral("lock"), [&](const QVariantList &) {
        ++locks;
        EXPECT_TRUE(s.hotKeysSuspended);   // F2 on the lock itself does nothing
        return QVariant();
    });
    QStringList refreshed, waits;
    core::DataHooks hooks = recordRefreshes(refreshed, waits, [](const QString &) { return true; });
    core::installHotKeys(s);

    QDialog login;
    auto *edit = new QLineEdit(&login);
    // exec() below blocks in its own event loop, so the keys are sent from a callback that runs
    // once the dialog is modal.
    testing_support::whenModal([&](QWidget *modal) {
        QTest::keyClick(edit, Qt::Key_F2);
        QTest::keyClick(edit, Qt::Key_F1, Qt::ControlModifier);
        // With the flag up the second F2 must do nothing, which is why locks is still 1
        // afterwards.
        s.hotKeysSuspended = true;
        QTest::keyClick(edit, Qt::Key_F2);
        s.hotKeysSuspended = false;
        modal->close();
    });
    // Runs when exec() has started its loop and the dialog is on its way to the screen; the focus
    // is set then and not before.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    login.exec();
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(refreshed, (QStringList{QStringLiteral("TabGoods"), QStringLiteral("TabSortGoods"), QStringLiteral("TabPayMethod")}));
    // One message at the start and one at the end, however many tables are read between them.
    EXPECT_EQ(waits, (QStringList{QStringLiteral("正在刷新......"), QStringLiteral("刷新完成．．．")}));

    // A lock opened some other way keeps the keys too.
    {
        QDialog lockScreen;
        // The flag is down at this point, so the keys can only be stopped because the open window
        // is named lock.
        lockScreen.setObjectName(QStringLiteral("lock"));
        auto *box = new QLineEdit(&lockScreen);
        testing_support::whenModal([&](QWidget *modal) {
            QTest::keyClick(box, Qt::Key_F2);
            QTest::keyClick(box, Qt::Key_F1, Qt::ControlModifier);
            modal->close();
        });
        QTimer::singleShot(0, box, [box] { box->setFocus(); });
        lockScreen.exec();
        EXPECT_EQ(locks, 1);
        EXPECT_EQ(refreshed.size(), 3);
    }

    // So does the fatal-error screen, even were the flag it sets cleared.
    {
        InFolder f;
        core::RuntimeError e;
        e.number = 5;
        e.message = QStringLiteral("下标越界");
        core::win::frmerror fatal(e);
        // The constructor raised the flag. Clearing it leaves the window itself as the only thing
        // that can hold the keys back.
        s.hotKeysSuspended = false;
        auto *report = fatal.findChild<QPlainTextEdit *>();
        testing_support::whenModal([&](QWidget *modal) {
            QTest::keyClick(report, Qt::Key_F2);
            QTest::keyClick(report, Qt::Key_F1, Qt::ControlModifier);
            // This screen refuses close(), so done() is what ends its exec().
            static_cast<QDialog *>(modal)->done(0);
        });
        QTimer::singleShot(0, report, [report] { report->setFocus(); });
        fatal.exec();
        EXPECT_EQ(locks, 1);
        EXPECT_EQ(refreshed.size(), 3);
        s.hotKeysSuspended = false;
    }

    // A failed re-read says so.
    waits.clear();
    hooks.refreshTable = [](core::AppState &, const QString &t) { return t != QLatin1String("TabSortGoods"); };
    core::setDataHooks(hooks);
    EXPECT_FALSE(core::RefreshCache(s));
    // Entry 0 is the message at the start, so entry 1 is the outcome.
    EXPECT_EQ(waits.value(1), QStringLiteral("刷新发错误，请检查网络状态．．．"));

    // The hooks capture lists local to this test and have to go before those lists do.
    core::removeHotKeys();
    core::setDataHooks({});
    core::setStartupUi({});
    core::setApp(old);
}

// Whichever table fails to re-read, the other two are still read, in order, and the
// refresh reports the failure.
class RefreshCacheFailing : public ::testing::TestWithParam<const char *> {};

TEST_P(RefreshCacheFailing, TheOtherTablesAreStillReadThenTheFailureIsShown)
{
    core::AppState s;
    core::AppState *old = core::setApp(&s);
    const QString failing = QString::fromLatin1(GetParam());
    QStringList read, waits;
    // The hook answers false for the one table under test and true for the others, yet notes all
    // three.
    recordRefreshes(read, waits, [&](const QString &t) { return t != failing; });

    EXPECT_FALSE(core::RefreshCache(s));
    // The failing table is in the list as well, since it is noted before its answer is given; its
    // place in the order does not change what follows.
    EXPECT_EQ(read, (QStringList{QStringLiteral("TabGoods"), QStringLiteral("TabSortGoods"), QStringLiteral("TabPayMethod")}));
    EXPECT_EQ(waits, (QStringList{QStringLiteral("正在刷新......"), QStringLiteral("刷新发错误，请检查网络状态．．．")}));

    core::setDataHooks({});
    core::setStartupUi({});
    core::setApp(old);
}

INSTANTIATE_TEST_SUITE_P(Tables, RefreshCacheFailing, ::testing::Values("TabGoods", "TabSortGoods", "TabPayMethod"));

namespace {

using coretest::Engine;

// A failed query and a missing row both give the same marker, which differs from the values
// expected here, so either one fails the comparison. The query ends on return and leaves the
// connection free to be removed.
QString one(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
}

// Runs on each driver because the server's error text and its handling of a failed statement
// inside a transaction differ between them.
class FrmerrorInATransaction : public ::testing::TestWithParam<Engine> {};

} // namespace

INSTANTIATE_FOR_DRIVERS(FrmerrorInATransaction);

// A save fails half-way: a goods change already sent in the transaction, another cursor
// holding an unsent change, and a duplicate document number whose server text names the
// bound value. The button leaves the server as it was and the report tells no value.
TEST_P(FrmerrorInATransaction, TheButtonLeavesTheServerRowAndTheReportHoldsNoBoundValue)
{
    InFolder f;
    QDir(f.dir.path()).mkpath(QStringLiteral("sysbak"));
    coretest::TestDb shop(GetParam());
    {
        QSqlDatabase &db = shop.db;
        for (const char *sql : {"CREATE TABLE TabGoods (goodsId INTEGER PRIMARY KEY, goodsName varchar(40))",
                                "INSERT INTO TabGoods VALUES (1, '西瓜')", "INSERT INTO TabGoods VALUES (2, '鸭蛋')",
                                "CREATE TABLE TabSell (sellCodeNumber varchar(13) PRIMARY KEY, memo varchar(40))",
                                "INSERT INTO TabSell VALUES ('LS26122100001', '')"})
            ASSERT_TRUE(QSqlQuery(db).exec(QString::fromUtf8(sql))) << sql;
    }
    core::AppState s;
    s.connectionName = shop.name;
    s.ODBCConn = 1;
    s.AutoBackup = true;
    s.BackupDir = f.dir.filePath(QStringLiteral("sysbak/"));
    core::AppState *old = core::setApp(&s);
    core::installShutdownHandler(s);

    cursor::Adapter goods;
    goods.connectionName = shop.name;
    goods.selectText = QStringLiteral("SELECT goodsId, goodsName FROM TabGoods ORDER BY goodsId");
    goods.tables = QStringLiteral("TabGoods");
    goods.keyFieldList = QStringLiteral("goodsId");
    goods.updatableFieldList = QStringLiteral("goodsName");
    ASSERT_TRUE(goods.fill()) << goods.lastError().text().toStdString();
    // A second adapter on the same table has a cursor of its own, so one can have sent its change
    // while the other still holds one back.
    cursor::Adapter pending;
    pending.connectionName = shop.name;
    pending.selectText = goods.selectText;
    pending.tables = goods.tables;
    pending.keyFieldList = goods.keyFieldList;
    pending.updatableFieldList = goods.updatableFieldList;
    ASSERT_TRUE(pending.fill());

    // Opened after both fills and before the first write, so the write belongs to it and the
    // rollback takes the write back.
    auto *tx = new platform::Transaction(s.db());
    ASSERT_TRUE(tx->isActive());
    ASSERT_TRUE(goods.cursor()->first());
    goods.cursor()->setValue(QStringLiteral("goodsName"), QStringLiteral("坏瓜"));
    // Row 1 is now changed on the server, inside the transaction; row 2 below is changed in the
    // cursor only. The button has to undo both.
    ASSERT_TRUE(goods.writeBack()) << goods.lastError().text().toStdString();
    ASSERT_TRUE(pending.cursor()->locate(QStringLiteral("goodsId"), 2));
    pending.cursor()->setValue(QStringLiteral("goodsName"), QStringLiteral("坏蛋"));
    ASSERT_TRUE(pending.cursor()->hasChanges());

    QSqlQuery insert(s.db());
    // Placeholders keep the values out of the statement text, so lastQuery can go into the report
    // as it stands.
    ASSERT_TRUE(insert.prepare(QStringLiteral("INSERT INTO TabSell (sellCodeNumber, memo) VALUES (?, ?)")));
    insert.addBindValue(QStringLiteral("LS26122100001"));
    insert.addBindValue(QStringLiteral("s3cret-memo"));
    // The number already exists as a primary key. PostgreSQL then refuses further statements in
    // this transaction until it is rolled back, so the rollback must come before any re-read.
    ASSERT_FALSE(insert.exec());
    core::RuntimeError e;
    e.number = 1526;
    e.message = insert.lastError().text();
    e.statement = insert.lastQuery();

    auto *w = new core::win::frmerror(e);
    testing_support::screenshot(w, QStringLiteral("frmerror.png"));
    // exitCodeOf catches the exit that the button causes and gives its code, so the checks below
    // can still run.
    EXPECT_EQ(testing_support::exitCodeOf([w] { QTest::mouseClick(w->exitButton(), Qt::LeftButton); }), 1);

    // Another connection sees the server as before the save.
    {
        QSqlDatabase other = coretest::openSpec(shop.spec, QStringLiteral("frmerror-check"));
        EXPECT_EQ(one(other, QStringLiteral("SELECT goodsName FROM TabGoods WHERE goodsId = 1")), QStringLiteral("西瓜"));
        EXPECT_EQ(one(other, QStringLiteral("SELECT goodsName FROM TabGoods WHERE goodsId = 2")), QStringLiteral("鸭蛋"));
        EXPECT_EQ(one(other, QStringLiteral("SELECT COUNT(*) FROM TabSell")), QStringLiteral("1"));
    }
    // Called after the block above has let go of its handle on this connection.
    QSqlDatabase::removeDatabase(QStringLiteral("frmerror-check"));
    // Both cursors hold what the server holds.
    EXPECT_FALSE(goods.cursor()->hasChanges());
    EXPECT_FALSE(pending.cursor()->hasChanges());
    ASSERT_TRUE(goods.cursor()->first());
    // This value had already been sent, so dropping unsent changes alone would not bring it back:
    // the cursor must show 西瓜 again like the server.
    EXPECT_EQ(goods.cursor()->value(QStringLiteral("goodsName")).toString(), QStringLiteral("西瓜"));
    ASSERT_TRUE(pending.cursor()->locate(QStringLiteral("goodsId"), 2));
    EXPECT_EQ(pending.cursor()->value(QStringLiteral("goodsName")).toString(), QStringLiteral("鸭蛋"));
    // No backup, and a report without the bound values or the login.
    EXPECT_TRUE(QDir(s.BackupDir).entryList(QDir::Files).isEmpty());
    const QString log = QString::fromUtf8(f.errTxt());
    EXPECT_TRUE(log.contains(QStringLiteral(" 错误号  : 1526\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" 相关代码: INSERT INTO TabSell (sellCodeNumber, memo) VALUES (?, ?)\r\n")))
        << log.toStdString();
    // The nesting is 1 and not 0 because the report was made while the transaction was still open.
    EXPECT_TRUE(log.contains(QStringLiteral(" 事务嵌套: 1\r\n"))) << log.toStdString();
    // The server's own message may quote the duplicate number, so the message must be scrubbed as
    // well as the statement.
    EXPECT_FALSE(log.contains(QStringLiteral("LS26122100001"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret"))) << log.toStdString();
    // Only the PostgreSQL run logs in with a password that could show up in the report.
    if (const auto pg = testing_support::pgServer(); pg && GetParam() == Engine::Postgres) {
        EXPECT_FALSE(log.contains(pg->password));
    }

    // The transaction is deleted while the shop's connection is still there; shop closes it at the
    // end of the test.
    delete w;
    delete tx;
    core::removeShutdownHandler();
    core::setApp(old);
}

TEST(ErrorReport, ServerTextsLoseTheValuesTheyEcho)
{
    struct Case { const char *text; const char *scrubbed; };
    // Names of tables, columns and constraints stay, for they help to find the error; values go. A
    // DETAIL line is cut to its end while the code on the next line is kept. A quoted word is
    // hidden after 'invalid input syntax', where it is input, but kept after 'relation', where it
    // is a name.
    const Case cases[] = {
        {"ERROR:  duplicate key value violates unique constraint \"tabsell_pkey\"\nDETAIL:  Key (sellcodenumber)=(LS26122100001) already exists.\n(23505)",
         "ERROR:  duplicate key value violates unique constraint \"tabsell_pkey\"\nDETAIL: ***\n(23505)"},
        {"错误:  重复键违反唯一约束\"tabsell_pkey\"\n详细信息：键值\"(sellcodenumber)=(LS1)\" 已经存在",
         "错误:  重复键违反唯一约束\"tabsell_pkey\"\n详细信息： ***"},
        {"null value in column \"sellcodenumber\" violates not-null constraint Failing row contains (null, s3cret).",
         "null value in column \"sellcodenumber\" violates not-null constraint Failing row contains (***)."},
        {"Key (userName)=(张三).", "Key (userName)=(***)."},
        {"ERROR:  invalid input syntax for type integer: \"abc\"", "ERROR:  invalid input syntax for type integer: \"***\""},
        {"UNIQUE constraint failed: TabSell.sellCodeNumber", "UNIQUE constraint failed: TabSell.sellCodeNumber"},
        {"relation \"tabx\" does not exist", "relation \"tabx\" does not exist"},
        {"host=127.0.0.1 password=pa55 dbname=x", "host=127.0.0.1 password=*** dbname=x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::scrubSecrets(QString::fromUtf8(c.text)), QString::fromUtf8(c.scrubbed)) << c.text;
}

// A handler's exception in a real till application: caught at the event dispatch and
// handled by its kind (logged and ignored ones let the work go on; the rest end on the
// fatal-error screen, whose button ends the program with 1).
TEST(EventDispatch, AnExceptionFromAHandlerReachesMyErr)
{
    struct Case {
        const char *mode;
        int exitCode;
        // True when the worker printed 'went on', which shows that its work continued after the
        // exception.
        bool wentOn;
        std::vector<const char *> logHas;   // empty: no Err.txt
    };
    // The last two cases differ in what the exception carries: the fatal one brings its own number
    // and statement, while the plain one is reported as number 1 with only the receiver's name in
    // the call stack.
    const Case cases[] = {
        {"logged", 0, true, {"错误报告\r\n", "  错误代码：1429  错误信息：打印机没有响应"}},
        {"ignored", 0, true, {}},
        {"fatal", 1, false,
         {" 错误号  : 9\r\n", " 错误信息: 下标越界\r\n", "\\settle\\", " 相关代码: SELECT * FROM TabGoods WHERE goodsId = ?\r\n"}},
        {"plain", 1, false, {" 错误号  : 1\r\n", " 错误信息: row 7 of 3\r\n", " 调用堆栈: \\settle\r\n"}},
    };
    for (const Case &c : cases) {
        // A new folder for each case, so that an Err.txt found there comes from this run alone.
        QTemporaryDir dir;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A process of its own is needed, because the fatal cases really end the program.
        p.start(QStringLiteral(DISPATCH_WORKER), {QString::fromLatin1(c.mode), dir.path()});
        ASSERT_TRUE(p.waitForFinished(60000)) << c.mode;
        const QString out = QString::fromUtf8(p.readAll());
        // Tells a crash from an ordinary exit, which the exit code alone could not do.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.mode << out.toStdString();
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.mode << out.toStdString();
        EXPECT_EQ(out.contains(QStringLiteral("went on")), c.wentOn) << c.mode << out.toStdString();
        QFile log(dir.filePath(QStringLiteral("Err.txt")));
        // The ignored case must not even create the file, so its absence is checked and not just
        // its content.
        EXPECT_EQ(log.exists(), !c.logHas.empty()) << c.mode;
        const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        for (const char *part : c.logHas)
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << c.mode << ": " << part << "\n" << text.toStdString();
    }
}
