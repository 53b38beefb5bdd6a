/*
 * Shows categories as a tree whose nodes are found by key through a hash. A source function
 * delivers flat rows; refreshtree sorts them by name, places them under their parents in repeated
 * passes and keeps the leftovers in a separate list. A click marks the node, makes it current and
 * hands its key to the Click callback. The hash and the marked pointer refer to items owned by the
 * tree widget, so they must be reset whenever it is cleared.
 */
#include "tree.h"

#include "cursor.h"
#include "formenv.h"
#include "gb18030.h"
#include "pictures.h"

#include <QEvent>
#include <QHeaderView>

#include <algorithm>

namespace xp {

namespace {
const int kKeyRole = Qt::UserRole + 1;
// Id 0 gives "_0", the root's key, so a row with parent 0 lands under the root with no special
// case.
QString keyOf(qint64 id) { return QStringLiteral("_%1").arg(id); }
} // namespace

bool gbLess(const QString &a, const QString &b)
{
    return platform::toGb18030(a) < platform::toGb18030(b);
}

tree::tree(QWidget *parent, Source source)
    : QWidget(parent), treelist_(new QTreeWidget(this)), source_(std::move(source))
{
    if (!source_)
        source_ = &tree::cachedCategories;
    treelist_->setHeaderHidden(true);
    treelist_->setColumnCount(1);
    treelist_->setFrameShape(QFrame::NoFrame);
    connect(treelist_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { clicked(item); });
    treelist_->setGeometry(rect());
    // The first fill must not use "refresh": that mode creates no root, and without one no row
    // would find its parent.
    refreshtree(QStringLiteral("redraw"));
}

QTreeWidgetItem *tree::node(const QString &key) const
{
    return nodes_.value(key, nullptr);
}

QTreeWidgetItem *tree::addNode(QTreeWidgetItem *parent, const QString &key, const QString &text, bool root)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treelist_);
    item->setText(0, text);
    item->setData(0, kKeyRole, key);
    QIcon icon;
    if (root) {
        icon = picture(QStringLiteral("tree_root"));
    } else {
        icon.addFile(startPath(QStringLiteral("pic/tree_node.png")), {}, QIcon::Normal, QIcon::Off);
        icon.addFile(startPath(QStringLiteral("pic/tree_open.png")), {}, QIcon::Selected, QIcon::Off);
    }
    item->setIcon(0, icon);
    nodes_.insert(key, item);
    return item;
}

void tree::refreshtree(const QString &mode)
{
    setUpdatesEnabled(false);
    std::vector<Category> rows = source_();
    // Rows with equal names keep the order of the source.
    std::stable_sort(rows.begin(), rows.end(), [](const Category &a, const Category &b) { return gbLess(a.name, b.name); });

    if (mode.toLower() != QStringLiteral("refresh")) {
        // Clearing deletes the items, so the hash and marked_ must drop their pointers at the same
        // time.
        treelist_->clear();
        nodes_.clear();
        marked_ = nullptr;
        QTreeWidgetItem *root = addNode(nullptr, QStringLiteral("_0"), QStringLiteral("全部类别"), true);
        root->setExpanded(true);
        treelist_->setCurrentItem(root);
    }

    // Passes over the rows not yet placed, in name order, while a pass places something.
    // A row whose parent never appears (missing, or a cycle of parents) can never be
    // placed; the passes end when one places nothing, so the filling always ends.
    std::vector<bool> placed(rows.size(), false);
    // If row 2 (parent 1) sorts before row 1 (parent 0), the first pass places 1 and the second
    // places 2. If the two were each other's parent, the first pass would place nothing and end
    // the loop.
    bool progress = true;
    bool failed = true;
    while (failed && progress) {
        failed = false;
        progress = false;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (placed[i])
                continue;
            const Category &c = rows[i];
            // A null name shows as one space, while a name of blanks is trimmed to an empty text.
            const QString text = c.nameIsNull ? QStringLiteral(" ") : c.name.trimmed();
            const QString key = keyOf(c.id);
            // A known key only gets its text renewed: the node stays under its old parent even if
            // the row names another. A second row with the same id also ends here and renames the
            // first one's node.
            if (QTreeWidgetItem *existing = node(key)) {
                existing->setText(0, text);
                placed[i] = true;
                progress = true;
                continue;
            }
            QTreeWidgetItem *parent = node(keyOf(c.parent));
            if (!parent) {
                failed = true;
                continue;
            }
            addNode(parent, key, text, false);
            placed[i] = true;
            progress = true;
        }
    }
    unplaced_.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        if (!placed[i])
            unplaced_.push_back(rows[i]);
    setUpdatesEnabled(true);
}

QString tree::selectitemkey() const
{
    QTreeWidgetItem *item = treelist_->currentItem();
    // With no current item the answer is the root's key, so callers get a usable key in either
    // case.
    return item ? item->data(0, kKeyRole).toString() : QStringLiteral("_0");
}

// The old mark is cleared only if its pointer is still among the known nodes, which is checked
// before the pointer is used.
void tree::clicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The drop highlight: the clicked node stays marked when the tree loses the focus.
    if (marked_ && nodes_.values().contains(marked_))
        marked_->setBackground(0, QBrush());
    marked_ = item;
    item->setBackground(0, palette().brush(QPalette::Inactive, QPalette::Highlight).color().lighter(160));
    // The node becomes current before Click runs, so selectitemkey already returns its key inside
    // the callback.
    treelist_->setCurrentItem(item);
    if (Click)
        Click(item->data(0, kKeyRole).toString());
}

void tree::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    treelist_->setGeometry(rect());
}

void tree::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        treelist_->setEnabled(isEnabled());
}

} // namespace xp

namespace xp {
std::vector<Category> tree::cachedCategories()
{
    std::vector<Category> out;
    cursor::Cursor *c = cursor::Engine::instance().cursor(QStringLiteral("tabsortgoods"));
    // Without the cursor or one of the needed columns the list is empty, and a redraw then shows
    // the root alone.
    if (!c)
        return out;
    const int name = c->columnIndex(QStringLiteral("类别名称"));
    const int id = c->columnIndex(QStringLiteral("goodsId"));
    // The parent column may have either of two names; the second is tried only when the first is
    // absent.
    int parent = c->columnIndex(QStringLiteral("goodsMeFather"));
    if (parent < 0)
        parent = c->columnIndex(QStringLiteral("GoodsMeFat"));
    if (name < 0 || id < 0 || parent < 0)
        return out;
    for (qint64 row : c->rowIds()) {
        const QVariant n = c->value(row, name);
        // A parent value that does not convert to a number becomes 0, which puts the category at
        // the top level.
        out.push_back({c->value(row, id).toLongLong(), c->value(row, parent).toLongLong(), n.toString(), !n.isValid()});
    }
    return out;
}
} // namespace xp
