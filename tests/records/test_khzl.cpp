// The customer record form as a real window driven by keys, on both drivers: what it
// shows when it opens, the day's codes, the discount box, its checks in order with their
// messages, the rows a save writes, a failed save and its retry, the customer picker's
// "新增客户", and pictures of both pages.
#include "recordshop.h"
#include "windowfixture.h"

#include "controls.h"
#include "schema.h"
#include "cursor.h"
#include "adapter.h"
#include "buttons.h"
#include "faults.h"
#include "khzl.h"
#include "recordwindows.h"
#include "windows.h"
#include "windowtable.h"
#include "xpgrid.h"
#include "xzkh.h"
#include "sk.h"
#include "perpos2.h"
#include "perpos.h"
#include "xzsp11.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

using namespace records_test;
using testing_support::pressKey;
using testing_support::typeText;

namespace {

// The tests share two objects, the shop with its database and the one open form. A test seeds any
// rows it needs, calls open(), and then works the form through the key helpers, which act on the
// form opened last.
class Khzl : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        shop = std::make_unique<RecordShop>(GetParam());
        // These three categories are what the opening test counts in the list. Later tests rely on
        // the ids as well: 会员 is stored as 1, 批发 as 2 and 零售客户 as -1.
        shop->exec("INSERT INTO TabSortCustomer (customerId, customerName) VALUES (1, '会员'), (2, '批发'), (-1, '零售客户')");
        shop->openData();
    }
    void TearDown() override
    {
        // The form goes before the shop, so no window outlives the database and application state
        // it was opened on.
        form.reset();
        shop.reset();
    }
    // The default arguments open the form for a new customer; the edit test passes a stored id
    // first and the points to show second. The reference returned is good only until the next
    // open() or TearDown, since either destroys the form it names.
    records::khzl &open(const QVariantList &args = {-1, -1, -1, 0})
    {
        form = std::make_unique<records::khzl>(args);
        // start() returns false when the form cannot be opened, as it does when the category table
        // is gone, so it is checked before anything is shown.
        EXPECT_TRUE(form->start());
        form->show();
        // Both waits matter for the key tests: QApplication::focusWidget() gives nothing until one
        // of the program's windows is active, and pressAlt sends its key to that widget.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }
    template <class T = QLineEdit>
    T *box(const char *name)
    {
        // The lookup is by object name and by type. A name that is not found is recorded as a
        // failure that quotes it, and null is returned.
        T *w = form ? form->findChild<T *>(QString::fromUtf8(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types into a box as a cashier would: focus it, select what is there, type over it.
    void typeInto(QWidget *w, const QString &text)
    {
        // A widget on a page that is not showing cannot take the keyboard focus, so the page that
        // holds the box is turned to first.
        for (int i = 0; i < form->pages()->count(); ++i)
            if (form->pages()->widget(i)->isAncestorOf(w))
                form->pages()->setCurrentIndex(i);
        w->setFocus();
        // In an editable list the keys belong to its inner line edit. The list is closed first
        // because the region box drops open when it is entered, and an open popup would take the
        // typing.
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            c->hidePopup();
            w = c->lineEdit();
        }
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
        // Typing an empty text would send no key and leave the old value selected but in place, so
        // Delete removes the selection instead.
        if (text.isEmpty())
            pressKey(w, Qt::Key_Delete);
        else
            typeText(w, text);
    }
    // A list chosen by keys: Home, then Down until the text shows.
    void choose(const char *name, const QString &text)
    {
        auto *c = box<QComboBox>(name);
        c->setFocus();
        // The category list starts at index -1. Down first gives it a current row, so Home and the
        // steps after it start from a known place.
        if (c->currentIndex() < 0)
            pressKey(c, Qt::Key_Down);
        pressKey(c, Qt::Key_Home);
        // The loop is bounded by the number of items, so a text that is not in the list ends as a
        // failed comparison below and not as an endless run of keys.
        for (int i = 0; i < c->count() && c->currentText() != text; ++i)
            pressKey(c, Qt::Key_Down);
        EXPECT_EQ(c->currentText(), text);
    }
    // Sends Alt and a letter to whichever widget has the focus, as a keyboard would, then waits
    // until the button behind the access key has finished its work.
    void pressAlt(Qt::Key k)
    {
        // The key may close the form, so it is watched through a QPointer, which turns null if the
        // form is deleted. The buttons are gathered now, while the form certainly exists.
        QPointer<records::khzl> w = form.get();
        const auto buttons = form->findChildren<QAbstractButton *>();
        QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier);
        // Qt animates a button pressed by its access key: it goes down at once and clicks only
        // when it comes up a moment later. The wait therefore lasts until no button is down. The
        // form is tested first, so the button pointers are not touched once it is gone or hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return !w || !w->isVisible()
                || std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton *b) { return b->isDown(); });
        }, 10000));
    }
    void pressOk() { pressAlt(Qt::Key_O); }
    // A table name cannot be bound as a parameter, so it is put into the statement as text; the
    // callers pass literals.
    int count(const char *table) { return shop->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt(); }
    // Six digits for year, month and day. A customer code is KH, these six digits and a
    // three-digit number; a sale number is XS, the same six and a five-digit number.
    QString today() const { return QDate::currentDate().toString("yyMMdd"); }
    // Counts the customers with this code in the application's cached cursor, not in the table.
    // Comparing it with count() tells whether the cache was read again after a save: 0 means it
    // does not hold the customer, 1 that it does, and 2 would be a duplicate.
    qint64 cachedRows(const QString &code)
    {
        cursor::Cursor *c = shop->app.adapter("TabCustomer")->cursor();
        qint64 n = 0;
        // The comparison gives a bool, which adds 1 for a match and 0 otherwise.
        for (qint64 row : c->rowIds())
            n += c->value(row, QStringLiteral("customerCode")).toString() == code;
        return n;
    }

    // Members are destroyed in reverse order of declaration, so with the shop declared first the
    // form is still destroyed before it.
    std::unique_ptr<RecordShop> shop;
    std::unique_ptr<records::khzl> form;
};

TEST_P(Khzl, OpensWithTheDaysNextCodeAndItsDefaults)
{
    records::khzl &w = open();
    EXPECT_EQ(w.windowTitle(), "新增客户资料");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.pages()->tabText(0), "&J  基本资料");
    EXPECT_EQ(w.pages()->tabText(1), "&L 联系人资料");
    // The shop is new for each test, so the first form of the day draws number 001.
    EXPECT_EQ(box("txtCustomercode")->text(), "KH" + today() + "001");
    // No category is chosen in advance, which is why a save without touching the list is stopped
    // by the category check.
    EXPECT_EQ(box<QComboBox>("cboCustomerType")->currentIndex(), -1);
    QStringList categories;
    for (int i = 0; i < box<QComboBox>("cboCustomerType")->count(); ++i)
        categories << box<QComboBox>("cboCustomerType")->itemText(i);
    EXPECT_EQ(categories.size(), 3);
    EXPECT_TRUE(categories.contains("零售客户"));
    EXPECT_EQ(box<QComboBox>("cboCustomerPrice")->currentText(), "售价1");
    EXPECT_EQ(box<QComboBox>("cboCustomerPrice")->count(), 4);
    EXPECT_EQ(box("txtCustomerbargin")->text(), "1.00");
    EXPECT_EQ(box("txtCustomerbargin")->toolTip(), "例如 5折=0.5");
    EXPECT_EQ(box("Date1")->text(), "");
    EXPECT_EQ(box<QComboBox>("cboSex")->currentText(), "女");
    EXPECT_FALSE(box<QWidget>("txtCustomerBalance")->isEnabled());
    EXPECT_FALSE(box<QGroupBox>("Optiongroup1")->isVisibleTo(&w));
    // The pinyin box follows the name as it is typed. Latin letters are kept as they are and 李
    // gives its initial L, so "Lily李" becomes "LilyL".
    typeInto(box("txtCustomername"), "Lily李");
    EXPECT_EQ(box("txtCustomerpinyin")->text(), "LilyL");
    // Cancelled: the code stays drawn, the next form shows the next one.
    pressAlt(Qt::Key_C);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(count("TabCustomer"), 0);
    open();
    // The number moved on to 002 although no customer row was written, so codes have gaps wherever
    // a form was cancelled.
    EXPECT_EQ(box("txtCustomercode")->text(), "KH" + today() + "002");
    pressKey(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(shop->rec.boxes.empty());
}

TEST_P(Khzl, ADiscountOutsideTheRangeCannotBeLeft)
{
    open();
    QLineEdit *bargin = box("txtCustomerbargin");
    const struct {
        const char *typed;
        // Both ends of the range are accepted, 0.01 and 1.00, while 0 and 1.5 lie just beyond them
        // on either side.
        bool refused;
    } cases[] = {{"0", true}, {"1.5", true}, {"0.01", false}, {"1.00", false}, {"0.5", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The recorder keeps the messages of the whole test, so it is emptied for each case and
        // the expectation sees only that case's message.
        shop->rec.boxes.clear();
        typeInto(bargin, QString::fromLatin1(c.typed));
        // Tab tries to leave the box, and that is what sets off the range check. A refused value
        // keeps the focus where it was; an accepted one lets it go on to another box.
        pressKey(bargin, Qt::Key_Tab);
        if (c.refused) {
            ASSERT_EQ(shop->rec.texts(), QStringList{"折扣范围0.01~1.00 "});
            EXPECT_EQ(shop->rec.last().title, "错误");
            EXPECT_EQ(shop->rec.last().icon, platform::Icon::Stop);
            EXPECT_EQ(QApplication::focusWidget(), bargin);
        } else {
            EXPECT_TRUE(shop->rec.boxes.empty());
            EXPECT_NE(QApplication::focusWidget(), bargin);
        }
    }
}

// 确定 pressed with a discount out of range, by the mouse or by its access key: the
// discount's message shows once, the focus goes back to the box and nothing is written.
TEST_P(Khzl, ADiscountOutOfRangeIsReportedOnceWhenOkIsPressed)
{
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "clicked" : "Alt+O");
        shop->rec.boxes.clear();
        // Each round gets a form of its own; the one from the round before is destroyed when this
        // one replaces it.
        records::khzl &w = open();
        choose("cboCustomerType", "会员");
        typeInto(box("txtCustomername"), "张三");
        QLineEdit *bargin = box("txtCustomerbargin");
        // The cursor stays in the discount box, so pressing 确定 meets both the check on leaving the
        // box and the check on saving. The message must still show only once.
        typeInto(bargin, "1.5");
        if (mouse) {
            auto *ok = form->findChild<xp::over *>();
            QTest::mouseClick(ok, Qt::LeftButton);
        } else {
            pressOk();
        }
        // Whatever the press left in the event queue is handled before the messages are counted,
        // so a late second message would be seen.
        QCoreApplication::processEvents();
        EXPECT_EQ(shop->rec.texts(), QStringList{"折扣范围0.01~1.00 "});
        EXPECT_EQ(QApplication::focusWidget(), bargin);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(count("TabCustomer"), 0);
        pressKey(form.get(), Qt::Key_Escape);
    }
}

TEST_P(Khzl, ChecksInOrderEachWithItsMessageAndFocus)
{
    // The stored code is in capitals and its isactive is 2, where a saved customer gets 1. The
    // step that types "vip9" must still be refused, so the duplicate check ignores case and counts
    // such customers too.
    shop->exec("INSERT INTO TabCustomer (customerCode, customerName, customerSort, isactive) VALUES ('VIP9', '老王', 1, 2)");
    records::khzl &w = open();
    struct Step {
        const char *box;   // "" none; "*" the category list
        const char *typed;
        const char *message;
        const char *title;
        const char *focus;
    };
    // The steps build on each other in one form. A row with a message is typed, saved and refused;
    // a row without one only corrects a box so that the next check is reached. The order proved is
    // category, name, code, birthday, and a name of spaces counts as none.
    const Step steps[] = {
        {"", "", "请选择类别!", "提示", "cboCustomerType"},
        {"*", "零售客户", "请输入客户名称！", "提示", "txtCustomername"},
        {"txtCustomername", "  ", "请输入客户名称！", "提示", "txtCustomername"},
        {"txtCustomername", "张三", "", "", ""},
        {"txtCustomercode", "", "请输入客户编号!", "错误", "txtCustomercode"},
        {"txtCustomercode", "vip9", "客户编号已经存在,请重新输入!", "错误", "txtCustomercode"},
        {"txtCustomercode", "VIP10", "", "", ""},
        {"Date1", "1980/13/40", "请输入正确的生日日期！", "错误", "Date1"},
    };
    int shown = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        if (std::string(s.box) == "*")
            choose("cboCustomerType", QString::fromUtf8(s.typed));
        else if (*s.box)
            typeInto(box<QWidget>(s.box), QString::fromUtf8(s.typed));
        if (!*s.message)
            continue;
        pressOk();
        // The messages are not cleared between steps, so the total must rise by exactly one for
        // each refused save. That also shows that no step raises two.
        ASSERT_EQ(int(shop->rec.boxes.size()), ++shown);
        EXPECT_EQ(shop->rec.last().text, QString::fromUtf8(s.message));
        EXPECT_EQ(shop->rec.last().title, QString::fromUtf8(s.title));
        QWidget *f = box<QWidget>(s.focus);
        QWidget *at = QApplication::focusWidget();
        // The focus may sit on an inner part of a composite box, such as the line edit of an
        // editable list, so a descendant of the expected box is accepted as well.
        EXPECT_TRUE(at == f || (at && f->isAncestorOf(at))) << (at ? at->objectName().toStdString() : "none");
        EXPECT_TRUE(w.isVisible());
    }
    // The third message is the one for the name made of spaces.
    EXPECT_EQ(shop->rec.boxes[2].icon, platform::Icon::Information);
    typeInto(box("Date1"), "1980/5/6");
    pressOk();
    EXPECT_EQ(int(shop->rec.boxes.size()), shown);
    EXPECT_FALSE(w.isVisible());
    // The -1 is the id of 零售客户, chosen in the second step, so the row holds the category's id and
    // not its position in the list.
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabCustomer WHERE customerCode = 'VIP10' AND customerSort = -1").toInt(), 1);
    // The column is read through the dialect, so the same comparison with a QDate works on both
    // drivers.
    EXPECT_EQ(shop->base.dialect().readDate(shop->scalar("SELECT customerBirth FROM TabCustomer WHERE customerCode = 'VIP10'")),
              QDate(1980, 5, 6));
}

TEST_P(Khzl, ASaveWritesTheCustomerItsPointsAndItsDebt)
{
    // The user is set before the form opens; the points row and the debt document must both carry
    // this 3.
    shop->app.uid = 3;
    records::khzl &w = open();
    const QString code = box("txtCustomercode")->text();
    choose("cboCustomerType", "会员");
    typeInto(box("txtCustomername"), "张三");
    choose("cboCustomerPrice", "售价3");
    typeInto(box("txtCustomerbargin"), "0.9");
    typeInto(box("Price1"), "100");
    typeInto(box("txtCustomermoneyin"), "50");
    typeInto(box("txtCreditMoney"), "800");
    typeInto(box("owedate"), "15");
    typeInto(box<QComboBox>("cboSite"), "广州");
    typeInto(box("txtCustomeraddress"), "北京路1号");
    typeInto(box("txtMobiletel"), "13800001111");
    choose("cboSex", "男");
    pressOk();
    ASSERT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join("|").toStdString();
    EXPECT_FALSE(w.isVisible());
    // The form is closed but still owned by the fixture, so the id of the new row can be asked of
    // it.
    const qint64 id = w.savedId();
    ASSERT_GT(id, 0);
    const platform::Dialect &d = shop->base.dialect();
    auto value = [&](const char *column) {
        return shop->scalar(QStringLiteral("SELECT %1 FROM TabCustomer WHERE customerId = ?").arg(QLatin1String(column)), {id});
    };
    EXPECT_EQ(value("customerCode").toString(), code);
    EXPECT_EQ(value("customerName").toString(), "张三");
    EXPECT_EQ(value("customerPinYin").toString(), "ZS");
    EXPECT_EQ(value("customerSort").toInt(), 1);
    EXPECT_EQ(value("CustomerPrice").toString(), "售价3");
    EXPECT_EQ(d.readMoney(value("customerBargin")), Money::parse("0.9").value());
    EXPECT_EQ(value("customerMarks").toInt(), 100);
    EXPECT_EQ(d.readMoney(value("customerMoneyIn")), Money::fromInt(50));
    EXPECT_EQ(d.readMoney(value("creditMoney")), Money::fromInt(800));
    EXPECT_EQ(value("owedate").toInt(), 15);
    EXPECT_EQ(value("site").toString(), "广州");
    EXPECT_EQ(value("customerAddress").toString(), "北京路1号");
    EXPECT_EQ(value("telephone").toString(), "13800001111");
    EXPECT_EQ(value("customerSex").toString(), "男");
    EXPECT_EQ(value("isactive").toInt(), 1);
    // A birthday left empty is stored as 1900-01-01. The edit test checks the way back: that date
    // is shown as an empty box.
    EXPECT_EQ(d.readDate(value("customerBirth")), QDate(1900, 1, 1));
    // The opening points of 100 are kept on the customer and also written as one row of TabMarks
    // with its own memo.
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabMarks WHERE CustomerId = ? AND MarksCount = ? AND UserId = 3 "
                           "AND MarksMemo = '新增客户初始积分'",
                           {id, d.bindMoney(Money::fromInt(100))})
                  .toInt(),
              1);
    // The opening debt of 50 becomes a sale document with total and unpaid amount both 50, so
    // nothing counts as paid. It takes the first sale number of the day, ending in 00001.
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabSell WHERE sellCustomer = ? AND sellMoneyCount = ? AND sellMoneyShort = ? "
                           "AND sellCodeNumber = ? AND sellUser = 3 AND sellMemo = '客户初始欠款' AND Paymethod = '现金'",
                           {id, d.bindMoney(Money::fromInt(50)), d.bindMoney(Money::fromInt(50)), "XS" + today() + "00001"})
                  .toInt(),
              1);
    // The cached customers were read again as the form closed.
    EXPECT_EQ(cachedRows(code), 1);
}

// Opening points or an opening debt typed below zero stop the save in their box; nothing
// of the customer is written until both are corrected.
TEST_P(Khzl, NegativeOpeningPointsOrDebtAreRefusedInTheirBoxes)
{
    records::khzl &w = open();
    choose("cboCustomerType", "会员");
    typeInto(box("txtCustomername"), "张三");
    // Both boxes are wrong from the start. The first save reports only the points; once they are
    // corrected to 100, the second save reaches the debt, still at -50.
    typeInto(box("Price1"), "-100");
    typeInto(box("txtCustomermoneyin"), "-50");
    const struct {
        const char *box;
        const char *message;
        const char *corrected;
    } steps[] = {{"Price1", "当前积分不能为负数！", "100"}, {"txtCustomermoneyin", "初始应收款不能为负数！", "50"}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.box);
        shop->rec.boxes.clear();
        pressOk();
        ASSERT_EQ(shop->rec.texts(), QStringList{QString::fromUtf8(s.message)});
        EXPECT_EQ(shop->rec.last().title, "错误");
        EXPECT_EQ(shop->rec.last().icon, platform::Icon::Stop);
        EXPECT_EQ(QApplication::focusWidget(), box(s.box));
        EXPECT_TRUE(w.isVisible());
        // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
        EXPECT_EQ(count("TabCustomer") + count("TabMarks") + count("TabSell"), 0);
        typeInto(box(s.box), QString::fromLatin1(s.corrected));
    }
    shop->rec.boxes.clear();
    pressOk();
    EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('|').toStdString();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(count("TabCustomer"), 1);
    EXPECT_EQ(count("TabMarks"), 1);
    EXPECT_EQ(count("TabSell"), 1);
}

// A control character pasted into a box is refused with the form's own message, on
// either driver, before the code's check or the save sends anything to the server.
TEST_P(Khzl, APastedControlCharacterIsRefusedBeforeAnythingIsSent)
{
    records::khzl &w = open();
    choose("cboCustomerType", "会员");
    typeInto(box("txtCustomername"), "1");
    // The drawn code is kept so that it can be typed back after the step that spoils the code box.
    const QString code = box("txtCustomercode")->text();
    const struct {
        const char *box;
        QString pasted;
        const char *message;
    } steps[] = {
        {"txtCustomercode", QStringLiteral("KH") + QChar(0) + QStringLiteral("1"), "客户编号不能包含控制字符！"},
        {"txtCustomername", QStringLiteral("张") + QChar(0) + QStringLiteral("三"), "客户名称不能包含控制字符！"},
        {"txtCustomeraddress", QStringLiteral("北京路\t1号"), "联系地址不能包含控制字符！"},
        {"txtcustomerqq", QStringLiteral("12\r\n34"), "QQ号码不能包含控制字符！"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.box);
        QLineEdit *field = box(s.box);
        // The box is emptied first, so its content is the pasted text alone.
        typeInto(field, "");
        QGuiApplication::clipboard()->setText(s.pasted);
        pressKey(field, Qt::Key_V, Qt::ControlModifier);
        // Without this the refusal would prove nothing: if the box had dropped the control
        // characters on pasting, there would be nothing left to refuse.
        ASSERT_TRUE(core::hasControlCharacters(field->text())) << "the box did not take the pasted text";
        shop->rec.boxes.clear();
        pressOk();
        ASSERT_EQ(shop->rec.texts(), QStringList{QString::fromUtf8(s.message)});
        EXPECT_EQ(shop->rec.last().title, "错误");
        EXPECT_EQ(shop->rec.last().icon, platform::Icon::Stop);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(count("TabCustomer"), 0);
        // Each box is put right before the next step, so a save meets one bad box at a time. The
        // code goes back to the drawn one and the others become "1", which is the name found in
        // the table at the end.
        typeInto(field, s.box == std::string("txtCustomercode") ? code : QStringLiteral("1"));
    }
    shop->rec.boxes.clear();
    pressOk();
    EXPECT_TRUE(shop->rec.boxes.empty()) << shop->rec.texts().join('|').toStdString();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(shop->scalar("SELECT customerName FROM TabCustomer WHERE customerCode = ?", {code}).toString(), "1");
}

TEST_P(Khzl, AFailedSaveKeepsTheTypedValuesAndARetryWritesOneCustomer)
{
    records::khzl &w = open();
    const QString code = box("txtCustomercode")->text();
    choose("cboCustomerType", "会员");
    typeInto(box("txtCustomername"), "张三");
    typeInto(box("Price1"), "10");
    typeInto(box("txtCustomermoneyin"), "20");
    testing_support::RefuseNthWrite fault(shop->db());
    fault.arm(5);   // the debt document, after the lock, the customer, the points and the counter
    pressOk();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(shop->rec.boxes.size(), 2u) << shop->rec.texts().join("|").toStdString();   // the two boxes of a failed step
    // The writes before the refused one were accepted, so empty tables here show that the whole
    // save was undone together.
    EXPECT_EQ(count("TabCustomer"), 0);
    EXPECT_EQ(count("TabMarks"), 0);
    EXPECT_EQ(cachedRows(code), 0);
    EXPECT_EQ(box("txtCustomername")->text(), "张三");
    EXPECT_EQ(box("Price1")->text(), "10");
    // The same code stays in the box, so the retry uses it and does not draw another.
    EXPECT_EQ(box("txtCustomercode")->text(), code);
    // Zero switches the fault off, and the next save runs through.
    fault.arm(0);
    pressOk();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(count("TabCustomer"), 1);
    EXPECT_EQ(count("TabMarks"), 1);
    EXPECT_EQ(count("TabSell"), 1);
    EXPECT_EQ(cachedRows(code), 1);
    // The failed attempt had already advanced the sale counter. Number 00001 on the retry shows
    // that this step was undone too and no number was lost.
    EXPECT_EQ(shop->scalar("SELECT sellCodeNumber FROM TabSell").toString(), "XS" + today() + "00001");
}

TEST_P(Khzl, EditModeShowsTheStoredCustomer)
{
    shop->exec("INSERT INTO TabCustomer (customerCode, customerName, customerSort, customerBirth, customerSex, site) "
               "VALUES ('K1', '王五', 2, '1900-01-01', '男', '上海')");
    const qint64 id = shop->scalar("SELECT customerId FROM TabCustomer").toLongLong();
    // The 7 is the points figure the form is told to show; it appears in Price1, which is
    // read-only here, as the code is.
    records::khzl &w = open({id, 7, 300, 0});
    EXPECT_EQ(w.windowTitle(), "编辑客户资料");
    EXPECT_EQ(box("txtCustomercode")->text(), "K1");
    EXPECT_TRUE(box("txtCustomercode")->isReadOnly());
    EXPECT_TRUE(box("Price1")->isReadOnly());
    EXPECT_EQ(box("Price1")->text(), "7");
    EXPECT_EQ(box<QComboBox>("cboCustomerType")->currentText(), "批发");
    EXPECT_EQ(box("Date1")->text(), "");
    EXPECT_EQ(box<QComboBox>("cboSite")->currentText(), "上海");
    EXPECT_TRUE(box<QGroupBox>("Optiongroup1")->isVisibleTo(&w));
    typeInto(box("txtCustomername"), "王五六");
    pressOk();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(shop->scalar("SELECT customerName FROM TabCustomer").toString(), "王五六");
    // Still one row, so saving in edit mode changed the stored customer and did not add another.
    EXPECT_EQ(count("TabCustomer"), 1);
}

TEST_P(Khzl, TheCategoryListUnreadableOpensNothing)
{
    shop->exec("DROP TABLE TabSortCustomer");
    // The form is built directly because open() expects start() to succeed.
    records::khzl w({-1, -1, -1, 0});
    EXPECT_FALSE(w.start());
    ASSERT_EQ(shop->rec.texts(), QStringList{"客户类别数据表不能连接！"});
    EXPECT_EQ(shop->rec.last().title, "错误");
    // No code was drawn for it.
    EXPECT_EQ(shop->scalar("SELECT count(*) FROM TabSetting WHERE SettingId = ?", {"KH" + today()}).toInt(), 0);
}

TEST_P(Khzl, TheRegionListDropsOpenAsTheBoxIsEnteredByTab)
{
    shop->exec("INSERT INTO TabCustomer (customerCode, customerName, site) VALUES ('K1', '王五', '上海')");
    // 上海 comes from a customer and from a product, 广州 from a product only. The list joins both
    // tables and shows each region once.
    shop->exec("INSERT INTO TabGoods (goodsName, goodsCode, goodssite) VALUES ('可乐', '1', '广州'), ('雪碧', '2', '上海')");
    open();
    auto *site = box<QComboBox>("cboSite");
    QStringList items;
    for (int i = 0; i < site->count(); ++i)
        items << site->itemText(i);
    // Sorting makes the check independent of the order in which the list was filled.
    items.sort();
    EXPECT_EQ(items, QStringList({"上海", "广州"}));
    // The credit days box comes just before the region box in the tab order, so one Tab enters the
    // list.
    QLineEdit *days = box("owedate");
    days->setFocus();
    pressKey(days, Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return site->view()->isVisible(); }, 5000));
    site->hidePopup();
    // A region that is not in the list may be typed, and record() returns it as typed.
    typeInto(site, "深圳");
    EXPECT_EQ(form->record().site, "深圳");
}

TEST_P(Khzl, ACodeCheckThatCannotBeAskedShowsTheServersWordsAndWritesNothing)
{
    records::khzl &w = open();
    choose("cboCustomerType", "会员");
    typeInto(box("txtCustomername"), "张三");
    // The table is renamed only after the form has opened and been filled in, so it is the query
    // of the code check on saving that fails.
    shop->exec("ALTER TABLE TabCustomer RENAME TO TabCustomerGone");
    pressOk();
    ASSERT_EQ(shop->rec.boxes.size(), 1u) << shop->rec.texts().join("|").toStdString();
    EXPECT_EQ(shop->rec.last().icon, platform::Icon::None);
    // The server's own text names the missing table; case is ignored because servers may fold the
    // name to lower case.
    EXPECT_TRUE(shop->rec.last().text.contains("tabcustomer", Qt::CaseInsensitive)) << shop->rec.last().text.toStdString();
    EXPECT_TRUE(w.isVisible());
    // The table gets its name back so that the rows in it can be counted.
    shop->exec("ALTER TABLE TabCustomerGone RENAME TO TabCustomer");
    EXPECT_EQ(count("TabCustomer"), 0);
}

// The picker of the payment window adds a member: the form opens from "新增客户", and the
// picker lists the new customer as its current row, so Enter chooses it.
TEST_P(Khzl, ThePickersNewCustomerOpensTheFormAndTheNewCustomerIsChosen)
{
    records::registerRecordWindows();
    shop->exec("INSERT INTO TabCustomer (customerCode, customerName, customerSort, isactive) VALUES ('VIP1', '老王', 1, 1)");
    bool filled = false;
    // pickCustomer() does not return until the picker closes, so what is to be done in the picker
    // must be arranged beforehand. The same holds inside it for the customer form, whose handler
    // is set before the add button is clicked.
    testing_support::whenModal([&](QWidget *picker) {
        auto *add = picker->findChild<QPushButton *>("addButton");
        ASSERT_NE(add, nullptr);
        EXPECT_TRUE(add->isVisible());
        testing_support::whenModal([&](QWidget *m) {
            auto *f = qobject_cast<records::khzl *>(m);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->windowTitle(), "新增客户资料");
            auto *sort = f->findChild<QComboBox *>("cboCustomerType");
            sort->setFocus();
            pressKey(sort, Qt::Key_Down);
            auto *name = f->findChild<QLineEdit *>("txtCustomername");
            name->setFocus();
            typeText(name, "新会员");
            f->findChild<xp::over *>()->click();
            filled = true;
            // A form that is still open after the click did not save. It is closed here, since
            // otherwise the modal call would keep waiting and the test would hang.
            if (f->isVisible()) {
                ADD_FAILURE() << "the customer form did not save: " << shop->rec.texts().join('|').toStdString();
                f->close();
            }
        }, 30000);
        add->click();
        // Listed as the current row, saved without a birthday: none shown.
        auto *grid = picker->findChild<xp::xpgrid *>();
        ASSERT_NE(grid, nullptr);
        const int row = grid->currentIndex().row();
        // Column 1 of the picker's grid is the name and column 8 the birthday.
        EXPECT_EQ(grid->model()->index(row, 1).data().toString(), "新会员");
        EXPECT_EQ(grid->model()->index(row, 8).data().toString(), "");
        // Back in the picker, once what the closing form left queued was handled: Enter
        // chooses the current row.
        QCoreApplication::processEvents();
        QTest::keyClick(picker->findChild<QLineEdit *>("search"), Qt::Key_Return);
        if (picker->isVisible()) {
            ADD_FAILURE() << "the picker did not choose: " << shop->rec.texts().join('|').toStdString();
            picker->close();
        }
    }, 30000);
    const qint64 chosen = sale::pickCustomer(true);
    EXPECT_TRUE(filled);
    ASSERT_EQ(count("TabCustomer"), 2);
    EXPECT_EQ(chosen, shop->scalar("SELECT customerId FROM TabCustomer WHERE customerName = '新会员'").toLongLong());
    // The window registrations are global to the program, so they are emptied here for the tests
    // that follow.
    platform::registerWindow("khzl", {});
    platform::registerWindow("spzl", {});
    platform::registerWindow("xzsp", {});
}

// Both pages, as they would sit on screens of 1024×768 and 800×600.
TEST_P(Khzl, Screenshots)
{
    // The pictures do not depend on the driver, so one run makes them.
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "one set of pictures";
    records::khzl &w = open();
    choose("cboCustomerType", "会员");
    typeInto(box("txtCustomername"), "张三");
    typeInto(box("txtCustomeraddress"), "广州市天河区北京路1号");
    typeInto(box("Date1"), "1980/05/06");
    typeInto(box("txtMobiletel"), "13800001111");
    for (int page = 0; page < 2; ++page) {
        w.pages()->setCurrentIndex(page);
        screenshotsOnScreens(&w, QStringLiteral("khzl-page%1").arg(page + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Khzl, ::testing::ValuesIn(testing_support::drivers()), testing_support::driverRow);

// No member is made in the middle of a sale: the payment window's customer picker, in
// either sale window, lists the members without "新增客户", and a member is still chosen.
class MemberAtTheTill : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        w = std::make_unique<sale_test::SaleWindows>(GetParam());
        w->shop.database().exec("INSERT INTO TabSortCustomer (customerId, customerName) VALUES (1, '会员')");
        w->shop.database().exec("INSERT INTO TabCustomer (customerCode, customerName, customerSort, isactive) "
                                "VALUES ('VIP1', '老王', 1, 1)");
        const qint64 cola = w->shop.addGoods({"6901", "", "可乐", "5.00"});
        w->shop.addStock(cola, "01", 50);
        // The shop is loaded after its rows are inserted, so that the sale windows find the
        // member, the product and its stock.
        w->shop.load();
        // The customer form is registered here as well, so the picker leaves out "新增客户" even
        // though the form could be opened.
        records::registerRecordWindows();
        sale::registerPickerWindows();
    }
    void TearDown() override
    {
        // The sale windows go before the registrations they may use are emptied.
        w.reset();
        for (const char *name : {"khzl", "spzl", "xzsp"})
            platform::registerWindow(QString::fromLatin1(name), {});
    }
    std::unique_ptr<sale_test::SaleWindows> w;
};

TEST_P(MemberAtTheTill, ThePaymentWindowsPickerOffersNoNewCustomer)
{
    const std::pair<const char *, std::function<sale::perpos2 *()>> windows[] = {
        {"the sale screen", [] { return sale::perpos2::open(); }},
        {"the older sale window", [] { return sale::openOlderSaleWindow(); }},
    };
    for (const auto &[which, open] : windows) {
        SCOPED_TRACE(which);
        sale::perpos2 *p = open();
        ASSERT_NE(p, nullptr);
        QLineEdit *box = p->pos()->barcode();
        box->setFocus();
        // The barcode is typed and entered as a scanner would do it, which puts one product on the
        // bill so that there is something to pay for.
        QTest::keyClicks(box, "6901");
        QTest::keyClick(box, Qt::Key_Return);
        // Both start at the value that fails the test, so a picker that never opens cannot pass
        // unnoticed.
        bool pickerShown = false, addOffered = true;
        w->shop.rec.answers = {platform::Answer::No};   // no re-pricing
        testing_support::whenModal([&](QWidget *payment) {
            auto *s = qobject_cast<sale::sk *>(payment);
            ASSERT_NE(s, nullptr) << payment->objectName().toStdString();
            testing_support::whenModal([&](QWidget *picker) {
                pickerShown = picker->objectName() == "xzkh";
                auto *add = picker->findChild<QPushButton *>("addButton");
                addOffered = add && add->isVisible();
                // The search box is left empty, so Enter takes the current row, and VIP1 is the
                // only customer there is.
                QTest::keyClick(picker->findChild<QLineEdit *>("search"), Qt::Key_Return);
                if (picker->isVisible())
                    picker->close();
            }, 30000);
            s->findChild<QPushButton *>("custButton")->click();
            QCoreApplication::processEvents();
            // Escape leaves the payment window without paying. The customer chosen in it must
            // still be on the bill afterwards.
            QTest::keyClick(s, Qt::Key_Escape);
        }, 30000);
        sale_test::press(p->pos()->barcode(), Qt::Key_F4);
        EXPECT_TRUE(pickerShown);
        EXPECT_FALSE(addOffered);
        EXPECT_EQ(p->bill().custcode, "VIP1");
        // The windows of this round are closed before the next sale window is opened, so each
        // starts from nothing.
        w->closeAll();
    }
    EXPECT_EQ(w->shop.database().scalar("SELECT COUNT(*) FROM TabCustomer").toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, MemberAtTheTill, ::testing::ValuesIn(testing_support::drivers()),
                         testing_support::driverRow);

} // namespace
