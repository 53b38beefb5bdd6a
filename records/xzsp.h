#pragma once
// The category chooser: a tree of the goods categories that returns the chosen category's
// id (category mode, opened by the goods form), or a list of the active goods that
// returns the chosen goods' id (goods mode).

#include "xpform.h"

#include <QVariantList>

#include <memory>

class QLineEdit;
class QPushButton;

namespace cursor {
class Cursor;
}

namespace xp {
class tree;
class xpgrid;
}

namespace records {

class xzsp : public xp::xpform {
    Q_OBJECT
public:
    // nType 1 (any number but −1) category mode; missing or not a number: goods mode, with
    // cTm, a barcode text, as the only goods to list.
    explicit xzsp(const QVariantList &args = {}, QWidget *parent = nullptr);
    ~xzsp() override;

    bool isCategoryMode() const { return categoryMode_; }
    // The choice: a category id or a goodsId; 0 when none.
    qint64 id() const { return id_; }
    xp::tree *categoryTree() const { return tree_; }
    xp::xpgrid *grid() const { return grid_; }

protected:
    bool init() override;
    void unload() override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void choose();
    void nodeClicked(const QString &key);
    void buildList();
    void quickSearch(const QString &text);
    void showKeyHelp();
    void addGoods();

    bool categoryMode_ = false;
    QVariant cTm_;
    qint64 id_ = 0;
    xp::tree *tree_ = nullptr;
    xp::xpgrid *grid_ = nullptr;
    QLineEdit *search_ = nullptr;
    std::unique_ptr<cursor::Cursor> list_;
};

} // namespace records
