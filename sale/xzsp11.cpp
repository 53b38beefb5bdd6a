#include "xzsp11.h"

#include "adapter.h"
#include "appstate.h"
#include "buttons.h"
#include "controls.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"
#include "gb18030.h"
#include "sprposmodify.h"
#include "sqlite_util.h"
#include "tree.h"
#include "windowtable.h"
#include "xpgrid.h"
#include "xzdgy.h"
#include "xzkh.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <iconv.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include <sqlite3.h>

namespace sale {

namespace picker {

QString searchKeyOf(const QStringList &expressions)
{
    QStringList parts;
    for (const QString &e : expressions)
        parts << QStringLiteral("upper(COALESCE(%1, ''))").arg(e);
    return parts.join(QStringLiteral(" || char(1) || "));
}

bool fillLocal(cursor::Cursor *c, const QString &insertSelect, const QVariantList &values, QSqlError *error)
{
    return fillLocal(c, error, [&] { return cursor::Engine::instance().exec(insertSelect, values, error); });
}

bool fillLocal(cursor::Cursor *c, QSqlError *error, const std::function<bool()> &fill)
{
    // As a fill: without the triggers that record changes, and accounted as the list's own
    // change, so the cached cursors do not look changed and their next refresh from a
    // SQLite server keeps their rows.
    if (!c->beginLoad(error, false))
        return false;
    bool ok = fill();
    cursor::Engine::instance().absorb();
    QSqlError ended;
    if (!c->endLoad(&ended) && ok) {
        ok = false;
        if (error)
            *error = ended;
    }
    c->first();
    return ok;
}

void quickSearch(xp::xpgrid *grid, const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        grid->ChangeFilter(QString());
    else
        grid->ChangeFilter(QStringLiteral("instr(%1, upper(?)) > 0").arg(cursor::sqlite::quote(SearchKey)), {value});
}

bool openRecordForm(const QString &window, const QString &caption, const QVariantList &args, QWidget *parent)
{
    if (platform::openWindow(window, args))
        return true;
    platform::messageBox(caption + QStringLiteral("程序尚未安装！"), QStringLiteral("提示"), platform::Icon::Information,
                         platform::Buttons::Ok, parent);
    return false;
}

QString keyHelpText(const QList<QPair<QString, QString>> &keys)
{
    int column = 0;
    for (const auto &k : keys)
        column = std::max(column, platform::gbWidth(k.first));
    column += 4;
    QStringList lines{QStringLiteral("此界面快捷键如下："), QString()};
    for (const auto &[key, what] : keys)
        lines << key + QString(column - platform::gbWidth(key), u' ') + what;
    return lines.join(u'\n');
}

PickerForm::PickerForm(const QString &name, const QString &title, const QString &question, QWidget *parent)
    : xp::xpform(parent), question_(question)
{
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);

    search_ = new xp::xptext(this);
    search_->setObjectName(QStringLiteral("search"));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &t) {
        beforeSearch();
        quickSearch(grid_, t);
    });
    grid_ = new xp::xpgrid(this);
    grid_->setObjectName(QStringLiteral("grid1"));
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { choose(); });

    chooseButton_ = new xp::xpbutton(QStringLiteral("选择(\\<S)"), QStringLiteral("ok"), QStringLiteral("选择当前信息"), this);
    chooseButton_->setObjectName(QStringLiteral("chooseButton"));
    chooseButton_->setDefault(true);
    connect(chooseButton_, &QPushButton::clicked, this, [this] { choose(); });
    cancelButton_ = new xp::cancel(this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        take(0);
        reject();
    });
}

PickerForm::~PickerForm()
{
    // The grid goes before its record source.
    delete grid_;
    grid_ = nullptr;
}

void PickerForm::choose()
{
    const QModelIndex at = grid_->currentIndex();
    const qint64 row = at.isValid() ? grid_->rowId(at.row()) : 0;
    if (row != 0) {
        take(row);
        accept();
        return;
    }
    if (question_.isEmpty())
        return;
    if (platform::messageBox(question_, QStringLiteral("提示"), platform::Icon::Question, platform::Buttons::YesNo, this)
        == platform::Answer::Yes) {
        take(0);
        reject();
    }
}

QHBoxLayout *PickerForm::searchRow(const QString &caption)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, this));
    row->addWidget(search_, 1);
    return row;
}

QHBoxLayout *PickerForm::buttonRow(const QList<QWidget *> &extra)
{
    auto *row = new QHBoxLayout;
    for (QWidget *w : extra)
        row->addWidget(w);
    row->addStretch();
    row->addWidget(chooseButton_);
    row->addWidget(cancelButton_);
    return row;
}

void PickerForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        choose();
        return;
    }
    xp::xpform::keyPressEvent(e);
}

} // namespace picker

namespace {

const QString kGoods = QStringLiteral("tabgoods");
const QString kStock = QStringLiteral("goodsstock");

// Texts ordered by their bytes in the Chinese code page (as the category tree orders its
// names), so names sort by their pinyin within the common characters.
void appendGbKey(const char *utf8, int bytes, std::string *to)
{
    // Straight from the stored UTF-8: the list sorts every name of the catalogue.
    static const iconv_t cd = iconv_open("GB18030", "UTF-8");
    char *in = const_cast<char *>(utf8);
    size_t inLeft = size_t(bytes);
    char buffer[512];
    char *out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (cd == reinterpret_cast<iconv_t>(-1) || iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1)) {
        // A text iconv cannot take whole: the converter of the code page, which replaces.
        const QByteArray gb = platform::toGb18030(QString::fromUtf8(utf8, bytes));
        to->append(gb.constData(), size_t(gb.size()));
        return;
    }
    to->append(buffer, size_t(out - buffer));
}

using StockSums = std::unordered_map<qint64, double>;
const char *const kSumsType = "xzsp11-stock";

// picker_stock(goodsId, sums): the goods' sum in the sums passed as a pointer, 0 without one.
void pickerStock(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *sums = static_cast<const StockSums *>(sqlite3_value_pointer(argv[1], kSumsType));
    double qty = 0;
    if (sums && sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        if (const auto at = sums->find(sqlite3_value_int64(argv[0])); at != sums->end())
            qty = at->second;
    sqlite3_result_double(ctx, qty);
}

bool registerPickerStock()
{
    static bool done = false;
    if (!done)
        done = sqlite3_create_function(cursor::Engine::instance().handle(), "picker_stock", 2, SQLITE_UTF8, nullptr,
                                       pickerStock, nullptr, nullptr) == SQLITE_OK;
    return done;
}

void refreshCached(const QString &table)
{
    // A failed re-read leaves the rows as they were; the list shows those.
    if (core::hasApp())
        if (ca *a = core::app().adapter(table))
            a->refresh();
}

// The goods the list takes: the active ones (all with the first value) and, with a scanned
// code, only those whose code or barcode is that code.
const char *const kTaken =
    "WHERE (? OR g.isActive = 1) "
    "AND (COALESCE(?, '') = '' OR upper(trim(g.\"条码\")) = upper(?) OR upper(trim(g.barcode)) = upper(?))";

// One goods of the list in the making: its cached row, its name's bytes in the code page
// (in a shared buffer) and its id, which order the list.
struct Ordered {
    qint64 row = 0;
    qint64 goodsId = 0;
    bool noId = false;
    bool noName = false;
    size_t nameAt = 0;
    size_t nameLength = 0;
};

bool stepError(sqlite3 *h, int rc, QSqlError *error)
{
    if (rc == SQLITE_DONE)
        return false;
    if (error)
        *error = cursor::sqlite::error(h);
    return true;
}

// The warehouse's stock by goods id, summed over its stock rows (two rows of one goods
// whose codes differ only in blanks add up); goods without a stock value are missing.
bool stockOf(sqlite3 *h, const QString &warehouse, StockSums *sums, QSqlError *error)
{
    if (!cursor::Engine::instance().exists(kStock))
        return true;
    sqlite3_stmt *st = cursor::sqlite::prepare(
        h, QStringLiteral("SELECT goodsid, stockqty FROM goodsstock WHERE trim(cwhcode) = ? AND stockqty IS NOT NULL"), error);
    if (!st)
        return false;
    cursor::sqlite::bind(st, 1, warehouse);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // A goods id is a whole number; a stock row of any other id matches no goods.
        if (sqlite3_column_type(st, 0) == SQLITE_INTEGER)
            (*sums)[sqlite3_column_int64(st, 0)] += sqlite3_column_double(st, 1);
    }
    sqlite3_finalize(st);
    return !stepError(h, rc, error);
}

// Fills the list `name` with the goods taken (values of kTaken) and their stock in the
// warehouse, ordered by name in the code page (no name first), then by goodsId. The order is
// worked out here and the rows go in already in it: a sort of the whole rows by the query
// took most of the picker's opening.
bool fillInOrder(const QString &name, const QString &warehouse, const QVariantList &taken, QSqlError *error)
{
    using cursor::sqlite::quote;
    sqlite3 *h = cursor::Engine::instance().handle();
    StockSums stock;
    if (!registerPickerStock() || !stockOf(h, warehouse, &stock, error))
        return false;
    sqlite3_stmt *st = cursor::sqlite::prepare(
        h, QStringLiteral("SELECT g.rowid, g.goodsId, g.\"商品名称\" FROM tabgoods g %1").arg(QString::fromUtf8(kTaken)), error);
    if (!st)
        return false;
    for (int i = 0; i < taken.size(); ++i)
        cursor::sqlite::bind(st, i + 1, taken.at(i));
    std::vector<Ordered> rows;
    std::string names;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Ordered o;
        o.row = sqlite3_column_int64(st, 0);
        o.noId = sqlite3_column_type(st, 1) == SQLITE_NULL;
        o.goodsId = sqlite3_column_int64(st, 1);
        o.noName = sqlite3_column_type(st, 2) == SQLITE_NULL;
        o.nameAt = names.size();
        if (!o.noName)
            appendGbKey(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)), sqlite3_column_bytes(st, 2), &names);
        o.nameLength = names.size() - o.nameAt;
        rows.push_back(o);
    }
    sqlite3_finalize(st);
    if (stepError(h, rc, error))
        return false;
    // As SQLite orders blobs and whole numbers (a goods id is one): nothing first, then
    // bytes, a shorter text first among equal bytes; rows equal in both stay in the
    // cache's order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Ordered &a, const Ordered &b) {
        if (a.noName != b.noName)
            return a.noName;
        const int c = std::memcmp(names.data() + a.nameAt, names.data() + b.nameAt, std::min(a.nameLength, b.nameLength));
        if (c != 0)
            return c < 0;
        if (a.nameLength != b.nameLength)
            return a.nameLength < b.nameLength;
        if (a.noId != b.noId)
            return a.noId;
        return a.goodsId < b.goodsId;
    });

    // The rows in that order as a JSON array of cached rows, joined with the cache in the
    // array's order (CROSS JOIN keeps json_each the outer loop), so they go in already
    // ordered; the stock comes from the sums by the goods' id.
    QByteArray order = "[";
    order.reserve(qsizetype(rows.size()) * 8 + 2);
    for (const Ordered &o : rows) {
        order += QByteArray::number(o.row);
        order += ',';
    }
    if (order.size() > 1)
        order.chop(1);
    order += ']';
    sqlite3_stmt *put = cursor::sqlite::prepare(
        h,
        QStringLiteral("INSERT INTO %1 (\"条码\", \"商品名称\", \"单位\", \"当前库存\", \"备注\", \"拼音首字\", GoodsId, "
                       "GoodsSort, barcode) "
                       "SELECT g.\"条码\", g.\"商品名称\", g.\"单位\", picker_stock(g.goodsId, ?2), g.\"备注\", g.\"拼音首字\", "
                       "g.goodsId, g.goodsSort, g.barcode FROM json_each(?1) o CROSS JOIN tabgoods g ON g.rowid = o.value")
            .arg(quote(name)),
        error);
    if (!put)
        return false;
    sqlite3_bind_text(put, 1, order.constData(), int(order.size()), SQLITE_STATIC);
    sqlite3_bind_pointer(put, 2, &stock, kSumsType, nullptr);
    const bool ok = !stepError(h, sqlite3_step(put), error);
    sqlite3_finalize(put);
    return ok;
}

cursor::Schema listSchema()
{
    using cursor::Kind;
    return {{QStringLiteral("条码"), Kind::Text, {}},     {QStringLiteral("商品名称"), Kind::Text, {}},
            {QStringLiteral("单位"), Kind::Text, {}},     {QStringLiteral("当前库存"), Kind::Real, {}},
            {QStringLiteral("备注"), Kind::Text, {}},     {QStringLiteral("拼音首字"), Kind::Text, {}},
            {QStringLiteral("GoodsId"), Kind::Integer, {}}, {QStringLiteral("GoodsSort"), Kind::Integer, {}},
            {QStringLiteral("barcode"), Kind::Text, {}},  {picker::SearchKey, Kind::Text, {}}};
}

} // namespace

xzsp11::xzsp11(const QString &warehouse, const QString &code, bool withStopped, QWidget *parent)
    : PickerForm(QStringLiteral("xzsp11"), QStringLiteral("选择"), QString(), parent), warehouse_(warehouse),
      code_(code), withStopped_(withStopped)
{
    list_ = std::make_unique<cursor::Cursor>(cursor::Engine::instance().uniqueName(), listSchema());

    tree_ = new xp::tree(this);
    tree_->setObjectName(QStringLiteral("tree1"));
    tree_->setFixedWidth(180);
    tree_->Click = [this](const QString &key) { showCategory(key); };

    grid_->addColumn(QStringLiteral("list.条码"), QStringLiteral("条码"), 110);
    grid_->addColumn(QStringLiteral("list.商品名称"), QStringLiteral("商品名称"), 200);
    grid_->addColumn(QStringLiteral("list.单位"), QStringLiteral("单位"), 50);
    grid_->addColumn(QStringLiteral("list.当前库存"), QStringLiteral("当前库存"), 80, QStringLiteral("T"),
                     QStringLiteral("amount"));
    grid_->addColumn(QStringLiteral("list.备注"), QStringLiteral("备注"), 100);
    grid_->setRecordSource(list_.get());
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    auto *helpButton = new xp::help(this);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setCaption(QStringLiteral("快捷键(\\<H)"));
    connect(helpButton, &QPushButton::clicked, this, [this] { showKeyHelp(); });
    auto *addButton = new xp::add(this);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setCaption(QStringLiteral("新增商品"));
    addButton->setToolTip(QStringLiteral("新增商品"));
    connect(addButton, &QPushButton::clicked, this, [this] { addGoods(); });

    auto *right = new QVBoxLayout;
    right->addLayout(searchRow(QStringLiteral("快速查询：")));
    right->addWidget(grid_, 1);
    right->addLayout(buttonRow({addButton, helpButton}));
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("商品分类："), this));
    left->addWidget(tree_, 1);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right, 1);
    resize(760, 520);
}

xzsp11::~xzsp11() = default;

bool xzsp11::init()
{
    // No function right; the list is built for the opener's warehouse and code.
    buildList(code_, withStopped_);
    search_->setFocus();
    return true;
}

void xzsp11::unload() {}

void xzsp11::buildList(const QString &code, bool withStopped)
{
    refreshCached(kStock);
    refreshCached(kGoods);
    QSqlError error;
    bool ok = true;
    if (!cursor::Engine::instance().exists(kGoods)) {
        ok = picker::fillLocal(list_.get(), QStringLiteral("SELECT 1 WHERE 0"), {}, &error);
    } else {
        const QString scanned = code.trimmed();
        const QVariantList taken{withStopped ? 1 : 0, scanned, scanned, scanned};
        ok = picker::fillLocal(list_.get(), &error,
                               [&] { return fillInOrder(list_->name(), warehouse_.trimmed(), taken, &error); });
    }
    keysReady_ = false;
    if (!ok)
        core::DataErr(error);
    grid_->ChangeFilter(QString());
}

void xzsp11::beforeSearch()
{
    if (keysReady_)
        return;
    keysReady_ = true;
    cursor::TrackingOff off;
    QSqlError error;
    cursor::Engine &engine = cursor::Engine::instance();
    // Pending local changes of other cursors are counted first; the list's own column
    // then changes no row count nor any cached cursor, so the caches keep their rows.
    engine.epoch();
    const bool ok = engine.exec(
        QStringLiteral("UPDATE %1 SET %2 = %3")
            .arg(cursor::sqlite::quote(list_->name()), cursor::sqlite::quote(picker::SearchKey),
                 picker::searchKeyOf({QStringLiteral("\"条码\""), QStringLiteral("trim(barcode)"),
                                      QStringLiteral("trim(\"拼音首字\")"), QStringLiteral("trim(\"商品名称\")")})),
        {}, &error);
    engine.absorb();
    if (!ok)
        core::DataErr(error);
}

void xzsp11::take(qint64 row)
{
    id_ = row == 0 ? 0 : list_->value(row, QStringLiteral("GoodsId")).toLongLong();
}

void xzsp11::addGoods()
{
    // No right is asked: the goods form asks none either.
    if (!picker::openRecordForm(QStringLiteral("spzl"), QStringLiteral("商品资料"), {}, this))
        return;
    // Every active goods of the warehouse again, whatever the picker was opened for.
    buildList(QString(), false);
}

void xzsp11::showKeyHelp()
{
    platform::messageBox(picker::keyHelpText({{QStringLiteral("↑"), QStringLiteral("向上选择")},
                                              {QStringLiteral("↓"), QStringLiteral("向下选择")},
                                              {QStringLiteral("Home"), QStringLiteral("光标移至查询栏")},
                                              {QStringLiteral("回车"), QStringLiteral("选择")},
                                              {QStringLiteral("ESC"), QStringLiteral("取消")}}),
                         QStringLiteral("快捷键"), platform::Icon::Information, platform::Buttons::Ok, this);
}

void xzsp11::showCategory(const QString &key)
{
    if (key == QStringLiteral("_0"))
        grid_->ChangeFilter(QString());
    else
        grid_->ChangeFilter(QStringLiteral("GoodsSort = ?"), {key.mid(1).toLongLong()});
}

void xzsp11::moveRow(int delta)
{
    const int rows = grid_->model()->rowCount();
    if (rows == 0)
        return;
    const QModelIndex at = grid_->currentIndex();
    const int row = at.isValid() ? at.row() + delta : 0;
    if (row < 0 || row >= rows)
        return;
    grid_->setCurrentIndex(grid_->model()->index(row, std::max(0, at.column())));
}

void xzsp11::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_F1:
        showKeyHelp();
        return;
    case Qt::Key_Up:
        moveRow(-1);
        return;
    case Qt::Key_Down:
        moveRow(1);
        return;
    case Qt::Key_Home:
        search_->setFocus();
        return;
    default:
        PickerForm::keyPressEvent(e);
    }
}

bool xzsp11::eventFilter(QObject *o, QEvent *e)
{
    // The search column is built once the list has shown, before the first key comes.
    if (o == grid_->viewport() && e->type() == QEvent::Paint && !keysReady_)
        QTimer::singleShot(0, this, [this] { beforeSearch(); });
    // Home in the list goes to the search box, as the key help says; a whole-row list has
    // no first column to go to.
    if (o == grid_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Home
        && static_cast<QKeyEvent *>(e)->modifiers() == Qt::NoModifier) {
        search_->setFocus();
        return true;
    }
    return xp::xpform::eventFilter(o, e);
}

qint64 pickGoods(const QString &warehouse, const QString &code, bool withStopped, QWidget *parent)
{
    xzsp11 w(warehouse, code, withStopped, parent);
    w.openModal();
    return w.id();
}

void registerPickerWindows()
{
    const auto parent = []() -> QWidget * {
        QWidget *w = QApplication::activeModalWidget();
        return w ? w : QApplication::activeWindow();
    };
    const auto arg = [](const QVariantList &args, int i) { return i < args.size() ? args.at(i) : QVariant(); };
    platform::registerWindow(QStringLiteral("xzsp11"), [=](const QVariantList &args) {
        return QVariant::fromValue<qlonglong>(
            pickGoods(arg(args, 0).toString(), arg(args, 1).toString(), arg(args, 2).isValid(), parent()));
    });
    platform::registerWindow(QStringLiteral("xzkh"), [=](const QVariantList &args) {
        return QVariant::fromValue<qlonglong>(pickCustomer(!args.isEmpty(), parent()));
    });
    platform::registerWindow(QStringLiteral("xzdgy"), [=](const QVariantList &) {
        const std::optional<QString> chosen = pickSalesperson(parent());
        return chosen ? QVariant(*chosen) : QVariant();
    });
    registerLineEditor();
}

} // namespace sale
