// The connection settings form, in real windows driven by keys.
#include "data_fixture.h"
#include "dialog_recorder.h"
#include "netconfig.h"
#include "process.h"
#include "scrambler.h"
#include "windows.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

using core::win::netconfig;
using namespace data_test;
using testing_support::pressKey;
using testing_support::typeText;
using testing_support::whenModal;

namespace {

// Both helpers search by object name and give nullptr when nothing matches; the callers use the
// result unchecked, so renaming a field in the form breaks these tests.
QComboBox *serverBox(QWidget *m) { return m->findChild<QComboBox *>(QStringLiteral("server")); }
QLineEdit *edit(QWidget *m, const char *name) { return m->findChild<QLineEdit *>(QString::fromLatin1(name)); }

// Access keys work in the active window; the button animates its press before it clicks.
void accessKey(QWidget *m, Qt::Key key, const testing_support::RecordingDialogs &rec)
{
    QApplication::setActiveWindow(m);
    // Counts the boxes before the key goes out, then waits for one more. After 15 s it returns
    // without failing, so the caller's own checks on rec have to notice a missing box.
    const size_t before = rec.boxes.size();
    pressKey(m, key, Qt::AltModifier);
    QTest::qWaitFor([&]() { return rec.boxes.size() > before; }, 15000);
}

// Presses a button by the keyboard: focus and the space bar, which clicks at once.
void pressButton(QWidget *m, const char *name)
{
    auto *b = m->findChild<QPushButton *>(QString::fromLatin1(name));
    b->setFocus();
    pressKey(b, Qt::Key_Space);
}

// Closes a normal-mode window even when a check failed half-way.
auto closeAfter(QWidget *m)
{
    // An ASSERT inside a modal callback only leaves the callback; without this guard the window
    // would stay open and openModal would not return.
    return qScopeGuard([m]() {
        if (m->isVisible())
            static_cast<QDialog *>(m)->reject();
    });
}

// One character as the keyboard's input gives it (keyClicks takes ASCII only).
void typeChinese(QWidget *w, const QString &text)
{
    // The line edit inserts the text carried by the event, so the key code can stay unknown.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

QStringList items(QComboBox *c)
{
    QStringList r;
    for (int i = 0; i < c->count(); ++i)
        r << c->itemText(i);
    return r;
}

// openModal blocks until the window closes, so the checks are handed to whenModal beforehand and
// run while it is open. ExitTrap turns the program's end into a ProcessExit exception and records
// the code; checked proves that the callback ran at all.
TEST(NetconfigForm, StartUpModeWithoutSettingsOffersLocalAndClosingEndsTheProgram)
{
    StartFolder folder;
    testing_support::ExitTrap trap;
    netconfig w(1);
    bool checked = false;
    whenModal([&](QWidget *m) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("服务器连接设置"));
        EXPECT_TRUE(m->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(m->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_EQ(items(serverBox(m)), QStringList{QStringLiteral("(local)")});
        EXPECT_EQ(serverBox(m)->currentText(), QString());
        for (const char *f : {"uid", "pwd", "database"})
            EXPECT_TRUE(edit(m, f)->text().isEmpty()) << f;
        QApplication::setActiveWindow(m);
        QWidget *focus = QApplication::focusWidget();
        // An editable combo box may pass the focus to its inner line edit, so either widget
        // counts.
        EXPECT_TRUE(focus == serverBox(m) || (focus && focus->parentWidget() == serverBox(m)));
        checked = true;
        EXPECT_THROW(pressKey(m, Qt::Key_Escape), platform::ProcessExit);
    });
    w.openModal();
    EXPECT_TRUE(checked);
    EXPECT_EQ(trap.codes, std::vector<int>{0});
}

// The stored server is added to the list unless it begins with (local): (local)\SQLEXPRESS is
// shown as the current text only, while shop-pc:5433 also becomes a second entry.
TEST(NetconfigForm, StoredSettingsAreShownAndTheServerListedUnlessLocalBeginsIt)
{
    struct Case { const char *stored; QStringList list; };
    const Case cases[] = {
        {"(local)\\SQLEXPRESS", {QStringLiteral("(local)")}},
        {"shop-pc:5433", {QStringLiteral("(local)"), QStringLiteral("shop-pc:5433")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        StartFolder folder;
        ASSERT_TRUE(core::writeNetConfig(folder.path(), {QString::fromUtf8(c.stored), QStringLiteral("adm"), QStringLiteral("pw;}"),
                                                         QStringLiteral("KRNPOSCS"), {}}));
        netconfig w;
        whenModal([&](QWidget *m) {
            auto closer = closeAfter(m);
            EXPECT_EQ(items(serverBox(m)), c.list);
            EXPECT_EQ(serverBox(m)->currentText(), QString::fromUtf8(c.stored));
            EXPECT_EQ(edit(m, "uid")->text(), QStringLiteral("adm"));
            EXPECT_EQ(edit(m, "pwd")->text(), QStringLiteral("pw;}"));
            EXPECT_EQ(edit(m, "pwd")->echoMode(), QLineEdit::Password);
            EXPECT_EQ(edit(m, "pwd")->displayText(), QStringLiteral("===="));   // the mask is "=", not a dot
            EXPECT_EQ(edit(m, "database")->text(), QStringLiteral("KRNPOSCS"));
            pressKey(m, Qt::Key_Escape);   // normal mode: back to the caller
        });
        w.openModal();
    }
}

// Walks through the three answers of the test button in one window: no database name, a database
// that opens, and one that is missing.
TEST(NetconfigForm, TestNeedsADatabaseAndReportsTheConnection)
{
    StartFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    // An empty file is enough for SQLite to open as a database, and the connection would not
    // create it by itself.
    QFile(folder.file(QStringLiteral("data/KRNPOSCS.db"))).open(QIODevice::WriteOnly);
    testing_support::RecordingDialogs rec;
    netconfig w;
    whenModal([&](QWidget *m) {
        auto closer = closeAfter(m);
        accessKey(m, Qt::Key_T, rec);
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.last().text, QStringLiteral("请填写数据库名称！"));
        EXPECT_EQ(rec.last().title, QStringLiteral("错误"));
        EXPECT_EQ(rec.last().icon, platform::Icon::Stop);
        EXPECT_EQ(QApplication::focusWidget(), edit(m, "database"));

        // The blanks around the name are typed on purpose: the connection succeeds only if the
        // form trims them.
        typeText(edit(m, "database"), QStringLiteral(" KRNPOSCS "));
        accessKey(m, Qt::Key_T, rec);
        EXPECT_EQ(rec.last().text, QStringLiteral("连接成功!"));
        EXPECT_EQ(rec.last().title, QStringLiteral("提示"));
        EXPECT_EQ(rec.last().icon, platform::Icon::Information);

        edit(m, "database")->clear();
        typeText(edit(m, "database"), QStringLiteral("MISSING"));
        accessKey(m, Qt::Key_T, rec);
        EXPECT_EQ(rec.last().text, QStringLiteral("连接失败!"));
        EXPECT_EQ(rec.last().icon, platform::Icon::Stop);
        pressKey(m, Qt::Key_Escape);
    });
    w.openModal();
    EXPECT_EQ(rec.boxes.size(), 3u);
}

// Checks the field limits first and clears those fields again, then saves. The message box comes
// before the program's end, so both the box and exit code 0 are recorded.
TEST(NetconfigForm, SaveWritesTheFileThenEndsTheProgram)
{
    StartFolder folder;
    testing_support::RecordingDialogs rec;
    testing_support::ExitTrap trap;
    netconfig w;
    whenModal([&](QWidget *m) {
        // A value whose scrambled form would not fit is refused at the field.
        typeText(edit(m, "pwd"), QString(750, QLatin1Char('x')));
        // Of the 750 characters typed, those past the limit are dropped and the earlier ones stay.
        EXPECT_EQ(edit(m, "pwd")->text().size(), scrambler::kMaxBytes);
        edit(m, "pwd")->clear();
        // Chinese characters count two bytes each.
        edit(m, "database")->insert(QString(370, QChar(u'码')));
        // 370 characters make 740 bytes. The first two typed ones bring it to 744; the third is
        // refused, and so is the one-byte x, so 744 is the limit and 372 characters remain.
        for (const QString &t : {QStringLiteral("码"), QStringLiteral("码"), QStringLiteral("码"), QStringLiteral("x")})
            typeChinese(edit(m, "database"), t);
        EXPECT_EQ(edit(m, "database")->text(), QString(372, QChar(u'码')));
        edit(m, "database")->clear();
        serverBox(m)->setCurrentIndex(0);
        typeText(edit(m, "uid"), QStringLiteral(" sa "));
        typeText(edit(m, "pwd"), QStringLiteral("pw;1"));
        edit(m, "pwd")->insert(QStringLiteral("秘密"));   // typed through the input method
        // The space bar clicks inside this call, so the exception from the trapped exit comes out
        // here and can be caught.
        EXPECT_THROW(pressButton(m, "saveButton"), platform::ProcessExit);
        // The trapped exit leaves the window open; hiding it lets openModal return.
        m->hide();
    });
    w.openModal();
    EXPECT_EQ(trap.codes, std::vector<int>{0});
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.last().text, QStringLiteral("保存成功!"));
    EXPECT_EQ(rec.last().icon, platform::Icon::Information);
    const auto saved = core::readNetConfig(folder.path());
    ASSERT_TRUE(saved);
    // Index 0 of the list was (local), the only entry in a folder without settings; the user name
    // was typed with blanks and is stored without them.
    EXPECT_EQ(saved->server, QStringLiteral("(local)"));
    EXPECT_EQ(saved->uid, QStringLiteral("sa"));
    EXPECT_EQ(saved->pwd, QStringLiteral("pw;1秘密"));
    EXPECT_EQ(saved->database, QString());   // save needs no database
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.file(QStringLiteral("netConfig.ini"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A failed save must neither report success nor end the program: the window stays open for another
// try, and no exit code is recorded.
TEST(NetconfigForm, ASaveThatCouldNotWriteSaysSoAndStays)
{
    StartFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("netConfig.ini/x"));   // a folder where the file goes
    testing_support::RecordingDialogs rec;
    testing_support::ExitTrap trap;
    netconfig w;
    whenModal([&](QWidget *m) {
        auto closer = closeAfter(m);
        typeText(edit(m, "database"), QStringLiteral("KRNPOSCS"));
        accessKey(m, Qt::Key_S, rec);
        EXPECT_TRUE(m->isVisible());
        pressKey(m, Qt::Key_Escape);
    });
    w.openModal();
    EXPECT_TRUE(trap.codes.empty());
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.last().title, QStringLiteral("错误"));
    // Only the title is fixed; the text may be any wording other than the success message.
    EXPECT_NE(rec.last().text, QStringLiteral("保存成功!"));
}

// With no settings file, this variant starts from its own defaults in the fields and leaves the
// server list empty, where the normal form offers (local) in the list and blank fields.
TEST(NetconfigForm, TheDatabaseToolsCopyFillsItsDefaults)
{
    StartFolder folder;
    testing_support::RecordingDialogs rec;
    netconfig w(0, netconfig::Variant::DbTool);
    whenModal([&](QWidget *m) {
        auto closer = closeAfter(m);
        EXPECT_EQ(serverBox(m)->count(), 0);
        EXPECT_EQ(serverBox(m)->currentText(), QStringLiteral("(local)"));
        EXPECT_EQ(edit(m, "uid")->text(), QStringLiteral("sa"));
        EXPECT_EQ(edit(m, "pwd")->text(), QString());
        EXPECT_EQ(edit(m, "database")->text(), QStringLiteral("KRNPOSCS"));
        accessKey(m, Qt::Key_T, rec);   // no such database here: fails, after up to 10 s
        pressKey(m, Qt::Key_Escape);
    });
    w.openModal();
    EXPECT_EQ(rec.last().text, QStringLiteral("连接失败!"));
    // Must stay below the 15 s that accessKey waits, or the failure box above could come too late
    // to be recorded.
    EXPECT_EQ(netconfig::dbToolTimeout(), 10);
}

} // namespace
