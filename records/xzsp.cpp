/*
 * Lets the user pick a goods category from a tree, or one goods from a list, and leaves the picked
 * id in id_, which the opener reads once the modal run ends. The constructor fixes the mode from
 * the arguments and builds only that mode's widgets, so grid_, search_ and list_ stay null in
 * category mode. init() fills the tree and, in goods mode, copies the active goods from the shared
 * goods cursor into a private list cursor. Tree clicks and the quick search then only change the
 * grid's filter over that copy.
 */
#include "xzsp.h"

#include "adapter.h"
#include "appstate.h"
#include "buttons.h"
#include "controls.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"
#include "sqlite_util.h"
#include "tree.h"
#include "windowtable.h"
#include "xpgrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace records {

namespace {

// One column holds the searchable texts of a row joined together, so the quick search needs a
// single instr() test.
const QString SearchKey = QStringLiteral("查询键");

// The grid shows just the first four columns; GoodsId feeds choose(), GoodsSort the tree filter,
// and the last column the quick search.
cursor::Schema listSchema()
{
    using cursor::Kind;
    return {{QStringLiteral("条码"), Kind::Text, {}},      {QStringLiteral("商品名称"), Kind::Text, {}},
            {QStringLiteral("单位"), Kind::Text, {}},      {QStringLiteral("备注"), Kind::Text, {}},
            {QStringLiteral("拼音首字"), Kind::Text, {}},  {QStringLiteral("GoodsId"), Kind::Integer, {}},
            {QStringLiteral("GoodsSort"), Kind::Integer, {}}, {QStringLiteral("barcode"), Kind::Text, {}},
            {SearchKey, Kind::Text, {}}};
}

} // namespace

xzsp::xzsp(const QVariantList &args, QWidget *parent) : xp::xpform(parent)
{
    setObjectName(QStringLiteral("xzsp"));
    bool number = false;
    const qint64 nType = args.isEmpty() ? -1 : args.first().toLongLong(&number);
    // A first argument that is not a number leaves the flag false, so it means goods mode just as
    // −1 does; 0, 1 or −2 all mean category mode.
    categoryMode_ = number && nType != -1;
    // Only a string is taken as the barcode. Anything else leaves cTm_ invalid, which buildList()
    // reads as no restriction.
    if (args.size() > 1 && args.at(1).typeId() == QMetaType::QString)
        cTm_ = args.at(1);
    setWindowTitle(categoryMode_ ? QStringLiteral("选择类别") : QStringLiteral("选择商品"));

    tree_ = new xp::tree(this);
    tree_->setObjectName(QStringLiteral("Tree"));
    tree_->Click = [this](const QString &key) { nodeClicked(key); };
    // The node is applied again before choosing, so a double-click in category mode acts on the
    // selected node's id; in goods mode it merely filters.
    connect(tree_->treelist(), &QTreeWidget::itemDoubleClicked, this, [this] {
        nodeClicked(tree_->selectitemkey());
        if (categoryMode_)
            choose();
    });
    auto *chooseButton = new xp::xpbutton(QStringLiteral("选择(\\<S)"), QStringLiteral("ok"), QStringLiteral("选择当前信息"), this);
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    chooseButton->setDefault(true);
    connect(chooseButton, &QPushButton::clicked, this, &xzsp::choose);
    auto *cancelButton = new xp::cancel(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // The opener returns id() whatever the dialog result was, so a category clicked earlier must
    // be cleared here.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        id_ = 0;
        reject();
    });
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("商品分类："), this));
    left->addWidget(tree_, 1);
    auto *buttons = new QHBoxLayout;

    if (categoryMode_) {
        tree_->setFixedWidth(190);
        buttons->addWidget(chooseButton);
        buttons->addWidget(cancelButton);
        left->addLayout(buttons);
        auto *all = new QHBoxLayout(this);
        all->setContentsMargins(5, 5, 5, 5);
        all->addLayout(left);
        setFixedWidth(200);
        resize(200, 420);
        setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowMaximizeButtonHint);
        // Category mode ends here. Code that touches the grid, the search box or the list must
        // therefore check the mode, or the pointer, first.
        return;
    }
    tree_->setFixedWidth(180);
    search_ = new xp::xptext(this);
    search_->setObjectName(QStringLiteral("search"));
    connect(search_, &QLineEdit::textChanged, this, &xzsp::quickSearch);
    // The window id in the name keeps the lists of two open choosers apart, since each cursor is
    // addressed by name in SQL.
    list_ = std::make_unique<cursor::Cursor>(QStringLiteral("T%1").arg(qulonglong(winId())), listSchema());
    grid_ = new xp::xpgrid(this);
    grid_->setObjectName(QStringLiteral("grid1"));
    grid_->addColumn(QStringLiteral("T.条码"), QStringLiteral("条码"), 110);
    grid_->addColumn(QStringLiteral("T.商品名称"), QStringLiteral("商品名称"), 200);
    grid_->addColumn(QStringLiteral("T.单位"), QStringLiteral("单位"), 50);
    grid_->addColumn(QStringLiteral("T.备注"), QStringLiteral("备注"), 100);
    grid_->setRecordSource(list_.get());
    connect(grid_, &QAbstractItemView::doubleClicked, this, &xzsp::choose);
    auto *helpButton = new xp::help(this);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setCaption(QStringLiteral("快捷键(\\<H)"));
    connect(helpButton, &QPushButton::clicked, this, &xzsp::showKeyHelp);
    auto *addButton = new xp::add(this);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setCaption(QStringLiteral("新增商品"));
    addButton->setToolTip(QStringLiteral("新增商品"));
    connect(addButton, &QPushButton::clicked, this, &xzsp::addGoods);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("快速查询："), this));
    searchRow->addWidget(search_, 1);
    buttons->addWidget(addButton);
    buttons->addWidget(helpButton);
    buttons->addStretch(1);
    buttons->addWidget(chooseButton);
    buttons->addWidget(cancelButton);
    auto *right = new QVBoxLayout;
    right->addLayout(searchRow);
    right->addWidget(grid_, 1);
    right->addLayout(buttons);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right, 1);
    resize(760, 520);
}

// Members are destroyed before the QWidget base deletes its children, so without the explicit
// delete the list cursor would go while the grid still stood. In category mode the pointer is null
// and the delete does nothing.
xzsp::~xzsp()
{
    // The grid goes before its record source.
    delete grid_;
    grid_ = nullptr;
}

bool xzsp::init()
{
    // No function right.
    tree_->refreshtree(QStringLiteral("new"));
    if (!categoryMode_) {
        buildList();
        search_->setFocus();
    } else {
        tree_->treelist()->setFocus();
    }
    return true;
}

void xzsp::unload()
{
    // The grid must let go of the cursor before it is destroyed in the next step.
    if (grid_)
        grid_->setRecordSource(nullptr);
    list_.reset();
}

void xzsp::nodeClicked(const QString &key)
{
    // A node key is one leading character and a number, so "x12" gives 12. A key without a number
    // gives 0, which stands for no category: nothing chosen in category mode, all goods in goods
    // mode.
    const qint64 node = key.mid(1).toLongLong();
    if (categoryMode_) {
        id_ = node;
        return;
    }
    // The category shown replaces the quick search, and the other way round.
    if (node == 0)
        grid_->ChangeFilter(QString());
    else
        grid_->ChangeFilter(QStringLiteral("GoodsSort = ?"), {node});
}

void xzsp::choose()
{
    if (categoryMode_) {
        if (id_ != 0) {
            accept();
            return;
        }
        // Answering No keeps the chooser open; Yes closes it with id_ still 0.
        if (platform::messageBox(QStringLiteral("没有选择类别，是否退出？"), QStringLiteral("提示"), platform::Icon::Question,
                                 platform::Buttons::YesNo, this)
            == platform::Answer::Yes)
            reject();
        return;
    }
    const QModelIndex at = grid_->currentIndex();
    // The grid's row is turned into the cursor's row id, because a filtered grid position says
    // nothing about the record behind it. With no current row the call does nothing and the window
    // stays open.
    const qint64 row = at.isValid() ? grid_->rowId(at.row()) : 0;
    if (row == 0)
        return;
    id_ = list_->value(row, QStringLiteral("GoodsId")).toLongLong();
    accept();
}

void xzsp::buildList()
{
    // A failed refresh is reported but does not stop the rebuild, which then copies whatever the
    // shared goods cursor holds.
    ca *goods = core::app().adapter(QStringLiteral("TabGoods"));
    if (goods && !goods->refresh())
        core::DataErr(goods->lastError());
    cursor::Engine &engine = cursor::Engine::instance();
    QSqlError error;
    bool ok = true;
    {
        // The rows are replaced by direct SQL behind the cursor object, so the block closes first
        // and the cursor is then told to drop its changes, reset and go to the first row.
        cursor::TrackingOff off;
        ok = engine.exec(QStringLiteral("DELETE FROM %1").arg(cursor::sqlite::quote(list_->name())), {}, &error);
        if (ok && goods && goods->cursor()) {
            const QString scanned = cTm_.isValid() ? cTm_.toString().trimmed() : QString();
            // The char(1) separators stop a search from matching across two fields: a code ending
            // in 12 beside a barcode starting with 34 is not found by 1234. The first bound value
            // switches the barcode test: 0 lets every active goods through, 1 demands that the
            // trimmed code or barcode equal the scanned text.
            ok = engine.exec(
                QStringLiteral("INSERT INTO %1 (\"条码\", \"商品名称\", \"单位\", \"备注\", \"拼音首字\", GoodsId, GoodsSort, barcode, %2) "
                               "SELECT \"条码\", \"商品名称\", \"单位\", \"备注\", \"拼音首字\", goodsId, goodsSort, barcode, "
                               "upper(COALESCE(\"条码\", '')) || char(1) || upper(trim(COALESCE(barcode, ''))) || char(1) || "
                               "upper(trim(COALESCE(\"拼音首字\", ''))) || char(1) || upper(trim(COALESCE(\"商品名称\", ''))) "
                               "FROM %3 WHERE isActive = 1 AND (? = 0 OR trim(\"条码\") = ? OR trim(barcode) = ?) "
                               "ORDER BY \"商品名称\", goodsId")
                    .arg(cursor::sqlite::quote(list_->name()), cursor::sqlite::quote(SearchKey),
                         cursor::sqlite::quote(goods->cursor()->name())),
                {cTm_.isValid() ? 1 : 0, scanned, scanned}, &error);
        }
    }
    list_->clearChanges();
    list_->notifyReset();
    list_->first();
    if (!ok)
        core::DataErr(error);
    // Any category or search filter is dropped, so goods just added are not hidden by it.
    grid_->ChangeFilter(QString());
}

void xzsp::quickSearch(const QString &text)
{
    // The search column is stored in upper case, so the typed text is raised too: "ab" looks for
    // AB, anywhere in the key.
    const QString value = text.trimmed().toUpper();
    if (value.isEmpty())
        grid_->ChangeFilter(QString());
    else
        grid_->ChangeFilter(QStringLiteral("instr(%1, ?) > 0").arg(cursor::sqlite::quote(SearchKey)), {value});
    // The first hit becomes current, so Enter can choose it straight from the search box.
    if (grid_->model()->rowCount() > 0)
        grid_->setCurrentIndex(grid_->model()->index(0, 0));
}

void xzsp::showKeyHelp()
{
    const QList<QPair<QString, QString>> keys{{QStringLiteral("↑"), QStringLiteral("向上选择")},
                                              {QStringLiteral("↓"), QStringLiteral("向下选择")},
                                              {QStringLiteral("Home"), QStringLiteral("光标移至查询栏")},
                                              {QStringLiteral("回车"), QStringLiteral("选择")},
                                              {QStringLiteral("ESC"), QStringLiteral("取消")}};
    QStringList lines{QStringLiteral("此界面快捷键如下："), QString()};
    // Pads each key name to eight characters: Home gets four spaces. A name longer than eight
    // would make the count negative.
    for (const auto &[key, what] : keys)
        lines << key + QString(8 - key.size(), u' ') + what;
    platform::messageBox(lines.join(u'\n'), QStringLiteral("快捷键"), platform::Icon::Information, platform::Buttons::Ok, this);
}

void xzsp::addGoods()
{
    // No right is asked, as in the goods picker: the goods form asks none either.
    if (!platform::openWindow(QStringLiteral("spzl"))) {
        platform::messageBox(QStringLiteral("商品资料程序尚未安装！"), QStringLiteral("提示"), platform::Icon::Information,
                             platform::Buttons::Ok, this);
        return;
    }
    // The goods form runs modally, so by now its save is done. The list is rebuilt even when
    // nothing was saved.
    buildList();
}

void xzsp::keyPressEvent(QKeyEvent *e)
{
    // Esc is "放弃": nothing chosen. The close box keeps the last choice.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        id_ = 0;
        reject();
        return;
    }
    if (!categoryMode_) {
        const int rows = grid_->model()->rowCount();
        // No current row counts as −1, so Down goes to row 0, and Up, clamped from −2, does too.
        // On the last of five rows Down stays at 4.
        const int at = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
        switch (e->key()) {
        case Qt::Key_F1:
            showKeyHelp();
            return;
        case Qt::Key_Home:
            search_->setFocus();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (rows > 0) {
                const int next = std::clamp(at + (e->key() == Qt::Key_Up ? -1 : 1), 0, rows - 1);
                grid_->setCurrentIndex(grid_->model()->index(next, 0));
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose();
            return;
        default:
            break;
        }
    }
    // In category mode all keys but a plain Esc end up here.
    xp::xpform::keyPressEvent(e);
}

} // namespace records
