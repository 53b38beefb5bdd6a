// The password form on an embedded database that another program holds locked.
#include "busywait.h"
#include "czy.h"
#include "password.h"
#include "tillscope.h"
#include "wait.h"
#include "windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using namespace login_test;
using testing_support::child;
using testing_support::typeText;
using testing_support::whenModal;

// Holds an exclusive lock through a second connection while the password form first opens and then
// saves, and counts the busy waits each step begins. A hook on the message boxes notes the wait
// text showing at that moment. The lock is released between the two steps, because the form has to
// load normally before its save can be blocked.
TEST(PasswordForm, OnALockedDatabaseEachStepWaitsOnceShowingTheWaitMessageThenReports)
{
    TillScope till;
    const int anna = till.tdb->addOperator("ANNA", "", password::hash("old"));
    till.app.uid = anna;
    const QString before = till.app.UserPassword = password::hash("old");
    QSqlDatabase db = till.app.db();
    platform::installBusyWait(db, 300);
    core::win::installBusyWaitMessage();
    QStringList waitAtBox;
    // The text is captured while the box is up; checking after the step would be too late, as the
    // message is cleared again.
    till.rec.onMessage = [&](const testing_support::ShownBox &) { waitAtBox << core::win::waitText(); };
    QSqlDatabase other = till.tdb->connect();
    QSqlQuery lock(other);

    // Opening: the form's reads wait one time-out together, then the error shows.
    ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
    // The counter is a running total, so each step is measured as a difference from a value taken
    // just before it.
    int waits = platform::busyWaitsBegun();
    {
        till::czy w(-2);
        EXPECT_FALSE(w.openModal());   // not opened
    }
    EXPECT_EQ(platform::busyWaitsBegun() - waits, 1);
    ASSERT_FALSE(till.rec.boxes.empty());
    // value(0) gives an empty string for an empty list, so a missing box fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(waitAtBox.value(0), "正在汇总数据，请稍候...");
    ASSERT_TRUE(lock.exec("COMMIT"));
    // The message need not vanish at once: qWaitFor keeps the event loop running until it does,
    // for up to 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return core::win::waitText().isEmpty(); }, 5000));

    // Saving: the form opened, then the other program takes the lock.
    till.rec.boxes.clear();
    waitAtBox.clear();
    till::czy w(-2);
    // The handler is set up before openModal(), which does not return until the form closes.
    whenModal([&](QWidget *m) {
        ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE")) << lock.lastError().text().toStdString();
        typeText(child<QLineEdit>(m, "password1"), "new");
        typeText(child<QLineEdit>(m, "password2"), "new");
        waits = platform::busyWaitsBegun();
        child<QPushButton>(m, "okButton")->click();
        EXPECT_EQ(platform::busyWaitsBegun() - waits, 1);
        // A form that stayed open after the failed save must be cancelled, or openModal() would
        // not return.
        if (m->isVisible())
            child<QPushButton>(m, "cancelButton")->click();
    });
    w.openModal();
    ASSERT_TRUE(lock.exec("COMMIT"));
    ASSERT_EQ(till.rec.boxes.size(), 2u) << till.rec.texts().join('|').toStdString();   // DataErr's two boxes
    EXPECT_EQ(till.rec.boxes[1].title, "发生错误");
    EXPECT_EQ(waitAtBox.value(0), "正在汇总数据，请稍候...");
    EXPECT_EQ(till.app.UserPassword, before);
    // The old password must survive in both places: in the running program, checked above, and in
    // the table.
    EXPECT_TRUE(password::verify("old", till.tdb->scalar("SELECT userPassword FROM TabUser WHERE userId = ?", {anna}).toString()));
    platform::setBusyWaitHook({});
}
