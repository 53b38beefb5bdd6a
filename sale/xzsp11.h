#pragma once
// The goods picker: the goods of the cache with their stock in one warehouse, narrowed by
// category, by a quick search or by a scanned code; returns the chosen GoodsId, 0 when
// nothing was chosen. Also the pieces the three pickers share: a list cursor filled by
// local SQL, and the quick search over a hidden column of the searched fields folded to
// upper case.

#include "xpform.h"

#include <QSqlError>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace cursor {
class Cursor;
}
namespace xp {
class tree;
class xpgrid;
} // namespace xp

namespace sale {

namespace picker {

// The hidden column a quick search looks in: the searched fields, each folded to upper
// case, joined by a separator no typed text holds.
inline const QString SearchKey = QStringLiteral("查询键");
// The SQL that builds SearchKey from the given expressions.
QString searchKeyOf(const QStringList &expressions);

// Replaces the rows of `c` by those of a local query (values bound in order) without
// recording them as changes. False with the error when the query failed.
bool fillLocal(cursor::Cursor *c, const QString &insertSelect, const QVariantList &values, QSqlError *error);
// The same with the rows put in by `fill` (local SQL on the engine), which says whether it
// succeeded.
bool fillLocal(cursor::Cursor *c, QSqlError *error, const std::function<bool()> &fill);

// A quick search on a picker's grid: an empty trimmed text removes the filter, any other
// keeps the rows whose SearchKey holds it, both sides folded to upper case; the value is
// bound, never part of the condition. Moves to the first row.
void quickSearch(xp::xpgrid *grid, const QString &text);

// Opens a record form of a later folder by name through the window table; when it is not
// installed, says so ("<caption>程序尚未安装！") and returns false.
bool openRecordForm(const QString &window, const QString &caption, const QVariantList &args, QWidget *parent);

// The key help box: "此界面快捷键如下：", a blank line and one line per key, each key
// padded with spaces to a common column.
QString keyHelpText(const QList<QPair<QString, QString>> &keys);

// What every picker has: a search box that filters its grid as it is typed in, the grid
// (a double click chooses), "选择(\<S)" (the default button; Enter anywhere) and
// "放弃(\<C)" (Esc), and a list cursor of its own.
class PickerForm : public xp::xpform {
    Q_OBJECT
public:
    ~PickerForm() override;

    xp::xpgrid *grid() const { return grid_; }
    QLineEdit *searchBox() const { return search_; }
    cursor::Cursor *list() const { return list_.get(); }

    // "选择(\<S)": takes the current row and closes. Without one, asks `question` (Yes/No;
    // none: nothing happens) and on Yes closes with nothing chosen.
    void choose();

protected:
    PickerForm(const QString &name, const QString &title, const QString &question, QWidget *parent);
    // Sets the result for the row of the list, or for nothing chosen (row 0).
    virtual void take(qint64 row) = 0;
    // Runs before each change of the search box filters the list.
    virtual void beforeSearch() {}
    // The search row ("快速查询：" and the box) and the button row (extra buttons first).
    QHBoxLayout *searchRow(const QString &caption);
    QHBoxLayout *buttonRow(const QList<QWidget *> &extra);
    void keyPressEvent(QKeyEvent *e) override;

    std::unique_ptr<cursor::Cursor> list_;
    xp::xpgrid *grid_ = nullptr;
    QLineEdit *search_ = nullptr;
    QPushButton *chooseButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;

private:
    QString question_;
};

} // namespace picker

class xzsp11 : public picker::PickerForm {
    Q_OBJECT
    Q_PROPERTY(qint64 id READ id)
    Q_PROPERTY(QString Tag READ warehouse)

public:
    // `code`: only the goods whose goods code or barcode is that code; `withStopped`: the
    // stopped goods too.
    explicit xzsp11(const QString &warehouse, const QString &code = QString(), bool withStopped = false,
                    QWidget *parent = nullptr);
    ~xzsp11() override;

    // The chosen GoodsId; 0 until a row is chosen.
    qint64 id() const { return id_; }
    QString warehouse() const { return warehouse_; }

    // Reads the cached goods and stock again and builds the list (no filter, first row).
    void buildList(const QString &code, bool withStopped);
    // The button "新增商品".
    void addGoods();
    void showKeyHelp();
    // A click on a node of the category tree ("_0": every goods of the list).
    void showCategory(const QString &key);

    xp::tree *categories() const { return tree_; }

protected:
    bool init() override;
    void unload() override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void take(qint64 row) override;
    // Builds the search column of the list when it is not there yet.
    void beforeSearch() override;

private:
    void moveRow(int delta);

    bool keysReady_ = false;
    QString warehouse_;
    QString code_;
    bool withStopped_;
    qint64 id_ = 0;
    xp::tree *tree_ = nullptr;
};

// Opens the goods picker modally; the chosen GoodsId or 0.
qint64 pickGoods(const QString &warehouse, const QString &code = QString(), bool withStopped = false,
                 QWidget *parent = nullptr);

// Puts the three pickers and the line editor into the window table, over the active
// window: "xzsp11" (warehouse, code, any third value for the stopped goods) answers the
// GoodsId; "xzkh" (any argument shows "新增客户") the customerId; "xzdgy" its text, or
// nothing when it could not open; "sprposmodify" as registerLineEditor says.
void registerPickerWindows();

} // namespace sale
