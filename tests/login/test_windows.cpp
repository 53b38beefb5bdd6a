// The lock, the password form, the login and the main menu as real windows driven by keys.
#include "czy.h"
#include "loginwindows.h"
#include "lock.h"
#include "password.h"
#include "process.h"
#include "shift.h"
#include "sprlogin.h"
#include "sprmain.h"
#include "tillscope.h"
#include "windows.h"
#include "windowtable.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace login_test;
using testing_support::child;
using testing_support::pressKey;
using testing_support::typeText;
using testing_support::whenModal;

namespace {

// The widget that has the focus in its window (whether or not the window is active yet).
bool focused(QWidget *w)
{
    // A null pointer gives false. QWidget::focusWidget() is what the window itself remembers, so
    // the answer does not depend on the desktop activating a test window.
    return w && w->window()->focusWidget() == w;
}

// ---- screen lock ----------------------------------------------------------------------

TEST(LockWindow, OpensAtTheFirstKeystrokeThatMatchesTheTrimmedPassword)
{
    // Declared before the window in each test, so the window is destroyed first and the till's
    // state outlives it.
    TillScope till;
    till.app.UserPassword = password::hash("1234");
    till.setAdminPassword(password::hash("9999"));
    till.app.hotKeysSuspended = false;
    bool suspendedWhileOpen = false, openAfter123 = false;
    QString prompt;
    till::lock w;
    // Set up before openModal(), because that call does not return until the window is closed; the
    // callback does the typing while the window is up.
    whenModal([&](QWidget *m) {
        suspendedWhileOpen = core::app().hotKeysSuspended;
        auto *box = child<QLineEdit>(m, "passwordBox");
        // Inside the callback ASSERT_TRUE returns from the lambda only, not from the test.
        ASSERT_TRUE(focused(box));
        // Trims to "123", which matches neither password. The later "4" makes the text "  1234",
        // which trims to "1234" and opens the lock.
        typeText(box, "  123");
        pressKey(box, Qt::Key_Escape);        // Esc never opens the lock
        openAfter123 = m->isVisible();
        // Qt runs slots in the order they were connected, so the label is read after any slot
        // connected earlier has handled the same change.
        QObject::connect(box, &QLineEdit::textChanged, [&] { prompt = child<QLabel>(m, "prompt")->text(); });
        typeText(box, "4");
    });
    ASSERT_TRUE(w.openModal());
    EXPECT_TRUE(suspendedWhileOpen);
    EXPECT_TRUE(openAfter123);
    EXPECT_TRUE(w.unlocked());
    EXPECT_EQ(prompt, "解锁成功!请稍侯...");
    EXPECT_FALSE(till.app.hotKeysSuspended);   // restored as it was
    EXPECT_TRUE(till.rec.boxes.empty());
}

TEST(LockWindow, AdministratorPasswordOpensItToo)
{
    TillScope till;
    till.app.UserPassword = password::hash("1234");
    // Differs from the operator's "1234", so a match on "9999" can come only from the stored
    // setting.
    till.setAdminPassword(password::legacyForm("9999"));   // an old stored form works as well
    QString prompt;
    till::lock w;
    whenModal([&](QWidget *m) {
        auto *box = child<QLineEdit>(m, "passwordBox");
        QObject::connect(box, &QLineEdit::textChanged, [&] { prompt = child<QLabel>(m, "prompt")->text(); });
        typeText(box, "9999 ");
    });
    w.openModal();
    EXPECT_TRUE(w.unlocked());
    // The two passwords have different success texts, so the prompt shows which of them matched.
    EXPECT_EQ(prompt, "系统管理员解锁成功,请稍候...");
}

// Whoever logged in without a password gets the till back with a text that trims to
// nothing (a space), as the login let them in; the shipped administrator has no password.
// Before anyone logged in, an unlock code that was never installed opens nothing.
TEST(LockWindow, AnEmptyPasswordOpensWithATextThatTrimsToNothing)
{
    struct Case {
        const char *what;
        // -1 means nobody has logged in, 0 is the administrator, and a positive number is an
        // operator's id.
        int uid;
        QString user;
        std::optional<QString> admin;   // nullopt: no setting "ADMIN" at all
        const char *prompt;             // nullptr: stays locked
    };
    // The first and fourth rows differ only in uid: an empty UserPassword counts as a password at
    // 7 but not at -1. The fifth row opens at -1 because there the administrator's stored password
    // is empty, hence the other prompt.
    const Case cases[] = {
        {"an operator without a password", 7, QString(), password::hash("99"), "解锁成功!请稍侯..."},
        {"the administrator without a password", 0, QString(), QString(), "解锁成功!请稍侯..."},
        {"the shipped administrator, no stored password", 0, QString(), std::nullopt, "解锁成功!请稍侯..."},
        {"before login, no unlock code", -1, QString(), password::hash("99"), nullptr},
        {"before login, the administrator without a password", -1, QString(), QString(),
         "系统管理员解锁成功,请稍候..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TillScope till;
        till.app.uid = c.uid;
        till.app.UserPassword = c.user;
        if (c.admin)
            till.setAdminPassword(*c.admin);
        else
            till.tdb->exec("DELETE FROM TabSetting WHERE SettingId = 'ADMIN'");
        bool lockedAtFirst = false, openAfterSpace = false;
        QString prompt;
        till::lock w;
        whenModal([&](QWidget *m) {
            // Read before any typing: an empty password must not open the lock by itself, only
            // after a change of the text.
            lockedAtFirst = !w.unlocked();
            auto *box = child<QLineEdit>(m, "passwordBox");
            QObject::connect(box, &QLineEdit::textChanged, [&] { prompt = child<QLabel>(m, "prompt")->text(); });
            typeText(box, " ");
            openAfterSpace = m->isVisible();
            // Where the lock has to stay shut, the callback still needs a way to end the modal
            // loop. It puts a known password into the session and types that; the lock compares
            // with the current UserPassword, not with a copy taken when it opened.
            if (openAfterSpace) {
                till.app.UserPassword = password::hash("ok");
                box->clear();
                typeText(box, "ok");
            }
        });
        w.openModal();
        EXPECT_TRUE(lockedAtFirst);
        // A null prompt marks the one row that must still be locked after the space, so both sides
        // are true there and false in the others.
        EXPECT_EQ(openAfterSpace, c.prompt == nullptr);
        EXPECT_TRUE(w.unlocked());
        // In the locked row the prompt comes from the "ok" that ended the loop and says nothing
        // about the case.
        if (c.prompt)
            EXPECT_EQ(prompt, QString::fromUtf8(c.prompt));
        EXPECT_TRUE(till.rec.boxes.empty());
    }
}

TEST(LockWindow, ADatabaseFailureKeepsItLockedWithoutABox)
{
    TillScope till;
    till.app.uid = 7;
    till.app.UserPassword = password::hash("1234");
    till.setAdminPassword(QString());
    // Collects the exit codes asked for while it is in scope; an empty list at the end means
    // nothing tried to end the program.
    testing_support::ExitTrap trap;
    bool lockedWithoutDb = false;
    till::lock w;
    whenModal([&](QWidget *m) {
        auto *box = child<QLineEdit>(m, "passwordBox");
        // the database goes away: typing goes on, nothing ends the program
        till.tdb->exec("DROP TABLE TabSetting");
        typeText(box, "x");
        pressKey(box, Qt::Key_Backspace);
        typeText(box, " ");
        // With the table gone three texts have been tried: "x", the empty box after Backspace, and
        // a space that trims to nothing. A failed read must not be taken for an empty
        // administrator password.
        lockedWithoutDb = !w.unlocked() && m->isVisible();
        box->clear();
        // The operator's password still opens the lock, since it is held in app.UserPassword and
        // needs no table.
        typeText(box, "1234");
    });
    w.openModal();
    EXPECT_TRUE(lockedWithoutDb);
    EXPECT_TRUE(w.unlocked());
    EXPECT_TRUE(trap.codes.empty());
    EXPECT_TRUE(till.rec.boxes.empty());
}

TEST(LockWindow, OnlyTheWholeTextOpensIt)
{
    // Each text arrives in one change of the box, as a paste does.
    struct Case {
        const char *what;
        QString user, admin;
        const char *text;
        bool opens;
    };
    // Each stored form is tried with a text one or more characters too long or too short, so a
    // comparison that stops at the shorter length would show up. The last row checks that an empty
    // stored password does not accept just any text.
    const Case cases[] = {
        {"longer than the password", password::hash("1234"), {}, "12345", false},
        {"a beginning of it", password::hash("1234"), {}, "123", false},
        {"old form, longer", password::legacyForm("1234"), {}, "12345", false},
        {"old form, a beginning", password::legacyForm("1234"), {}, "12", false},
        {"old form, blanks around it", password::legacyForm("1234"), {}, " 1234 ", true},
        {"administrator's, longer", password::hash("1"), password::legacyForm("99"), "999", false},
        {"administrator's, a beginning", password::hash("1"), password::hash("99"), "9", false},
        {"administrator's", password::hash("1"), password::hash("99"), "99", true},
        {"an empty stored password", QString(), password::hash("99"), "x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TillScope till;
        till.app.UserPassword = c.user;
        till.setAdminPassword(c.admin);
        till::lock w;
        // start() and show() instead of openModal(): no modal loop runs, so the test body itself
        // can change the box and look at the result.
        ASSERT_TRUE(w.start());
        w.show();
        // setText() makes a single change. Typed key by key, "12345" would pass through "1234" and
        // open the lock on the way, which is why keystrokes cannot be used here.
        child<QLineEdit>(&w, "passwordBox")->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(w.unlocked(), c.opens);
        // The hot keys stay suspended exactly as long as the lock is shut, so a refused text must
        // leave them suspended.
        EXPECT_EQ(till.app.hotKeysSuspended, !c.opens);
        w.hide();
    }
}

// ---- password form ----------------------------------------------------------------------

TEST(PasswordForm, OperatorChangesTheOwnPasswordTrimmed)
{
    TillScope till;
    const int anna = till.tdb->addOperator("ANNA", "早班", password::hash("old"));
    till.app.uid = anna;
    till.app.UserPassword = password::hash("old");
    // The argument chooses the mode: -2 changes the password of whoever is logged in, -1 adds an
    // operator, and an existing id edits that operator.
    till::czy w(-2);
    EXPECT_EQ(w.windowTitle(), "修改密码");
    whenModal([&](QWidget *m) {
        EXPECT_FALSE(child<QLineEdit>(m, "name")->isVisible());
        EXPECT_EQ(child<QLineEdit>(m, "memo")->text(), "早班");
        // The blanks sit on different sides in the two boxes. Both trim to "new1", so they count
        // as equal and "new1" is what gets stored.
        typeText(child<QLineEdit>(m, "password1"), " new1");
        typeText(child<QLineEdit>(m, "password2"), "new1  ");
        testing_support::screenshot(m, "czy.png");
        child<QPushButton>(m, "okButton")->click();
    });
    w.openModal();
    const QString stored = till.tdb->scalar("SELECT userPassword FROM TabUser WHERE userId = ?", {anna}).toString();
    EXPECT_TRUE(password::isHashed(stored));
    EXPECT_TRUE(password::verify("new1", stored));
    // The session must hold the very string that was written, not just one that verifies the same
    // password.
    EXPECT_EQ(till.app.UserPassword, stored);
    EXPECT_TRUE(till.rec.boxes.empty());
}

TEST(PasswordForm, InputErrorsKeepTheWindowOpen)
{
    TillScope till;
    const int anna = till.tdb->addOperator("ANNA", "", password::hash("old"));
    till.app.uid = anna;
    // Keeps the exact string, so the last check can tell an untouched session from one given a new
    // hash.
    const QString before = till.app.UserPassword = password::hash("old");
    std::vector<bool> openAfter;
    int focusOnFirst = 0;
    till::czy w(-2);
    whenModal([&](QWidget *m) {
        auto *p1 = child<QLineEdit>(m, "password1");
        auto *p2 = child<QLineEdit>(m, "password2");
        child<QPushButton>(m, "okButton")->click();                  // empty password
        openAfter.push_back(m->isVisible());
        typeText(p1, "abc");
        typeText(p2, "abd");
        child<QPushButton>(m, "okButton")->click();                  // different
        openAfter.push_back(m->isVisible());
        // The bool adds 0 or 1. After the mismatch the focus has to be back in the first password
        // box, which makes the expected total 1.
        focusOnFirst += focused(p1);
        // longer than the stored form allows: the field takes no more
        p1->clear();
        typeText(p1, QString(35, 'x'));
        // 35 characters are typed and 30 stay.
        EXPECT_EQ(p1->text().size(), 30);
        p1->clear();
        // The limit counts bytes, not characters: 20 characters would be 40 bytes, and the 30
        // allowed hold 15 of them.
        for (int i = 0; i < 20; ++i) {                                // 收: two bytes each
            // Key code 0 with the character as the event's text: QLineEdit inserts the text, so no
            // key for the character is needed.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x6536)));
            QApplication::sendEvent(p1, &press);
        }
        EXPECT_EQ(p1->text().size(), 15);
        child<QPushButton>(m, "cancelButton")->click();
    });
    w.openModal();
    EXPECT_EQ(openAfter, (std::vector<bool>{true, true}));
    EXPECT_EQ(focusOnFirst, 1);
    // Two entries exactly: the cancel at the end adds no question about saving.
    EXPECT_EQ(till.rec.texts(), (QStringList{"密码不允许为空！", "两次密码不一样！请重新输入！"}));
    EXPECT_EQ(till.rec.boxes[0].title, "错误");
    EXPECT_EQ(till.rec.boxes[1].title, "提示");
    EXPECT_EQ(till.app.UserPassword, before);
}

TEST(PasswordForm, FailedWriteLeavesTheSessionPasswordAsItWas)
{
    TillScope till;
    const int anna = till.tdb->addOperator("ANNA", "", password::hash("old"));
    till.app.uid = anna;
    const QString before = till.app.UserPassword = password::hash("old");
    // SQLite's RAISE(ABORT) makes the UPDATE fail with an error while reads go on working, so the
    // form loads normally and fails only on the write.
    till.tdb->exec("CREATE TRIGGER no_update BEFORE UPDATE ON TabUser BEGIN SELECT RAISE(ABORT, 'refused'); END");
    till::czy w(-2);
    whenModal([&](QWidget *m) {
        typeText(child<QLineEdit>(m, "password1"), "new");
        typeText(child<QLineEdit>(m, "password2"), "new");
        child<QPushButton>(m, "okButton")->click();
    });
    w.openModal();
    // The session password may change only once the write has succeeded. Otherwise the lock would
    // expect a password that the next login, which reads the database, does not know.
    EXPECT_EQ(till.app.UserPassword, before);
    ASSERT_EQ(till.rec.boxes.size(), 2u);   // the database error, in its two boxes
    EXPECT_EQ(till.rec.boxes[1].title, "发生错误");
}

TEST(PasswordForm, AdministratorPasswordIsWrittenAndAddingChecksTheName)
{
    TillScope till;
    // For uid 0 the password lives in the ADMIN row of TabSetting and not in TabUser, so the same
    // form writes to another table.
    till.app.uid = 0;
    {
        // The inner block destroys this form before the second one is created.
        till::czy w(-2);
        whenModal([&](QWidget *m) {
            EXPECT_FALSE(child<QLineEdit>(m, "memo")->isEnabled());
            typeText(child<QLineEdit>(m, "password1"), "boss");
            typeText(child<QLineEdit>(m, "password2"), "boss");
            child<QPushButton>(m, "okButton")->click();
        });
        w.openModal();
    }
    const QString admin = till.tdb->scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = 'ADMIN'").toString();
    EXPECT_TRUE(password::verify("boss", admin));
    EXPECT_EQ(till.app.UserPassword, admin);

    till.tdb->addOperator("BO", "", password::hash("x"));
    // An argument that is not a number falls back to -1, the mode that adds an operator.
    till::czy add(QVariant("不是数字"));
    EXPECT_EQ(add.userid, -1);
    whenModal([&](QWidget *m) {
        typeText(child<QLineEdit>(m, "name"), "bo");               // turned to upper case
        EXPECT_EQ(child<QLineEdit>(m, "name")->text(), "BO");
        typeText(child<QLineEdit>(m, "password1"), "p");
        typeText(child<QLineEdit>(m, "password2"), "p");
        // Stops on the name: "bo" became "BO", which already exists. The form stays open with both
        // passwords kept, so after the name is changed to "CY" the second click saves.
        child<QPushButton>(m, "okButton")->click();
        child<QLineEdit>(m, "name")->setText("CY");
        child<QPushButton>(m, "okButton")->click();
    });
    add.openModal();
    EXPECT_EQ(till.rec.texts(), QStringList{"操作员账号已存在！"});
    EXPECT_TRUE(password::verify("p", till.tdb->scalar("SELECT userPassword FROM TabUser WHERE userName = 'CY'").toString()));
}

TEST(PasswordForm, EditingAnOperatorByIdChangesOnlyThePassword)
{
    TillScope till;
    const int bo = till.tdb->addOperator("BO", "晚班", password::hash("x"));
    // The form edits someone else here, so the session gets a password of its own that must
    // survive the save.
    const QString session = till.app.UserPassword = password::hash("mine");
    // The id arrives as text and is still taken as a number.
    till::czy w(QVariant(QString::number(bo)));
    EXPECT_EQ(w.userid, bo);
    EXPECT_EQ(w.windowTitle(), "操作员");
    whenModal([&](QWidget *m) {
        auto *name = child<QLineEdit>(m, "name");
        auto *memo = child<QLineEdit>(m, "memo");
        EXPECT_EQ(name->text(), "BO");
        EXPECT_EQ(memo->text(), "晚班");
        EXPECT_FALSE(name->isEnabled());
        EXPECT_FALSE(memo->isEnabled());
        EXPECT_TRUE(focused(child<QLineEdit>(m, "password1")));
        typeText(child<QLineEdit>(m, "password1"), "new");
        typeText(child<QLineEdit>(m, "password2"), "new");
        child<QPushButton>(m, "okButton")->click();
    });
    w.openModal();
    EXPECT_TRUE(till.rec.boxes.empty());
    EXPECT_TRUE(password::verify("new", till.tdb->scalar("SELECT userPassword FROM TabUser WHERE userId = ?", {bo}).toString()));
    EXPECT_EQ(till.tdb->scalar("SELECT userName FROM TabUser WHERE userId = ?", {bo}).toString(), "BO");
    EXPECT_EQ(till.tdb->scalar("SELECT userMemo FROM TabUser WHERE userId = ?", {bo}).toString(), "晚班");
    EXPECT_EQ(till.app.UserPassword, session);   // another operator's password is not the session's

    // an id without a row: the name is empty and the save stops on it
    till::czy missing(QVariant(bo + 100));
    // No name could be loaded for this id, and the passwords are valid, so the empty name is the
    // one thing that can stop the save. The form stays open and has to be cancelled.
    whenModal([&](QWidget *m) {
        typeText(child<QLineEdit>(m, "password1"), "p");
        typeText(child<QLineEdit>(m, "password2"), "p");
        child<QPushButton>(m, "okButton")->click();
        EXPECT_TRUE(m->isVisible());
        child<QPushButton>(m, "cancelButton")->click();
    });
    missing.openModal();
    EXPECT_EQ(till.rec.texts(), QStringList{"操作员不允许为空！"});
}

TEST(PasswordForm, AFailedAdministratorWriteIsReportedAndTheSessionKeepsItsPassword)
{
    TillScope till;
    till.app.uid = 0;
    const QString before = till.app.UserPassword = password::hash("old");
    till.setAdminPassword(before);
    // INSERT and UPDATE are both blocked, so the write fails whichever of them it uses. The
    // triggers come after setAdminPassword(), which has to write the row itself.
    till.tdb->exec("CREATE TRIGGER no_setting_insert BEFORE INSERT ON TabSetting BEGIN SELECT RAISE(ABORT, 'refused'); END");
    till.tdb->exec("CREATE TRIGGER no_setting_update BEFORE UPDATE ON TabSetting BEGIN SELECT RAISE(ABORT, 'refused'); END");
    till::czy w(-2);
    whenModal([&](QWidget *m) {
        typeText(child<QLineEdit>(m, "password1"), "boss");
        typeText(child<QLineEdit>(m, "password2"), "boss");
        child<QPushButton>(m, "okButton")->click();
    });
    w.openModal();
    ASSERT_EQ(till.rec.boxes.size(), 2u);   // the database error, in its two boxes
    EXPECT_EQ(till.rec.boxes[1].title, "发生错误");
    EXPECT_EQ(till.app.UserPassword, before);
    // The old value must still be in the row: a failed write may not leave it deleted or half
    // replaced.
    EXPECT_EQ(till.tdb->scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = 'ADMIN'").toString(), before);
}

TEST(PasswordForm, CloseBoxAsksAndClosesEvenWhenTheSaveStops)
{
    TillScope till;
    till.app.uid = till.tdb->addOperator("ANNA", "", password::hash("old"));
    // The answer given to the question that closing the window raises.
    till.rec.answers = {platform::Answer::Yes};
    till::czy w(-2);
    whenModal([&](QWidget *m) {
        typeText(child<QLineEdit>(m, "password1"), "a");
        typeText(child<QLineEdit>(m, "password2"), "b");
        // Closing asks whether to save. Yes starts the save, which stops on "a" against "b" with
        // its message, and unlike the OK button the window then closes all the same.
        m->close();
    });
    w.openModal();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(till.rec.texts(), (QStringList{"是否保存？", "两次密码不一样！请重新输入！"}));
    EXPECT_EQ(till.rec.boxes[0].icon, platform::Icon::Question);
}

// A control character pasted into a box of the operator form is refused with the form's
// own message, before the name's check or the write sends anything, on either driver.
class PasswordFormOnDrivers : public ::testing::TestWithParam<Engine> {};

TEST_P(PasswordFormOnDrivers, APastedControlCharacterIsRefusedBeforeAnythingIsSent)
{
    TillScope till(GetParam());
    till.app.uid = 0;
    std::vector<bool> openAfter;
    int focusedOnTheBox = 0;
    till::czy add(-1);
    whenModal([&](QWidget *m) {
        auto paste = [](QLineEdit *box, const QString &text) {
            box->setFocus();
            box->clear();
            QGuiApplication::clipboard()->setText(text);
            // A real Ctrl+V sends the text through the box's own paste handling, which setText()
            // would bypass.
            pressKey(box, Qt::Key_V, Qt::ControlModifier);
        };
        auto *name = child<QLineEdit>(m, "name");
        auto *p1 = child<QLineEdit>(m, "password1");
        auto *p2 = child<QLineEdit>(m, "password2");
        auto *memo = child<QLineEdit>(m, "memo");
        // Clicks OK, then notes whether the form is still open and whether the refused box has the
        // focus. The last call passes nullptr because nothing is refused, so it adds nothing to
        // the count.
        auto ok = [&](QLineEdit *refused) {
            child<QPushButton>(m, "okButton")->click();
            openAfter.push_back(m->isVisible());
            focusedOnTheBox += refused && focused(refused);
        };
        paste(name, QStringLiteral("C") + QChar(0) + QStringLiteral("Y"));
        // The zero character counts as one, so the length is 3. Had the box dropped it, the form
        // would see a valid "CY" and the refusal would not be tested.
        EXPECT_EQ(name->text().size(), 3) << "the box did not take the pasted text";
        typeText(p1, "p");
        typeText(p2, "p");
        ok(name);
        // Each box is put right before the next one is spoiled, so every click fails for one
        // reason only and the messages come in a known order.
        name->setText("CY");
        paste(memo, QStringLiteral("早\t班"));
        ok(memo);
        memo->setText("早班");
        // Both boxes get the same text, so it cannot be the check for different passwords that
        // stops the save.
        paste(p1, QStringLiteral("p") + QChar(0));
        paste(p2, QStringLiteral("p") + QChar(0));
        ok(p1);
        p1->setText("p");
        p2->setText("p");
        ok(nullptr);
    });
    add.openModal();
    EXPECT_EQ(openAfter, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(focusedOnTheBox, 3);
    EXPECT_EQ(till.rec.texts(), (QStringList{"操作员帐号不能包含控制字符！", "说明不能包含控制字符！", "密码不能包含控制字符！"}));
    EXPECT_EQ(till.rec.last().title, "错误");
    // The three refused clicks added no row; the single one comes from the last click.
    EXPECT_EQ(till.tdb->scalar("SELECT COUNT(*) FROM TabUser").toInt(), 1);
    EXPECT_EQ(till.tdb->scalar("SELECT userMemo FROM TabUser WHERE userName = 'CY'").toString(), "早班");
}

// GoogleTest runs a TEST_P only for the parameters its suite is instantiated with, so without this
// line the test above would not run.
INSTANTIATE_FOR_DRIVERS(PasswordFormOnDrivers);

// ---- login window ---------------------------------------------------------------------

TEST(LoginWindow, StartupLoginAsksTheFloatAndOpensTheShift)
{
    TillScope till;
    const int anna = till.tdb->addOperator("ANNA", "早班", password::hash("1111"));
    till.setAdminPassword(password::hash("9"));
    till::sprlogin w(1);
    // Starts with the failing value, so a callback that does not run cannot pass for success.
    bool enterInNameLoggedIn = true;
    whenModal([&](QWidget *m) {
        auto *name = child<QComboBox>(m, "operatorBox");
        EXPECT_EQ(name->currentText(), "Admin");
        EXPECT_EQ(child<QLabel>(m, "warehouse")->text(), "默认仓库： [01]总店");
        name->setCurrentText("ANNA");
        // Return in the operator box must not log in, as no password has been typed yet.
        pressKey(name->lineEdit(), Qt::Key_Return);
        enterInNameLoggedIn = !m->isVisible();
        auto *pw = child<QLineEdit>(m, "passwordBox");
        pw->setFocus();
        typeText(pw, "1112");
        // "1112" is wrong: a message is recorded, the window stays, and the focus is back in the
        // password box for the next try.
        pressKey(pw, Qt::Key_Return);
        EXPECT_TRUE(focused(pw));
        pw->clear();
        typeText(pw, "1111");
        // Nested, and set up before the Return that logs in: that key press opens the float form
        // and does not come back until the form is closed.
        whenModal([&](QWidget *f) {
            auto *amount = child<QLineEdit>(f, "amount");
            EXPECT_EQ(f->findChild<QPushButton *>("exitButton"), nullptr);   // no way out at start-up
            typeText(amount, "-5");
            child<QPushButton>(f, "okButton")->click();
            EXPECT_TRUE(f->isVisible());
            // Selected so that typing replaces the refused amount; otherwise "50" would be added
            // to "-5".
            amount->selectAll();
            typeText(amount, "50");
            testing_support::screenshot(f, "float.png");
            child<QPushButton>(f, "okButton")->click();
        });
        pressKey(pw, Qt::Key_Return);
    });
    w.openModal();
    EXPECT_FALSE(enterInNameLoggedIn);
    EXPECT_EQ(till.rec.texts(), (QStringList{"密码错误!", "初始金额不能为负数！"}));
    EXPECT_EQ(till.app.uid, anna);
    // The display name is the operator's name with the memo in brackets.
    EXPECT_EQ(till.app.UserName, "ANNA(早班)");
    EXPECT_EQ(till.app.POSiniMoney, Money::fromInt(50));
    EXPECT_EQ(till.app.SBdate.size(), 23);
    EXPECT_EQ(till.tdb->scalar("SELECT COUNT(*) FROM TabShift WHERE status = '上班'").toInt(), 1);
}

TEST(LoginWindow, TheAdministratorsOldFormIsReplacedOnlyWhereNothingChangedMeanwhile)
{
    for (const bool changedMeanwhile : {false, true}) {
        TillScope till;
        till.setAdminPassword(password::legacyForm("9"));
        // Kept in a variable because the stored value is later compared as a string with exactly
        // this hash.
        const QString changed = password::hash("8");
        till::sprlogin w(1);
        whenModal([&](QWidget *m) {
            EXPECT_EQ(child<QComboBox>(m, "operatorBox")->currentText(), "Admin");
            auto *pw = child<QLineEdit>(m, "passwordBox");
            pw->setFocus();
            typeText(pw, "9");
            // The float form is open after the password was accepted and before the login is
            // complete, which leaves room for another till's change.
            whenModal([&](QWidget *f) {
                // another till sets the administrator's password while the float is asked
                if (changedMeanwhile)
                    till.setAdminPassword(changed);
                typeText(child<QLineEdit>(f, "amount"), "10");
                child<QPushButton>(f, "okButton")->click();
            });
            pressKey(pw, Qt::Key_Return);
        });
        w.openModal();
        EXPECT_EQ(till.app.uid, 0) << changedMeanwhile;
        const QString stored =
            till.tdb->scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = 'ADMIN'").toString();
        if (changedMeanwhile) {
            // The other till's hash of "8" has to survive. Writing a new form of "9" over it would
            // bring the old password back.
            EXPECT_EQ(stored, changed);
        } else {
            EXPECT_TRUE(password::isHashed(stored));
            EXPECT_TRUE(password::verify("9", stored));
            // After the replacement the session holds the new form too, so it still agrees with
            // the database.
            EXPECT_EQ(till.app.UserPassword, stored);
        }
    }
}

TEST(LoginWindow, WithoutAdministratorPasswordItStartsOnAdminAndCancelWritesNothing)
{
    TillScope till;
    // A value other than zero, so that the reset expected after the cancel can be seen.
    till.app.posjb = Money::fromInt(7);
    till::sprlogin w(1);
    whenModal([&](QWidget *m) {
        // The administrator is preselected, so the cursor starts in the password box and not in
        // the operator's name.
        EXPECT_TRUE(focused(child<QLineEdit>(m, "passwordBox")));
        pressKey(child<QLineEdit>(m, "passwordBox"), Qt::Key_Escape);
    });
    w.openModal();
    EXPECT_EQ(till.app.uid, -1);
    EXPECT_EQ(till.app.posjb, Money());
    EXPECT_EQ(till.tdb->scalar("SELECT COUNT(*) FROM TabShift").toInt(), 0);
}

TEST(LoginWindow, NetworkSettingsLinkOpensTheConnectionFormWithoutArgument)
{
    TillScope till;
    std::vector<QVariantList> opened;
    // Stands in for the real connection form: it opens nothing and keeps the arguments of each
    // call, so both the number of calls and the empty argument list can be checked.
    platform::registerWindow("netconfig", [&](const QVariantList &args) {
        opened.push_back(args);
        return QVariant();
    });
    till::sprlogin w(1);
    whenModal([&](QWidget *m) {
        auto *link = child<QLabel>(m, "netconfigLink");
        EXPECT_EQ(link->text(), "网络设置");
        QTest::mouseClick(link, Qt::LeftButton);
        child<QPushButton>(m, "cancelButton")->click();
    });
    w.openModal();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isEmpty());
    EXPECT_EQ(till.app.uid, -1);
}

TEST(LoginWindow, AnUnreadableAdministratorPasswordEndsTheProgram)
{
    TillScope till;
    till.tdb->exec("DROP TABLE TabSetting");
    testing_support::ExitTrap trap;
    till::sprlogin w(1);
    // start() is called directly, so the exception that stands for the end of the program reaches
    // EXPECT_THROW without crossing a modal event loop.
    EXPECT_THROW(w.start(), platform::ProcessExit);
    // Code 1 marks the end after a failure; the menu's exit button ends with 0.
    EXPECT_EQ(trap.codes, std::vector<int>{1});
    EXPECT_EQ(till.rec.last().text, "连接数据库发生错误，请先创建数据库！");
    EXPECT_EQ(till.rec.last().title, "发生错误");
}

// ---- main menu ------------------------------------------------------------------------

TEST(MainMenu, StatusLineSaleWithoutSaleScreenAndExit)
{
    TillScope till;
    till.app.UserName = "ANNA(早班)";
    till.app.UserLoginTime = "2026/12/20 08:00:00";
    till::sprmain menu;
    // Modeless, so the call returns at once and the test can work the menu from its own body.
    ASSERT_TRUE(menu.openModeless());
    EXPECT_EQ(till::sprmain::instance(), &menu);
    EXPECT_EQ(child<QLabel>(&menu, "value2")->text(), "操作员：");   // before the first tick
    EXPECT_EQ(menu.clock()->interval(), 1000);
    // Called by hand instead of waiting a second for the clock; this is what fills in the operator
    // and the login time.
    menu.tick();
    EXPECT_EQ(child<QLabel>(&menu, "value2")->text(), "ANNA(早班)");
    EXPECT_EQ(child<QLabel>(&menu, "value3")->text(), "2026/12/20 08:00:00");
    EXPECT_TRUE(child<QLabel>(&menu, "value1")->text().contains('#'));
    EXPECT_EQ(child<QLabel>(&menu, "title")->text(), "Pellmore软件公司POS零售系统");

    // This test registers no sale window, so the button has nothing to open: it reports that and
    // the menu stays up.
    child<QPushButton>(&menu, "saleButton")->click();
    EXPECT_EQ(till.rec.texts(), QStringList{"前台收银程序尚未安装！"});
    EXPECT_TRUE(child<QPushButton>(&menu, "saleButton")->isVisible());

    // a layout that is missing: the message and no editor
    till::modifyreport("交班报表", &menu);
    EXPECT_EQ(till.rec.last().text, "报表文件不存在,可能被破坏,请重新安装或与管理员联系!");

    testing_support::ExitTrap trap;
    EXPECT_THROW(child<QPushButton>(&menu, "exitButton")->click(), platform::ProcessExit);
    EXPECT_EQ(trap.codes, std::vector<int>{0});
    // The trapped exit leaves the menu on the screen, so the test takes it down itself.
    menu.hide();
}

TEST(MainMenu, PasswordButtonAndTheLayoutMenuOpenTheirWindows)
{
    TillScope till;
    till.app.uid = till.tdb->addOperator("ANNA", "早班", password::hash("1"));
    // The menu's buttons find their windows through this registration, so it comes before any
    // click.
    till::registerTillWindows();
    till::sprmain menu;
    ASSERT_TRUE(menu.openModeless());

    QString title;
    bool nameHidden = false;
    whenModal([&](QWidget *m) {
        title = m->windowTitle();
        nameHidden = !child<QLineEdit>(m, "name")->isVisible();
        child<QPushButton>(m, "cancelButton")->click();
    });
    child<QPushButton>(&menu, "passwordButton")->click();
    EXPECT_EQ(title, "修改密码");
    EXPECT_TRUE(nameHidden);

    // 编辑报表: a shortcut menu of the two layouts; the receipt's is missing here
    QStringList entries;
    // A popup menu is not a modal window and its own loop holds up the click, so a timer that
    // fires inside that loop looks for it every 10 ms.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        // Stopped before an entry is triggered: the action may run code that handles timer events,
        // and the slot must not be entered twice.
        poll.stop();
        for (QAction *a : popup->actions())
            entries << a->text();
        // The first entry is the receipt's layout, so the one message expected below comes from
        // it.
        popup->actions().first()->trigger();
        // trigger() runs the action but does not close the menu; closing it ends the loop and lets
        // the click on reportButton return.
        popup->close();
    });
    poll.start();
    child<QPushButton>(&menu, "reportButton")->click();
    EXPECT_EQ(entries, (QStringList{"前台小票", "交班报表"}));
    EXPECT_EQ(till.rec.texts(), QStringList{"报表文件不存在,可能被破坏,请重新安装或与管理员联系!"});
    EXPECT_EQ(till.rec.last().title, "错误");
    menu.hide();
}

} // namespace
