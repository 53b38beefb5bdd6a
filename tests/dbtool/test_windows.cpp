// The tool's window and the administrator password dialog as real windows, driven by keys.
#include "tool_fixture.h"

#include "controls.h"
#include "netconfig.h"
#include "password.h"
#include "process.h"
#include "sysrestore1.h"
#include "userpw.h"
#include "windows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QTest>

using namespace dbtool_test;
using platform::Answer;
using testing_support::RecordingDialogs;

namespace {

// Collects labels at any depth below the widget, since findChildren searches recursively.
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

// Key events carrying any text (QTest's own key clicks take ASCII only).
void typeAny(QWidget *w, const QString &text)
{
    // Sends one press and release for each UTF-16 unit. The line edit inserts the text the event
    // carries, so the unknown key code does not matter, and sendEvent returns after the event was
    // handled.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Types into the password dialog once it is up, then Enter; Esc too when `thenEscape`.
void answerPasswordDialog(const QString &typed, bool thenEscape = false)
{
    // Callers set this up before the click that opens the dialog, because the click does not
    // return while the dialog is up. The lambda therefore runs after this function has ended and
    // must hold its own copies of the arguments.
    testing_support::whenModal([=](QWidget *modal) {
        auto *field = modal->findChild<QLineEdit *>(QStringLiteral("password"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        typeAny(field, typed);
        testing_support::pressKey(field, Qt::Key_Return);
        // An accepted password has closed the dialog by now. A refused one leaves it open, and
        // without Esc its event loop would go on and the test would hang.
        if (thenEscape && modal->isVisible())
            testing_support::pressKey(field, Qt::Key_Escape);
    });
}

// What a user sees of the window after an operation: the picture, every text whole, each
// progress line within the list, and the window on a 1024×768 screen.
void expectNothingClipped(dbtool::sysrestore1 &w)
{
    auto *picture = w.findChild<QLabel *>(QStringLiteral("picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    // The size hint is the room a button asks for to show its text whole; a narrower button would
    // cut it.
    for (QPushButton *b : w.findChildren<QPushButton *>())
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    for (QLabel *l : w.findChildren<QLabel *>()) {
        // Labels without text, such as one that holds just a picture, have nothing to cut off.
        if (l->text().isEmpty())
            continue;
        // A wrapping label trades width for height, so it is measured by the height its present
        // width calls for. The width check below makes sense for single-line labels alone.
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        EXPECT_GE(l->height(), needed) << l->text().toStdString();
        if (!l->wordWrap()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        }
    }
    auto *list = w.findChild<QListWidget *>(QStringLiteral("progress"));
    ASSERT_NE(list, nullptr);
    // Measured against the viewport, the list's inner area without frame and scroll bars, so a
    // line that passes is readable without scrolling sideways.
    for (int i = 0; i < list->count(); ++i)
        EXPECT_LE(list->fontMetrics().horizontalAdvance(list->item(i)->text()), list->viewport()->width())
            << list->item(i)->text().toStdString();
    // The frame geometry counts the title bar and borders, which take up screen space too.
    EXPECT_LE(w.frameGeometry().width(), 1024);
    EXPECT_LE(w.frameGeometry().height(), 768);
}

} // namespace

// Takes the engine as its parameter, so the same steps run against an embedded file and a
// PostgreSQL server.
class Window : public ::testing::TestWithParam<Engine> {};

TEST_P(Window, ShowsItsTextsCreatesAndRebuildsThroughThePasswordDialog)
{
    ToolFolder tool(GetParam());
    // The installation's pictures, as ./run lays them out.
    const QDir pic(qEnvironmentVariable("TILL_STAGE_DIR") + QStringLiteral("/pic"));
    QDir().mkpath(tool.file(QStringLiteral("pic")));
    for (const QString &f : pic.entryList(QDir::Files))
        QFile::copy(pic.filePath(f), tool.file(QStringLiteral("pic/") + f));
    std::vector<int> settingsModes;
    // The second argument is what the window calls to open the settings form; here it notes the
    // requested mode and opens nothing.
    dbtool::sysrestore1 w(tool.start, [&](QWidget *, int mode) { settingsModes.push_back(mode); });
    // Replaces what the window read for itself, so that it works on this test's database and login
    // with the fixture's short timeout.
    w.settings() = tool.settings;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    EXPECT_EQ(w.windowTitle(), QStringLiteral("数据库主控程序"));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QStringList labels = labelTexts(&w);
    EXPECT_TRUE(labels.contains(QStringLiteral("数据库管理程序")));
    EXPECT_TRUE(labels.contains(QStringLiteral("使用数据库管理程序创建、备份、还原数据库。") + QString(6, QChar(0x3000))
                                + QStringLiteral("此处备份是指手工备份,而系统设置中的备份是指自动的备份.")));
    EXPECT_TRUE(labels.contains(QStringLiteral("网络设置")));
    EXPECT_EQ(w.createButton()->text(), QStringLiteral("自动创建数据库"));
    EXPECT_EQ(w.backupButton()->text(), QStringLiteral("数据库备份"));
    EXPECT_EQ(w.restoreButton()->text(), QStringLiteral("数据库恢复"));
    EXPECT_EQ(w.exitButton()->text(), QStringLiteral("退出(&X)"));

    // Must exist before the first click: it records message boxes and replies to questions from
    // `answers`, where a real box would wait for a user.
    RecordingDialogs rec;
    QTest::mouseClick(w.createButton(), Qt::LeftButton);
    // Stops here if lines are missing, since the index access below needs them.
    ASSERT_GE(w.lines().size(), 4) << w.lines().join(u'|').toStdString();
    EXPECT_EQ(w.lines()[2], QStringLiteral("数据库创建成功，数据文件保存到>>"));
    expectNothingClipped(w);
    const QString shot = testing_support::screenshot(&w, QStringLiteral("sysrestore1-created-%1.png").arg(driverName(GetParam())));
    EXPECT_TRUE(QFileInfo(shot).size() > 0);
    // Lets pending paint events run, so the grab of the whole screen shows the window in its final
    // state.
    QCoreApplication::processEvents();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QFileInfo(shot).path() + QStringLiteral("/sysrestore1-created-screen-%1.png").arg(driverName(GetParam())));

    // The rebuild asks the question, then the real password dialog: a wrong password is
    // refused there and Esc leaves the database as it was.
    tool.setAdminPassword(kAdminPassword);
    // The marker tells a rebuilt database from an untouched one: it must still be there after the
    // refused password and be gone after the accepted one.
    tool.exec(QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('MARKER', 'x')"));
    rec.answers = {Answer::Yes};
    // Registered before the click, with Esc to follow, because the wrong password keeps the dialog
    // open.
    answerPasswordDialog(QStringLiteral("wrong"), true);
    QTest::mouseClick(w.createButton(), Qt::LeftButton);
    EXPECT_TRUE(rec.texts().contains(QStringLiteral("密码错误！"))) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(tool.scalar(QStringLiteral("SELECT count(*) FROM TabSetting WHERE SettingId = 'MARKER'")).toInt(), 1);
    EXPECT_EQ(w.lines().last(), QStringLiteral("数据库") + tool.settings.dbName + QStringLiteral("已经存在！"));

    rec.answers = {Answer::Yes};
    // The blanks around the password must not make it wrong.
    answerPasswordDialog(QStringLiteral(" ") + kAdminPassword + QStringLiteral(" "));
    QTest::mouseClick(w.createButton(), Qt::LeftButton);
    // The list keeps the lines of earlier runs, so the check finds the last "already exists" line
    // and looks at the one after it. value() gives an empty string past the end, which fails the
    // comparison instead of crashing.
    EXPECT_EQ(w.lines().value(w.lines().lastIndexOf(QStringLiteral("数据库") + tool.settings.dbName + QStringLiteral("已经存在！")) + 1),
              QStringLiteral("数据库创建成功，数据文件保存到>>"))
        << w.lines().join(u'|').toStdString();
    EXPECT_EQ(tool.scalar(QStringLiteral("SELECT count(*) FROM TabSetting WHERE SettingId = 'MARKER'")).toInt(), 0);

    // The link opens the settings form in normal mode.
    QTest::mouseClick(w.settingsLink(), Qt::LeftButton);
    // Exactly one entry also proves that none of the operations before this opened the form.
    EXPECT_EQ(settingsModes, std::vector<int>{0});

    testing_support::ExitTrap trap;
    // The trap turns the end of the program into an exception and keeps the exit code, so the test
    // process survives the click.
    EXPECT_THROW(QTest::mouseClick(w.exitButton(), Qt::LeftButton), platform::ProcessExit);
    EXPECT_EQ(trap.codes, std::vector<int>{0});
    // Qt lists a connection until it is removed, so one that was closed but not removed would fail
    // here as well.
    EXPECT_TRUE(QSqlDatabase::connectionNames().filter(QStringLiteral("dbkeeper-")).isEmpty());
}

INSTANTIATE_FOR_DRIVERS(Window);

TEST(WindowConnection, NoServerOpensTheSettingsFormInStartUpMode)
{
    ToolFolder tool(Engine::Postgres);
    std::vector<int> settingsModes;
    dbtool::sysrestore1 w(tool.start, [&](QWidget *, int mode) { settingsModes.push_back(mode); });
    w.settings() = tool.settings;
    // Port 1 on the loopback address normally has no listener, so the attempt fails without
    // leaving the machine.
    w.settings().net->server = QStringLiteral("127.0.0.1:1");
    w.settings().pgAdminPassword = QStringLiteral("wrong");
    w.show();
    RecordingDialogs rec;
    QTest::mouseClick(w.backupButton(), Qt::LeftButton);
    EXPECT_EQ(w.lines(), (QStringList{QStringLiteral("正在连接后台数据库......."), QStringLiteral("无法连接服务器!请检查服务器连接并保存!")}));
    // Mode 1 is the start-up mode; the link in the window asks for mode 0.
    EXPECT_EQ(settingsModes, std::vector<int>{1});
    // The backup gave up before asking where to save, so the user does not pick a file in vain.
    EXPECT_TRUE(rec.fileRequests.empty());
}

TEST(WindowConnection, TheLocalInstanceIsTriedLastAndWrittenIntoNetConfig)
{
    ToolFolder tool(Engine::Postgres);
    // Pairs a dead server address with the live server's port as the local instance, so success
    // can come only from the later attempt. The caller's `lines` must outlive the Operations
    // object.
    auto ops = [&](Lines &lines) {
        dbtool::ToolSettings s = tool.settings;
        s.net->server = QStringLiteral("127.0.0.1:1");
        s.instancePort = tool.pg.port;
        return dbtool::Operations(s, lines, {});
    };
    // The file gets the dead address too; otherwise the address checked below could have been
    // there from the start.
    core::NetConfig stored = *core::readNetConfig(tool.start);
    stored.server = QStringLiteral("127.0.0.1:1");
    ASSERT_TRUE(core::writeNetConfig(tool.start, stored));
    RecordingDialogs rec;
    Lines lines;
    ops(lines).createDatabase();
    EXPECT_EQ(lines.lines.value(1), QStringLiteral("连接成功开始创建数据库......."));
    const auto after = core::readNetConfig(tool.start);
    ASSERT_TRUE(after);
    // Just the server entry is replaced. Login, password and database name must come through the
    // rewrite unchanged.
    EXPECT_EQ(after->server, QStringLiteral("127.0.0.1:") + QString::number(tool.pg.port));
    EXPECT_EQ(after->uid, stored.uid);
    EXPECT_EQ(after->pwd, stored.pwd);
    EXPECT_EQ(after->database, stored.database);
}

TEST(WindowConnection, AfterTheSettingsFormTestedTheToolWaitsAsLongAsItsTest)
{
    ToolFolder tool(Engine::Sqlite);
    dbtool::sysrestore1 w(tool.start, {});
    // Asked before and after the form's test, because the value changes between the two calls
    // although window and form are not passed to each other.
    EXPECT_EQ(w.operationSettings().timeoutSeconds, core::kConnectTimeout);
    const QString before = QDir::currentPath();
    // The form is given no folder, so the test's folder is made the current directory for it. That
    // setting belongs to the whole process and is put back once the form is gone.
    QDir::setCurrent(tool.start);
    {
        RecordingDialogs rec;
        core::win::netconfig form(0, core::win::netconfig::Variant::DbTool);
        form.test();   // no database file here: the test fails
        EXPECT_EQ(rec.texts().value(0), QStringLiteral("连接失败!"));
    }
    QDir::setCurrent(before);
    // The new timeout applies even though the form's test failed.
    EXPECT_EQ(w.operationSettings().timeoutSeconds, 10);
}

TEST(ToolSettingsForm, ShowsTheStoredConnectionWithItsPassword)
{
    // Opening the form to change the server must not lose the stored password.
    ToolFolder tool(Engine::Postgres);
    const QString before = QDir::currentPath();
    QDir::setCurrent(tool.start);
    {
        core::win::netconfig form(0, core::win::netconfig::Variant::DbTool);
        auto field = [&](const char *name) { return form.findChild<QLineEdit *>(QString::fromLatin1(name))->text(); };
        EXPECT_EQ(field("uid"), tool.settings.net->uid);
        // The field holds the plain password, not the form in which it is stored.
        EXPECT_EQ(field("pwd"), kAdmPassword);
        EXPECT_EQ(field("database"), tool.settings.net->database);
    }
    QDir::setCurrent(before);
}

// `stored` has three meanings: nullopt when the database cannot be read, an empty string when
// there is no password row, otherwise the stored form of the password.
struct PasswordCase {
    const char *name;
    std::optional<QString> stored;   // nullopt: the database cannot be read
    QString typed;
    bool accepted;
    QString box;                     // the box shown on "确定", if any
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct. It has to stay in the namespace of PasswordCase.
void PrintTo(const PasswordCase &c, std::ostream *os) { *os << c.name; }

class PasswordDialog : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordDialog, ChecksTheTypedPasswordAgainstTheStoredForm)
{
    const PasswordCase c = GetParam();
    RecordingDialogs rec;
    int reads = 0;
    // The dialog gets the stored password through this function, which counts how often it is
    // asked.
    dbtool::userpw dlg([&]() { ++reads; return c.stored; });
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("管理员信息"));
    const QStringList labels = labelTexts(&dlg);
    for (const char *t : {"请输入管理员密码！", "只有管理员有重建数据库权限！", "用户名：", "密　码："})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(t))) << t;
    auto *user = dlg.findChild<QLineEdit *>(QStringLiteral("user"));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->text(), QStringLiteral("ADMIN"));
    EXPECT_FALSE(user->isEnabled());
    EXPECT_EQ(dlg.passwordField()->maxLength(), 255);

    QString shown;
    bool stillOpen = false;
    // Capturing by reference works here, because exec() below runs the callback while these locals
    // are still alive.
    testing_support::whenModal([&](QWidget *modal) {
        auto *field = dlg.passwordField();
        field->setFocus();
        typeAny(field, c.typed);
        // Read before Enter, while the dialog is sure to be open.
        shown = field->displayText();
        testing_support::pressKey(field, Qt::Key_Return);
        stillOpen = modal->isVisible();
        // A refused password keeps the dialog open, and exec() returns only once it is closed.
        if (stillOpen)
            testing_support::pressKey(field, Qt::Key_Escape);
    });
    const bool result = dlg.exec() == QDialog::Accepted;
    EXPECT_EQ(result, c.accepted);
    EXPECT_EQ(stillOpen, !c.accepted);
    // One '=' for each typed character, blanks included: "  老板88 " shows seven.
    EXPECT_EQ(shown, QString(c.typed.size(), u'='));
    // The one read belongs to Enter; neither opening the dialog nor the closing Esc adds another.
    EXPECT_EQ(reads, 1);
    if (c.box.isEmpty()) {
        EXPECT_TRUE(rec.boxes.empty()) << rec.texts().join(u'|').toStdString();
    } else {
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].text, c.box);
        EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
        // A wrong password and an unreadable database share the icon but differ in title.
        EXPECT_EQ(rec.boxes[0].title, c.stored ? QStringLiteral("错误") : QStringLiteral("严重错误"));
    }
}

// Covers both stored forms, a wrong password, a missing row and an unreadable database. With no
// row, an empty entry is accepted and "x" is refused. The names become part of the test names,
// where GoogleTest wants letters and digits without blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordDialog,
    ::testing::Values(
        PasswordCase{"HashWithBlanksAround", password::hash(QStringLiteral("老板88")), QStringLiteral("  老板88 "), true, {}},
        PasswordCase{"OldBase64Form", password::legacyForm(QStringLiteral("abc")), QStringLiteral("abc"), true, {}},
        PasswordCase{"Wrong", password::hash(QStringLiteral("老板88")), QStringLiteral("老板8"), false, QStringLiteral("密码错误！")},
        PasswordCase{"NoRowEmptyPassword", QString(), QString(), true, {}},
        PasswordCase{"NoRowAnyOtherPassword", QString(), QStringLiteral("x"), false, QStringLiteral("密码错误！")},
        PasswordCase{"Unreachable", std::nullopt, QStringLiteral("x"), false,
                     QStringLiteral("无法连接服务器!请重新在<网络设置>中设置服务器连接!")}),
    [](const auto &info) { return std::string(info.param.name); });

// The reader would supply an empty password, which matches the empty field, so an Esc that went
// through the check would be accepted. Zero reads shows that the database is not asked when the
// dialog opens.
TEST(PasswordDialogKeys, EscapeCancelsWithoutReading)
{
    int reads = 0;
    dbtool::userpw dlg([&]() { ++reads; return std::optional<QString>(QString()); });
    testing_support::whenModal([&](QWidget *) { testing_support::pressKey(dlg.passwordField(), Qt::Key_Escape); });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(reads, 0);
}
