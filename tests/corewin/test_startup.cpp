#include "adapter.h"
#include "appstate.h"
#include "connection.h"
#include "dialog_recorder.h"
#include "jpw.h"
#include "loginwindows.h"
#include "mainscreen.h"
#include "password.h"
#include "netconfig.h"
#include "process.h"
#include "schema.h"
#include "settings.h"
#include "shutdown.h"
#include "startup.h"
#include "windows.h"
#include "windowtable.h"

#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A start folder: the outside function library, and (when asked) netConfig.ini naming the
// embedded database data/KRNPOSCS.db with the shop's schema.
class TillStartup : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString old = QDir::currentPath();
    testing_support::RecordingDialogs rec;

    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TILL_STAGE_DIR") + QStringLiteral("/JPW.DLL"),
                                dir.filePath(QStringLiteral("JPW.DLL"))));
        // The program's own windows: main window, wait message, frmerror, netconfig.
        core::win::installCoreWindows();
        core::setDataHooks(core::standardDataHooks());
    }
    void TearDown() override
    {
        core::removeShutdownHandler();
        core::removeHotKeys();
        if (core::hasApp()) {
            core::closeConnections(core::app());
            delete core::app().mainWindow;
            core::app().mainWindow = nullptr;
        }
        QDir::setCurrent(old);
    }

    // The embedded database, its schema, and TabSetting holding exactly `settings`.
    void makeDatabase(const QList<std::pair<QString, QString>> &settings)
    {
        ASSERT_TRUE(jpw::load(dir.path()));
        core::NetConfig cfg;
        cfg.database = QStringLiteral("KRNPOSCS");
        ASSERT_TRUE(core::writeNetConfig(dir.path(), cfg));
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prep"));
            db.setDatabaseName(core::embeddedDatabaseFile(dir.path(), cfg.database));
            ASSERT_TRUE(db.open());
            QSqlError e;
            ASSERT_TRUE(core::createSchema(db, &e)) << e.text().toStdString();
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM TabSetting")));
            for (const auto &[k, v] : settings) {
                q.prepare(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)"));
                q.addBindValue(k);
                q.addBindValue(v);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prep"));
    }

    int settingRows()
    {
        QSqlQuery q(core::app().db());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM TabSetting")) && q.next() ? q.value(0).toInt() : -1;
    }

    // Runs the start-up; the exit code, or the event loop's result as 100 + code.
    int start()
    {
        int result = 0;
        const auto code = testing_support::exitCodeOf([&] { result = core::runTillstation(dir.path()); });
        return code ? *code : 100 + result;
    }
};

} // namespace

TEST_F(TillStartup, WithoutTheLibraryItEnds)
{
    QFile::remove(dir.filePath(QStringLiteral("JPW.DLL")));
    EXPECT_EQ(start(), 1);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("程序文件JPW.DLL文件损坏或被移除!"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("sysbak"))).exists());
    EXPECT_EQ(core::app().ODBCConn, 0);
}

TEST_F(TillStartup, WithoutNetConfigOnlyTheConnectionFormRuns)
{
    // The real connection form opens in start-up mode; closing it ends the program.
    QString title;
    bool startupMode = false;
    QStringList servers;
    int boxesBeforeForm = -1;
    testing_support::whenModal([&](QWidget *modal) {
        title = modal->windowTitle();
        boxesBeforeForm = int(rec.boxes.size());
        if (auto *form = qobject_cast<core::win::netconfig *>(modal)) {
            startupMode = form->startupMode();
            auto *server = form->findChild<QComboBox *>(QStringLiteral("server"));
            for (int i = 0; server && i < server->count(); ++i)
                servers << server->itemText(i);
        }
        EXPECT_THROW(testing_support::pressKey(modal, Qt::Key_Escape), platform::ProcessExit);
    });
    EXPECT_EQ(start(), 0);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(boxesBeforeForm, 1);   // the message comes first
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("无法连接服务器!程序不能继续!请重新设置服务器连接!"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("严重错误"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
    EXPECT_EQ(title, QStringLiteral("服务器连接设置"));
    EXPECT_TRUE(startupMode);
    EXPECT_EQ(servers, QStringList{QStringLiteral("(local)")});
    EXPECT_FALSE(core::shutdownHandlerInstalled());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("netConfig.ini"))));
}

TEST_F(TillStartup, ACacheThatCannotBeFilledEnds)
{
    makeDatabase({{QStringLiteral("POS默认仓库"), QStringLiteral("01")}});
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("break"));
        db.setDatabaseName(dir.filePath(QStringLiteral("data/KRNPOSCS.db")));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("DROP TABLE TabGoods")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("break"));
    EXPECT_EQ(start(), 1);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("无法连接数据库资料！请重新启动！"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("严重错误"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
    EXPECT_EQ(core::app().ODBCConn, 0);
    EXPECT_FALSE(core::shutdownHandlerInstalled());
}

TEST_F(TillStartup, AnEmptySettingsTableGetsItsDefaultsThenNeedsAWarehouse)
{
    makeDatabase({});
    EXPECT_EQ(start(), 0);
    ASSERT_EQ(rec.boxes.size(), 1u) << rec.boxes[0].text.toStdString();
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("没用设置默认仓库，请联系管理员设置默认仓库！"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Question);
    // The 37 keys and the points rule were inserted; the connection is closed again.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(dir.filePath(QStringLiteral("data/KRNPOSCS.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM TabSetting")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 38);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    EXPECT_EQ(core::app().ODBCConn, 0);
    EXPECT_FALSE(core::shutdownHandlerInstalled());
}

TEST_F(TillStartup, AGoodDatabaseReachesTheMainWindow)
{
    makeDatabase({{QStringLiteral("POS默认仓库"), QStringLiteral(" 01 ")},
                  {QStringLiteral("屏幕背景色"), QStringLiteral("255")},
                  {QStringLiteral("背景图"), QStringLiteral("pic/back.png")},
                  {QStringLiteral("积分设置"), QStringLiteral(" 数量 ")}});
    QDir(dir.path()).mkpath(QStringLiteral("pic"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("pic/back.png"))));
    // Without the login and the main menu (each test runs in a process of its own, where
    // none is registered) the main window says so; the loop then ends.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    const bool hadLogin = platform::hasWindow(QStringLiteral("sprlogin"));
    ASSERT_FALSE(hadLogin);
    EXPECT_EQ(start(), 100);
    EXPECT_TRUE(rec.boxes.empty()) << rec.boxes[0].text.toStdString();
    core::AppState &s = core::app();
    EXPECT_EQ(s.posmrck, QStringLiteral("01"));
    EXPECT_EQ(s.jfsz, QStringLiteral("数量"));
    EXPECT_GT(s.ODBCConn, 0);
    EXPECT_EQ(s.lmainpath, QDir(dir.path()).absolutePath() + QLatin1Char('/'));
    auto *w = qobject_cast<core::win::TillMainWindow *>(s.mainWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Hoskwa-商业进销存超市版 V1.0"));
    EXPECT_TRUE(w->isMaximized());
    EXPECT_TRUE(w->styleSheet().contains(QStringLiteral("#ff0000"))) << w->styleSheet().toStdString();
    EXPECT_TRUE(w->styleSheet().contains(QStringLiteral("border-image: url(\"") + dir.filePath(QStringLiteral("pic/back.png"))))
        << w->styleSheet().toStdString();
    EXPECT_EQ(w->notice(), QStringLiteral("登录窗口尚未完成。\n前台主菜单尚未完成。"));
    EXPECT_TRUE(core::shutdownHandlerInstalled());
    EXPECT_EQ(settingRows(), 38);
    testing_support::screenshot(w, QStringLiteral("till-main-window.png"));

    // A later settings refresh (a form loading) brings the back office's changes.
    ASSERT_TRUE(core::WriteValue(s.db(), QStringLiteral("屏幕背景色"), 65280));
    ASSERT_TRUE(core::WriteValue(s.db(), QStringLiteral("背景图"), QString()));
    ASSERT_TRUE(core::RefreshSettings(s, s.db()));
    EXPECT_TRUE(w->styleSheet().contains(QStringLiteral("#00ff00"))) << w->styleSheet().toStdString();
    EXPECT_FALSE(w->styleSheet().contains(QStringLiteral("border-image"))) << w->styleSheet().toStdString();
}

TEST_F(TillStartup, TheLoginRunsWithHotKeysAndACancelEndsWithoutBackup)
{
    makeDatabase({{QStringLiteral("POS默认仓库"), QStringLiteral("01")},
                  {QStringLiteral("是否自动备份"), QStringLiteral("是")}});
    {
        // The installation's pre-login unlock code opens the lock before anybody logs in.
        QSettings setup(dir.filePath(QStringLiteral("setup.ini")), QSettings::IniFormat);
        setup.setValue(QStringLiteral("Installation/UnlockCode"), password::hash(QStringLiteral("1234")));
    }
    till::registerTillWindows();
    int refreshes = 0;
    core::DataHooks hooks = core::standardDataHooks();
    hooks.refreshTable = [&](core::AppState &, const QString &) {
        ++refreshes;
        return true;
    };
    core::setDataHooks(hooks);
    QString title, lockTitle;
    int refreshesInLock = -1;
    bool keysRestedInLock = false;
    testing_support::whenModal([&](QWidget *modal) {
        title = modal->windowTitle();
        // F2 on the login opens the screen lock; there the hot keys rest.
        testing_support::whenModal([&](QWidget *lockWindow) {
            lockTitle = lockWindow->windowTitle();
            keysRestedInLock = core::app().hotKeysSuspended;
            auto *box = lockWindow->findChild<QLineEdit *>(QStringLiteral("passwordBox"));
            ASSERT_NE(box, nullptr);
            testing_support::pressKey(box, Qt::Key_F1, Qt::ControlModifier);
            testing_support::pressKey(box, Qt::Key_F2);
            refreshesInLock = refreshes;
            testing_support::typeText(box, QStringLiteral("1234"));
        });
        testing_support::pressKey(modal, Qt::Key_F2);
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        // Ctrl+F1 works on the login too.
        testing_support::pressKey(modal, Qt::Key_F1, Qt::ControlModifier);
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    });
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(title, QStringLiteral("前台登录"));
    EXPECT_EQ(lockTitle, QStringLiteral("系统锁定中"));
    EXPECT_TRUE(keysRestedInLock);
    EXPECT_EQ(refreshesInLock, 0);
    EXPECT_EQ(refreshes, 3);
    EXPECT_FALSE(core::app().hotKeysSuspended);
    EXPECT_LT(core::app().uid, 0);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("sysbak"))).entryList(QDir::Files).isEmpty());
}

TEST_F(TillStartup, CtrlF1OnTheLoginRereadsTheCachedTablesFromTheServer)
{
    makeDatabase({{QStringLiteral("POS默认仓库"), QStringLiteral("01")}});
    till::registerTillWindows();
    auto payMethods = [] {
        QStringList l;
        cursor::Cursor *c = core::app().adapter(QStringLiteral("TabPayMethod"))->cursor();
        for (bool ok = c->first(); ok; ok = c->next())
            l << c->value(QStringLiteral("PayMethod")).toString().trimmed();
        return l;
    };
    QStringList before, after;
    testing_support::whenModal([&](QWidget *modal) {
        before = payMethods();
        // The back office adds a pay method while the till waits on the login.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("office"));
            db.setDatabaseName(dir.filePath(QStringLiteral("data/KRNPOSCS.db")));
            EXPECT_TRUE(db.open());
            EXPECT_TRUE(QSqlQuery(db).exec(QStringLiteral("INSERT INTO TabPayMethod (PayMethod) VALUES ('支付宝')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("office"));
        testing_support::pressKey(modal, Qt::Key_F1, Qt::ControlModifier);
        after = payMethods();
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    });
    EXPECT_EQ(start(), 0);
    EXPECT_FALSE(before.contains(QStringLiteral("支付宝"))) << before.join(u' ').toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("支付宝"))) << after.join(u' ').toStdString();
    EXPECT_TRUE(rec.boxes.empty());
}

TEST_F(TillStartup, ClosingTheMainWindowAfterTheLoginBacksUp)
{
    makeDatabase({{QStringLiteral("POS默认仓库"), QStringLiteral("01")},
                  {QStringLiteral("是否自动备份"), QStringLiteral("是")},
                  {QStringLiteral("自动备份次数"), QStringLiteral("2")}});
    // Older automatic backups, a manual one and another file in the default folder.
    QDir(dir.path()).mkpath(QStringLiteral("sysbak"));
    for (const char *name : {"20260101000000.dbk", "20260102000000.dbk", "manual.dbk", "notes.txt"}) {
        QFile f(dir.filePath(QStringLiteral("sysbak/") + QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A login that logs the built-in administrator in; the menu is the main window's.
    platform::registerWindow(QStringLiteral("sprlogin"), [](const QVariantList &) {
        core::app().uid = 0;
        return QVariant();
    });
    platform::registerWindow(QStringLiteral("sprmain"), [](const QVariantList &) { return QVariant(); });
    QTimer::singleShot(0, qApp, [] { core::app().mainWindow->close(); });
    EXPECT_EQ(start(), 0);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("备份成功！"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Information);
    QStringList left = QDir(dir.filePath(QStringLiteral("sysbak"))).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 4) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("20260102000000.dbk")));
    EXPECT_TRUE(left.contains(QStringLiteral("manual.dbk")));
    EXPECT_TRUE(left.contains(QStringLiteral("notes.txt")));
    left.removeAll(QStringLiteral("20260102000000.dbk"));
    left.removeAll(QStringLiteral("manual.dbk"));
    left.removeAll(QStringLiteral("notes.txt"));
    EXPECT_TRUE(core::isAutomaticBackupName(left.value(0))) << left.value(0).toStdString();
    EXPECT_EQ(core::app().ODBCConn, 0);
}

TEST(TillStartupScreen, WarnsBelowEightHundredBySixHundred)
{
    struct Case { QSize size; bool warns; };
    const Case cases[] = {{{800, 600}, false}, {{1920, 1080}, false}, {{799, 600}, true}, {{1024, 599}, true}};
    for (const Case &c : cases) {
        testing_support::RecordingDialogs rec;
        EXPECT_EQ(core::warnSmallScreen(c.size), c.warns) << c.size.width() << "x" << c.size.height();
        ASSERT_EQ(rec.boxes.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(rec.boxes[0].text, QStringLiteral("警告,显示器尺寸 < 800*600 !"));
            EXPECT_EQ(rec.boxes[0].title, QStringLiteral("系统信息"));
            EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
        }
    }
}
