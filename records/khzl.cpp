/*
 * Shows one customer on two tabs for adding or editing, and saves it. The constructor builds the
 * boxes; init then fills the lists, picks the mode from nId_ and puts a CustomerRecord into the
 * boxes through setRecord. On save, record reads the boxes back, the checks run on that record,
 * and a refusal leads the user to the box concerned while the form stays open. A successful write
 * sets savedId_, which tells unload to reload the cached customer tables.
 */
#include "khzl.h"

#include "adapter.h"
#include "appstate.h"
#include "buttons.h"
#include "controls.h"
#include "dialogs.h"
#include "errors.h"
#include "loginnotice.h"
#include "procedures.h"
#include "recordform.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace records {

namespace {

// Serves as the rights key as well as the window title's second half, so rewording it also changes
// the key under which rights are looked up.
const QString Caption = QStringLiteral("客户资料");

// The limit is counted in bytes, not characters. The validator belongs to the box and goes with
// it.
xp::xptext *textBox(const char *name, int bytes)
{
    auto *t = new xp::xptext;
    t->setObjectName(QString::fromUtf8(name));
    t->setValidator(new till::GbWidthValidator(bytes, t));
    return t;
}

xp::price *priceBox(const char *name)
{
    auto *p = new xp::price(nullptr, 100);
    p->setObjectName(QString::fromUtf8(name));
    return p;
}

// Starts at "0", so a box nobody touched still reads as a number in record().
xp::int_ *wholeBox(const char *name)
{
    auto *n = new xp::int_(nullptr, 100);
    n->setObjectName(QString::fromUtf8(name));
    n->setText(QStringLiteral("0"));
    return n;
}

QComboBox *listBox(const char *name, const QStringList &items = {})
{
    auto *c = new QComboBox;
    c->setObjectName(QString::fromUtf8(name));
    c->addItems(items);
    return c;
}

// Tried in this order. The single M and d take one or two digits, so setRecord's padded form is
// read back by the first entry.
const QStringList BirthdayForms{QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyyMMdd")};

// An invalid date stands both for an empty box and for text that fits no form; birthdayReadable
// tells the two apart.
QDate birthdayOf(const QString &text)
{
    for (const QString &f : BirthdayForms) {
        const QDate d = QDate::fromString(text.trimmed(), f);
        if (d.isValid())
            return d;
    }
    return {};
}

// Blank or unreadable text becomes 0, so the range check judges 0 rather than meeting an error.
Money barginOf(const QString &text) { return Money::parse(text.trimmed()).value_or(Money()); }

// A cached adapter read again from the server; a failure is reported.
void refreshCached(const QString &table)
{
    // Does nothing when there is no application object or no adapter of that name.
    ca *a = core::hasApp() ? core::app().adapter(table) : nullptr;
    if (a && !a->refresh())
        core::DataErr(a->lastError());
}

} // namespace

// The arguments are, in order, the customer's id, the points, the money spent so far and the
// category. A negative id means a new customer, and -1 for points or money means that none was
// handed over.
khzl::khzl(const QVariantList &args, QWidget *parent)
    : xp::xpform(parent), nId_(numberArg(args, 0, -1)), nJf_(numberArg(args, 1, -1)), nJe_(numberArg(args, 2, -1)),
      nSort_(numberArg(args, 3, 0))
{
    setObjectName(QStringLiteral("khzl"));
    setRightsKey(Caption);
    useRecordFrame(this);
    build();
}

khzl::~khzl() = default;

void khzl::build()
{
    using namespace customerWidth;
    pages_ = new QTabWidget(this);
    auto *page1 = new QWidget;
    auto *page2 = new QWidget;
    pages_->addTab(page1, QStringLiteral("&J  基本资料"));
    pages_->addTab(page2, QStringLiteral("&L 联系人资料"));
    auto label = [](const QString &s) { return new QLabel(s); };
    // A label and its box, the box spanning `span` columns.
    auto put = [this](QGridLayout *g, int row, int column, const QString &text, QWidget *box, int span = 1) {
        g->addWidget(new QLabel(text), row, column);
        g->addWidget(box, row, column + 1, 1, span);
        // The label's exact text is the key, inner blanks included ("业 务 员"). widgetOf looks a
        // refusal's label up here, so a label reworded on one side only no longer leads to its
        // box.
        byLabel_.insert(text, box);
    };

    code_ = textBox("txtCustomercode", Code);
    name_ = textBox("txtCustomername", Name);
    pinyin_ = textBox("txtCustomerpinyin", Short);
    // Filled from the name by the connection at the end of build, never typed.
    pinyin_->setReadOnly(true);
    sort_ = listBox("cboCustomerType");
    price_ = listBox("cboCustomerPrice", {QStringLiteral("售价1"), QStringLiteral("售价2"), QStringLiteral("售价3"),
                                          QStringLiteral("售价4")});
    bargin_ = textBox("txtCustomerbargin", 4);
    bargin_->setToolTip(QStringLiteral("例如 5折=0.5"));
    // Replaces the width validator from textBox. It lets through one digit, a point and two
    // decimals: "0.85", ".5" and "1" can be typed, "12" and "0.855" cannot.
    bargin_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d?(\\.\\d{0,2})?")), bargin_));
    // Lets eventFilter see the focus leave this box, which is when the rate is judged.
    bargin_->installEventFilter(this);
    countMoney_ = priceBox("txtCustomercountmoney");
    countMoney_->setReadOnly(true);
    // Opening points are whole points, as the customer row and the points records hold them.
    points_ = wholeBox("Price1");
    balance_ = priceBox("txtCustomerBalance");
    balance_->setEnabled(false);
    moneyIn_ = priceBox("txtCustomermoneyin");
    credit_ = priceBox("txtCreditMoney");
    oweDays_ = wholeBox("owedate");
    site_ = new xp::xpcombo;
    site_->setObjectName(QStringLiteral("cboSite"));
    site_->setEditable(true);
    // A region typed by hand stays in the box without being added to the list.
    site_->setInsertPolicy(QComboBox::NoInsert);
    site_->lineEdit()->setValidator(new till::GbWidthValidator(Short, site_->lineEdit()));
    // The line edit and the combo are watched both, as eventFilter accepts the focus event from
    // either.
    site_->lineEdit()->installEventFilter(this);
    site_->installEventFilter(this);
    address_ = textBox("txtCustomeraddress", Address);
    relatUser_ = textBox("txtrelat_user", Short);
    jurPerson_ = textBox("txtjur_person", Short);
    memo_ = textBox("txtmemo", Short);
    active_ = new QGroupBox;
    active_->setObjectName(QStringLiteral("Optiongroup1"));
    activeOn_ = new QRadioButton(QStringLiteral("启用"));
    activeOff_ = new QRadioButton(QStringLiteral("停用"));
    auto *activeRow = new QHBoxLayout(active_);
    activeRow->addWidget(activeOn_);
    activeRow->addWidget(activeOff_);
    // With the group hidden for a new customer, this preset is what record() reads, so a new
    // customer is in use. init shows the group only when editing.
    activeOn_->setChecked(true);
    active_->hide();
    // Codes and numbers are typed directly, without a Chinese input method composing in between.
    for (QWidget *w : std::initializer_list<QWidget *>{code_, pinyin_, bargin_, points_, moneyIn_, credit_, oweDays_})
        w->setAttribute(Qt::WA_InputMethodEnabled, false);

    auto *g1 = new QGridLayout(page1);
    // Two boxes share a row: the left one uses r as it stands, the right one moves it on. A box
    // spanning three columns has the row to itself and moves it on at once.
    int r = 0;
    put(g1, r, 0, QStringLiteral("客户编号"), code_);
    put(g1, r++, 2, QStringLiteral("客户类别"), sort_);
    put(g1, r, 0, QStringLiteral("客户名称"), name_);
    put(g1, r++, 2, QStringLiteral("拼音首字"), pinyin_);
    put(g1, r, 0, QStringLiteral("默认售价"), price_);
    put(g1, r++, 2, QStringLiteral("折    扣"), bargin_);
    put(g1, r, 0, QStringLiteral("累计消费"), countMoney_);
    put(g1, r++, 2, QStringLiteral("当前积分"), points_);
    put(g1, r, 0, QStringLiteral("会员卡余额"), balance_);
    put(g1, r++, 2, QStringLiteral("初始应收款"), moneyIn_);
    put(g1, r, 0, QStringLiteral("信誉额度"), credit_);
    // Laid out by hand because of the "天" behind the box. Not going through `put`, it has no entry
    // in byLabel_.
    g1->addWidget(label(QStringLiteral("欠款期限")), r, 2);
    auto *oweRow = new QHBoxLayout;
    oweRow->addWidget(oweDays_, 1);
    oweRow->addWidget(label(QStringLiteral("天")));
    g1->addLayout(oweRow, r++, 3);
    put(g1, r++, 0, QStringLiteral("所属地区"), site_, 3);
    put(g1, r++, 0, QStringLiteral("联系地址"), address_, 3);
    put(g1, r, 0, QStringLiteral("业 务 员"), relatUser_);
    put(g1, r++, 2, QStringLiteral("法人代表"), jurPerson_);
    put(g1, r++, 0, QStringLiteral("备    注"), memo_, 3);
    g1->addWidget(active_, r++, 1, 1, 3);
    g1->setRowStretch(r, 1);

    birthday_ = textBox("Date1", 10);
    // Restricts the characters and the length only; whether they form a date is asked in save.
    birthday_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/-]{0,10}")), birthday_));
    birthday_->setPlaceholderText(QStringLiteral("yyyy/mm/dd"));
    birthday_->setAttribute(Qt::WA_InputMethodEnabled, false);
    tel_ = textBox("txtCustomertel", Tel);
    sex_ = listBox("cboSex", {QStringLiteral("男"), QStringLiteral("女")});
    identity_ = textBox("txtIdentity", Short);
    contPerson_ = textBox("txtcont_person", Short);
    spareTel_ = textBox("txtspare_tel", Short);
    tax_ = textBox("txtcustomertax", Short);
    mobile_ = textBox("txtMobiletel", Short);
    email_ = textBox("txtcustomerEmail", Short);
    qq_ = textBox("txtcustomerqq", Short);
    auto *g2 = new QGridLayout(page2);
    r = 0;
    const std::pair<const char *, QWidget *> page2Rows[] = {
        {"生日日期", birthday_}, {"联系电话", tel_},     {"性    别", sex_},      {"身份证号", identity_},
        {"联 系 人", contPerson_}, {"备用电话", spareTel_}, {"传真号码", tax_},    {"手机号码", mobile_},
        {"电子邮箱", email_},    {"QQ号码", qq_}};
    for (const auto &[text, box] : page2Rows)
        put(g2, r++, 0, QString::fromUtf8(text), box);
    g2->setColumnStretch(1, 2);
    g2->setColumnStretch(2, 1);
    g2->setRowStretch(r, 1);

    ok_ = new xp::over;
    ok_->setCaption(QStringLiteral("确定(\\<O)"));
    cancel_ = new xp::cancel;
    cancel_->setCaption(QStringLiteral("取消(\\<C)"));
    // QDialog would otherwise press an auto-default button when Enter is hit inside a box.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    auto *all = new QVBoxLayout(this);
    all->addWidget(pages_, 1);
    all->addLayout(bottom);

    // Connected before any record is shown, so setting the name in setRecord fills the pinyin as
    // well. That is why neither setRecord nor record mentions pinyin_.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString &t) { pinyin_->setText(core::TOPY(t.trimmed())); });
    connect(ok_, &QPushButton::clicked, this, &khzl::save);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 420);
}

// The mode is kept in the window title alone. init must set the title before anyone asks, and
// changing it later would turn an update into an add or the reverse.
bool khzl::isAddMode() const { return windowTitle().contains(QStringLiteral("新增")); }

// False means the form cannot be used, and the user has been told why. The lists are filled before
// setRecord, because selectCategory can only choose a category already in the list. Missing
// regions do not stop the form, since a region can be typed.
bool khzl::init()
{
    // No rights check: the picker that opens the form asks for none.
    if (!fillCategories())
        return false;
    fillSites();
    CustomerRecord c;
    if (nId_ < 0) {
        setWindowTitle(QStringLiteral("新增") + Caption);
        c.sort = nSort_;
        // Drawn when the form opens: a cancelled form leaves a gap in the day's codes. A
        // draw that failed was reported and leaves the code to be typed.
        c.code = core::GetCodeNumber(core::app().db(), QStringLiteral("KH")).value_or(QString());
        setRecord(c);
    } else {
        setWindowTitle(QStringLiteral("编辑") + Caption);
        const auto read = readCustomer(core::app().db(), nId_);
        if (!read) {
            core::DataErr(read.error());
            return false;
        }
        // The customer may have been deleted after the caller picked it; that is not a read error
        // and gets its own message.
        if (!read.value()) {
            platform::messageBox(QStringLiteral("此客户已被删除！"), QStringLiteral("提示"), platform::Icon::Stop,
                                 platform::Buttons::Ok, this);
            return false;
        }
        c = *read.value();
        // Points and money handed over by the caller take the place of the stored ones. 0 is a
        // real value here, so only a negative number leaves the stored one.
        if (nJf_ >= 0)
            c.points = nJf_;
        if (nJe_ >= 0)
            c.countMoney = Money::fromInt(nJe_);
        setRecord(c);
        // An existing customer keeps its code, opening debt and points; these boxes can be typed
        // in only while adding.
        code_->setReadOnly(true);
        moneyIn_->setReadOnly(true);
        points_->setReadOnly(true);
        active_->show();
    }
    pages_->setCurrentIndex(0);
    code_->setFocus();
    return true;
}

void khzl::unload()
{
    // A row of the editable customers the form never wrote goes; every window then sees
    // the customers as the server has them.
    if (ca *pending = core::hasApp() ? core::app().adapter(QStringLiteral("tabcustomers")) : nullptr)
        pending->revert();
    // Still 0 after a cancelled form, which spares the reload when nothing was written.
    if (savedId_ != 0) {
        refreshCached(QStringLiteral("TabCustomer"));
        refreshCached(QStringLiteral("TabMarks"));
        // An adapter of its own, beside "TabCustomer" refreshed above. It is reloaded after the
        // revert, so no pending row is in the way. A failure is reported and closing goes on.
        if (ca *editable = core::hasApp() ? core::app().adapter(QStringLiteral("tabcustomers")) : nullptr)
            if (!editable->refresh())
                core::DataErr(editable->lastError());
    }
    xp::xpform::unload();
}

bool khzl::fillCategories()
{
    const auto list = customerCategories(core::app().db());
    // Only a failed read stops the form. An empty list is accepted and leaves no category
    // selected, which record() turns into 0.
    if (!list) {
        platform::messageBox(QStringLiteral("客户类别数据表不能连接！"), QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
        return false;
    }
    sort_->clear();
    // The id travels as the item's data; selectCategory searches by it and record() returns it, so
    // two categories of the same name stay distinct.
    for (const CustomerCategory &c : list.value())
        sort_->addItem(c.name, c.id);
    return true;
}

void khzl::fillSites()
{
    const auto list = regions(core::app().db());
    if (!list) {
        core::DataErr(list.error());
        return;
    }
    // Filling an emptied combo selects its first entry, which would put the first region into the
    // customer's box. The earlier text is therefore kept and put back.
    const QString typed = site_->currentText();
    site_->clear();
    site_->addItems(list.value());
    site_->setEditText(typed);
}

// An id that is not in the list gives index -1, so nothing is selected rather than a wrong
// category.
void khzl::selectCategory(qint64 id) { sort_->setCurrentIndex(sort_->findData(id)); }

bool khzl::eventFilter(QObject *o, QEvent *e)
{
    // The flag covers the time of the message box, whose opening and closing move the focus about;
    // without it the same rate could be reported again from inside the report.
    if (o == bargin_ && e->type() == QEvent::FocusOut && !reportingBargin_) {
        const auto reason = static_cast<QFocusEvent *>(e)->reason();
        // Leaving the box, not the window; "取消" leaves without a question, and "确定"
        // reports the rate in its own checks.
        const QWidget *to = QApplication::focusWidget();
        // By the time FocusOut arrives, Qt already names the new focus widget, so the two buttons
        // can be recognised. Switching to another window or opening a popup does not count as
        // leaving the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && to != cancel_ && to != ok_
            && isVisible() && !barginInRange(barginOf(bargin_->text()))) {
            reportingBargin_ = true;
            platform::messageBox(barginMessage(), QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
            // Sends the user back with the text selected, so the next key replaces the wrong rate.
            bargin_->setFocus();
            bargin_->selectAll();
            reportingBargin_ = false;
        }
    }
    // The region list drops open as the box is entered from the keyboard.
    if ((o == site_ || o == site_->lineEdit()) && e->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(e)->reason();
        // A mouse click is left out, as only Tab and Shift+Tab open the list. The popup waits for
        // the event loop, so that the focus change is finished first; with site_ as context the
        // call is dropped if the combo is destroyed.
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && site_->count() > 0)
            QTimer::singleShot(0, site_, [s = site_] {
                // The focus may have moved on in the meantime, and a list opening then would get
                // in the way of another box.
                if (s->hasFocus() || s->lineEdit()->hasFocus())
                    s->showPopup();
            });
    }
    // The events are only watched; they still go their normal way through the base class.
    return xp::xpform::eventFilter(o, e);
}

// A snapshot of the boxes that checks nothing. Whole numbers that cannot be read become 0, and an
// unreadable birthday becomes an invalid date.
CustomerRecord khzl::record() const
{
    CustomerRecord c;
    // A new customer has id 0 whatever nId_ holds, which is negative in that mode.
    c.customerId = isAddMode() ? 0 : nId_;
    c.code = code_->text();
    c.name = name_->text();
    // Index -1 means nothing is selected; it is written as category 0 with an empty name.
    c.sort = sort_->currentIndex() < 0 ? 0 : sort_->currentData().toLongLong();
    c.sortName = sort_->currentIndex() < 0 ? QString() : sort_->currentText();
    c.priceLevel = price_->currentText();
    c.bargin = barginOf(bargin_->text());
    c.countMoney = countMoney_->value();
    c.points = points_->text().toLongLong();
    c.balance = balance_->value();
    c.moneyIn = moneyIn_->value();
    c.creditMoney = credit_->value();
    c.oweDays = oweDays_->text().toLongLong();
    c.site = site_->currentText();
    c.address = address_->text();
    c.relatUser = relatUser_->text();
    c.jurPerson = jurPerson_->text();
    c.memo = memo_->text();
    // 2 is stopped, 1 is in use; setRecord treats every value other than 2 as in use.
    c.isActive = activeOff_->isChecked() ? 2 : 1;
    c.birthday = birthdayOf(birthday_->text());
    c.tel = tel_->text();
    c.sex = sex_->currentText();
    c.identity = identity_->text();
    c.contPerson = contPerson_->text();
    c.spareTel = spareTel_->text();
    c.tax = tax_->text();
    c.mobile = mobile_->text();
    c.email = email_->text();
    c.qq = qq_->text();
    return c;
}

void khzl::setRecord(const CustomerRecord &c)
{
    code_->setText(c.code);
    name_->setText(c.name);
    selectCategory(c.sort);
    // A price level that is not among the four entries gives -1 and falls back to the first,
    // "售价1".
    price_->setCurrentIndex(std::max(0, price_->findText(c.priceLevel)));
    bargin_->setText(c.bargin.toString(2));
    countMoney_->setValue(c.countMoney);
    points_->setText(QString::number(c.points));
    balance_->setValue(c.balance);
    moneyIn_->setValue(c.moneyIn);
    credit_->setValue(c.creditMoney);
    oweDays_->setText(QString::number(c.oweDays));
    site_->setEditText(c.site);
    address_->setText(c.address);
    relatUser_->setText(c.relatUser);
    jurPerson_->setText(c.jurPerson);
    memo_->setText(c.memo);
    (c.isActive == 2 ? activeOff_ : activeOn_)->setChecked(true);
    // A date that shownBirthday does not return as valid leaves the box empty.
    const QDate shown = shownBirthday(c.birthday);
    birthday_->setText(shown.isValid() ? shown.toString(QStringLiteral("yyyy/MM/dd")) : QString());
    tel_->setText(c.tel);
    // Everything other than "男" selects "女", so this list always has a choice.
    sex_->setCurrentIndex(c.sex == QStringLiteral("男") ? 0 : 1);
    identity_->setText(c.identity);
    contPerson_->setText(c.contPerson);
    spareTel_->setText(c.spareTel);
    tax_->setText(c.tax);
    mobile_->setText(c.mobile);
    email_->setText(c.email);
    qq_->setText(c.qq);
}

// A blank birthday is allowed. This is asked of the box itself, since in the record blank and
// unreadable look the same.
bool khzl::birthdayReadable() const
{
    return birthday_->text().trimmed().isEmpty() || birthdayOf(birthday_->text()).isValid();
}

QWidget *khzl::widgetOf(const CustomerRefusal &r) const
{
    switch (r.focus) {
    case CustomerField::Sort: return sort_;
    case CustomerField::Name: return name_;
    case CustomerField::Code: return code_;
    case CustomerField::Bargin: return bargin_;
    case CustomerField::Points: return points_;
    case CustomerField::MoneyIn: return moneyIn_;
    // Many plain text boxes share this one field value, and the label says which is meant. An
    // unknown label gives a null pointer, which refuse accepts.
    case CustomerField::Text: return byLabel_.value(r.label);
    case CustomerField::None: break;
    }
    return nullptr;
}

void khzl::refuse(const CustomerRefusal &r)
{
    platform::messageBox(r.message, r.title, r.icon, platform::Buttons::Ok, this);
    if (QWidget *w = widgetOf(r)) {
        // The page is turned before the focus is set, because a box on a hidden page cannot take
        // it. A refusal without a box ends after its message.
        for (int i = 0; i < pages_->count(); ++i)
            if (pages_->widget(i)->isAncestorOf(w))
                pages_->setCurrentIndex(i);
        w->setFocus();
    }
}

void khzl::save()
{
    const QSqlDatabase db = core::app().db();
    // Read once, so the checks and the write work on the same values.
    const CustomerRecord c = record();
    // Three answers are possible: the check failed to run, it refused, or it found nothing. Each
    // of the first two ends the save with the form still open.
    const auto checked = checkCustomer(db, c);
    if (!checked) {
        // The code check could not be asked: the server's words, nothing written.
        platform::messageBox(checked.error().text(), QStringLiteral("提示"), platform::Icon::None, platform::Buttons::Ok,
                             this);
        return;
    }
    if (checked.value()) {
        refuse(*checked.value());
        return;
    }
    // Must be asked before writing: the record would carry an unreadable birthday as no birthday,
    // and the typed text would be lost without a word.
    if (!birthdayReadable()) {
        // Index 1 is the contact page, where the birthday box sits.
        pages_->setCurrentIndex(1);
        platform::messageBox(QStringLiteral("请输入正确的生日日期！"), QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
        birthday_->setFocus();
        return;
    }
    // The form keeps what was typed: a failed save is retried from the same values and
    // writes one customer at most.
    const auto saved = isAddMode() ? addCustomer(db, c, core::app().uid) : updateCustomer(db, c);
    if (!saved) {
        core::DataErr(saved.error());
        return;
    }
    // The write can refuse even after the checks above have passed. It is shown in the same way,
    // and savedId_ stays 0.
    if (saved->refused) {
        refuse(*saved->refused);
        return;
    }
    // Set before accept(), so that the id is in place when unload looks at it.
    savedId_ = saved->customerId;
    accept();
}

} // namespace records
