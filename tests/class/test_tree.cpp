/*
 * Fills category trees from small hand-made lists and compares the result with text. A test builds
 * the tree, either from a loader lambda or from a cached cursor, and `dump` flattens the nodes
 * under the root `_0` into lines that show key, text and depth at once. Expected lists therefore
 * check nesting and sibling order together. Loaders capture `cats` by reference, so a test can
 * change the list and call `refreshtree` to see what is kept, renamed, added or dropped.
 */
#include "cursor.h"
#include "fixture.h"
#include "tree.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace classtest;
using xp::Category;

namespace {

// The tree as text: each node's key and text, children indented, in display order.
QStringList dump(QTreeWidgetItem *item, int depth = 0)
{
    // The key is kept in the item's data under `Qt::UserRole + 1`. Two blanks per level precede
    // it: node 4 under node 1 has depth 2 and gives four blanks, then `_4 矿泉水`.
    QStringList out{QString(depth * 2, u' ') + item->data(0, Qt::UserRole + 1).toString() + u' ' + item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        out += dump(item->child(i), depth + 1);
    return out;
}

QStringList dump(xp::tree &t) { return dump(t.node(QStringLiteral("_0"))); }

TEST(Tree, FilledInCodePageOrderWithLaterPassesForLaterParents)
{
    EnvironmentScope scope;
    // Blanks around 饮料 and 白酒 must be gone in the tree, while the null name of entry 7 shows as a
    // single blank. Its expected line therefore ends in two blanks, the separator and the text.
    std::vector<Category> cats = {
        {1, 0, QStringLiteral("饮料 ")}, {2, 0, QStringLiteral("啤酒")}, {3, 0, QStringLiteral(" 白酒")},
        {4, 1, QStringLiteral("矿泉水")},  // its parent comes after it by name: placed in a later pass
        {5, 3, QStringLiteral("茅台")},   {6, 1, QStringLiteral("茅台")},  // one name under two parents
        {7, 5, QString(), true},
    };
    xp::tree t(nullptr, [&]() { return cats; });
    EXPECT_EQ(dump(t), (QStringList{
                           QStringLiteral("_0 全部类别"),
                           QStringLiteral("  _3 白酒"),
                           QStringLiteral("    _5 茅台"),
                           QStringLiteral("      _7  "),
                           QStringLiteral("  _2 啤酒"),
                           QStringLiteral("  _1 饮料"),
                           QStringLiteral("    _4 矿泉水"),   // both placed in the second pass, by name
                           QStringLiteral("    _6 茅台"),
                       }));
    EXPECT_TRUE(t.unplaced().empty());
    EXPECT_TRUE(t.node(QStringLiteral("_0"))->isExpanded());
    EXPECT_EQ(t.selectitemkey(), QStringLiteral("_0"));
    // 白酒 has to come before 啤酒 here, which is the order of siblings 3 and 2 above.
    EXPECT_TRUE(xp::gbLess(QStringLiteral("白酒"), QStringLiteral("啤酒")));
    EXPECT_FALSE(QStringLiteral("白酒") < QStringLiteral("啤酒")) << "by UTF-16 code the order would differ";
}

TEST(Tree, ACycleAndAnOrphanEndTheFillingAndTheRestIsBuilt)
{
    EnvironmentScope scope;
    std::vector<Category> cats = {
        {1, 0, QStringLiteral("食品")}, {2, 1, QStringLiteral("糖果")},
        {10, 11, QStringLiteral("甲")}, {11, 10, QStringLiteral("乙")},   // parents lead back to themselves
        {12, 12, QStringLiteral("丙")},                                   // its own parent
        {13, 99, QStringLiteral("丁")},                                   // a parent that does not exist
    };
    // The constructor has to return although four entries can never find a placed parent. They are
    // reported by `unplaced()` instead of being hung under the root.
    xp::tree t(nullptr, [&]() { return cats; });
    EXPECT_EQ(dump(t), (QStringList{QStringLiteral("_0 全部类别"), QStringLiteral("  _1 食品"), QStringLiteral("    _2 糖果")}));
    std::vector<qint64> left;
    for (const Category &c : t.unplaced())
        left.push_back(c.id);
    // Sorted because the order of the leftovers is not part of what is tested.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<qint64>{10, 11, 12, 13}));
}

TEST(Tree, EmptyListGivesTheRootAlone)
{
    EnvironmentScope scope;
    xp::tree t(nullptr, []() { return std::vector<Category>{}; });
    EXPECT_EQ(dump(t), QStringList{QStringLiteral("_0 全部类别")});
    EXPECT_EQ(t.treelist()->currentItem(), t.node(QStringLiteral("_0")));
}

TEST(Tree, ClicksCallTheHookWithTheKey)
{
    EnvironmentScope scope;
    std::vector<Category> cats = {{3, 0, QStringLiteral("白酒")}};
    xp::tree t(nullptr, [&]() { return cats; });
    // Item rectangles come from the view's layout, so the tree gets a size and is shown before any
    // click is aimed.
    t.resize(200, 200);
    t.show();
    QStringList keys;
    t.Click = [&](const QString &k) { keys << k; };
    QTreeWidget *view = t.treelist();
    for (const char *key : {"_0", "_3"}) {
        const QRect r = view->visualItemRect(t.node(QString::fromLatin1(key)));
        // `visualItemRect` gives viewport coordinates, so the click goes to the viewport and not
        // to the tree widget. The root is already selected at this point, and clicking it must
        // still call the hook.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("_0"), QStringLiteral("_3")}));
    EXPECT_EQ(t.selectitemkey(), QStringLiteral("_3"));
}

TEST(Tree, RefreshKeepsNodesRenamesAndAdds)
{
    EnvironmentScope scope;
    std::vector<Category> cats = {{1, 0, QStringLiteral("饮料")}, {2, 0, QStringLiteral("零食")}};
    xp::tree t(nullptr, [&]() { return cats; });
    // The loader now returns 1 renamed, 2 missing and 3 new under 1.
    cats = {{1, 0, QStringLiteral("饮品")}, {3, 1, QStringLiteral("果汁")}};
    t.refreshtree();
    // 零食 sorts before 饮料 in the code page; kept where it was though it is gone now.
    EXPECT_EQ(dump(t), (QStringList{QStringLiteral("_0 全部类别"), QStringLiteral("  _2 零食"), QStringLiteral("  _1 饮品"),
                                    QStringLiteral("    _3 果汁")}));
    // With `REDRAW` the nodes are built afresh from the list, so 零食, kept by the plain refresh,
    // disappears.
    t.refreshtree(QStringLiteral("REDRAW"));
    EXPECT_EQ(dump(t), (QStringList{QStringLiteral("_0 全部类别"), QStringLiteral("  _1 饮品"), QStringLiteral("    _3 果汁")}));
}

TEST(Tree, ReadsTheCachedCategoryCursor)
{
    EnvironmentScope scope;
    // A cursor whose parent column came through cut to ten characters.
    cursor::Cursor c(QStringLiteral("tabsortgoods"),
                     cursor::Schema{{QStringLiteral("类别名称"), cursor::Kind::Text, {}},
                                    {QStringLiteral("goodsId"), cursor::Kind::Integer, {}},
                                    {QStringLiteral("GoodsMeFat"), cursor::Kind::Integer, {}}});
    // Rows go in as 2, 1, 3, so the expected order 1, 3, 2 can't come from the row order.
    for (const auto &[name, id, parent] : {std::tuple{"啤酒", 2, 0}, std::tuple{"白酒", 1, 0}, std::tuple{"二锅头", 3, 1}}) {
        const qint64 r = c.append();
        c.setValue(r, 0, QString::fromUtf8(name));
        c.setValue(r, 1, id);
        c.setValue(r, 2, parent);
    }
    // No loader is given, so the rows can only come from the cursor, which must be filled
    // beforehand and still exist here.
    xp::tree t;
    EXPECT_EQ(dump(t), (QStringList{QStringLiteral("_0 全部类别"), QStringLiteral("  _1 白酒"), QStringLiteral("    _3 二锅头"),
                                    QStringLiteral("  _2 啤酒")}));
}

} // namespace
