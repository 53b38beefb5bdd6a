// The payment window for real on the offscreen platform, driven by keys: its controls, the
// pay rows and the change, the option boxes, the customer with the re-pricing by level and
// discount, the salesperson, and what each showing starts with.

#include "windowfixture.h"

#include "cursor.h"
#include "dialect.h"
#include "promotion.h"
#include "sk.h"
#include "xpgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include "windows.h"

#include <gtest/gtest.h>

#include <functional>

// Texts as text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using sale::perpos2;
using sale::sk;
using sale_test::m;
using sale_test::press;
using sale_test::SaleWindows;

// Binds the recorder of this test's shop. Entries have the form "title|text" and pile up in the
// order shown, so an expectation lists every box since the start of the test or since the last
// `rec.boxes.clear()`.
QStringList shownBoxes(const SaleWindows &w) { return sale_test::shownBoxes(w.shop.rec); }

// The code is typed into whatever the barcode box already holds, so the box has to be empty
// beforehand. An accepted scan leaves it that way, while a refused one keeps its code in the box,
// and a further scan would then be added to it.
void scan(perpos2 *p, const QString &code)
{
    QLineEdit *box = p->pos()->barcode();
    box->setFocus();
    QTest::keyClicks(box, code);
    QTest::keyClick(box, Qt::Key_Return);
}

// Shows the payment window with F4 and runs `driver` in it; the window is hidden after
// (Esc) when the driver left it shown.
void inPayment(perpos2 *p, const std::function<void(sk *)> &driver)
{
    // Proves that the callback was called at all. Without it, a payment window that never opened
    // would skip every expectation in the driver and the test would still pass.
    bool ran = false;
    // Registered before the key press, because the modal window holds up that call until it is
    // hidden. The callback captures `ran` and `driver` by reference, so it has to run before this
    // function returns.
    testing_support::whenModal([&](QWidget *modal) {
        ran = true;
        auto *w = qobject_cast<sk *>(modal);
        // A failed ASSERT returns only from this lambda; the test around it goes on, with the
        // failure recorded.
        ASSERT_NE(w, nullptr) << modal->objectName().toStdString();
        driver(w);
        // Hiding the window lets the F4 press below return. A driver that has already hidden it
        // gets no second Esc.
        if (w->isVisible())
            QTest::keyClick(w, Qt::Key_Escape);
    });
    press(p->pos()->barcode(), Qt::Key_F4);
    EXPECT_TRUE(ran);
}

// Types an amount into the received box as the cashier does (its old content selected).
void typeReceived(sk *w, const char *amount)
{
    // The box is filled in when the window is shown, for example with 100.00. Without the
    // selection the typed digits would go in among the old ones instead of replacing them.
    w->receivedBox()->setFocus();
    w->receivedBox()->selectAll();
    QTest::keyClicks(w->receivedBox(), QString::fromLatin1(amount));
}

// The key goes straight to the received box, so this works whichever control has the focus.
void enter(sk *w) { QTest::keyClick(w->receivedBox(), Qt::Key_Return); }

// The pay rows as "method=amount".
QStringList payRows(perpos2 *p)
{
    // Reads the bill's own pay cursor and not the grid, in row order and with two decimals, so 60
    // in cash gives "现金=60.00". That also lets it be used after the window is hidden.
    QStringList out;
    cursor::Cursor *c = p->bill().pays();
    for (qint64 r : c->rowIds())
        out << c->value(r, sale::pay::Method).toString() + "=" + c->value(r, sale::pay::Amount).value<Money>().toString(2);
    return out;
}

// Trimmed so that blanks around a masked amount do not matter to the comparison.
QString text(QLineEdit *box) { return box->text().trimmed(); }

// Runs on SQLite alone. GoogleTest builds a new fixture for each test, so goods, settings and
// recorded boxes do not carry over from one test to the next.
class Payment : public ::testing::Test {
protected:
    Payment() : w(platform::Engine::Sqlite) {}

    // Goods of 60 and 40: a bill of 100.
    perpos2 *billOf100()
    {
        // The last two values are the prices at level 1 and level 2. The bill is priced at level
        // 1, so it comes to 60 + 40.
        w.shop.addGoods({"A60", "", "毛巾", "60.00", "54.00"});
        w.shop.addGoods({"B40", "", "牙膏", "40.00", "36.00"});
        // Added on top of the two methods the window has by itself; it shows up in the method list
        // with the id 1.
        w.shop.database().exec("INSERT INTO TabPayMethod (PayMethod) VALUES ('购物券')");
        // Follows the inserts and comes before the window is opened, so that goods and pay method
        // are there when the codes are scanned and the method list is filled.
        w.shop.load();
        perpos2 *p = perpos2::open();
        scan(p, "A60");
        scan(p, "B40");
        EXPECT_EQ(p->bill().total(), m("100"));
        return p;
    }

    // Holds the shop with its database and box recorder, the prepared picker answers and the list
    // of pickers opened.
    SaleWindows w;
};

TEST_F(Payment, ItsControlsCaptionsAndMasks)
{
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        EXPECT_EQ(s->windowTitle(), "收款");
        EXPECT_TRUE(s->isModal());
        EXPECT_TRUE(s->windowFlags() & Qt::WindowStaysOnTopHint);
        // This hint joins the minimize and maximize bits, so a zero result means that neither
        // button is there.
        EXPECT_FALSE(s->windowFlags() & Qt::WindowMinMaxButtonsHint);
        EXPECT_EQ(s->saleTypeList()->currentText(), "销售");
        EXPECT_EQ(s->saleTypeList()->count(), 2);
        QStringList methods;
        // Each item carries its id as data. The two methods of the window itself have the negative
        // ids -1 and -2, which cannot clash with a positive id from the table.
        for (int i = 0; i < s->payMethodList()->count(); ++i)
            methods << s->payMethodList()->itemText(i) + "=" + s->payMethodList()->itemData(i).toString();
        EXPECT_EQ(methods, QStringList({"现金=-1", "会员卡=-2", "购物券=1"}));
        EXPECT_EQ(s->selectedPayId(), -1);
        EXPECT_EQ(s->receivedBox()->mask().text(), "9999999.99");
        EXPECT_EQ(s->changeBox()->mask().text(), "9999999.99");
        EXPECT_FALSE(s->changeBox()->isEnabled());
        // The received box starts with the whole total, which is why the change starts at 0.00
        // with no pay row made yet.
        EXPECT_EQ(text(s->receivedBox()), "100.00");
        EXPECT_EQ(text(s->changeBox()), "0.00");
        EXPECT_EQ(s->focusWidget(), s->receivedBox());
        EXPECT_EQ(s->creditBox()->text(), "此笔剩余金额为欠款");
        EXPECT_EQ(s->noPrintBox()->text(), "不打印单据");
        EXPECT_EQ(s->deliveryNoteBox()->text(), "打印商品出库单(不选此项时，系统默认打印小票)");
        EXPECT_EQ(s->customerLabel()->text(), "未选择客户");
        EXPECT_EQ(s->salespersonLabel()->text(), "[0]Admin");
        // Caption and tooltip are joined because "..." and "C" each stand on two buttons, for the
        // customer and for the salesperson, and only the tooltip tells them apart.
        QStringList buttons;
        for (QPushButton *b : s->findChildren<QPushButton *>())
            buttons << b->text() + "=" + b->toolTip();
        // Checks that each of these is present, not that the list is complete, so a further button
        // would not fail the test.
        for (const char *b : {"完成(&O)=保存当前内容", "放弃(&C)=放弃当前更改", "...=选择客户", "C=清客户", "...=选择导购员",
                              "C=清导购员", "重打小票 F6=重新打印上一张小票"})
            EXPECT_TRUE(buttons.contains(QString::fromUtf8(b))) << b;
        xp::xpgrid *g = s->payGrid();
        ASSERT_EQ(g->columnCount(), 2);
        EXPECT_EQ(g->column(0).caption, "付款方式");
        EXPECT_EQ(g->column(1).caption, "金额");
        EXPECT_EQ(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(g->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    });
    // Esc from `inPayment` has hidden the window by now, and the two goods lines are still on the
    // bill.
    EXPECT_EQ(p->bill().lineCount(), 2);
}

// The inner width a line edit gives its text (as Qt lays it out).
int textWidth(QLineEdit *box)
{
    // Starts from the rectangle the style leaves for the contents, then takes off the text margins
    // and the 2 pixels QLineEdit keeps free on each side.
    QStyleOptionFrame frame;
    frame.initFrom(box);
    frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
    // Inside this function the name hides the money helper `m()`.
    const QMargins m = box->textMargins();
    return box->style()->subElementRect(QStyle::SE_LineEditContents, &frame, box).width() - m.left() - m.right() - 2 * 2;
}

// A bill comes to at most what the total box and the payment window show whole; an entry
// or a line change beyond it is refused with our message and the bill stays as it was.
TEST_F(Payment, ABillBeyondWhatItsBoxesShowIsRefusedAndTheLargestShowsWhole)
{
    w.shop.addGoods({"C35", "", "可乐", "3.50"});
    // Chosen to land exactly on the limit: 3.50 + 9999996.49 = 9999999.99, the largest amount the
    // mask 9999999.99 can show.
    w.shop.addGoods({"W", "", "手表", "9999996.49"});
    w.shop.load();
    perpos2 *p = perpos2::open();
    scan(p, "C35");
    // The "/" key on the sale window opens a modal quantity box, so its callback too has to be
    // registered before the key is pressed.
    testing_support::whenModal([](QWidget *modal) {
        auto *q = modal->findChild<QLineEdit *>("quantity");
        q->selectAll();
        // 99999999 × 3.50 is 349999996.50, far beyond the limit. The quantity box stays open after
        // the refusal, so the callback has to close it with Esc itself.
        QTest::keyClicks(q, "99999999");
        QTest::keyClick(q, Qt::Key_Return);
        EXPECT_TRUE(modal->isVisible());
        QTest::keyClick(q, Qt::Key_Escape);
    });
    press(p->pos(), Qt::Key_Slash, "/");
    EXPECT_EQ(shownBoxes(w), QStringList{"错误|" + sale::kBeyondRange});
    EXPECT_EQ(p->bill().lines()->value(p->bill().lines()->rowIds().front(), sale::line::Quantity).value<Money>(), m("1"));
    EXPECT_EQ(p->pos()->totalBox()->text(), "3.50");

    scan(p, "W");
    EXPECT_EQ(p->pos()->totalBox()->text(), "9999999.99");
    // Drops the refusal of the quantity, so that the next expectation sees only the box from the
    // scan.
    w.shop.rec.boxes.clear();
    // One more at 3.50 would make 10000003.49. The refusal leaves the total and both lines as they
    // were, and the code stays in the barcode box.
    scan(p, "C35");
    EXPECT_EQ(shownBoxes(w), QStringList{"错误|" + sale::kBeyondRange});
    EXPECT_EQ(p->bill().total(), m("9999999.99"));
    EXPECT_EQ(p->bill().lineCount(), 2);
    EXPECT_EQ(p->pos()->barcode()->text(), "C35");

    QLineEdit *total = p->pos()->totalBox();
    // Compares the drawn width of the largest total with the room inside the box, since a correct
    // text could still be cut off on the screen.
    EXPECT_LE(total->fontMetrics().horizontalAdvance(total->text()), textWidth(total));
    inPayment(p, [&](sk *s) {
        EXPECT_EQ(text(s->receivedBox()), "9999999.99");
        EXPECT_EQ(text(s->changeBox()), "0.00");
    });
}

TEST_F(Payment, CashOverTheTotalShowsTheChangeWhileTypingAndEnterMakesTheRow)
{
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        // No Enter yet: the change already counts the amount being typed, 150 - 100 = 50.
        typeReceived(s, "150");
        EXPECT_EQ(text(s->changeBox()), "50.00");
        enter(s);
        // The row keeps the full 150.00 handed over, not just the 100.00 due. The received box
        // goes back to 0.00 and the change stays at 50.00, now coming from the row: 150 + 0 - 100.
        EXPECT_EQ(payRows(p), QStringList{"现金=150.00"});
        EXPECT_EQ(text(s->receivedBox()), "0.00");
        EXPECT_EQ(text(s->changeBox()), "50.00");
        EXPECT_EQ(s->focusWidget(), s->receivedBox());
        // Enter on 0 adds nothing.
        enter(s);
        EXPECT_EQ(payRows(p), QStringList{"现金=150.00"});
    });
}

TEST_F(Payment, TwoMethodsMakeTwoRowsAndTheSameMethodAgainReplacesItsRow)
{
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        typeReceived(s, "60");
        enter(s);
        // A negative change is what is still to be paid: 60 - 100 = -40.
        EXPECT_EQ(text(s->changeBox()), "-40.00");
        press(s, Qt::Key_PageDown);
        EXPECT_EQ(s->selectedPayId(), -2);
        typeReceived(s, "40");
        enter(s);
        EXPECT_EQ(payRows(p), QStringList({"现金=60.00", "会员卡=40.00"}));
        EXPECT_EQ(text(s->changeBox()), "0.00");
        // PageDown goes round the list.
        press(s, Qt::Key_PageDown);
        EXPECT_EQ(s->selectedPayName(), "购物券");
        press(s, Qt::Key_PageDown);
        EXPECT_EQ(s->selectedPayName(), "现金");
        typeReceived(s, "30");
        enter(s);
        // The new cash amount replaces the 60.00 in its old place, ahead of the card row, and the
        // change becomes 30 + 40 - 100 = -30.
        EXPECT_EQ(payRows(p), QStringList({"现金=30.00", "会员卡=40.00"}));
        EXPECT_EQ(text(s->changeBox()), "-30.00");
    });
}

TEST_F(Payment, SixtyThenThirtyInCashLeaveOneRowOfThirty)
{
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        typeReceived(s, "60");
        enter(s);
        typeReceived(s, "30");
        enter(s);
        // Amounts of one method are not added up: the row says 30.00 and not 90.00, so 70.00 is
        // still due.
        EXPECT_EQ(payRows(p), QStringList{"现金=30.00"});
        EXPECT_EQ(text(s->changeBox()), "-70.00");
    });
}

TEST_F(Payment, AReceivedAmountBelowZeroIsRefused)
{
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        // The sign can be typed and is counted at once, -20 - 100 = -120; the refusal comes only
        // with Enter or F4.
        typeReceived(s, "-20");
        EXPECT_EQ(text(s->changeBox()), "-120.00");
        enter(s);
        EXPECT_EQ(shownBoxes(w), QStringList{"错误|" + sale::kNegativeReceived});
        EXPECT_EQ(w.shop.rec.last().icon, platform::Icon::Stop);
        EXPECT_TRUE(payRows(p).isEmpty());
        // The refused amount stays in the box for the cashier to correct, which is also why F4
        // meets it again below.
        EXPECT_EQ(text(s->receivedBox()), "-20");
        // Confirming with it is refused the same way, before anything else.
        press(s, Qt::Key_F4);
        EXPECT_EQ(shownBoxes(w).size(), 2);
        EXPECT_EQ(w.shop.rec.last().text, sale::kNegativeReceived);
        EXPECT_TRUE(s->isVisible());
        EXPECT_TRUE(payRows(p).isEmpty());
    });
    EXPECT_EQ(p->bill().lineCount(), 2);
}

TEST_F(Payment, DeleteUpAndDownWalkThePayRows)
{
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        // PageDown follows each Enter so that every amount goes to another method; under the same
        // method it would only replace the row before it.
        for (const char *amount : {"10", "20", "30"}) {
            typeReceived(s, amount);
            enter(s);
            press(s, Qt::Key_PageDown);
        }
        EXPECT_EQ(payRows(p), QStringList({"现金=10.00", "会员卡=20.00", "购物券=30.00"}));
        cursor::Cursor *c = p->bill().pays();
        // The ids are taken before anything is deleted, so each row can still be recognised when
        // its position has changed.
        const std::vector<qint64> rows = c->rowIds();
        // The row made last is the current one, so two steps up reach the first, and a third has
        // nowhere to go.
        EXPECT_EQ(c->current(), rows[2]);
        press(s, Qt::Key_Up);
        press(s, Qt::Key_Up);
        EXPECT_EQ(c->current(), rows[0]);
        press(s, Qt::Key_Up);
        EXPECT_EQ(c->current(), rows[0]);
        press(s, Qt::Key_Down);
        EXPECT_EQ(c->current(), rows[1]);
        // Delete takes the current row; the one after it becomes current.
        press(s, Qt::Key_Delete);
        EXPECT_EQ(payRows(p), QStringList({"现金=10.00", "购物券=30.00"}));
        EXPECT_EQ(c->current(), rows[2]);
        // The rows left are 10 and 30, so 10 + 30 - 100 = -60.
        EXPECT_EQ(text(s->changeBox()), "-60.00");
        // The last one leaves none current; the next Delete removes nothing and makes the
        // first current.
        press(s, Qt::Key_Delete);
        EXPECT_TRUE(c->eof());
        EXPECT_EQ(payRows(p), QStringList{"现金=10.00"});
        press(s, Qt::Key_Delete);
        EXPECT_EQ(payRows(p), QStringList{"现金=10.00"});
        EXPECT_EQ(c->current(), rows[0]);
        press(s, Qt::Key_Delete);
        EXPECT_TRUE(payRows(p).isEmpty());
        EXPECT_EQ(text(s->changeBox()), "-100.00");
    });
}

TEST_F(Payment, TheOptionBoxesAndTheFocusKeys)
{
    // Set before `billOf100()` loads the shop and opens the window.
    w.shop.setting("是否允许欠款销售", "是");
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        const auto colour = [](QCheckBox *b) { return b->styleSheet(); };
        EXPECT_TRUE(colour(s->creditBox()).contains("black"));
        // "/" toggles the credit box, and the caption colour goes with it: black while unticked,
        // red while ticked.
        press(s, Qt::Key_Slash, "/");
        EXPECT_TRUE(s->creditBox()->isChecked());
        EXPECT_TRUE(colour(s->creditBox()).contains("red"));
        press(s, Qt::Key_Slash, "/");
        EXPECT_FALSE(s->creditBox()->isChecked());
        EXPECT_TRUE(colour(s->creditBox()).contains("black"));
        // Ticked from code and not by a key, so the colour follows the state of the box, however
        // it was changed.
        s->deliveryNoteBox()->setChecked(true);
        EXPECT_TRUE(colour(s->deliveryNoteBox()).contains("red"));
        // The keys "/" and "*" never go into the received box.
        EXPECT_EQ(text(s->receivedBox()), "100.00");
        // There are two sale types, so one PageUp gives the return and the next comes round to the
        // sale. The bill's own sale type changes together with the list.
        press(s, Qt::Key_PageUp);
        EXPECT_EQ(s->saleTypeList()->currentText(), "退货");
        EXPECT_EQ(p->bill().saleType, "退货");
        press(s, Qt::Key_PageUp);
        EXPECT_EQ(p->bill().saleType, "销售");
        // Three keys move the focus: End to the customer button, "*" to the salesperson button and
        // Home back to the received box.
        press(s, Qt::Key_End);
        EXPECT_EQ(s->focusWidget()->objectName(), "custButton");
        press(s, Qt::Key_Asterisk, "*");
        EXPECT_EQ(s->focusWidget()->objectName(), "dgButton");
        press(s, Qt::Key_Home);
        EXPECT_EQ(s->focusWidget(), s->receivedBox());
    });
    // Shown again: a sale, nothing ticked, no pay rows, the total received.
    inPayment(p, [&](sk *s) {
        EXPECT_FALSE(s->deliveryNoteBox()->isChecked());
        EXPECT_TRUE(s->deliveryNoteBox()->styleSheet().contains("black"));
        EXPECT_EQ(text(s->receivedBox()), "100.00");
    });
}

// The key respects the disabled state: "/" must not tick by keyboard a box the mouse cannot tick.
TEST_F(Payment, WithoutCreditSalesTheSlashDoesNotTickTheCreditBox)
{
    w.shop.setting("是否允许欠款销售", "否");
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        EXPECT_FALSE(s->creditBox()->isEnabled());
        press(s, Qt::Key_Slash, "/");
        EXPECT_FALSE(s->creditBox()->isChecked());
    });
}

TEST_F(Payment, TheBlackAndWhiteSchemeGivesWhiteCaptionsWhileUnticked)
{
    // Under this scheme white takes the place of black for an unticked box; a ticked one is red as
    // before.
    w.shop.setting("黑白屏幕", "是");
    perpos2 *p = billOf100();
    inPayment(p, [&](sk *s) {
        EXPECT_TRUE(s->blackAndWhite());
        EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(s->creditBox()->styleSheet().contains("white"));
        s->noPrintBox()->setChecked(true);
        EXPECT_TRUE(s->noPrintBox()->styleSheet().contains("red"));
    });
}

TEST_F(Payment, EscTheCancelButtonAndTheCloseBoxHideItWithTheBillKept)
{
    perpos2 *p = billOf100();
    // The three ways are Esc, the cancel button and `close()`. Each hides the window inside the
    // driver, so the Esc in `inPayment` is not sent.
    for (int way = 0; way < 3; ++way) {
        inPayment(p, [&](sk *s) {
            typeReceived(s, "30");
            enter(s);
            if (way == 0)
                QTest::keyClick(s, Qt::Key_Escape);
            else if (way == 1)
                QTest::mouseClick(s->findChild<QPushButton *>("cancel"), Qt::LeftButton);
            else
                s->close();
            EXPECT_FALSE(s->isVisible()) << way;
            // Hiding does not touch the pay rows; they are gone only when the window is shown
            // again.
            EXPECT_EQ(payRows(p), QStringList{"现金=30.00"});
        });
        EXPECT_EQ(p->bill().lineCount(), 2);
        // The next code can be scanned at once, without a click into the barcode box.
        EXPECT_EQ(p->pos()->focusWidget(), p->pos()->barcode());
    }
}

TEST_F(Payment, TheSalespersonPickerAndItsClearing)
{
    perpos2 *p = billOf100();
    // Changed after the sale window was opened, yet the label shows it: the operator is read when
    // the payment window is shown. The label leaves out the part of the name in brackets.
    w.shop.app.uid = 3;
    w.shop.app.UserName = "ANNA(早班)";
    // Each opening of the picker takes the next answer: id and name on two lines, then a picker
    // that did not open, then a text of another form. The fourth opening finds no answer left and
    // counts as cancelled.
    w.pickerAnswers["xzdgy"] = {QString("7\r\n BOB "), QVariant(), QString("nonsense")};
    inPayment(p, [&](sk *s) {
        EXPECT_EQ(s->salespersonLabel()->text(), "[3]ANNA");
        EXPECT_EQ(p->bill().employee, 3);
        QTest::mouseClick(s->findChild<QPushButton *>("dgButton"), Qt::LeftButton);
        // The blanks around the name are trimmed off.
        EXPECT_EQ(s->salespersonLabel()->text(), "[7]BOB");
        EXPECT_EQ(p->bill().employee, 7);
        // A picker that did not open and an answer of another form change nothing.
        QTest::mouseClick(s->salespersonLabel(), Qt::LeftButton);
        QTest::mouseClick(s->salespersonLabel(), Qt::LeftButton);
        EXPECT_EQ(p->bill().employee, 7);
        // Cancelled: no salesperson.
        QTest::mouseClick(s->findChild<QPushButton *>("dgButton"), Qt::LeftButton);
        EXPECT_EQ(s->salespersonLabel()->text(), "无");
        EXPECT_EQ(p->bill().employee, -1);
        // Sets a salesperson without opening a picker, so that the clearing button has something
        // to clear.
        s->takeSalesperson("7\r\nBOB");
        QTest::mouseClick(s->findChild<QPushButton *>("clearDg"), Qt::LeftButton);
        EXPECT_EQ(s->salespersonLabel()->text(), "无");
        EXPECT_EQ(p->bill().employee, -1);
    });
    // Two clicks on the button and two on the label. Neither `takeSalesperson` nor the clearing
    // button opens a picker.
    EXPECT_EQ(w.opened.filter("xzdgy").size(), 4);
    // Each showing starts with the operator again.
    inPayment(p, [&](sk *s) { EXPECT_EQ(s->salespersonLabel()->text(), "[3]ANNA"); });
    EXPECT_EQ(p->bill().employee, 3);
}

// ---- the customer and the re-pricing, on both drivers ----------------------------------------------

class PaymentCustomer : public ::testing::TestWithParam<platform::Engine> {
protected:
    // With this setting on, goods marked as not discountable keep the full price whatever the
    // customer's rate. It is set here, before a test loads the shop.
    PaymentCustomer() : w(GetParam()) { w.shop.setting("特价商品不打折", "是"); }

    // `level` names the price level the customer buys at, such as "售价2", and `rate` is the factor
    // on the price, 0.9 for ten percent off. Without a rate a typed null is stored.
    qint64 addCustomer(const char *code, const char *name, const char *level, std::optional<const char *> rate,
                       int active = 1)
    {
        const platform::Dialect &d = platform::dialectFor(GetParam());
        w.shop.database().exec("INSERT INTO TabCustomer (customerCode, customerName, CustomerPrice, customerBargin, isactive) "
                               "VALUES (?, ?, ?, ?, ?)",
                               {QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(level),
                                rate ? d.bindMoney(m(*rate)) : QVariant(QMetaType::fromType<qlonglong>()), active});
        // The database assigns the id, so it is read back by the code as given, blanks included.
        // Each code may be used only once within a test.
        return w.shop.database().scalar("SELECT customerId FROM TabCustomer WHERE customerCode = ?", {QString::fromUtf8(code)})
            .toLongLong();
    }

    // Two discountable goods (10 and 8 at level 1, 9 and 7 at level 2) and one that allows
    // no discount (5, level 2: 4.50); a bill of 2 + 1 + 1.
    perpos2 *bill()
    {
        a = w.shop.addGoods({"A", "", "大米", "10.00", "9.00"});
        b = w.shop.addGoods({"B", "", "面粉", "8.00", "7.00"});
        c = w.shop.addGoods({"C", "", "特价油", "5.00", "4.50"});
        // Takes the third goods out of discounts. This has to happen before `load()`, as the shop
        // works with what it has loaded.
        w.shop.database().exec("UPDATE TabGoods SET goodsIsBargin = 0 WHERE goodsId = ?", {c});
        w.shop.load();
        perpos2 *p = perpos2::open();
        // The second scan of the same code adds to the first line instead of making a new one, so
        // the bill has three lines: 2 × 10 + 8 + 5 = 33.
        scan(p, "A");
        scan(p, "A");
        scan(p, "B");
        scan(p, "C");
        EXPECT_EQ(p->bill().total(), m("33"));
        return p;
    }

    // The lines as "code reference×discount=price amount".
    QStringList lines(perpos2 *p)
    {
        // One text per line keeps the whole calculation in a failure message: "A 9.00x0.900=8.10
        // 16.20" is 9.00 × 0.900 = 8.10, twice.
        QStringList out;
        cursor::Cursor *l = p->bill().lines();
        for (qint64 r : l->rowIds())
            out << QString("%1 %2x%3=%4 %5")
                       .arg(l->value(r, sale::line::Code).toString(), l->value(r, sale::line::RefPrice).value<Money>().toString(2),
                            l->value(r, sale::line::Discount).value<Money>().toString(3),
                            l->value(r, sale::line::Price).value<Money>().toString(2),
                            l->value(r, sale::line::Amount).value<Money>().toString(2));
        return out;
    }

    SaleWindows w;
    qint64 a = 0, b = 0, c = 0;
};

TEST_P(PaymentCustomer, ALevelAndARateRepriceTheBillClearThePayRowsAndShowTheSaving)
{
    perpos2 *p = bill();
    // Added before `load()`, so that the customer is among those the shop has loaded when the
    // picker hands back the id.
    const qint64 id = addCustomer("M01", "王芳", "售价2", "0.9");
    w.shop.load();
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    // One answer is enough for two boxes, as only the first asks Yes or No; the second just
    // informs.
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        // The pay row is there to be cleared: an amount entered against the old total must not
        // stay once the total has changed.
        typeReceived(s, "10");
        enter(s);
        press(s, Qt::Key_End);
        // End has put the focus on the customer button, and Space presses it, so the customer is
        // picked by keyboard alone.
        QTest::keyClick(s->focusWidget(), Qt::Key_Space);
        EXPECT_EQ(shownBoxes(w), QStringList({"提示|是否根据客户的折扣或售价修改售价？", "提示|该客户享有折扣，总金额已发生变化！"}));
        EXPECT_EQ(w.shop.rec.boxes[0].buttons, platform::Buttons::YesNo);
        EXPECT_EQ(w.shop.rec.boxes[1].icon, platform::Icon::Information);
        // 2 × 9 × 0.9 + 7 × 0.9 + 4.50 (no discount on that goods).
        EXPECT_EQ(lines(p), QStringList({"A 9.00x0.900=8.10 16.20", "B 7.00x0.900=6.30 6.30", "C 4.50x1.000=4.50 4.50"}));
        EXPECT_EQ(p->bill().custcode, "M01");
        // The saving is the old total less the new one, 33.00 - 27.00 = 6.00.
        EXPECT_EQ(s->customerLabel()->text(), "[M01]王芳<折扣>0.900优惠6.00");
        EXPECT_EQ(p->pos()->totalBox()->text(), "27.00");
        EXPECT_EQ(text(s->receivedBox()), "27.00");
        EXPECT_TRUE(payRows(p).isEmpty());
        EXPECT_EQ(text(s->changeBox()), "0.00");
    });
    EXPECT_EQ(w.opened.filter("xzkh"), QStringList{"xzkh"});   // without "新增客户"

    // Shown again, the customer stays with its prices, until the cashier clears it.
    w.shop.rec.boxes.clear();
    inPayment(p, [&](sk *s) {
        EXPECT_EQ(s->customerLabel()->text(), "[M01]王芳<折扣>0.900优惠6.00");
        EXPECT_EQ(p->bill().custcode, "M01");
        EXPECT_EQ(text(s->receivedBox()), "27.00");
        // Another pay row, this time to show that clearing the customer drops the rows as well,
        // since it changes the total back to 33.00.
        typeReceived(s, "5");
        enter(s);
        // "C" with the answer No keeps it all.
        w.shop.rec.answers = {platform::Answer::No, platform::Answer::Yes};
        QTest::mouseClick(s->findChild<QPushButton *>("clearCust"), Qt::LeftButton);
        EXPECT_EQ(p->bill().custcode, "M01");
        EXPECT_EQ(p->bill().total(), m("27"));
        QTest::mouseClick(s->findChild<QPushButton *>("clearCust"), Qt::LeftButton);
        EXPECT_EQ(shownBoxes(w), QStringList(2, "提示|是否取消当前客户，系统将还原价格和折扣？"));
        EXPECT_EQ(s->customerLabel()->text(), "未选择客户");
        EXPECT_TRUE(p->bill().custcode.isEmpty());
        EXPECT_EQ(lines(p), QStringList({"A 10.00x1.000=10.00 20.00", "B 8.00x1.000=8.00 8.00", "C 5.00x1.000=5.00 5.00"}));
        EXPECT_EQ(p->pos()->totalBox()->text(), "33.00");
        EXPECT_TRUE(payRows(p).isEmpty());
        EXPECT_EQ(text(s->changeBox()), "0.00");
        // Without a customer "C" asks nothing.
        QTest::mouseClick(s->findChild<QPushButton *>("clearCust"), Qt::LeftButton);
        EXPECT_EQ(w.shop.rec.boxes.size(), 2u);
    });
}

// A goods the shop gave no price at the customer's level (0, or none at all) keeps the
// price it has; the customer's rate still applies to it.
TEST_P(PaymentCustomer, AGoodsWithoutAPriceAtTheCustomersLevelKeepsItsPrice)
{
    a = w.shop.addGoods({"A", "", "大米", "10.00", "9.00"});
    // The price at level 2 is 0 here, while the soap below has none at all; both have to count as
    // "no price" and not as free goods.
    w.shop.addGoods({"K", "", "可乐", "3.00", "0", 1, "2.00"});
    const qint64 soap = w.shop.addGoods({"S", "", "香皂", "2.00"});
    w.shop.database().exec("UPDATE TabGoods SET goodsPrice2 = NULL WHERE goodsId = ?", {soap});
    const qint64 id = addCustomer("M10", "会员", "售价2", "0.9");
    w.shop.load();
    perpos2 *p = perpos2::open();
    for (const char *code : {"A", "K", "K", "K", "S"})
        scan(p, QString::fromLatin1(code));
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        // K stays at 3.00, less the rate 2.70, three times 8.10; S stays at 2.00, less the rate
        // 1.80. With 8.10 for A the bill comes to 18.00.
        EXPECT_EQ(lines(p), QStringList({"A 9.00x0.900=8.10 8.10", "K 3.00x0.900=2.70 8.10", "S 2.00x0.900=1.80 1.80"}));
        EXPECT_EQ(p->pos()->totalBox()->text(), "18.00");
    });
    // Also checks that no line is left with a negative profit after the re-pricing.
    cursor::Cursor *l = p->bill().lines();
    for (qint64 r : l->rowIds())
        EXPECT_GE(l->value(r, sale::line::Profit).value<Money>(), Money()) << l->value(r, sale::line::Code).toString().toStdString();
}

// Prices of the customer's level that would take the bill beyond what its boxes show:
// refused, and neither the customer nor a price changes.
TEST_P(PaymentCustomer, ALevelThatTakesTheBillBeyondWhatItsBoxesShowIsRefused)
{
    // Two at level 2 would make 10000000.00, one cent above the largest amount the boxes can show.
    a = w.shop.addGoods({"G", "", "金条", "1.00", "5000000.00"});
    const qint64 id = addCustomer("M11", "会员", "售价2", "1");
    w.shop.load();
    perpos2 *p = perpos2::open();
    scan(p, "G");
    scan(p, "G");
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        // The limit is found only after the cashier has said Yes, so the question comes first and
        // the refusal second.
        EXPECT_EQ(shownBoxes(w), QStringList({"提示|是否根据客户的折扣或售价修改售价？", "错误|" + sale::kBeyondRange}));
        EXPECT_EQ(lines(p), QStringList{"G 1.00x1.000=1.00 2.00"});
        EXPECT_EQ(s->customerLabel()->text(), "未选择客户");
        EXPECT_TRUE(p->bill().custcode.isEmpty());
        EXPECT_EQ(text(s->receivedBox()), "2.00");
    });
}

// The bill is already at level 1, and a rate of 1 takes nothing off. With the total unchanged
// there is no second box, and the pay row remains valid.
TEST_P(PaymentCustomer, RateOneAtTheTillsLevelChangesNothingAndKeepsThePayRows)
{
    perpos2 *p = bill();
    const qint64 id = addCustomer("M02", "李雷", "售价1", "1");
    w.shop.load();
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        typeReceived(s, "20");
        enter(s);
        // A click on the label opens the picker just as the button does.
        QTest::mouseClick(s->customerLabel(), Qt::LeftButton);
        EXPECT_EQ(shownBoxes(w), QStringList{"提示|是否根据客户的折扣或售价修改售价？"});
        EXPECT_EQ(s->customerLabel()->text(), "[M02]李雷<无>1");
        EXPECT_EQ(p->bill().custcode, "M02");
        EXPECT_EQ(payRows(p), QStringList{"现金=20.00"});
        EXPECT_EQ(p->bill().total(), m("33"));
    });
}

TEST_P(PaymentCustomer, AnsweringNoAttachesTheCustomerAtTheBillsPrices)
{
    perpos2 *p = bill();
    // The blanks around code and name are deliberate: label and bill must show them trimmed.
    const qint64 id = addCustomer(" M03 ", " 韩梅 ", "售价2", "0.8");
    w.shop.load();
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::No};
    inPayment(p, [&](sk *s) {
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        // No rate and no saving in the label, since neither the level nor the 0.8 was applied to
        // the bill.
        EXPECT_EQ(s->customerLabel()->text(), "[M03]韩梅");
        EXPECT_EQ(p->bill().custcode, "M03");
        EXPECT_EQ(p->bill().total(), m("33"));
    });
}

TEST_P(PaymentCustomer, AStoppedOrUnknownCustomerOrACancelledPickerChangesNothing)
{
    perpos2 *p = bill();
    const qint64 stopped = addCustomer("M04", "停用", "售价2", "0.5", 0);
    w.shop.load();
    // The three answers are a customer no longer active, an id that does not exist, and 0 for a
    // cancelled picker.
    w.pickerAnswers["xzkh"] = {qlonglong(stopped), qlonglong(99999), qlonglong(0)};
    inPayment(p, [&](sk *s) {
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        // The customer is rejected before the question about the prices, so no box appears for any
        // of the three.
        EXPECT_TRUE(w.shop.rec.boxes.empty());
        EXPECT_EQ(s->customerLabel()->text(), "未选择客户");
        EXPECT_TRUE(p->bill().custcode.isEmpty());
        EXPECT_EQ(p->bill().total(), m("33"));
    });
}

TEST_P(PaymentCustomer, AFailedCustomerQueryIsReportedAndChangesNothing)
{
    perpos2 *p = bill();
    const qint64 id = addCustomer("M05", "王五", "售价2", "0.9");
    w.shop.load();
    // The cached customers still have it; the server's table can no longer be read.
    w.shop.database().exec("ALTER TABLE TabCustomer RENAME TO TabCustomerGone");
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        typeReceived(s, "20");
        enter(s);
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        const QStringList boxes = shownBoxes(w);
        // The count is asserted before the entries are read by index. The title of the second box
        // and the text of the third are left open, and only the fixed parts are compared.
        ASSERT_EQ(boxes.size(), 3) << boxes.join('\n').toStdString();
        EXPECT_EQ(boxes[0], "提示|是否根据客户的折扣或售价修改售价？");
        EXPECT_TRUE(boxes[1].endsWith("|连接数据库出现问题，请重启电脑！如果不行，请联系维护人员！")) << boxes[1].toStdString();
        EXPECT_TRUE(boxes[2].startsWith("发生错误|")) << boxes[2].toStdString();
        EXPECT_EQ(s->customerLabel()->text(), "未选择客户");
        EXPECT_TRUE(p->bill().custcode.isEmpty());
        // The pay row is still there, so the rows are not cleared before the new prices have been
        // read.
        EXPECT_EQ(payRows(p), QStringList{"现金=20.00"});
        EXPECT_EQ(lines(p), (QStringList{"A 10.00x1.000=10.00 20.00", "B 8.00x1.000=8.00 8.00", "C 5.00x1.000=5.00 5.00"}));
    });
}

TEST_P(PaymentCustomer, APromotionLineTakesThePromotionsPriceAtTheCustomersLevel)
{
    a = w.shop.addGoods({"A", "", "大米", "10.00", "9.00"});
    b = w.shop.addGoods({"B", "", "面粉", "8.00", "7.00"});
    w.shop.addPromotion("P1", 2, -1, 1);
    // The promotion has a price for each level: 8.00 at level 1 and 7.50 at level 2, against the
    // ordinary 10.00 and 9.00.
    w.shop.addPromoLine("P1", a, "8.00", "7.50");
    const qint64 id = addCustomer("M05", "会员", "售价2", "1");
    w.shop.load();
    perpos2 *p = perpos2::open();
    scan(p, "A");
    scan(p, "B");
    // Before a customer is picked, A already has the promotion's level 1 price; B is in no
    // promotion and costs its ordinary 8.00.
    EXPECT_EQ(lines(p), QStringList({"A 8.00x1.000=8.00 8.00", "B 8.00x1.000=8.00 8.00"}));
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        EXPECT_EQ(lines(p), QStringList({"A 7.50x1.000=7.50 7.50", "B 7.00x1.000=7.00 7.00"}));
        EXPECT_EQ(shownBoxes(w).last(), "提示|该客户享有折扣，总金额已发生变化！");
        // The rate of 1 gives no discount, yet there is a saving from the level alone: 16.00 -
        // 14.50 = 1.50.
        EXPECT_EQ(s->customerLabel()->text(), "[M05]会员<无>1优惠1.50");
    });
}

TEST_P(PaymentCustomer, TheSavingIsTheDifferenceOfTheStoredAmounts)
{
    // Entries add their amounts to the line, so a line's amount can differ from its price
    // × quantity; the saving starts from the total the stored amounts make.
    perpos2 *p = bill();
    const qint64 id = addCustomer("M06", "会员", "售价1", "0.5");
    w.shop.load();
    cursor::Cursor *l = p->bill().lines();
    const qint64 first = l->rowIds().front();
    // An amount as accumulated by entries, one cent off price × quantity.
    l->setValue(first, sale::line::Amount, QVariant::fromValue(m("20.01")));
    // Makes the total anew from the stored amounts, 20.01 + 8.00 + 5.00 = 33.01. A total worked
    // out from price × quantity would be 33.00.
    p->refreshmoney();
    ASSERT_EQ(p->bill().total(), m("33.01"));
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        // 10 + 4 + 5 (that goods takes no discount): 19.00, from 33.01.
        EXPECT_EQ(p->bill().total(), m("19"));
        // 33.01 - 19.00 = 14.01; starting from price × quantity, the label would say 14.00.
        EXPECT_EQ(s->customerLabel()->text(), "[M06]会员<折扣>0.500优惠14.01");
    });
}

TEST_P(PaymentCustomer, WithSpecialPriceDiscountsOnEveryGoodsTakesTheRate)
{
    // Replaces the fixture's "是" and has to come before `bill()`, which loads the shop.
    w.shop.setting("特价商品不打折", "否");
    perpos2 *p = bill();
    const qint64 id = addCustomer("M07", "会员", "售价1", "0.5");
    w.shop.load();
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    // The first Yes is for the re-pricing, the second for the question when the customer is
    // cleared.
    w.shop.rec.answers = {platform::Answer::Yes, platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        // The third goods is still marked as not discountable, but with the setting off the mark
        // has no effect: 5.00 × 0.5 = 2.50.
        EXPECT_EQ(lines(p), QStringList({"A 10.00x0.500=5.00 10.00", "B 8.00x0.500=4.00 4.00", "C 5.00x0.500=2.50 2.50"}));
        QTest::mouseClick(s->findChild<QPushButton *>("clearCust"), Qt::LeftButton);
        EXPECT_EQ(lines(p), QStringList({"A 10.00x1.000=10.00 20.00", "B 8.00x1.000=8.00 8.00", "C 5.00x1.000=5.00 5.00"}));
    });
}

TEST_P(PaymentCustomer, APriceChangedOnTheServerIsReadAgainWhenRepricing)
{
    perpos2 *p = bill();
    const qint64 id = addCustomer("M08", "会员", "售价2", "1");
    w.shop.load();
    const platform::Dialect &d = platform::dialectFor(GetParam());
    // Changed after `load()`, so what was loaded still says 9.00 and only a fresh read from the
    // server can give 8.50.
    w.shop.database().exec("UPDATE TabGoods SET goodsPrice2 = ? WHERE goodsId = ?", {d.bindMoney(m("8.50")), a});
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        press(s, Qt::Key_End);
        QTest::keyClick(s->focusWidget(), Qt::Key_Space);
        // Two at the new price make 17.00; with the loaded price the line would say 9.00 and
        // 18.00.
        EXPECT_EQ(lines(p).front(), "A 8.50x1.000=8.50 17.00");
    });
}

TEST_P(PaymentCustomer, AConfiguredWindowRepricesWithoutPromotions)
{
    a = w.shop.addGoods({"A", "", "大米", "10.00", "9.00"});
    w.shop.addPromotion("P1", 2, -1, 1);
    w.shop.addPromoLine("P1", a, "8.00", "7.50");
    const qint64 id = addCustomer("M09", "会员", "售价2", "1");
    w.shop.load();
    sale::SaleWindowConfig config;
    // This switches promotions off for the re-pricing alone; the scan below still takes the
    // promotion's 8.00.
    config.payment.reprice.promotions = false;
    perpos2 *p = perpos2::open(config);
    ASSERT_NE(p, nullptr);
    scan(p, "A");
    ASSERT_EQ(lines(p), QStringList{"A 8.00x1.000=8.00 8.00"});
    w.pickerAnswers["xzkh"] = {qlonglong(id)};
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sk *s) {
        QTest::mouseClick(s->findChild<QPushButton *>("custButton"), Qt::LeftButton);
        // The ordinary level 2 price, not the promotion's 7.50. The total rises from 8.00 to 9.00,
        // and the box speaks only of a changed total, not of a discount.
        EXPECT_EQ(lines(p), QStringList{"A 9.00x1.000=9.00 9.00"});
        EXPECT_EQ(shownBoxes(w).last(), "提示|总金额已发生变化！");
    });
    EXPECT_EQ(w.opened.filter("xzkh"), QStringList{"xzkh"});
}

INSTANTIATE_TEST_SUITE_P(Drivers, PaymentCustomer, ::testing::Values(platform::Engine::Sqlite, platform::Engine::Postgres),
                         [](const ::testing::TestParamInfo<platform::Engine> &i) {
                             // GoogleTest puts this into the test's name, where only letters,
                             // digits and underscores are allowed.
                             return i.param == platform::Engine::Sqlite ? "SQLite" : "PostgreSQL";
                         });

} // namespace
