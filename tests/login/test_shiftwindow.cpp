// The shift report window: its rows, the handover through the float dialog and the login,
// and closing the shift.
#include "connection.h"
#include "password.h"
#include "tables.h"
#include "process.h"
#include "shift.h"
#include "sprsyrb.h"
#include "tillscope.h"
#include "windows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace login_test;
using testing_support::pressKey;
using testing_support::typeText;
using testing_support::whenModal;

namespace {

// Sets up a till in the middle of ANNA's shift: the shift row in the database, the same operator,
// start and float in till.app, and one cash sale. The tests then drive the real windows over it,
// with message boxes recorded in till.rec instead of shown.
class ShiftWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        anna = till.tdb->addOperator("ANNA", "早班", password::hash("1111"));
        bo = till.tdb->addOperator("BO", "晚班", password::hash("2222"));
        // Opens the shift under the name tillName gives, the one a handover or a close will look
        // for. The sale is written afterwards, so it falls into the period that begins at the
        // start taken over into SBdate.
        const auto opened = till::openShift(till.tdb->db(), till::tillName(), anna, Money::fromInt(100));
        ASSERT_TRUE(opened.ok());
        till.app.uid = anna;
        till.app.UserName = "ANNA(早班)";
        till.app.SBdate = opened->startdate;
        till.app.POSiniMoney = Money::fromInt(100);
        // a cash sale of 25 in the shift
        till.tdb->exec("INSERT INTO TabSell (sellCodeNumber, sellUser, cwhcode, sellCustomer, sellMoneyCount, "
                       "sellMoneyPay, sellMoneyShort, sellMethod, selltype, sellMemo) VALUES ('LS1', ?, '01', -1, ?, ?, ?, 1, 1, '前台销售')",
                       {anna, till.tdb->money(Money::fromInt(25)), till.tdb->money(Money::fromInt(25)), till.tdb->money(Money())});
        till.tdb->exec("INSERT INTO TabSellPay (PayCodeNumber, userid, PayMethod, PayMoney, selltype) VALUES ('LS1', ?, -1, ?, 0)",
                       {anna, till.tdb->money(Money::fromInt(25))});
    }
    // The shop registers the sale function (as the shipped database does) and grants it
    // to `granted`; the till's cached function list is read as at start-up.
    void registerSale(std::initializer_list<int> granted)
    {
        till.tdb->exec("INSERT INTO TabPermit (id, ModelName, ModelType) VALUES (3, '前台POS销售', 'C')");
        for (int user : granted)
            till.tdb->exec("INSERT INTO tabTouchPermit (PermitId, UserId) VALUES (3, ?)", {user});
        // Has to come after the inserts: the function list is read once into the cache, and a
        // right granted later would not be in it.
        readCache();
    }
    // The start-up cache, the function list with it.
    void readCache()
    {
        till.app.ODBCConn = core::adoptConnection(till.tdb->name());
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(OpenData());
    }
    QString status(int user)
    {
        return till.tdb->scalar("SELECT status FROM TabShift WHERE userid = ?", {user}).toString();
    }
    TillScope till;
    int anna = 0, bo = 0;
};

TEST_F(ShiftWindow, ViewModeShowsTheRowsAndSetsTheExpectedCash)
{
    // Without an argument the window only shows the report: it has no button for closing the
    // shift, and gType stays empty. The tests below pass "C" for the mode that can hand over or
    // close.
    till::sprsyrb w;
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.windowTitle(), "当前报表");
    // isVisibleTo asks whether the button would show along with the window. Plain isVisible would
    // be false here for all buttons, as the window has not been shown yet.
    EXPECT_FALSE(w.findChild<QPushButton *>("closeShiftButton")->isVisibleTo(&w));
    auto *list = w.findChild<QTableWidget *>("list");
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r)
        rows << list->item(r, 0)->text() + '=' + list->item(r, 1)->text();
    EXPECT_EQ(rows, (QStringList{"初始金额=100.00", "销售额=25.00", "销售金额=25.00", "退货金额=0.00", "欠款金额=0.00",
                                 "客户消费金额=0.00", "不记名客户消费金额=25.00", "付款方式-现金=25.00", "实收金额=125.00"}));
    // Starting the window stores the expected cash, the float of 100 plus the sale of 25. The
    // handover and the close take their amount from it.
    EXPECT_EQ(till.app.ActMoney, Money::fromInt(125));
    EXPECT_EQ(till::gType, QString());
    w.show();
    testing_support::screenshot(&w, "shiftreport.png");
    w.hide();
}

TEST_F(ShiftWindow, PlusPrintsAndEnterLeavesFromAnywhereInTheWindow)
{
    struct Case {
        const char *target;
        int key;
        bool closes;
    };
    const Case cases[] = {
        {"list", Qt::Key_Plus, false},
        {"printButton", Qt::Key_Plus, false},
        {"list", Qt::Key_Return, true},
        {"printButton", Qt::Key_Enter, true},
        {"backButton", Qt::Key_Return, true},
        {"list", Qt::Key_Escape, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.key));
        // The variables outlive the window, so those of an earlier printing case would make the
        // check below wrong for the next one.
        till.app.reportVariables.clear();
        till::sprsyrb w;
        bool open = false;
        // Has to be set up before openModal, which does not return until the window closes.
        whenModal([&](QWidget *m) {
            QWidget *target = m->findChild<QWidget *>(c.target);
            ASSERT_NE(target, nullptr);
            target->setFocus();
            pressKey(target, c.key);
            open = m->isVisible();
            // A key that leaves the window open needs this click, or openModal would never return
            // and the test would hang.
            if (open)
                m->findChild<QPushButton *>("backButton")->click();
        });
        w.openModal();
        EXPECT_EQ(open, !c.closes);
        // printing sets the report variables first
        EXPECT_EQ(till.app.reportVariables.value("收银员").isEmpty(), c.closes);
    }
    EXPECT_TRUE(till.rec.boxes.empty());
}

TEST_F(ShiftWindow, PrintThenHandOverToTheNextOperator)
{
    registerSale({anna, bo});
    till::sprsyrb w(QStringLiteral("C"));
    ASSERT_TRUE(w.start());
    EXPECT_EQ(till::gType, "C");
    // The windows open inside one another, so each step is set up before the click that opens the
    // next: the float dialog's before print, the login's before OK is pressed.
    whenModal([&](QWidget *f) {
        auto *amount = f->findChild<QLineEdit *>("amount");
        amount->selectAll();
        typeText(amount, "30");
        whenModal([&](QWidget *login) {
            login->findChild<QComboBox *>("operatorBox")->setCurrentText("BO");
            auto *pw = login->findChild<QLineEdit *>("passwordBox");
            typeText(pw, "2222");
            pressKey(pw, Qt::Key_Return);
        });
        f->findChild<QPushButton *>("okButton")->click();
    });
    w.print();
    EXPECT_EQ(till.rec.texts(), QStringList{});
    EXPECT_EQ(till.app.uid, bo);
    EXPECT_EQ(till.app.POSiniMoney, Money::fromInt(30));
    EXPECT_EQ(till.app.posjb, Money());
    EXPECT_EQ(status(anna), "下班");
    EXPECT_EQ(status(bo), "上班");
    // The expected cash of 125 less the float of 30 that stays in the drawer for BO.
    EXPECT_EQ(till.tdb->readMoney(till.tdb->scalar("SELECT handmoney FROM TabShift WHERE userid = ?", {anna})),
              Money::fromInt(95));
    // The report was printed before the handover, so it names ANNA although till.app already
    // belongs to BO by now.
    EXPECT_EQ(till.app.reportVariables.value("收银员"), "ANNA(早班)");
    EXPECT_EQ(till.app.reportVariables.value("操作员"), "ANNA");
}

// The handover's float and login, typed; `atLogin` drives the login window after the
// password went in with Enter.
void handOver(const QString &name, const QString &pw, const std::function<void(QWidget *)> &atLogin)
{
    // Captures by value because this function returns before the dialogs open; references to name,
    // pw or atLogin could be dead by then.
    whenModal([=](QWidget *f) {
        auto *amount = f->findChild<QLineEdit *>("amount");
        amount->selectAll();
        typeText(amount, "30");
        whenModal([=](QWidget *login) {
            login->findChild<QComboBox *>("operatorBox")->setCurrentText(name);
            auto *box = login->findChild<QLineEdit *>("passwordBox");
            typeText(box, pw);
            pressKey(box, Qt::Key_Return);
            // After a refusal the login window is still open, and atLogin has to close it for
            // print to return. After a successful login there is nothing left to do.
            atLogin(login);
        });
        f->findChild<QPushButton *>("okButton")->click();
    });
}

TEST_F(ShiftWindow, AFailedHandoverChangesNoOperatorOrShift)
{
    // BO has the right to sell, so the handover passes that check and fails only at the insert
    // refused by the trigger.
    registerSale({bo});
    till.tdb->exec("CREATE TRIGGER no_insert BEFORE INSERT ON TabShift BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QString start = till.app.SBdate;
    till::sprsyrb w(QStringLiteral("C"));
    ASSERT_TRUE(w.start());
    bool stayedOpen = false;
    handOver("BO", "2222", [&](QWidget *login) {
        stayedOpen = login->isVisible();
        login->findChild<QPushButton *>("cancelButton")->click();
    });
    w.print();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(till.rec.boxes.size(), 2u);   // the database error, in its two boxes
    EXPECT_EQ(till.rec.boxes[1].title, "发生错误");
    EXPECT_EQ(till.app.uid, anna);
    EXPECT_EQ(till.app.UserName, "ANNA(早班)");
    EXPECT_EQ(till.app.SBdate, start);
    EXPECT_EQ(till.app.POSiniMoney, Money::fromInt(100));
    // Set for the handover on the way through the float dialog, so it must be back at zero after
    // the failure, like the values that were not to change.
    EXPECT_EQ(till.app.posjb, Money());
    EXPECT_EQ(status(anna), "上班");
    EXPECT_TRUE(till.tdb->scalar("SELECT handmoney FROM TabShift WHERE userid = ?", {anna}).isNull());
}

// A handover to BO that the sale right refuses: its message, the focus on the name, and
// the old operator and shift as they were.
void expectHandoverToBoRefused(TillScope &till, int anna)
{
    till::sprsyrb w(QStringLiteral("C"));
    ASSERT_TRUE(w.start());
    bool focusOnName = false;
    handOver("BO", "2222", [&](QWidget *login) {
        auto *name = login->findChild<QComboBox *>("operatorBox");
        // An editable combo box may pass the focus on to its line edit, so either counts as the
        // name field. It is read before Cancel, while the window is still up.
        focusOnName = login->focusWidget() == name || login->focusWidget() == name->lineEdit();
        login->findChild<QPushButton *>("cancelButton")->click();
    });
    w.print();
    EXPECT_EQ(till.rec.texts(), QStringList{"对不起,你无权使用此功能!"});
    ASSERT_FALSE(till.rec.boxes.empty());
    EXPECT_EQ(till.rec.boxes[0].title, "错误");
    EXPECT_EQ(till.rec.boxes[0].icon, platform::Icon::Stop);
    EXPECT_TRUE(focusOnName);
    EXPECT_EQ(till.app.uid, anna);
    EXPECT_EQ(till.app.UserName, "ANNA(早班)");
    EXPECT_EQ(till.tdb->scalar("SELECT status FROM TabShift WHERE userid = ?", {anna}).toString(), "上班");
    EXPECT_EQ(till.tdb->scalar("SELECT COUNT(*) FROM TabShift").toInt(), 1);
}

TEST_F(ShiftWindow, HandoverToAnOperatorWithoutTheSaleRightIsRefused)
{
    registerSale({anna});
    expectHandoverToBoRefused(till, anna);
}

// A shop whose function list lost the sale function does not hand the till to anyone.
TEST_F(ShiftWindow, HandoverIsRefusedWhenTheSaleFunctionIsNotRegistered)
{
    // BO is granted function 3, but no function with that id is registered. A grant without its
    // function must not count as a right.
    till.tdb->exec("INSERT INTO tabTouchPermit (PermitId, UserId) VALUES (3, ?)", {bo});
    readCache();
    expectHandoverToBoRefused(till, anna);
}

// The administrator is never asked for the right, even where nobody could be.
TEST_F(ShiftWindow, HandoverToTheAdministratorAsksNoRight)
{
    readCache();
    till::sprsyrb w(QStringLiteral("C"));
    ASSERT_TRUE(w.start());
    // No administrator password is stored, so the empty one logs in and the login window closes by
    // itself, which is why the last step does nothing.
    handOver("Admin", "", [](QWidget *) {});
    w.print();
    EXPECT_EQ(till.rec.texts(), QStringList{});
    EXPECT_EQ(till.app.uid, 0);
    EXPECT_EQ(status(anna), "下班");
    EXPECT_EQ(status(0), "上班");
}

TEST_F(ShiftWindow, CancelledFloatLeavesEverythingAsItWas)
{
    till::sprsyrb w(QStringLiteral("C"));
    ASSERT_TRUE(w.start());
    // Leaving the float dialog ends the handover before any login window opens, so no second step
    // is needed here.
    whenModal([&](QWidget *f) { f->findChild<QPushButton *>("exitButton")->click(); });
    w.print();
    EXPECT_EQ(till.app.uid, anna);
    EXPECT_EQ(status(anna), "上班");
    EXPECT_EQ(till.tdb->scalar("SELECT COUNT(*) FROM TabShift").toInt(), 1);
}

TEST_F(ShiftWindow, CloseTheShiftAsksWarnsOfParkedSalesAndEnds)
{
    till.app.OpenCount = 3;    // this sale window and two parked ones
    till::sprsyrb w(QStringLiteral("C"));
    ASSERT_TRUE(w.start());
    w.show();
    testing_support::screenshot(&w, "shiftreport-handover.png");
    // The answers are used up in the order of the questions: Yes to going on in spite of the
    // parked sales, then No to ending the shift. The second answer alone must be enough to keep
    // the shift open.
    till.rec.answers = {platform::Answer::Yes, platform::Answer::No};
    w.closeShift();
    EXPECT_EQ(status(anna), "上班");
    ASSERT_EQ(till.rec.boxes.size(), 2u);
    EXPECT_TRUE(till.rec.boxes[0].text.contains("2张挂单"));
    EXPECT_EQ(till.rec.boxes[1].text, "您交班退出系统？");
    EXPECT_EQ(till.rec.boxes[1].title, "系统提示");

    till.rec.answers = {platform::Answer::Yes, platform::Answer::Yes};
    // Turns the end of the program into a ProcessExit exception and notes the exit code. Without
    // it a successful close would end the test run as well.
    testing_support::ExitTrap trap;
    till::sprsyrb again(QStringLiteral("C"));
    ASSERT_TRUE(again.start());
    EXPECT_THROW(again.closeShift(), platform::ProcessExit);
    EXPECT_EQ(trap.codes, std::vector<int>{0});
    EXPECT_EQ(status(anna), "下班");
    // With nobody taking over, no float is held back: the whole 125 is handed in, against 95 at
    // the handover that left 30 in the drawer.
    EXPECT_EQ(till.tdb->readMoney(till.tdb->scalar("SELECT handmoney FROM TabShift WHERE userid = ?", {anna})),
              Money::fromInt(125));
}

} // namespace
