// The two programs as a cashier and an installer use them, over a start folder laid out as
// ./run lays out shop/: the database tool's restore of the shipped backup, the till's main
// routine through the login, the float, the main menu, the lock, the shift report, a
// handover and the automatic backup at shut-down.
#include "shop.h"

#include "appstate.h"
#include "backup.h"
#include "dbops.h"
#include "jpw.h"
#include "pg_server.h"
#include "pgadmin.h"
#include "private_pg_server.h"
#include "password.h"
#include "process.h"
#include "schema.h"
#include "scrambler.h"
#include "shutdown.h"
#include "sprmain.h"
#include "startup.h"
#include "sysrestore1.h"
#include "windows.h"
#include "windowtable.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDriver>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::child;
using testing_support::pressKey;
using testing_support::typeText;
using testing_support::whenModal;

namespace {

QStringList reportRows(QWidget *w)
{
    QStringList rows;
    if (auto *list = child<QTableWidget>(w, "list"))
        for (int r = 0; r < list->rowCount(); ++r)
            rows << list->item(r, 0)->text() + u'=' + list->item(r, 1)->text();
    return rows;
}

// The float dialog: types the amount and confirms.
void enterFloat(QWidget *f, const QString &amount, QString *title = nullptr)
{
    if (title)
        *title = f->windowTitle();
    auto *box = child<QLineEdit>(f, "amount");
    box->selectAll();
    typeText(box, amount);
    child<QPushButton>(f, "okButton")->click();
}

// The login: the name, the password and Enter; `afterEnter` is armed before Enter.
void logIn(QWidget *login, const QString &name, const QString &password)
{
    if (!name.isEmpty())
        child<QComboBox>(login, "operatorBox")->setCurrentText(name);
    auto *pw = child<QLineEdit>(login, "passwordBox");
    pw->setFocus();
    typeText(pw, password);
    pressKey(pw, Qt::Key_Return);
}

// Types text of any script as key events (QTest types Latin-1 only).
void typeChinese(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Lets the event loop run between two steps, as it does between a user's keystrokes: what
// the last step queued is delivered (a window that drops a type-ahead key ends its discard).
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

class TillDay : public ::testing::Test {
protected:
    void TearDown() override
    {
        e2e::endRun();
        QDir::setCurrent(old);
    }
    QString old = QDir::currentPath();
    testing_support::RecordingDialogs rec;
};

// The first login of a new installation: the administrator without a password, the float
// of the new shift, then the main menu.
struct FirstLogin {
    QString loginTitle, operatorShown, warehouse, floatTitle;
    bool passwordFocused = false;
};
void armFirstLogin(FirstLogin &seen, const QString &floatAmount)
{
    whenModal([&seen, floatAmount](QWidget *login) {
        seen.loginTitle = login->windowTitle();
        seen.operatorShown = child<QComboBox>(login, "operatorBox")->currentText();
        seen.warehouse = child<QLabel>(login, "warehouse")->text();
        seen.passwordFocused = login->focusWidget() == child<QLineEdit>(login, "passwordBox");
        whenModal([&seen, floatAmount](QWidget *f) { enterFloat(f, floatAmount, &seen.floatTitle); });
        logIn(login, QString(), QString());
    });
}

class CashierDay : public TillDay, public ::testing::WithParamInterface<platform::Engine> {};

// Automatic backups of 14 digits and ".dbk" in the folder.
QStringList automaticBackups(const QString &folder)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{14}\\.dbk$"));
    QStringList found;
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (re.match(f).hasMatch())
            found << f;
    return found;
}

// The installer makes the database with the tool's window, the shop switches the automatic
// backup on into a folder of its own; then two days of the till: the first login, the
// float, the password, the lock, a new operator, the shift report, a handover and the
// backup at shut-down; the next start resumes the open shift of the operator who took
// over, and the shift is closed.
TEST_P(CashierDay, FromTheDatabaseToolThroughAHandoverToTheClosedShift)
{
    e2e::Shop shop;
    e2e::ShopDatabase data(shop, GetParam());
    QDir::setCurrent(shop.path);   // where the programs start

    // "自动创建数据库" in the database tool's window.
    QStringList toolLines;
    {
        dbtool::sysrestore1 tool(shop.path, dbtool::openToolSettings);
        data.adjust(tool.settings());
        tool.show();
        tool.createButton()->click();
        toolLines = tool.lines();
    }
    ASSERT_GE(toolLines.size(), 4) << toolLines.join(u'|').toStdString();
    EXPECT_EQ(toolLines.mid(0, 3), (QStringList{QStringLiteral("正在连接后台数据库......."),
                                                QStringLiteral("连接成功开始创建数据库......."),
                                                QStringLiteral("数据库创建成功，数据文件保存到>>")}));
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("数据库创建成功，请重启电脑！")});
    rec.boxes.clear();
    for (const QString &n : QSqlDatabase::connectionNames())
        ADD_FAILURE() << "the tool left a connection open: " << n.toStdString();

    // The backup folder of the shop, with a manual backup and a note that stay.
    const QString offsite = shop.file(QStringLiteral("offsite"));
    ASSERT_TRUE(QDir().mkpath(offsite));
    ASSERT_TRUE(QFile::copy(shop.file(QStringLiteral("KRNPOSCS.DBK")), offsite + QStringLiteral("/20261229.dbk")));
    {
        QFile note(offsite + QStringLiteral("/readme.txt"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("kept\n");
    }
    // (The shipped database has no 备份路径 yet: the till would insert its default.)
    for (const auto &[id, value] : {std::pair{QStringLiteral("是否自动备份"), QStringLiteral("是")},
                                    std::pair{QStringLiteral("备份路径"), offsite + u'/'}}) {
        shop.exec(QStringLiteral("DELETE FROM TabSetting WHERE SettingId = ?"), {id});
        shop.exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)"), {id, value});
    }

    // ---- the first day ----
    FirstLogin first;
    armFirstLogin(first, QStringLiteral("100"));

    struct {
        QString menuTitle, menuOperator, lockTitle, reportTitle, handoverFloatTitle, driver, caption;
        bool lockShown = false, stillLocked = false, lockGone = false;
        QStringList viewRows;
        int bo = -1, uidAfterHandover = -2;
        QString userAfterHandover;
        Money floatAfterHandover;
    } seen;

    const int code = e2e::runTill(shop.path, [&] {
        till::sprmain *menu = till::sprmain::instance();
        seen.driver = core::app().db().driverName();
        seen.caption = core::app().mainWindow->windowTitle();
        seen.menuTitle = child<QLabel>(menu, "title")->text();
        menu->tick();
        seen.menuOperator = child<QLabel>(menu, "value2")->text();
        testing_support::screenshot(menu, QStringLiteral("e2e-menu.png"));

        // 修改密码: the administrator sets a password (the lock needs one).
        whenModal([](QWidget *czy) {
            typeText(child<QLineEdit>(czy, "password1"), QStringLiteral("boss"));
            typeText(child<QLineEdit>(czy, "password2"), QStringLiteral("boss"));
            child<QPushButton>(czy, "okButton")->click();
        });
        child<QPushButton>(menu, "passwordButton")->click();

        // F2 locks the till; a part of the password and Esc keep it locked, the whole opens it.
        whenModal([&](QWidget *lock) {
            seen.lockShown = lock->isVisible();
            seen.lockTitle = lock->objectName();
            auto *box = child<QLineEdit>(lock, "passwordBox");
            typeText(box, QStringLiteral("bos"));
            pressKey(box, Qt::Key_Escape);
            seen.stillLocked = lock->isVisible() && QApplication::activeModalWidget() == lock;
            box->clear();
            typeText(box, QStringLiteral("boss"));
        });
        settle();
        pressKey(menu, Qt::Key_F2);
        seen.lockGone = QApplication::activeModalWidget() == nullptr && !core::app().hotKeysSuspended;

        settle();
        // A second operator, added through the operator form, with the sale right.
        whenModal([](QWidget *czy) {
            typeText(child<QLineEdit>(czy, "name"), QStringLiteral("bo"));
            typeText(child<QLineEdit>(czy, "password1"), QStringLiteral("2222"));
            typeText(child<QLineEdit>(czy, "password2"), QStringLiteral("2222"));
            typeChinese(child<QLineEdit>(czy, "memo"), QStringLiteral("晚班"));
            child<QPushButton>(czy, "okButton")->click();
        });
        platform::openWindow(QStringLiteral("czy"), {-1});
        {
            // Rights are granted in the back office, which this program does not hold.
            QSqlQuery q(core::app().db());
            q.exec(QStringLiteral("SELECT userId FROM TabUser WHERE userName = 'BO'"));
            seen.bo = q.next() ? q.value(0).toInt() : -1;
            q.prepare(QStringLiteral("INSERT INTO tabTouchPermit (PermitId, UserId) "
                                     "SELECT id, ? FROM TabPermit WHERE ModelName = ?"));
            q.addBindValue(seen.bo);
            q.addBindValue(QStringLiteral("前台POS销售"));
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }

        settle();
        // The shift report in view mode (the sale screen's F7), left with Esc.
        whenModal([&](QWidget *report) {
            seen.reportTitle = report->windowTitle();
            seen.viewRows = reportRows(report);
            pressKey(report, Qt::Key_Escape);
        });
        platform::openWindow(QStringLiteral("sprsyrb"));

        settle();
        // The handover (F8): print, the next shift's float, the incoming operator's login.
        whenModal([&](QWidget *report) {
            whenModal([&](QWidget *f) {
                whenModal([](QWidget *login) { logIn(login, QStringLiteral("BO"), QStringLiteral("2222")); });
                enterFloat(f, QStringLiteral("30"), &seen.handoverFloatTitle);
            });
            child<QPushButton>(report, "printButton")->click();
        });
        platform::openWindow(QStringLiteral("sprsyrb"), {QStringLiteral("C")});
        seen.uidAfterHandover = core::app().uid;
        seen.userAfterHandover = core::app().UserName;
        seen.floatAfterHandover = core::app().POSiniMoney;

        settle();
        // Closing the main window backs up and ends.
        core::app().mainWindow->close();
    });

    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen.driver, GetParam() == platform::Engine::Postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"));
    EXPECT_EQ(first.loginTitle, QStringLiteral("前台登录"));
    EXPECT_EQ(first.operatorShown, QStringLiteral("Admin"));
    EXPECT_TRUE(first.passwordFocused);
    EXPECT_EQ(first.warehouse, QStringLiteral("默认仓库： [01]门店仓库"));
    EXPECT_EQ(first.floatTitle, QStringLiteral("交接班初始金额"));
    EXPECT_EQ(seen.caption, QStringLiteral("Hoskwa-商业进销存超市版 V1.0"));
    EXPECT_EQ(seen.menuTitle, QStringLiteral("Pellmore软件公司POS零售系统"));
    EXPECT_EQ(seen.menuOperator, QStringLiteral("Admin(系统管理员)"));
    EXPECT_TRUE(seen.lockShown);
    EXPECT_EQ(seen.lockTitle, QStringLiteral("lock"));
    EXPECT_TRUE(seen.stillLocked);
    EXPECT_TRUE(seen.lockGone);
    EXPECT_EQ(seen.reportTitle, QStringLiteral("当前报表"));
    ASSERT_FALSE(seen.viewRows.isEmpty());
    EXPECT_EQ(seen.viewRows.first(), QStringLiteral("初始金额=100.00"));
    EXPECT_EQ(seen.viewRows.last(), QStringLiteral("实收金额=100.00"));
    EXPECT_GT(seen.bo, 0);
    EXPECT_EQ(seen.uidAfterHandover, seen.bo);
    EXPECT_EQ(seen.userAfterHandover, QStringLiteral("BO(晚班)"));
    EXPECT_EQ(seen.floatAfterHandover, Money::fromInt(30));
    EXPECT_EQ(seen.handoverFloatTitle, QStringLiteral("交接班初始金额"));
    // The only boxes: the handover's notice is no box; the backup's result is.
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("备份成功！")}) << rec.texts().join(u'|').toStdString();
    rec.boxes.clear();

    // The administrator's password is stored, not in the clear.
    const QString adminStored = shop.scalar(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'ADMIN'")).toString();
    EXPECT_FALSE(adminStored.trimmed().isEmpty());
    EXPECT_FALSE(adminStored.contains(QStringLiteral("boss")));
    // The shifts: the administrator's closed with the cash less the next float, BO's open.
    EXPECT_EQ(shop.scalar(QStringLiteral("SELECT status FROM TabShift WHERE userid = 0")).toString().trimmed(),
              QStringLiteral("下班"));
    EXPECT_EQ(shop.money(QStringLiteral("SELECT handmoney FROM TabShift WHERE userid = 0")), Money::fromInt(70));
    EXPECT_EQ(shop.scalar(QStringLiteral("SELECT status FROM TabShift WHERE userid = ?"), {seen.bo}).toString().trimmed(),
              QStringLiteral("上班"));

    // One automatic backup in BackupDir, of the state at shut-down; nothing else removed,
    // nothing in the start folder's sysbak/.
    const QStringList backups = automaticBackups(offsite);
    ASSERT_EQ(backups.size(), 1) << QDir(offsite).entryList(QDir::Files).join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(offsite + QStringLiteral("/20261229.dbk")));
    EXPECT_TRUE(QFileInfo::exists(offsite + QStringLiteral("/readme.txt")));
    EXPECT_EQ(QDir(offsite).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_TRUE(QDir(shop.file(QStringLiteral("sysbak"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    const QString backup = offsite + u'/' + backups[0];
    QString error;
    EXPECT_TRUE(platform::checkBackup(backup, core::schema(), &error)) << error.toStdString();
    {
        const QString name = QStringLiteral("e2e-backup");
        {
            QSqlDatabase b = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            b.setDatabaseName(backup);
            ASSERT_TRUE(b.open());
            QSqlQuery q(b);
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT userid, status, handmoney FROM TabShift ORDER BY shiftid")));
            QStringList shifts;
            while (q.next())
                shifts << q.value(0).toString() + u' ' + q.value(1).toString().trimmed() + u' ' + q.value(2).toString();
            EXPECT_EQ(shifts, (QStringList{QStringLiteral("0 下班 700000"),
                                           QString::number(seen.bo) + QStringLiteral(" 上班 ")}));
            b.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // ---- the next start: only BO, who took over, logs in, and resumes the shift ----
    // The installation's pre-login unlock code (a setting of setup.ini, stored hashed).
    {
        QSettings setup(shop.file(QStringLiteral("setup.ini")), QSettings::IniFormat);
        setup.setValue(QStringLiteral("Installation/UnlockCode"), password::hash(QStringLiteral("8642")));
    }
    struct {
        QString lockOverLogin;
        int lockPictures = 0;
        bool loginAfterUnlock = false;
        QStringList refusals;
        int uid = -2;
        Money resumedFloat;
        QString closeQuestion;
        int closeCode = -1;
    } next;
    whenModal([&](QWidget *login) {
        // F2 locks the till over the login too; the unlock code opens it.
        whenModal([&](QWidget *lock) {
            next.lockOverLogin = lock->windowTitle();
            // The lock and the key, from the shop's pic/.
            for (const QLabel *l : lock->findChildren<QLabel *>())
                next.lockPictures += !l->pixmap().isNull();
            testing_support::screenshot(lock, QStringLiteral("e2e-lock.png"));
            typeText(child<QLineEdit>(lock, "passwordBox"), QStringLiteral("8642"));
        });
        pressKey(login, Qt::Key_F2);
        next.loginAfterUnlock = QApplication::activeModalWidget() == login;
        settle();
        testing_support::screenshot(login, QStringLiteral("e2e-login.png"));
        auto *pw = child<QLineEdit>(login, "passwordBox");
        logIn(login, QStringLiteral("admin"), QStringLiteral("bos"));
        pw->clear();
        logIn(login, QStringLiteral("admin"), QStringLiteral("boss"));
        next.refusals = rec.texts();
        pw->clear();
        logIn(login, QStringLiteral("BO"), QStringLiteral("2222"));
    });
    rec.answers = {platform::Answer::Yes};
    const int nextCode = e2e::runTill(shop.path, [&] {
        next.uid = core::app().uid;
        next.resumedFloat = core::app().POSiniMoney;
        // "交班退出系统(X)" in the handover report ends the program at once, without a backup.
        whenModal([&](QWidget *report) {
            try {
                child<QPushButton>(report, "closeShiftButton")->click();
            } catch (const platform::ProcessExit &e) {
                next.closeCode = e.code;
            }
        });
        platform::openWindow(QStringLiteral("sprsyrb"), {QStringLiteral("C")});
    });
    EXPECT_EQ(next.lockOverLogin, QStringLiteral("系统锁定中"));
    EXPECT_EQ(next.lockPictures, 2);
    EXPECT_TRUE(next.loginAfterUnlock);
    EXPECT_EQ(nextCode, -1);   // the routine's own end: the exit came from the report
    EXPECT_EQ(next.closeCode, 0);
    EXPECT_EQ(next.refusals, (QStringList{QStringLiteral("密码错误！"), QStringLiteral("前面的用户没有交班操作，其他用户不能登录！")}));
    EXPECT_EQ(rec.texts().value(2), QStringLiteral("您交班退出系统？"));
    EXPECT_EQ(rec.boxes.size(), 3u) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(next.uid, seen.bo);
    EXPECT_EQ(next.resumedFloat, Money::fromInt(30));
    EXPECT_EQ(shop.scalar(QStringLiteral("SELECT COUNT(*) FROM TabShift")).toInt(), 2);
    EXPECT_EQ(shop.scalar(QStringLiteral("SELECT status FROM TabShift WHERE userid = ?"), {seen.bo}).toString().trimmed(),
              QStringLiteral("下班"));
    EXPECT_EQ(shop.money(QStringLiteral("SELECT handmoney FROM TabShift WHERE userid = ?"), {seen.bo}), Money::fromInt(30));
    EXPECT_EQ(automaticBackups(offsite), backups);
}

INSTANTIATE_FOR_DRIVERS(CashierDay);

// ---- the programs as processes ------------------------------------------------------------

// The rows of each table of the schema in a SQLite file (a backup or the embedded database).
QMap<QString, int> rowCounts(const QString &file)
{
    QMap<QString, int> counts;
    const QString name = QStringLiteral("e2e-counts");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open()) << file.toStdString();
        for (const auto &t : core::schema().tables) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + t.name) && q.next())
                << t.name.toStdString() << ": " << q.lastError().text().toStdString();
            counts[t.name] = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return counts;
}

TEST(Programs, DbkeeperCreatesTheDatabaseAndTheTillStaysUp)
{
    e2e::Shop shop;
    // The database tool's command line makes the embedded database of a new folder.
    ASSERT_TRUE(QFile::remove(shop.file(QStringLiteral("data/KRNPOSCS.db"))));
    QString out;
    EXPECT_EQ(e2e::runProgram(shop.file(QStringLiteral("dbkeeper")), {QStringLiteral("--create-embedded")}, shop.path, &out),
              0) << out.toStdString();
    ASSERT_TRUE(QFileInfo(shop.file(QStringLiteral("data/KRNPOSCS.db"))).isFile());
    // Every table of the shipped file, with its rows.
    const auto shipped = rowCounts(shop.file(QStringLiteral("KRNPOSCS.DBK")));
    EXPECT_EQ(rowCounts(shop.file(QStringLiteral("data/KRNPOSCS.db"))), shipped);
    EXPECT_GT(shipped.value(QStringLiteral("TabSetting")), 0);
    // A second run leaves the database that exists alone.
    shop.exec(QStringLiteral("INSERT INTO TabPayMethod (PayMethod) VALUES (?)"), {QStringLiteral("标记")});
    EXPECT_EQ(e2e::runProgram(shop.file(QStringLiteral("dbkeeper")), {QStringLiteral("--create-embedded")}, shop.path, &out),
              0) << out.toStdString();
    EXPECT_EQ(shop.scalar(QStringLiteral("SELECT COUNT(*) FROM TabPayMethod WHERE PayMethod = ?"), {QStringLiteral("标记")}).toInt(), 1);

    e2e::XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    QProcess till;
    ASSERT_TRUE(x.start(till, shop.file(QStringLiteral("tillstation")), shop.path));
    // It comes up to the login and waits there.
    EXPECT_FALSE(x.waitForWindow(QStringLiteral("前台登录")).isEmpty())
        << "ended with " << till.exitCode() << ": " << till.readAll().toStdString();
    EXPECT_EQ(till.state(), QProcess::Running);
    till.kill();
    till.waitForFinished(60000);
    QStringList err = QString::fromUtf8(till.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The platform's own notes are no fault of the program.
    err.removeIf([](const QString &l) {
        return l.contains(QLatin1String("propagateSizeHints")) || l.contains(QLatin1String("XDG_RUNTIME_DIR"));
    });
    // No warning of Qt's (a missing picture, style sheet, font or translation) on the way.
    EXPECT_TRUE(err.isEmpty()) << err.join(u'\n').toStdString();
    EXPECT_TRUE(QDir(shop.file(QStringLiteral("sysbak"))).exists());
}

// Ends a program the test started, when it still runs.
void endProcess(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
}

// The staged till on the X server, as a cashier starts it: the login with Enter
// (Admin, no password yet), the float typed, the main menu.
void startTillAtTheMenu(e2e::XServer &x, QProcess &till, const e2e::Shop &shop, const QString &amount)
{
    ASSERT_TRUE(x.start(till, shop.file(QStringLiteral("tillstation")), shop.path));
    EXPECT_TRUE(x.pressEnterIn(QStringLiteral("前台登录")));
    // (xdotool's "type" takes the rest of its command line as the text.)
    const QString floatDialog = x.waitForWindow(QStringLiteral("交接班初始金额"));
    EXPECT_TRUE(x.keys(floatDialog, {QStringLiteral("type"), amount}));
    EXPECT_TRUE(x.keys(floatDialog, {QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_FALSE(x.waitForWindow(QStringLiteral("前台POS")).isEmpty()) << till.readAll().toStdString();
}

// The staged till as a cashier starts it: the login with Enter, a float typed, the menu;
// then the session ends (SIGTERM), the till backs up, shows its box and ends with 0.
TEST(Programs, TheTillLogsInAndBacksUpWhenTheSessionEnds)
{
    e2e::Shop shop;
    shop.exec(QStringLiteral("UPDATE TabSetting SET SettingValue = ? WHERE SettingId = ?"),
              {QStringLiteral("是"), QStringLiteral("是否自动备份")});
    e2e::XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    QProcess till;
    auto stop = qScopeGuard([&] { endProcess(till); });
    startTillAtTheMenu(x, till, shop, QStringLiteral("12"));
    if (::testing::Test::HasFatalFailure())
        return;
    till.terminate();
    EXPECT_TRUE(x.pressEnterIn(QStringLiteral("提示"))) << x.windowNames().join(u'|').toStdString();   // "备份成功！"
    ASSERT_TRUE(till.waitForFinished(60000)) << x.windowNames().join(u'|').toStdString() << "\n" << till.readAll().toStdString();
    EXPECT_EQ(till.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(till.exitCode(), 0) << till.readAll().toStdString();

    EXPECT_EQ(automaticBackups(shop.file(QStringLiteral("sysbak"))).size(), 1);
    EXPECT_EQ(shop.scalar(QStringLiteral("SELECT status FROM TabShift WHERE userid = 0")).toString().trimmed(),
              QStringLiteral("上班"));
    EXPECT_EQ(shop.money(QStringLiteral("SELECT inimoney FROM TabShift WHERE userid = 0")), Money::fromInt(12));
}

// Every file below the folder with its size and time of change.
QStringList folderState(const QString &root)
{
    QStringList state;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo f = it.fileInfo();
        state << QDir(root).relativeFilePath(f.filePath()) + u' ' + QString::number(f.size()) + u' ' +
                     QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    state.sort();
    return state;
}

// A new shop's first sale with the keyboard alone, as the staged till starts on a fresh
// shop without a window manager: every window the till opens takes the keyboard itself
// (the login, the float, the main menu, the sale screen, the payment window), so Enter at
// the login (Admin, no password), a float, Enter on the menu, a scan and its payment sell
// without a click and without the test giving any window the focus.
TEST(Programs, ANewShopsFirstSaleNeedsTheKeyboardAlone)
{
    e2e::Shop shop;
    shop.exec(QStringLiteral("INSERT INTO TabGoods (goodsCode, goodsName, goodsSort, goodsUnits, goodsPrice1, isActive) "
                             "VALUES ('6901234567892', ?, 1, ?, ?, 1)"),
              {QStringLiteral("矿泉水"), QStringLiteral("瓶"), QVariant::fromValue<qlonglong>(20000)});
    e2e::XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    QProcess till;
    auto stop = qScopeGuard([&] { endProcess(till); });
    ASSERT_TRUE(x.start(till, shop.file(QStringLiteral("tillstation")), shop.path));
    auto typeIn = [&](const char *title, const QStringList &command) {
        const QString window = x.waitForWindow(QString::fromUtf8(title));
        EXPECT_TRUE(x.waitForKeyboard(window)) << title << " has not the keyboard; windows: "
                                               << x.windowNames().join(u'|').toStdString();
        EXPECT_TRUE(x.typeAsIs(command));
    };
    typeIn("前台登录", {QStringLiteral("key"), QStringLiteral("Return")});
    typeIn("交接班初始金额", {QStringLiteral("type"), QStringLiteral("50")});
    EXPECT_TRUE(x.typeAsIs({QStringLiteral("key"), QStringLiteral("Return")}));
    typeIn("前台POS", {QStringLiteral("key"), QStringLiteral("Return")});
    typeIn("前台POS销售", {QStringLiteral("type"), QStringLiteral("6901234567892")});
    EXPECT_TRUE(x.typeAsIs({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(x.typeAsIs({QStringLiteral("key"), QStringLiteral("plus")}));
    typeIn("收款", {QStringLiteral("type"), QStringLiteral("5")});
    EXPECT_TRUE(x.typeAsIs({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(x.typeAsIs({QStringLiteral("key"), QStringLiteral("F5")}));   // settled without a receipt
    QElapsedTimer clock;
    clock.start();
    while (shop.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt() == 0 && clock.elapsed() < 30000)
        QTest::qWait(50);
    EXPECT_EQ(shop.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(), 1) << x.windowNames().join(u'|').toStdString();
    EXPECT_EQ(shop.money(QStringLiteral("SELECT sellMoneyCount FROM TabSell")), Money::fromInt(2));
    EXPECT_EQ(shop.money(QStringLiteral("SELECT SUM(PayMoney) FROM TabSellPay WHERE PayMethod = -1")), Money::fromInt(2));
    // and the keyboard is back on the sale screen for the next customer; F12 closes its
    // last window, and the menu has the keyboard again
    typeIn("前台POS销售", {QStringLiteral("key"), QStringLiteral("F12")});
    EXPECT_TRUE(x.waitForKeyboard(x.waitForWindow(QStringLiteral("前台POS")))) << x.windowNames().join(u'|').toStdString();
}

class MissingLibrary : public ::testing::TestWithParam<const char *> {};

// Without JPW.DLL in the start folder the program shows its box (titled "错误") and, once
// it is answered, ends with code 1, before it reads a setting or touches the database.
TEST_P(MissingLibrary, TheProgramShowsItsBoxAndEndsWithoutTouchingTheFolder)
{
    e2e::Shop shop;
    ASSERT_TRUE(QFile::remove(shop.file(QStringLiteral("JPW.DLL"))));
    const QStringList before = folderState(shop.path);

    e2e::XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    QProcess program;
    ASSERT_TRUE(x.start(program, shop.file(QString::fromLatin1(GetParam())), shop.path));
    const bool answered = x.pressEnterIn(QStringLiteral("错误"));
    if (!program.waitForFinished(answered ? 60000 : 1000)) {
        program.kill();
        program.waitForFinished();
    }
    EXPECT_TRUE(answered) << "no box titled 错误: " << program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << program.readAll().toStdString();
    EXPECT_EQ(folderState(shop.path), before);
}

// ---- several tills on one server ----------------------------------------------------------

// Names a till in its start folder's setup.ini.
void nameTill(const QString &folder, const QString &name)
{
    QSettings setup(QDir(folder).filePath(QStringLiteral("setup.ini")), QSettings::IniFormat);
    setup.setValue(QStringLiteral("Installation/TillName"), name);
    setup.sync();
    ASSERT_EQ(setup.status(), QSettings::NoError);
}

// Set up as the README says on a server of the test's own: the tool creates the database
// through its window; two tills with their own TillName log in with their own shifts (one
// as the staged program, one in this process); the server restarts under both; both go on
// without a restart: a password change and the shift report on one, the closing backup on
// the other.
TEST_F(TillDay, TwoTillsWithTheirOwnNamesGoOnAfterTheServerRestarts)
{
    testing_support::PrivatePgServer own;
    ASSERT_TRUE(own.started());
    // Every database of this test is on that server: the shared one must not restart.
    const QByteArray sharedConf = qgetenv("TILL_PG_CONF");
    qputenv("TILL_PG_CONF", QFile::encodeName(own.conf()));
    auto restoreConf = qScopeGuard([&] { qputenv("TILL_PG_CONF", sharedConf); });

    e2e::Shop shopA;
    e2e::ShopDatabase data(shopA, platform::Engine::Postgres);
    QDir::setCurrent(shopA.path);
    QStringList toolLines;
    {
        dbtool::sysrestore1 tool(shopA.path, dbtool::openToolSettings);
        data.adjust(tool.settings());
        tool.show();
        tool.createButton()->click();
        toolLines = tool.lines();
    }
    const QString listed = toolLines.join(QString());
    EXPECT_EQ(toolLines.value(2), QStringLiteral("数据库创建成功，数据文件保存到>>")) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("TillName"))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("无法通过网络登录"))) << listed.toStdString();
    // netConfig.ini names the server the tool reached: no question.
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("数据库创建成功，请重启电脑！")});
    rec.boxes.clear();
    shopA.exec(QStringLiteral("UPDATE TabSetting SET SettingValue = ? WHERE SettingId = ?"),
               {QStringLiteral("是"), QStringLiteral("是否自动备份")});

    // The second till's folder: the same netConfig.ini and setup.ini, its own name.
    e2e::Shop shopB;
    for (const char *f : {"netConfig.ini", "setup.ini"}) {
        QFile::remove(shopB.file(QString::fromLatin1(f)));
        ASSERT_TRUE(QFile::copy(shopA.file(QString::fromLatin1(f)), shopB.file(QString::fromLatin1(f))));
    }
    nameTill(shopA.path, QStringLiteral("till-A"));
    nameTill(shopB.path, QStringLiteral("till-B"));

    // Till A, the staged program: the administrator's login and a float.
    e2e::XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    QProcess tillA;
    auto stop = qScopeGuard([&] { endProcess(tillA); });
    startTillAtTheMenu(x, tillA, shopA, QStringLiteral("12"));
    if (::testing::Test::HasFatalFailure())
        return;

    // Till B in this process: its own first login asks its own float.
    QDir::setCurrent(shopB.path);
    FirstLogin first;
    armFirstLogin(first, QStringLiteral("100"));
    struct {
        QStringList openShifts;
        bool restarted = false;
        QStringList viewRows;
    } seen;
    const int code = e2e::runTill(shopB.path, [&] {
        till::sprmain *menu = till::sprmain::instance();
        QSqlQuery q(core::app().db());
        q.exec(QStringLiteral("SELECT mid FROM TabShift WHERE status = '上班' ORDER BY mid"));
        while (q.next())
            seen.openShifts << q.value(0).toString().trimmed();
        q.finish();

        seen.restarted = own.restart();

        // 修改密码 on the connection the restart ended.
        whenModal([](QWidget *czy) {
            typeText(child<QLineEdit>(czy, "password1"), QStringLiteral("boss"));
            typeText(child<QLineEdit>(czy, "password2"), QStringLiteral("boss"));
            child<QPushButton>(czy, "okButton")->click();
        });
        child<QPushButton>(menu, "passwordButton")->click();
        settle();
        whenModal([&](QWidget *report) {
            seen.viewRows = reportRows(report);
            pressKey(report, Qt::Key_Escape);
        });
        platform::openWindow(QStringLiteral("sprsyrb"));
        settle();
        core::app().mainWindow->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(first.floatTitle, QStringLiteral("交接班初始金额"));
    EXPECT_EQ(seen.openShifts, (QStringList{QStringLiteral("till-A"), QStringLiteral("till-B")}));
    EXPECT_TRUE(seen.restarted);
    ASSERT_FALSE(seen.viewRows.isEmpty());
    EXPECT_EQ(seen.viewRows.first(), QStringLiteral("初始金额=100.00"));
    // No data error on the way; the closing backup was made.
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("备份成功！")}) << rec.texts().join(u'|').toStdString();
    const QString admin = shopA.scalar(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'ADMIN'")).toString();
    EXPECT_FALSE(admin.trimmed().isEmpty());
    EXPECT_TRUE(password::verify(QStringLiteral("boss"), admin).ok) << admin.toStdString();

    // Till A goes on too: its session ends, it backs up over the reopened connection.
    const qsizetype backupsBefore = automaticBackups(shopA.file(QStringLiteral("sysbak"))).size();
    tillA.terminate();
    EXPECT_TRUE(x.pressEnterIn(QStringLiteral("提示"))) << x.windowNames().join(u'|').toStdString();   // "备份成功！"
    ASSERT_TRUE(tillA.waitForFinished(20000)) << x.windowNames().join(u'|').toStdString() << tillA.readAll().toStdString();
    EXPECT_EQ(tillA.exitCode(), 0) << tillA.readAll().toStdString();
    EXPECT_EQ(automaticBackups(shopA.file(QStringLiteral("sysbak"))).size(), backupsBefore + 1);
    EXPECT_EQ(shopA.money(QStringLiteral("SELECT inimoney FROM TabShift WHERE mid = 'till-A'")), Money::fromInt(12));
}

INSTANTIATE_TEST_SUITE_P(Programs, MissingLibrary, ::testing::Values("tillstation", "dbkeeper"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
