/*
 * Takes the payment for the bill held by the sale window `set_`: the cashier's input goes into
 * that bill's pay rows and fields, not into a copy. resetForNewBill() fills the payment methods
 * and clears the customer, and showModal() then resets the amounts and runs the dialog. Enter in
 * the received box moves its amount into a pay row, and confirm() hands a snapshot of the controls
 * to SaleSave. A saved sale goes on to afterSettlement(), which passes the receipt data on, closes
 * the window and turns the sale window to the next bill. The change shown depends on the received
 * box, the pay rows and the total, so code that alters the rows or the total must call
 * recomputeChange() itself.
 */
#include "sk.h"

#include "adapter.h"
#include "appstate.h"
#include "bill.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"
#include "gridmodel.h"
#include "perpos2.h"
#include "pos.h"
#include "receipt.h"
#include "settings.h"
#include "windowtable.h"
#include "xpgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace sale {

namespace {

const QString kNoCustomer = QStringLiteral("未选择客户");
const QString kNoSalesperson = QStringLiteral("无");

// A label that takes the width the window gives it, whatever its text: a member's code,
// name, rate and saving must not widen the window. A text too long for it is drawn in a
// smaller type, down to a readable size, and only then shortened in the middle; its tool
// tip holds it whole.
class FittedLabel : public QLabel {
public:
    FittedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        // With the width policy Ignored, the layout disregards the text's width and gives the
        // label whatever the column has left.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Width 0 lets the column shrink below the text; the height stays QLabel's own, so a line of
    // text is not cut off.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Draws the text itself instead of calling QLabel, because the font and the shortened text are
    // worked out for the current width at each paint. The label's own font() stays unchanged, so
    // the text grows back when the label gets wider.
    void paintEvent(QPaintEvent *) override
    {
        static constexpr qreal kSmallest = 10;
        const QRect r = contentsRect();
        QFont f = font();
        // Steps down one point at a time and stops at 10: a 14 point text tries 13, 12, 11 and 10.
        // The max() keeps a fractional size from landing under the limit, and at the limit the
        // loop ends even if the text is still too wide.
        while (f.pointSizeF() > kSmallest && QFontMetrics(f).horizontalAdvance(text()) > r.width())
            f.setPointSizeF(std::max(kSmallest, f.pointSizeF() - 1));
        const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideMiddle, r.width());
        // An empty tip removes an earlier one once the text fits again.
        setToolTip(shown == text() ? QString() : text());
        QPainter p(this);
        p.setFont(f);
        style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};

void notice(const QString &text, QWidget *parent)
{
    platform::messageBox(text, QStringLiteral("提示"), platform::Icon::Information, platform::Buttons::Ok, parent);
}

void stop(const QString &text, QWidget *parent)
{
    platform::messageBox(text, QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, parent);
}

// Only Yes counts as consent; whatever other answer comes back is taken as no.
bool ask(const QString &text, QWidget *parent)
{
    return platform::messageBox(text, QStringLiteral("提示"), platform::Icon::Information, platform::Buttons::YesNo, parent)
           == platform::Answer::Yes;
}

// The line values the re-pricing changes, to put back when one of its steps failed.
struct LinePrices {
    // The row's id, not its position, so each value goes back to the line it came from.
    qint64 row;
    QVariant ref, discount, price, amount, profit;
};

// Has to run before the first re-pricing step. The values are kept as the QVariants read, without
// conversion to Money. A bill without a line cursor gives an empty list, and restoring that does
// nothing.
std::vector<LinePrices> savePrices(const Bill &bill)
{
    std::vector<LinePrices> out;
    if (cursor::Cursor *l = bill.lines())
        for (qint64 r : l->rowIds())
            out.push_back({r, l->value(r, line::RefPrice), l->value(r, line::Discount), l->value(r, line::Price),
                           l->value(r, line::Amount), l->value(r, line::Profit)});
    return out;
}

// Puts back these five fields and no others: a re-pricing step that starts to change another field
// needs it added to LinePrices, savePrices() and here, or a failed step would leave it changed.
void restorePrices(Bill &bill, const std::vector<LinePrices> &saved)
{
    cursor::Cursor *l = bill.lines();
    if (!l)
        return;
    for (const LinePrices &p : saved) {
        l->setValue(p.row, line::RefPrice, p.ref);
        l->setValue(p.row, line::Discount, p.discount);
        l->setValue(p.row, line::Price, p.price);
        l->setValue(p.row, line::Amount, p.amount);
        l->setValue(p.row, line::Profit, p.profit);
    }
}

} // namespace

// The QWidget rule reaches every child widget, which is why applyBlackAndWhite() appends
// exceptions after it. The string is a function-local static, so the returned reference stays
// valid for later callers.
const QString &blackWhiteSheet()
{
    static const QString sheet = QStringLiteral(
        "QWidget { color: white; background-color: black; }"
        "QHeaderView::section { color: white; background-color: black; border: 1px solid white; }"
        "QTableView { color: white; background-color: black; gridline-color: white;"
        " selection-color: black; selection-background-color: rgb(180, 180, 180); }"
        "QLineEdit:disabled { color: white; background-color: black; }"
        "QPushButton { border: 1px solid white; padding: 4px; }");
    return sheet;
}

MoneyBox::MoneyBox(int priceDec, QWidget *parent)
    : xp::NumberBox(xp::NumericMask::ofPlaces(kPaymentBoxPlaces, priceDec), parent)
{
}

// ---- sk ---------------------------------------------------------------------------------------

sk::sk(perpos2 &set, QWidget *parent, PaymentConfig config) : QDialog(parent), set_(set), config_(config)
{
    const core::AppState &app = core::app();
    setObjectName(QStringLiteral("sk"));
    setWindowTitle(QStringLiteral("收款"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    QFont big = font();
    big.setPointSize(14);
    QFont money = font();
    money.setPointSize(20);
    money.setBold(true);

    auto *root = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    root->addLayout(top);
    const auto caption = [&](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setFont(big);
        return l;
    };
    top->addWidget(caption(QStringLiteral("销售类别")), 0, 0);
    lb_ = new xp::xpcombo(this);
    lb_->setObjectName(QStringLiteral("lb"));
    lb_->addItems({SaleTypeSale, SaleTypeReturn});
    lb_->setFont(big);
    top->addWidget(lb_, 0, 1);
    top->addWidget(caption(QStringLiteral("付款方式")), 0, 2);
    paymethod_ = new xp::xpcombo(this);
    paymethod_->setObjectName(QStringLiteral("paymethod"));
    paymethod_->setFont(big);
    paymethod_->setMinimumWidth(160);
    top->addWidget(paymethod_, 0, 3);

    grid1_ = new xp::xpgrid(this);
    grid1_->setObjectName(QStringLiteral("grid1"));
    // From here the grid is set up as a plain display: no editing, no menus, no scroll bars and no
    // focus. The keyboard stays with the other controls, and movePayRow() and removePayRow() work
    // on the rows through the cursor.
    grid1_->autosavesetting = false;
    grid1_->addColumn(pay::Method, QStringLiteral("付款方式"), 200);
    grid1_->addColumn(pay::Amount, QStringLiteral("金额"), 150, QString(), QStringLiteral("price"));
    grid1_->setRecordMark(false);
    // The amount column takes the rest of the grid's width: no empty band beside the rows.
    grid1_->horizontalHeader()->setStretchLastSection(true);
    grid1_->setSettingsMenu(false);
    grid1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid1_->setContextMenuPolicy(Qt::NoContextMenu);
    grid1_->setFocusPolicy(Qt::NoFocus);
    grid1_->setMinimumHeight(110);
    root->addWidget(grid1_, 1);

    auto *amounts = new QGridLayout;
    root->addLayout(amounts);
    amounts->addWidget(caption(QStringLiteral("实收")), 0, 0);
    sdje_ = new MoneyBox(app.PriceDec, this);
    sdje_->setObjectName(QStringLiteral("sdje"));
    sdje_->setFont(money);
    sdje_->setMinimumWidth(200);
    amounts->addWidget(sdje_, 0, 1);
    amounts->addWidget(caption(QStringLiteral("找零")), 0, 2);
    zl_ = new MoneyBox(app.PriceDec, this);
    zl_->setObjectName(QStringLiteral("zl"));
    zl_->setFont(money);
    zl_->setMinimumWidth(200);
    // The change is a result, not an input. The style sheet on the next line gives the disabled
    // box full black on white, so it does not look greyed out.
    zl_->setEnabled(false);
    zl_->setStyleSheet(QStringLiteral("QLineEdit:disabled { color: black; background-color: white; }"));
    amounts->addWidget(zl_, 0, 3);

    const auto option = [&](const char *name, const QString &text) {
        auto *b = new xp::xpcheckbox(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        // Follows ticks set by code as well as by the cashier. The signal comes only when the
        // state changes, so the first colouring is done separately at the end of the constructor.
        connect(b, &QCheckBox::toggled, this, [this, b] { colourOption(b); });
        root->addWidget(b);
        return b;
    };
    Check1_ = option("Check1", QStringLiteral("此笔剩余金额为欠款"));
    chkTOPrint_ = option("chkTOPrint", QStringLiteral("不打印单据"));
    PrintReport_ = option("PrintReport", QStringLiteral("打印商品出库单(不选此项时，系统默认打印小票)"));

    const auto small = [&](const char *name, const QString &text, const QString &tip) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // one of them while another control has the focus.
        b->setAutoDefault(false);
        b->setFixedWidth(36);
        return b;
    };
    auto *people = new QGridLayout;
    root->addLayout(people);
    people->addWidget(caption(QStringLiteral("客户编号")), 0, 0);
    custButton_ = small("custButton", QStringLiteral("..."), QStringLiteral("选择客户"));
    people->addWidget(custButton_, 0, 1);
    lblCust_ = new FittedLabel(kNoCustomer, this);
    lblCust_->setObjectName(QStringLiteral("lblCust"));
    lblCust_->setFont(big);
    lblCust_->setCursor(Qt::PointingHandCursor);
    people->addWidget(lblCust_, 0, 2);
    clearCust_ = small("clearCust", QStringLiteral("C"), QStringLiteral("清客户"));
    people->addWidget(clearCust_, 0, 3);
    people->addWidget(caption(QStringLiteral("导购员")), 1, 0);
    dgButton_ = small("dgButton", QStringLiteral("..."), QStringLiteral("选择导购员"));
    people->addWidget(dgButton_, 1, 1);
    lblDg_ = new FittedLabel(kNoSalesperson, this);
    lblDg_->setObjectName(QStringLiteral("lblDg"));
    lblDg_->setFont(big);
    lblDg_->setCursor(Qt::PointingHandCursor);
    people->addWidget(lblDg_, 1, 2);
    clearDg_ = small("clearDg", QStringLiteral("C"), QStringLiteral("清导购员"));
    people->addWidget(clearDg_, 1, 3);
    people->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    root->addLayout(buttons);
    const auto button = [&](const char *name, const QString &text, const QString &tip) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        b->setMinimumHeight(36);
        buttons->addWidget(b);
        return b;
    };
    reprint_ = button("reprint", kReprintCaption, QStringLiteral("重新打印上一张小票"));
    buttons->addStretch();
    ok_ = button("ok", QStringLiteral("完成(&O)"), QStringLiteral("保存当前内容"));
    cancel_ = button("cancel", QStringLiteral("放弃(&C)"), QStringLiteral("放弃当前更改"));

    // Connected after the list was filled, so the first selection does not reach the bill. Setting
    // an index that is already current sends no signal either, which is why resetForNewBill() and
    // showModal() also write saleType directly.
    connect(lb_, &QComboBox::currentTextChanged, this, [this](const QString &t) { set_.bill().saleType = t; });
    // textChanged also fires when code sets the amount, so the change follows both typing and
    // setValue().
    connect(sdje_, &QLineEdit::textChanged, this, [this] { recomputeChange(); });
    // textEdited fires for the user's typing only: the customer display shows what is being
    // entered, but not the 0 that showPayRows() puts in the box.
    connect(sdje_, &QLineEdit::textEdited, this, [this] {
        if (core::app().Pos) {
            core::app().Pos->CustMonitor.SetMode(3);
            core::app().Pos->CustMonitor.OutPut(sdje_->value());
        }
    });
    connect(custButton_, &QPushButton::clicked, this, &sk::chooseCustomer);
    connect(clearCust_, &QPushButton::clicked, this, &sk::clearCustomer);
    connect(dgButton_, &QPushButton::clicked, this, &sk::chooseSalesperson);
    connect(clearDg_, &QPushButton::clicked, this, &sk::clearSalesperson);
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(true); });
    connect(cancel_, &QPushButton::clicked, this, &sk::reject);
    connect(reprint_, &QPushButton::clicked, this, &sk::reprint);

    // The search is recursive and finds only widgets that exist now, so it has to stay after the
    // last one is created. A control added later would not pass its keys through eventFilter().
    for (QWidget *c : findChildren<QWidget *>())
        c->installEventFilter(this);
    for (QCheckBox *b : {Check1_, chkTOPrint_, PrintReport_})
        colourOption(b);
    resize(560, 520);
}

sk::~sk() = default;

void sk::initialise()
{
    // Only a setting that begins with "否" disables the credit box; an empty one leaves it enabled.
    // toggleCredit() respects the same state.
    Check1_->setEnabled(!core::app().qkxs.startsWith(QStringLiteral("否")));
}

// To be called while the window is hidden: setWindowFlags() hides a visible widget. The flag is
// set first because colourOption() reads it.
void sk::applyBlackAndWhite()
{
    blackWhite_ = true;
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The lists keep the light face of the form library's lists: black text on it. The
    // option boxes' squares white-edged on black, filled white while ticked.
    setStyleSheet(blackWhiteSheet()
                  + QStringLiteral("QComboBox { color: black; }"
                                   "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid white; }"
                                   "QCheckBox::indicator:checked { background-color: white; }"));
    // The box got its own style sheet in the constructor, which outranks the dialog's, so it has
    // to be replaced here separately.
    zl_->setStyleSheet(QStringLiteral("QLineEdit:disabled { color: white; background-color: black; }"));
    for (QCheckBox *b : {Check1_, chkTOPrint_, PrintReport_})
        colourOption(b);
}

// A ticked option is red in both looks. An unticked one takes the text colour that contrasts with
// the background: white in the black look, else black.
void sk::colourOption(QCheckBox *box)
{
    const QString colour = box->isChecked() ? QStringLiteral("red") : blackWhite_ ? QStringLiteral("white") : QStringLiteral("black");
    box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(colour));
}

// Id 7 with the name " Ann " gives "[7]Ann". The name is put in last, so a percent sign in it is
// not taken for a placeholder.
QString sk::salespersonText(int id, const QString &name) { return QStringLiteral("[%1]%2").arg(id).arg(name.trimmed()); }

// Drops the customer without re-pricing anything, so it suits only a bill whose lines carry no
// customer's prices; clearCustomer() is the way to drop one in the middle of a sale.
void sk::resetForNewBill()
{
    const core::AppState &app = core::app();
    // Without the cached table the list keeps the entries it has. With it, the list is rebuilt
    // each time, so the methods follow the cache.
    ca *methods = app.adapter(QStringLiteral("TabPayMethod"));
    if (methods && methods->cursor()) {
        paymethod_->clear();
        cursor::Cursor *c = methods->cursor();
        for (qint64 r : c->rowIds())
            paymethod_->addItem(c->value(r, QStringLiteral("PayMethod")).toString().trimmed(),
                                c->value(r, QStringLiteral("PayId")).toInt());
        // An empty table leaves nothing selected, which selectedPayId() reports as 0.
        paymethod_->setCurrentIndex(paymethod_->count() > 0 ? 0 : -1);
    }
    Check1_->setChecked(false);
    Bill &bill = set_.bill();
    bill.custcode.clear();
    bill.employee = app.uid;
    // Takes the part before the first parenthesis: "Ann(01)" becomes "Ann", and a name without one
    // stays whole.
    lblDg_->setText(salespersonText(app.uid, app.UserName.section(QLatin1Char('('), 0, 0)));
    lblCust_->setText(kNoCustomer);
    lb_->setCurrentIndex(0);
    bill.saleType = SaleTypeSale;
}

int sk::selectedPayId() const { return paymethod_->currentIndex() < 0 ? 0 : paymethod_->currentData().toInt(); }

QString sk::selectedPayName() const { return paymethod_->currentText().trimmed(); }

// Received 100 on a total of 85 gives 15. Once the 100 has moved to a pay row and the box is 0, it
// is 0 + 100 − 85, still 15. A negative result is what remains to be paid: 50 received gives −35.
Money sk::change() const { return sdje_->value() + set_.bill().paid() - set_.bill().total(); }

void sk::recomputeChange() { zl_->setValue(change()); }

void sk::showTotalOnDisplay(Money total)
{
    // A till without a Pos object has no customer display to write to; the sale goes on without
    // it.
    if (core::app().Pos) {
        core::app().Pos->CustMonitor.SetMode(2);
        core::app().Pos->CustMonitor.OutPut(total);
    }
}

// Each opening begins as a sale by the logged-in operator with no pay rows, even if the window was
// closed halfway through a payment on the same bill. The call returns when done() ends the dialog.
void sk::showModal()
{
    const core::AppState &app = core::app();
    Bill &bill = set_.bill();
    // A customer chosen earlier stays, with the prices it gave, until the cashier clears it.
    bill.employee = app.uid;
    lblDg_->setText(salespersonText(app.uid, app.UserName.section(QLatin1Char('('), 0, 0)));
    lb_->setCurrentIndex(0);
    bill.saleType = SaleTypeSale;
    // Rows left from an earlier opening would count on top of the preset amount: with them gone,
    // received equals the total and the change starts at 0.
    clearPayRows();
    sdje_->setValue(bill.total());
    recomputeChange();
    for (QCheckBox *b : {Check1_, chkTOPrint_, PrintReport_})
        b->setChecked(false);
    // The preset total is selected, so the first digit typed replaces it, while Enter or a
    // confirmation accepts it as it stands.
    sdje_->setFocus();
    sdje_->selectAll();
    showTotalOnDisplay(sdje_->value());
    exec();
}

// Leaves the change box alone: each caller recomputes it afterwards, once the total is settled
// too.
void sk::clearPayRows()
{
    cursor::Cursor *p = set_.bill().pays();
    if (!p)
        return;
    for (qint64 r : p->rowIds())
        p->remove(r);
    grid1_->viewport()->update();
}

// A snapshot: what SaleSave or moveReceived() changes in it does not reach the controls, so the
// caller has to update them.
PaymentState sk::paymentState() const
{
    PaymentState s;
    s.received = sdje_->value();
    s.credit = Check1_->isChecked();
    s.payMethodName = selectedPayName();
    s.payId = selectedPayId();
    s.noPrint = chkTOPrint_->isChecked();
    s.deliveryNote = PrintReport_->isChecked();
    return s;
}

// Returns false only for a negative amount. An amount of 0 is accepted without adding a row, so
// Enter on an empty payment does no harm to the rows.
bool sk::takeReceived()
{
    const Money received = sdje_->value();
    if (received == Money())
        return true;
    if (received < Money()) {
        stop(kNegativeReceived, this);
        sdje_->setFocus();
        sdje_->selectAll();
        return false;
    }
    // The snapshot carries the selected method along with the amount, which tells moveReceived()
    // where the money goes. Its changes to `s` are dropped, and showPayRows() empties the box
    // instead.
    PaymentState s = paymentState();
    moveReceived(set_.bill(), s);
    showPayRows();
    return true;
}

void sk::showPayRows()
{
    cursor::Cursor *p = set_.bill().pays();
    // Makes the row of the selected method current, so a Delete right after the entry removes that
    // row. find() gives 0 when there is none, and the current row then stays.
    if (const qint64 row = p ? p->find(pay::PayId, selectedPayId()) : 0)
        p->goTo(row);
    grid1_->viewport()->update();
    // The amount now counts through the pay rows. Left in the box it would count twice: 100 on a
    // total of 85 would show a change of 115 instead of 15.
    sdje_->setValue(Money());
    recomputeChange();
    sdje_->setFocus();
    sdje_->selectAll();
}

// Removes the current row. When no row is current, the first call only selects the first row and
// removes nothing; it takes a second one to delete it.
void sk::removePayRow()
{
    cursor::Cursor *p = set_.bill().pays();
    if (!p || p->rowCount() == 0)
        return;
    if (p->eof())
        p->first();
    else
        p->remove(p->current());   // the next row becomes current, none after the last
    grid1_->viewport()->update();
    // After the last row is removed there is no current row, and the grid must not go on showing a
    // selection.
    const int r = p->eof() ? -1 : grid1_->gridModel()->rowOf(p->current());
    if (r >= 0)
        grid1_->setCurrentIndex(grid1_->gridModel()->index(r, 0));
    else
        grid1_->clearSelection();
    recomputeChange();
}

// Moves through the cursor and then brings the grid in line. At either end the row stays where it
// is, with no wrapping round. Without a current row, up starts at the last row and down at the
// first.
void sk::movePayRow(int delta)
{
    cursor::Cursor *p = set_.bill().pays();
    if (!p || p->rowCount() == 0)
        return;
    const std::vector<qint64> rows = p->rowIds();
    const auto at = std::find(rows.begin(), rows.end(), p->current());
    if (at == rows.end())
        p->goTo(delta < 0 ? rows.back() : rows.front());
    else if (delta < 0 && at != rows.begin())
        p->goTo(*(at - 1));
    else if (delta > 0 && at + 1 != rows.end())
        p->goTo(*(at + 1));
    const int r = grid1_->gridModel()->rowOf(p->current());
    if (r >= 0)
        grid1_->setCurrentIndex(grid1_->gridModel()->index(r, 0));
}

// Wraps round: with three methods, index 2 goes to 0. With nothing selected, −1 + 1 also gives 0.
void sk::nextPayMethod()
{
    const int n = paymethod_->count();
    if (n > 0)
        paymethod_->setCurrentIndex((paymethod_->currentIndex() + 1) % n);
}

// The bill's saleType follows through the box's signal connected in the constructor.
void sk::switchSaleType() { lb_->setCurrentIndex(lb_->currentIndex() == 0 ? 1 : 0); }

void sk::toggleCredit()
{
    // Qt lets code tick a disabled box, so without this test the "/" key would get round the
    // setting applied by initialise().
    if (Check1_->isEnabled())
        Check1_->setChecked(!Check1_->isChecked());
}

// ---- customer and salesperson -------------------------------------------------------------------

void sk::chooseCustomer()
{
    // Without "新增客户": a member, with its rate, level, credit and opening balances, is
    // not made by a cashier in the middle of a sale.
    const auto id = platform::openWindow(QStringLiteral("xzkh"));
    // An answer that is not a number converts to 0, which attachCustomer() turns down.
    if (id)
        attachCustomer(id->toLongLong());
}

// Attaches a customer in one of two ways: with the prices left as they are, from the cached row
// alone, or with every line re-priced by the customer's level and rate. False means that the
// customer was not attached and the bill keeps its earlier customer and prices.
bool sk::attachCustomer(qint64 customerId)
{
    core::AppState &app = core::app();
    ca *cached = app.adapter(QStringLiteral("TabCustomer"));
    cursor::Cursor *customers = cached ? cached->cursor() : nullptr;
    if (!customers || customerId <= 0)
        return false;
    const qint64 row = customers->find(QStringLiteral("customerId"), customerId);
    // The customer must be in the cached table and marked active; an id that is found but inactive
    // is turned down like an unknown one.
    if (!row || customers->value(row, QStringLiteral("isactive")).toLongLong() != 1)
        return false;
    Bill &bill = set_.bill();
    const auto label = [](const QString &code, const QString &name) {
        return QLatin1Char('[') + code.trimmed() + QLatin1Char(']') + name.trimmed();
    };
    if (!ask(QStringLiteral("是否根据客户的折扣或售价修改售价？"), this)) {
        bill.custcode = customers->value(row, QStringLiteral("customerCode")).toString().trimmed();
        lblCust_->setText(label(bill.custcode, customers->value(row, QStringLiteral("customerName")).toString()));
        return true;
    }
    // Both totals are the sum of the lines as stored, so the saving shown is what the
    // customer really saves.
    const Money oldTotal = bill.total();
    // The cached row served to find the customer; the level and the rate that decide the prices
    // are read from the database at this moment.
    ca q;
    q.selectText = QStringLiteral(
        "select CustomerPrice, CustomerBargin, customercode, customername, customerid from TabCustomer where customerid = ?");
    q.parameters = {customerId};
    if (!q.fill()) {
        core::DataErr(q.lastError());
        return false;
    }
    cursor::Cursor *c = q.cursor();
    if (!c || c->rowCount() == 0)
        return false;
    const qint64 r = c->rowIds().front();
    const QString code = c->value(r, QStringLiteral("customercode")).toString().trimmed();
    const QString name = c->value(r, QStringLiteral("customername")).toString().trimmed();
    const QString level = c->value(r, QStringLiteral("CustomerPrice")).toString().trimmed();
    const QVariant bargin = c->value(r, QStringLiteral("CustomerBargin"));
    // No stored rate counts as 1, meaning no discount.
    const Money rate = bargin.isNull() ? Money::fromInt(1) : Money::fromVariant(bargin);

    // The customer, its label and its prices go together: a failed step changes none.
    RepriceRules rules = config_.reprice;
    // `rules` is a copy, so the window's configuration stays as it is. The setting can only switch
    // the option on: where the configuration already has it, the result is true whatever tjdz
    // says.
    rules.discountEveryLine =
        rules.discountEveryLine || (config_.tjdzApplies && app.tjdz.trimmed() == QStringLiteral("否"));
    const std::vector<LinePrices> saved = savePrices(bill);
    // The level's prices come first and the rate second. If the first step fails the second is
    // skipped, and the saved values undo whatever either had already changed.
    if (!repriceByLevel(bill, level, rules) || !applyDiscount(bill, rate, rules)) {
        restorePrices(bill, saved);
        return false;
    }
    // The new total is known only after the re-pricing, so the range is tested here and a total
    // beyond it is undone like a failed step. The customer code is not yet written at this point.
    if (!bill.amountFits(bill.total())) {
        restorePrices(bill, saved);
        stop(kBeyondRange, this);
        return false;
    }
    bill.custcode = code;
    QString text = label(code, name);
    text += rate == Money::fromInt(1) ? QStringLiteral("<无>1") : QStringLiteral("<折扣>") + rate.toString(3).trimmed();
    lblCust_->setText(text);
    set_.pos()->grid()->viewport()->update();
    const Money newTotal = bill.total();
    // A total that fell from 100 to 90 adds "优惠" and 10 to the label; a rise gives a negative
    // figure. The pay rows were entered against the old total, so they are dropped and the cashier
    // enters them again. With an unchanged total they stay.
    if (newTotal != oldTotal) {
        set_.refreshmoney();
        lblCust_->setText(text + QStringLiteral("优惠") + (oldTotal - newTotal).toString(app.PriceDec).trimmed());
        clearPayRows();
        recomputeChange();
        showTotalOnDisplay(newTotal);
        notice(newTotal < oldTotal ? QStringLiteral("该客户享有折扣，总金额已发生变化！") : QStringLiteral("总金额已发生变化！"), this);
    } else if (config_.showUnchangedTotal) {
        set_.refreshmoney();
        recomputeChange();
        showTotalOnDisplay(newTotal);
    }
    return true;
}

// Does not bring back prices remembered from before the customer came: it prices the lines anew
// from the default level with a rate of 1. If that fails, the customer stays attached with its
// prices.
void sk::clearCustomer()
{
    Bill &bill = set_.bill();
    if (bill.custcode.isEmpty())
        return;
    if (config_.askBeforeClearing && !ask(QStringLiteral("是否取消当前客户，系统将还原价格和折扣？"), this))
        return;
    const core::AppState &app = core::app();
    RepriceRules rules = config_.reprice;
    rules.discountEveryLine = rules.discountEveryLine || (config_.tjdzApplies && app.tjdz.startsWith(QStringLiteral("否")));
    // The customer goes only with the prices it gave.
    const std::vector<LinePrices> saved = savePrices(bill);
    // The level for a sale without a customer comes from the cksj setting, with "售价1" when that is
    // blank.
    const QString level = app.cksj.trimmed().isEmpty() ? QStringLiteral("售价1") : app.cksj.trimmed();
    if (!repriceByLevel(bill, level, rules) || !applyDiscount(bill, Money::fromInt(1), rules)) {
        restorePrices(bill, saved);
        return;
    }
    if (!bill.amountFits(bill.total())) {
        restorePrices(bill, saved);
        stop(kBeyondRange, this);
        return;
    }
    lblCust_->setText(kNoCustomer);
    bill.custcode.clear();
    set_.pos()->grid()->viewport()->update();
    set_.refreshmoney();
    // Unlike attachCustomer(), this drops the pay rows even when the total came out the same.
    clearPayRows();
    recomputeChange();
    showTotalOnDisplay(bill.total());
}

void sk::chooseSalesperson()
{
    const auto answer = platform::openWindow(QStringLiteral("xzdgy"));
    // An answer of another type, or none at all, leaves the present salesperson in place.
    if (answer && answer->typeId() == QMetaType::QString)
        takeSalesperson(answer->toString());
}

// Expects the id and the name separated by a line break: "12\r\nAnn" is cut at 2, giving id 12 and
// the name from position 4. Without the break or a whole number before it nothing changes, and an
// id of −1 clears the salesperson.
void sk::takeSalesperson(const QString &answer)
{
    const int cut = answer.indexOf(QStringLiteral("\r\n"));
    if (cut < 0)
        return;
    bool ok = false;
    const int id = answer.left(cut).trimmed().toInt(&ok);
    if (!ok)
        return;
    if (id == -1) {
        clearSalesperson();
        return;
    }
    lblDg_->setText(salespersonText(id, answer.mid(cut + 2)));
    set_.bill().employee = id;
}

void sk::clearSalesperson()
{
    lblDg_->setText(kNoSalesperson);
    // −1 stands for no salesperson, the same value takeSalesperson() recognises.
    set_.bill().employee = -1;
}

// ---- confirming ---------------------------------------------------------------------------------

void sk::confirm(bool receipt)
{
    // takeReceived() makes the same test, but a confirmation can come without Enter having been
    // pressed in the box.
    if (sdje_->value() < Money()) {
        stop(kNegativeReceived, this);
        return;
    }
    PaymentState state = paymentState();
    // Made at the first confirmation and kept for the following ones, so what it holds between
    // attempts is still there when the cashier confirms again.
    if (!save_)
        save_ = std::make_unique<SaleSave>(set_.bill(), core::app());
    const std::optional<SavedSale> saved = save_->confirm(state, receipt ? 1 : 0);
    // The received amount is in its pay row now, whatever the checks said.
    if (state.received == Money() && sdje_->value() != Money())
        showPayRows();
    // Without a saved sale the window stays open with the bill, so the cashier can correct the
    // payment and confirm again.
    if (saved)
        afterSettlement(*saved);
}

void sk::afterSettlement(const SavedSale &saved)
{
    core::AppState &app = core::app();
    ReceiptInput in;
    // A pointer to the live bill, not a copy. finishSettlement() therefore has to run before
    // createtable() below, and the labels and boxes of both windows are also read before they are
    // reset.
    in.bill = &set_.bill();
    in.number = saved.number;
    in.saleType = lb_->currentText().trimmed();
    in.total = saved.total;
    in.paid = saved.paid;
    in.change = saved.change;
    in.owed = saved.owed;
    in.customerId = saved.customerId;
    in.salesperson = lblDg_->text();
    in.warehouse = set_.pos()->warehouseBox()->text().trimmed();
    in.cashier = set_.pos()->cashierText();
    in.noPrint = saved.noPrint;
    in.deliveryNote = saved.deliveryNote;
    in.receiptFlag = saved.printReceipt ? 1 : 0;
    finishSettlement(in, this);

    // Ends the dialog, but showModal() returns only after this function has finished, so the sale
    // window is already reset by then.
    done(QDialog::Accepted);
    set_.createtable();
    set_.pos()->totalBox()->setText(Money().toString(app.PriceDec));
    set_.refreshmoney();
    set_.pos()->barcode()->setFocus();
}

void sk::reprint()
{
    // Nothing printed since the till started (the last printout is not kept across a restart).
    if (lastPrintout() == Printout::None) {
        notice(kNothingToReprint, this);
        return;
    }
    reprintLastReceipt(this);
}

// ---- keys ---------------------------------------------------------------------------------------

bool sk::handleKey(QKeyEvent *e)
{
    // Keys with Ctrl, Alt or Meta are left to Qt, so Alt+O and Alt+C still reach the buttons.
    // Shift is not in the mask, because "+" and "*" need it on many keyboards.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods)
        return false;
    const QString t = e->text();
    // The signs are matched by their text rather than by key code, so the number pad and the main
    // keyboard both work. Being handled here, they do not end up as characters in the received
    // box.
    if (t == QLatin1String("+")) {
        confirm(true);
        return true;
    }
    if (t == QLatin1String("/")) {
        toggleCredit();
        return true;
    }
    if (t == QLatin1String("*")) {
        dgButton_->setFocus();
        return true;
    }
    switch (e->key()) {
    case Qt::Key_Escape: reject(); return true;
    case Qt::Key_F4: confirm(true); return true;
    case Qt::Key_F5: confirm(false); return true;
    case Qt::Key_F6: reprint(); return true;
    case Qt::Key_PageDown: nextPayMethod(); return true;
    case Qt::Key_PageUp: switchSaleType(); return true;
    case Qt::Key_End: custButton_->setFocus(); return true;
    case Qt::Key_Home:
        sdje_->setFocus();
        sdje_->selectAll();
        return true;
    case Qt::Key_Up: movePayRow(-1); return true;
    case Qt::Key_Down: movePayRow(1); return true;
    case Qt::Key_Delete: removePayRow(); return true;
    default: return false;
    }
}

// Sees the children's events before they do; returning true keeps an event from them. This is how
// the payment keys work whichever control has the focus.
bool sk::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Tested ahead of the general keys: Enter books the amount and goes no further, so it does
        // not reach the dialog's own Enter handling.
        if (watched == sdje_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            takeReceived();
            return true;
        }
        if (handleKey(k))
            return true;
    }
    // The two labels are not buttons and have no click signal, so the release of the mouse over
    // them opens the same choice as the button beside them.
    if (e->type() == QEvent::MouseButtonRelease && (watched == lblCust_ || watched == lblDg_)) {
        if (watched == lblCust_)
            chooseCustomer();
        else
            chooseSalesperson();
        return true;
    }
    if (e->type() == QEvent::FocusIn && watched == sdje_)
        QMetaObject::invokeMethod(sdje_, &QLineEdit::selectAll, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, e);
}

// For keys that arrive at the dialog itself, such as when no child has the focus.
void sk::keyPressEvent(QKeyEvent *e)
{
    if (handleKey(e))
        return;
    QDialog::keyPressEvent(e);
}

void sk::reject()
{
    // Hiding leaves the bill, its pay rows, customer and salesperson as they are.
    done(QDialog::Rejected);
}

void sk::closeEvent(QCloseEvent *e)
{
    // The close is refused and the dialog ended through done() instead, so the title bar's button
    // has the same effect as reject().
    e->ignore();
    done(QDialog::Rejected);
}

} // namespace sale
