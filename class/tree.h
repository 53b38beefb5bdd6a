#pragma once
// The goods-category tree: the root "全部类别" (key "_0") and one node per category (key
// "_" and the id), filled from the cached category list and told which node was clicked.

#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <vector>

namespace xp {

struct Category {
    qint64 id = 0;
    qint64 parent = 0;   // 0: a top-level category
    QString name;
    bool nameIsNull = false;
};

class tree : public QWidget {
    Q_OBJECT
public:
    using Source = std::function<std::vector<Category>()>;

    // `source` gives the cached categories; empty: the cached cursor "tabsortgoods".
    explicit tree(QWidget *parent = nullptr, Source source = {});

    // Fills the tree. "refresh" keeps the nodes there (renaming known ones and adding new
    // ones); any other mode starts again from the root.
    void refreshtree(const QString &mode = QStringLiteral("refresh"));
    // The key of the node selected now.
    QString selectitemkey() const;
    // Categories that could not be placed by the last fill (a parent missing or a cycle).
    const std::vector<Category> &unplaced() const { return unplaced_; }

    QTreeWidget *treelist() const { return treelist_; }
    // The node of a key, or nullptr.
    QTreeWidgetItem *node(const QString &key) const;

    // Called with the clicked node's key; windows replace it.
    std::function<void(const QString &key)> Click;

    // The cached categories of the cursor engine's "tabsortgoods".
    static std::vector<Category> cachedCategories();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &key, const QString &text, bool root);
    void clicked(QTreeWidgetItem *item);

    QTreeWidget *treelist_;
    Source source_;
    QHash<QString, QTreeWidgetItem *> nodes_;
    QTreeWidgetItem *marked_ = nullptr;
    std::vector<Category> unplaced_;
};

// Texts ordered by their bytes in the Chinese code page, so 白酒 comes before 啤酒.
bool gbLess(const QString &a, const QString &b);

} // namespace xp
