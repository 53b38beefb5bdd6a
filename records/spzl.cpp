/*
 * Builds a two-page dialog that adds a goods or edits an existing one, and saves it through
 * checkGoods, then addGoods or updateGoods. init() picks the mode by setting the window title,
 * which isAddMode() reads back, so the title must be set before code that depends on the mode.
 * Data passes through one pair of methods: setRecord() puts a GoodsRecord into the boxes and
 * record() reads them back. Two values live outside the boxes, the cost method in calcost_ and the
 * stock rows per warehouse in tmpinit_. unload() re-reads the cached goods, and also the cached
 * stock once an opening stock was posted.
 */
#include "spzl.h"

#include "adapter.h"
#include "appstate.h"
#include "buttons.h"
#include "controls.h"
#include "cursor.h"
#include "dialect.h"
#include "dialogs.h"
#include "errors.h"
#include "loginnotice.h"
#include "procedures.h"
#include "recordform.h"
#include "windowtable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace records {

namespace {

const QString Caption = QStringLiteral("商品资料");

// A line edit holds one validator, so a later setValidator on the same box replaces this limit.
void limitBytes(QLineEdit *e, int bytes)
{
    // QLineEdit does not take ownership of a validator; the box is passed as its parent so that
    // both are freed together.
    e->setValidator(new till::GbWidthValidator(bytes, e));
}

void imeOff(QWidget *w) { w->setAttribute(Qt::WA_InputMethodEnabled, false); }

QString number(double v) { return QString::number(v, 'f', 2); }

// The rows of a cached cursor, read by column name.
cursor::Cursor *cachedCursor(const QString &table)
{
    // Without an application object or without an adapter for the table the answer is null, so
    // callers test the pointer before reading rows.
    if (!core::hasApp())
        return nullptr;
    ca *a = core::app().adapter(table);
    return a ? a->cursor() : nullptr;
}

} // namespace

// The arguments are, in order, the mode, the category and the goods key. A mode of −1, also taken
// when the argument is missing, adds a goods; any other number edits the goods nId_. Opened
// without arguments, the form therefore adds a goods with no category chosen, since the category
// falls back to −1.
spzl::spzl(const QVariantList &args, QWidget *parent)
    : xp::xpform(parent), nType_(int(numberArg(args, 0, -1))), nSort_(numberArg(args, 1, -1)), nId_(numberArg(args, 2, 0))
{
    setObjectName(QStringLiteral("spzl"));
    setRightsKey(Caption);
    useRecordFrame(this);
    // The boxes must exist before init() runs, as it fills and reads them without null tests.
    build();
}

spzl::~spzl() = default;

void spzl::build()
{
    pages_ = new QTabWidget(this);
    auto *page1 = new QWidget;
    auto *page2 = new QWidget;
    pages_->addTab(page1, QStringLiteral("&J 商品资料明细"));
    pages_->addTab(page2, QStringLiteral("&L 商品属性"));

    // Makes a text box limited to the given width; callers with a number pattern replace that
    // limit by their own validator afterwards.
    auto text = [](int bytes, const QString &tip = {}) {
        auto *t = new xp::xptext;
        limitBytes(t, bytes);
        t->setToolTip(tip);
        return t;
    };
    auto *g1 = new QGridLayout(page1);
    auto label = [](const QString &s) { return new QLabel(s); };

    sort_ = new QComboBox;
    sort_->setObjectName(QStringLiteral("cbo商品类别"));
    auto *pick = new QToolButton;
    pick->setObjectName(QStringLiteral("SelectLB"));
    pick->setText(QStringLiteral("..."));
    auto *sortRow = new QHBoxLayout;
    sortRow->addWidget(sort_, 1);
    sortRow->addWidget(pick);
    name_ = text(width::Name);
    name_->setObjectName(QStringLiteral("txt商品名称"));
    const QString unique = QStringLiteral("条码必唯一，不能重复");
    code_ = text(width::Code, unique);
    code_->setObjectName(QStringLiteral("txt条码"));
    barcode_ = text(width::Barcode, unique);
    barcode_->setObjectName(QStringLiteral("txtBarcode"));
    pinyin_ = text(width::Pinyin);
    pinyin_->setObjectName(QStringLiteral("txt拼音首字"));
    // The box is derived from the name by the textChanged connection below, so it takes no typing.
    pinyin_->setReadOnly(true);
    referPrice_ = new xp::price(nullptr, 100);
    referPrice_->setObjectName(QStringLiteral("txt参考进价"));
    for (int i = 0; i < 4; ++i) {
        prices_[i] = new xp::price(nullptr, 100);
        prices_[i]->setObjectName(QStringLiteral("txt参考售价%1").arg(i + 1));
    }
    storageDown_ = new xp::amount(nullptr, 100);
    storageDown_->setObjectName(QStringLiteral("txt库存下限"));
    storageUp_ = new xp::amount(nullptr, 100);
    storageUp_->setObjectName(QStringLiteral("txt库存上限"));
    stock_ = new xp::amount(nullptr, 100);
    stock_->setObjectName(QStringLiteral("txt期初库存"));
    stock_->setReadOnly(true);
    stock_->setToolTip(QStringLiteral("点击输入初始库存量"));
    // The box is read-only, so a mouse press on it is caught in eventFilter, which loads the rows
    // per warehouse.
    stock_->installEventFilter(this);
    calcPrice_ = new xp::price(nullptr, 100);
    calcPrice_->setObjectName(QStringLiteral("txt加权价"));
    calcPrice_->setToolTip(QStringLiteral("加权价是指库存的平均成本"));
    points_ = new xp::xpspinner;
    points_->setObjectName(QStringLiteral("txt积分"));
    points_->setRange(0, 999999999);
    units_ = new xp::xpcombo;
    units_->setObjectName(QStringLiteral("cbounits"));
    assUnits_ = new xp::xpcombo;
    assUnits_->setObjectName(QStringLiteral("cboAssunits"));
    assUnits_->setToolTip(QStringLiteral("业务单位，用于采购与销售的辅助单位"));
    for (xp::xpcombo *c : {units_, assUnits_}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        limitBytes(c->lineEdit(), width::Units);
        c->installEventFilter(this);
        // While the list is open the keys go to its view and not to the box, so the view needs the
        // filter as well.
        c->view()->installEventFilter(this);
    }
    conversion_ = text(width::Number);
    conversion_->setObjectName(QStringLiteral("txt换算率"));
    // Up to seven digits, then optionally a point with up to four decimals: 12.5 is accepted and
    // 1.23456 is not. An empty text and a lone point also match; record() reads both as 0.
    conversion_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,7}(\\.\\d{0,4})?")), conversion_));
    conversion_->setText(number(0));
    spec_ = text(width::Spec);
    spec_->setObjectName(QStringLiteral("txt型号"));

    // These boxes take codes and numbers, so the input method is switched off and keys arrive as
    // plain characters.
    for (QWidget *w : std::initializer_list<QWidget *>{code_, barcode_, pinyin_, referPrice_, prices_[0], prices_[1],
                                                       prices_[2], prices_[3], storageDown_, storageUp_, conversion_})
        imeOff(w);

    // The counter r is the current grid row; each ++r starts the next one, so a field inserted in
    // between moves those below it by itself.
    int r = 0;
    g1->addWidget(label(QStringLiteral("商品类别")), r, 0);
    g1->addLayout(sortRow, r, 1, 1, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("商品名称")), r, 0);
    g1->addWidget(name_, r, 1, 1, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("条    码")), r, 0);
    g1->addWidget(code_, r, 1);
    g1->addWidget(label(QStringLiteral("辅助条码")), r, 2);
    g1->addWidget(barcode_, r, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("拼音首字")), r, 0);
    g1->addWidget(pinyin_, r, 1);
    g1->addWidget(label(QStringLiteral("参考进价")), r, 2);
    g1->addWidget(referPrice_, r, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("参考售价1")), r, 0);
    g1->addWidget(prices_[0], r, 1);
    g1->addWidget(label(QStringLiteral("参考售价2")), r, 2);
    g1->addWidget(prices_[1], r, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("参考售价3")), r, 0);
    g1->addWidget(prices_[2], r, 1);
    g1->addWidget(label(QStringLiteral("参考售价4")), r, 2);
    g1->addWidget(prices_[3], r, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("库存下限")), r, 0);
    g1->addWidget(storageDown_, r, 1);
    g1->addWidget(label(QStringLiteral("库存上限")), r, 2);
    g1->addWidget(storageUp_, r, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("当前库存")), r, 0);
    g1->addWidget(stock_, r, 1);
    g1->addWidget(label(QStringLiteral("加 权 价")), r, 2);
    g1->addWidget(calcPrice_, r, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("商品积分")), r, 0);
    g1->addWidget(points_, r, 1);
    g1->addWidget(label(QStringLiteral("小 单 位")), r, 2);
    g1->addWidget(units_, r, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("大单位")), r, 0);
    g1->addWidget(assUnits_, r, 1);
    g1->addWidget(label(QStringLiteral("换算关系")), r, 2);
    g1->addWidget(conversion_, r, 3);
    ++r;
    g1->addWidget(label(QStringLiteral("小单位=大单位×换算关系")), r, 2, 1, 2);
    ++r;
    g1->addWidget(label(QStringLiteral("规格型号")), r, 0);
    g1->addWidget(spec_, r, 1, 1, 3);
    // The row after the last one is empty and takes the spare height, which keeps the fields
    // together at the top.
    g1->setRowStretch(r + 1, 1);

    auto *g2 = new QGridLayout(page2);
    r = 0;
    for (int i = 0; i < 4; ++i) {
        properties_[i] = text(width::Property);
        properties_[i]->setObjectName(QStringLiteral("txt属性%1").arg(i + 1));
        g2->addWidget(label(QStringLiteral("商品属性%1").arg(i + 1)), r, 0);
        // The r++ stands in the last widget of the row: the label before it still uses the old r,
        // so both land on the same line.
        g2->addWidget(properties_[i], r++, 1, 1, 2);
    }
    keepDate_ = text(width::Number);
    keepDate_->setObjectName(QStringLiteral("txt保质期"));
    // Ten digits can exceed a 32-bit integer, for example 9999999999, which is why record() reads
    // the box with toLongLong.
    keepDate_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), keepDate_));
    keepDate_->setText(QStringLiteral("0"));
    g2->addWidget(label(QStringLiteral("保 质 期")), r, 0);
    g2->addWidget(keepDate_, r, 1);
    g2->addWidget(label(QStringLiteral("天")), r++, 2);
    site_ = new xp::xpcombo;
    site_->setObjectName(QStringLiteral("cboarea"));
    site_->setEditable(true);
    site_->setInsertPolicy(QComboBox::NoInsert);
    limitBytes(site_->lineEdit(), width::Site);
    site_->installEventFilter(this);
    site_->view()->installEventFilter(this);
    g2->addWidget(label(QStringLiteral("商品产地")), r, 0);
    g2->addWidget(site_, r++, 1, 1, 2);
    memo_ = text(width::Memo);
    memo_->setObjectName(QStringLiteral("txt备注"));
    g2->addWidget(label(QStringLiteral("备    注")), r, 0);
    g2->addWidget(memo_, r++, 1, 1, 2);
    special_ = new QCheckBox(QStringLiteral("特价商品"));
    special_->setObjectName(QStringLiteral("chk特价商品"));
    g2->addWidget(special_, r++, 1);
    auto *cost = new QGroupBox(QStringLiteral("成本核算"));
    cost->setObjectName(QStringLiteral("OptCalcost"));
    average_ = new QRadioButton(QStringLiteral("移动加权平均法"));
    average_->setToolTip(QStringLiteral("总库存的平均价"));
    fifo_ = new QRadioButton(QStringLiteral("先进先出法"));
    fifo_->setToolTip(QStringLiteral("先进先出为最后一次进货价格"));
    auto *costRow = new QHBoxLayout(cost);
    costRow->addWidget(average_);
    costRow->addWidget(fifo_);
    auto *costGroup = new QButtonGroup(cost);
    // The button ids are the values of calcost_ themselves, 1 for the moving average and 2 for
    // first in first out, so costMethodClicked can compare and store the id directly.
    costGroup->addButton(average_, 1);
    costGroup->addButton(fifo_, 2);
    average_->setChecked(true);
    g2->addWidget(cost, r++, 0, 1, 3);
    active_ = new QGroupBox;
    active_->setObjectName(QStringLiteral("Optiongroup1"));
    activeOn_ = new QRadioButton(QStringLiteral("启用"));
    activeOff_ = new QRadioButton(QStringLiteral("停用"));
    auto *activeRow = new QHBoxLayout(active_);
    activeRow->addWidget(activeOn_);
    activeRow->addWidget(activeOff_);
    activeOn_->setChecked(true);
    // Shown by init() in edit mode only. For a new goods the group stays hidden with its first
    // button checked, so record() reports it as active.
    active_->hide();
    g2->addWidget(active_, r++, 0, 1, 3);
    g2->setRowStretch(r, 1);

    autoAdd_ = new QCheckBox(QStringLiteral("完成后继续添加商品资料"));
    autoAdd_->setObjectName(QStringLiteral("autoAdd"));
    clearAfterAdd_ = new QCheckBox(QStringLiteral("自动清空内容"));
    clearAfterAdd_->setObjectName(QStringLiteral("clearAfterAdd"));
    clearAfterAdd_->setChecked(true);
    // Clearing has a meaning only when the form stays open for another goods, so this box follows
    // autoAdd_ through the toggled connection below.
    clearAfterAdd_->setEnabled(false);
    ok_ = new xp::over;
    ok_->setCaption(QStringLiteral("确定(\\<O)"));
    cancel_ = new xp::cancel;
    cancel_->setCaption(QStringLiteral("取消(\\<C)"));
    auto *bottom = new QHBoxLayout;
    auto *boxes = new QVBoxLayout;
    boxes->addWidget(autoAdd_);
    boxes->addWidget(clearAfterAdd_);
    bottom->addLayout(boxes);
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);

    auto *all = new QVBoxLayout(this);
    all->addWidget(pages_, 1);
    all->addLayout(bottom);

    // textChanged also fires when the program sets the name, so setRecord() must write a stored
    // value into pinyin_ after the name or it would be overwritten.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString &t) { pinyin_->setText(core::TOPY(t.trimmed())); });
    // textEdited is raised by the user's typing and not by setText, so the cost price follows a
    // reference price that is typed in.
    connect(referPrice_, &QLineEdit::textEdited, this, [this] { calcPrice_->setValue(referPrice_->value()); });
    // activated reports a choice made by the user, not a setCurrentIndex from code, so
    // selectCategory() can set the box without calling itself again through this connection.
    connect(sort_, qOverload<int>(&QComboBox::activated), this, &spzl::categoryPicked);
    connect(pick, &QToolButton::clicked, this, &spzl::chooseCategory);
    // idClicked comes from a click and not from setChecked, so putting the old button back in
    // costMethodClicked does not start a second round of questions.
    connect(costGroup, &QButtonGroup::idClicked, this, &spzl::costMethodClicked);
    connect(autoAdd_, &QCheckBox::toggled, clearAfterAdd_, &QCheckBox::setEnabled);
    connect(ok_, &QPushButton::clicked, this, &spzl::save);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // In a QDialog an auto-default button can be pressed by Enter typed in another box; with this
    // off on both buttons, Enter in a field does not save or cancel through that route.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    resize(560, 470);
}

// The mode is read from the title, so before init() has set one the answer is false, and changing
// the title later would change what save() does.
bool spzl::isAddMode() const { return windowTitle().contains(QStringLiteral("新增")); }

bool spzl::init()
{
    // No rights check: the opener asked the right of the function that adds goods.
    fillCategories();
    if (nType_ == -1) {
        // Set before selectCategory(), which copies the category's defaults only if isAddMode()
        // already answers true.
        setWindowTitle(QStringLiteral("新增") + Caption);
        // A category of 0 asks for the first one in the list, while −1 matches no entry and leaves
        // the box empty for the user to choose.
        if (nSort_ == 0 && sort_->count() > 0)
            nSort_ = sort_->itemData(0).toLongLong();
        selectCategory(nSort_, true);
        // Matches the button that build() checked; the two must agree, because costMethodClicked
        // ignores a click on the method already held here.
        calcost_ = 1;
    } else {
        setWindowTitle(QStringLiteral("编辑") + Caption);
        autoAdd_->hide();
        clearAfterAdd_->hide();
        calcPrice_->setReadOnly(true);
        active_->show();
        // The result has two layers: an error when the read failed, otherwise an optional record
        // that is empty when there was none to give.
        auto g = readGoods(core::app().db(), nId_);
        if (!g) {
            core::DataErr(g.error());
        } else if (g.value()) {
            setRecord(*g.value());
        }
    }
    pages_->setCurrentIndex(0);
    sort_->setFocus();
    return true;
}

void spzl::unload()
{
    tmpinit_.reset();
    // Every window then sees the goods as the server has them, with the stock first: the
    // cached goods sum it.
    if (stockPosted_)
        if (ca *stock = core::hasApp() ? core::app().adapter(QStringLiteral("goodsstock")) : nullptr)
            if (!stock->refresh())
                core::DataErr(stock->lastError());
    // Done on every unload, after a cancel as well as after a save, since goods may have been
    // added earlier while the form stayed open.
    if (ca *goods = core::hasApp() ? core::app().adapter(QStringLiteral("TabGoods")) : nullptr)
        if (!goods->refresh())
            core::DataErr(goods->lastError());
}

void spzl::fillCategories()
{
    sort_->clear();
    cursor::Cursor *c = cachedCursor(QStringLiteral("TabSortGoods"));
    if (!c)
        return;
    // The category key travels as the item's data, so selection and saving work by key and two
    // categories with the same name stay distinct.
    for (qint64 row : c->rowIds())
        sort_->addItem(c->value(row, QStringLiteral("类别名称")).toString(), c->value(row, QStringLiteral("goodsId")));
}

// Selects a category by its key. With copyDefaults, in add mode, the category's unit and stock
// limits replace what stands in those three boxes; setRecord() passes false because the record
// brings its own values.
void spzl::selectCategory(qint64 id, bool copyDefaults)
{
    // An id that is not in the list gives −1, which clears the selection; record() then reports
    // the category as −1.
    const int index = sort_->findData(id);
    sort_->setCurrentIndex(index);
    if (index < 0 || !copyDefaults || !isAddMode())
        return;
    cursor::Cursor *c = cachedCursor(QStringLiteral("TabSortGoods"));
    // A find result of 0 means no row, the same as having no cursor, and leaves the three boxes as
    // they are.
    const qint64 row = c ? c->find(QStringLiteral("goodsId"), id) : 0;
    if (row == 0)
        return;
    units_->setEditText(c->value(row, QStringLiteral("参考单位")).toString().trimmed());
    storageUp_->setValue(Money::fromVariant(c->value(row, QStringLiteral("参考上限"))));
    storageDown_->setValue(Money::fromVariant(c->value(row, QStringLiteral("参考下限"))));
}

void spzl::categoryPicked(int index)
{
    if (index >= 0)
        selectCategory(sort_->itemData(index).toLongLong(), true);
}

void spzl::chooseCategory()
{
    // No answer from the chooser counts as id 0, and 0 leaves the present category untouched.
    const std::optional<QVariant> chosen = platform::openWindow(QStringLiteral("xzsp"), {1});
    const qint64 id = chosen ? chosen->toLongLong() : 0;
    if (id != 0)
        selectCategory(id, true);
}

namespace {

// The box's list from the first column of a query on the server, without repeats; the
// text in the box stays. A failed query leaves the box without a list.
void fillFromServer(QComboBox *box, const QString &sql)
{
    QSqlQuery q(core::app().db());
    if (!q.exec(sql)) {
        core::DataErr(platform::DbError::of(q));
        return;
    }
    // Taken before clear(), which would lose the text, and written back at the end.
    const QString shown = box->currentText();
    QStringList items;
    while (q.next())
        if (!items.contains(q.value(0).toString()))
            items << q.value(0).toString();
    box->clear();
    box->addItems(items);
    // The current item is the one the box shows (none for a typed text), so the list opens
    // on it and closing the list keeps the text.
    box->setCurrentIndex(box->findText(shown));
    box->setEditText(shown);
}

} // namespace

void spzl::fillUnits(QComboBox *box)
{
    fillFromServer(box, QStringLiteral("SELECT goodsUnits FROM TabGoods WHERE goodsUnits IS NOT NULL UNION "
                                       "SELECT ass_units FROM TabGoods WHERE ass_units IS NOT NULL AND ass_units <> ''"));
}

void spzl::fillSites()
{
    fillFromServer(site_, QStringLiteral("SELECT goodssite FROM TabGoods WHERE goodssite IS NOT NULL UNION "
                                         "SELECT site FROM TabCustomer WHERE site IS NOT NULL UNION "
                                         "SELECT SiteId FROM TabStorage WHERE SiteId IS NOT NULL"));
}

// Loads tmpinit_ with one row per warehouse: every warehouse with quantity 0 in add mode, or the
// goods' stock rows in edit mode. Each call replaces the rows held before, and a failed query
// drops them.
void spzl::fillOpeningStock()
{
    QSqlQuery q(core::app().db());
    platform::Dialect::prepareQuery(q);
    bool ok = false;
    if (isAddMode()) {
        ok = q.exec(QStringLiteral("SELECT cWhcode, cwhName, 0 FROM WareHouse ORDER BY cWhcode"));
    } else {
        // The left join keeps a stock row whose warehouse code has no entry in WareHouse; its name
        // is then empty.
        ok = q.prepare(QStringLiteral("SELECT s.cwhcode, w.cwhName, s.stockqty FROM goodsstock s "
                                      "LEFT JOIN WareHouse w ON w.cWhcode = s.cwhcode WHERE s.goodsid = ? ORDER BY s.cwhcode"));
        if (ok) {
            q.addBindValue(nId_);
            ok = q.exec();
        }
    }
    if (!ok) {
        tmpinit_.reset();
        platform::messageBox(platform::DbError::of(q).text(), QString(), platform::Icon::None, platform::Buttons::Ok, this);
        return;
    }
    std::vector<OpeningStock> rows;
    while (q.next())
        rows.push_back({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                        Money::fromDouble(q.value(2).toDouble())});
    // No rows is stored as an unset optional and not as an empty list, the same convention that
    // setRecord() follows.
    if (rows.empty())
        tmpinit_.reset();
    else
        tmpinit_ = std::move(rows);
}

bool spzl::eventFilter(QObject *o, QEvent *e)
{
    // The press is not consumed: it goes on to the base class below after the rows are loaded.
    if (o == stock_ && e->type() == QEvent::MouseButtonPress)
        fillOpeningStock();
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::InputMethod) {
        for (xp::xpcombo *c : {units_, assUnits_, site_}) {
            if (o != c->view())
                continue;
            // Without an open list there is nothing to divert, so the event takes its normal way.
            if (!c->view()->isVisible())
                break;
            // The box takes free text: typing while its list is open (a character, or what
            // the input method gives) writes over the box's text, as typing into a box just
            // entered does.
            if (e->type() == QEvent::KeyPress) {
                auto *k = static_cast<QKeyEvent *>(e);
                // Arrow keys carry no text and Enter carries an unprintable character, so they
                // stay with the list for moving and choosing, as do Ctrl and Alt combinations.
                if (k->text().isEmpty() || !k->text().at(0).isPrint()
                    || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                    break;
                // Closing the list hands the focus back with PopupFocusReason, which the focus
                // branch below skips, so the list is not refilled in the middle of typing. The
                // text is then selected, so the character replaces it: with "box" shown, typing k
                // leaves "k".
                c->hidePopup();
                c->lineEdit()->selectAll();
                // The original event is addressed to the view, so a copy with the same key,
                // modifiers and text is sent to the line edit.
                QKeyEvent typed(QEvent::KeyPress, k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count());
                QCoreApplication::sendEvent(c->lineEdit(), &typed);
            } else {
                auto *im = static_cast<QInputMethodEvent *>(e);
                // An event without committed text is still composing; it stays with the view and
                // the list stays open until something is committed.
                if (im->commitString().isEmpty())
                    break;
                c->hidePopup();
                c->lineEdit()->selectAll();
                QInputMethodEvent typed(QString(), {});
                typed.setCommitString(im->commitString());
                QCoreApplication::sendEvent(c->lineEdit(), &typed);
            }
            // Stops the event here, otherwise the view would also use the same character for its
            // own search in the list.
            return true;
        }
    }
    if (e->type() == QEvent::FocusIn) {
        for (xp::xpcombo *c : {units_, assUnits_, site_}) {
            if (o != c)
                continue;
            // The box's own list gives the focus back as it closes, before the item chosen
            // in it is applied, and a window coming back gives it to the box that had it:
            // the list is refilled only when the box is entered from elsewhere.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                break;
            if (c == site_)
                fillSites();
            else
                fillUnits(c);
            // The list opens by itself only when the box is entered by Tab, Shift+Tab or a
            // shortcut, and only if it has entries.
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
                && c->count() > 0)
                QTimer::singleShot(0, c, [c] {
                    // The call runs after the current focus event is finished, and by then the
                    // focus may have moved on; a list opened for a box already left would take the
                    // keys from the next one.
                    if (c->hasFocus())
                        c->showPopup();
                });
            break;
        }
    }
    return xp::xpform::eventFilter(o, e);
}

// Handles a click on a cost method. Qt has already checked the clicked button, while calcost_
// still holds the accepted method until the user confirms, so each way out after the first test
// ends in restore().
void spzl::costMethodClicked(int method)
{
    if (method == calcost_)
        return;
    auto restore = [this] { (calcost_ == 1 ? average_ : fifo_)->setChecked(true); };
    // A new goods has no key yet and so no entries in TabList; the count is needed for an existing
    // goods, and one entry is enough to refuse the change.
    if (!isAddMode()) {
        QSqlQuery q(core::app().db());
        q.prepare(QStringLiteral("SELECT count(*) FROM TabList WHERE ListGoods = ?"));
        q.addBindValue(nId_);
        if (!q.exec() || !q.next()) {
            core::DErr();
            restore();
            return;
        }
        if (q.value(0).toLongLong() > 0) {
            platform::messageBox(QStringLiteral("此商品已经发生业务,不允许修改成本核算方法!"), QStringLiteral("错误"),
                                 platform::Icon::Stop, platform::Buttons::Ok, this);
            restore();
            return;
        }
    }
    const QString name = method == 1 ? QStringLiteral("移动加权平均法") : QStringLiteral("先进先出法");
    if (platform::messageBox(QStringLiteral("您确定修改本商品的成本核算为") + name, QStringLiteral("提示"),
                             platform::Icon::Question, platform::Buttons::YesNo, this) == platform::Answer::Yes)
        calcost_ = method;
    // Runs after either answer: after Yes calcost_ already holds the new method and its button
    // stays checked, after No the old button comes back.
    restore();
}

// Collects the boxes into a record without checking them; save() passes the result to checkGoods.
GoodsRecord spzl::record() const
{
    GoodsRecord g;
    // A new goods has key 0, whatever key the form was opened with.
    g.goodsId = isAddMode() ? 0 : nId_;
    g.sort = sort_->currentIndex() < 0 ? -1 : sort_->currentData().toLongLong();
    g.name = name_->text();
    g.code = code_->text();
    g.barcode = barcode_->text();
    g.pinyin = pinyin_->text();
    g.referPrice = referPrice_->value();
    for (int i = 0; i < 4; ++i)
        g.prices[i] = prices_[i]->value();
    g.calcPrice = calcPrice_->value();
    g.storageDown = storageDown_->value().toDouble();
    g.storageUp = storageUp_->value().toDouble();
    g.points = qint64(points_->value());
    g.units = units_->currentText();
    g.assUnits = assUnits_->currentText();
    // A text that is not a number, such as an empty one, gives 0 here and not an error.
    g.conversion = conversion_->text().toDouble();
    g.spec = spec_->text();
    for (int i = 0; i < 4; ++i)
        g.properties[i] = properties_[i]->text();
    g.keepDate = keepDate_->text().toLongLong();
    g.site = site_->currentText();
    g.memo = memo_->text();
    g.special = special_->isChecked();
    g.calcost = calcost_;
    g.isActive = activeOff_->isChecked() ? 2 : 1;
    // Unset rows leave the record's list as it was constructed; the optional itself is not visible
    // to the code that takes the record.
    if (tmpinit_)
        g.tmpinit = *tmpinit_;
    return g;
}

// Writes a record into all boxes. The order matters for the name, whose change rewrites pinyin_,
// so the stored value is set after it.
void spzl::setRecord(const GoodsRecord &g)
{
    selectCategory(g.sort, false);
    name_->setText(g.name);
    code_->setText(g.code);
    barcode_->setText(g.barcode);
    // A record without this value gets one made from the trimmed name, as if the name had just
    // been typed.
    pinyin_->setText(g.pinyin.isEmpty() ? core::TOPY(g.name.trimmed()) : g.pinyin);
    referPrice_->setValue(g.referPrice);
    for (int i = 0; i < 4; ++i)
        prices_[i]->setValue(g.prices[i]);
    calcPrice_->setValue(g.calcPrice);
    storageDown_->setValue(Money::fromDouble(g.storageDown));
    storageUp_->setValue(Money::fromDouble(g.storageUp));
    points_->setValue(double(g.points));
    units_->setEditText(g.units);
    assUnits_->setEditText(g.assUnits);
    conversion_->setText(number(g.conversion));
    spec_->setText(g.spec);
    for (int i = 0; i < 4; ++i)
        properties_[i]->setText(g.properties[i]);
    keepDate_->setText(QString::number(g.keepDate));
    site_->setEditText(g.site);
    memo_->setText(g.memo);
    special_->setChecked(g.special);
    // Any value other than 2 is taken as 1, so calcost_ always matches one of the two buttons.
    calcost_ = g.calcost == 2 ? 2 : 1;
    (calcost_ == 1 ? average_ : fifo_)->setChecked(true);
    (g.isActive == 2 ? activeOff_ : activeOn_)->setChecked(true);
    // The box shows the total over the warehouses: rows of 3 and 4.5 show 7.5, and no rows show 0.
    Money stock;
    for (const OpeningStock &s : g.tmpinit)
        stock += s.qty;
    stock_->setValue(stock);
    if (g.tmpinit.empty())
        tmpinit_.reset();
    else
        tmpinit_ = g.tmpinit;
}

// Empties the form for the next goods by loading a fresh record that carries over the category,
// the small unit and the two stock limits.
void spzl::cleardata()
{
    GoodsRecord kept;
    // Read before setRecord() overwrites the boxes, since the kept values come from them.
    const GoodsRecord now = record();
    kept.sort = now.sort;
    kept.units = now.units;
    kept.storageDown = now.storageDown;
    kept.storageUp = now.storageUp;
    setRecord(kept);
    stock_->setValue(Money());
}

// Maps the field named in a refusal to its box. The four properties share one field, so a refusal
// for any of them leads to the first.
QWidget *spzl::widgetOf(GoodsField f) const
{
    switch (f) {
    case GoodsField::Sort: return sort_;
    case GoodsField::Name: return name_;
    case GoodsField::Code: return code_;
    case GoodsField::Barcode: return barcode_;
    case GoodsField::Units: return units_;
    case GoodsField::AssUnits: return assUnits_;
    case GoodsField::Conversion: return conversion_;
    case GoodsField::ReferPrice: return referPrice_;
    case GoodsField::Price1: return prices_[0];
    case GoodsField::Price2: return prices_[1];
    case GoodsField::Price3: return prices_[2];
    case GoodsField::Price4: return prices_[3];
    case GoodsField::CalcPrice: return calcPrice_;
    case GoodsField::Spec: return spec_;
    case GoodsField::Property: return properties_[0];
    case GoodsField::Site: return site_;
    case GoodsField::Memo: return memo_;
    // Listed by name instead of under a default label, so a compiler that checks switches can
    // report a field added without a case.
    case GoodsField::None: break;
    }
    return nullptr;
}

// Shows the message first and then leads the user to the box concerned; a refusal without a field
// shows the message alone.
void spzl::refuse(const Refusal &r)
{
    platform::messageBox(r.message, r.title, platform::Icon::Stop, platform::Buttons::Ok, this);
    if (QWidget *w = widgetOf(r.focus)) {
        // The page holding the box is brought to the front before setFocus(), because a box on a
        // hidden page cannot take the focus.
        for (int i = 0; i < pages_->count(); ++i)
            if (pages_->widget(i)->isAncestorOf(w))
                pages_->setCurrentIndex(i);
        w->setFocus();
    }
}

// Checks, asks and writes in that order. Each return before the write leaves the form open with
// its contents, so the user can correct a value and save again.
void spzl::save()
{
    const QSqlDatabase db = core::app().db();
    const DuplicateRules rules = DuplicateRules::of(core::app().cfspmc, core::app().cftm);
    // One snapshot serves the checks and the write, so what is written is what was checked, even
    // though message boxes run in between.
    const GoodsRecord g = record();
    // An error means the check itself could not be carried out; a refusal inside a good result
    // means the values were not accepted.
    const auto checked = checkGoods(db, g, rules);
    if (!checked) {
        core::DataErr(checked.error());
        return;
    }
    if (checked.value()) {
        refuse(*checked.value());
        return;
    }
    // Stock rows count as an opening stock in add mode only; in edit mode they do not lead to the
    // confirmation or to a stock refresh.
    const bool opening = isAddMode() && hasOpeningStock(g);
    if (opening) {
        if (auto r = checkOpeningStock(g)) {
            refuse(*r);
            return;
        }
        if (!confirmOpeningStock(this))
            return;
    }
    // The form keeps what was typed: a failed save is retried from the same values and
    // writes one new goods at most.
    GoodsRecord written = g;
    if (!opening)
        written.tmpinit.clear();
    // The duplicate rules are passed again because the write can refuse too, even after checkGoods
    // accepted the same values.
    const auto saved = isAddMode() ? addGoods(db, written, rules, core::app().uid) : updateGoods(db, g, rules);
    if (!saved) {
        core::DataErr(saved.error());
        return;
    }
    if (saved->refused) {
        refuse(*saved->refused);
        return;
    }
    // The opening stock is posted: the next goods starts without one.
    tmpinit_.reset();
    stock_->setValue(Money());
    // Stays true once set: if the first goods of a series posts an opening stock and the second
    // does not, unload() still has to refresh the cached stock.
    stockPosted_ = stockPosted_ || opening;
    // An edit closes the form, and so does a new goods unless the user asked to continue adding.
    if (!isAddMode() || !autoAdd_->isChecked()) {
        accept();
        return;
    }
    platform::messageBox(QStringLiteral("保存成功!,按回车键继续下一商品录入。"), QStringLiteral("提示"),
                         platform::Icon::Information, platform::Buttons::Ok, this);
    // Without clearing, the saved values stay in the boxes as a starting point for a similar
    // goods, except for the stock, which was reset above.
    if (clearAfterAdd_->isChecked())
        cleardata();
    pages_->setCurrentIndex(0);
    sort_->setFocus();
}

} // namespace records
