#pragma once
// The column dialog: which columns of a grid are shown.

#include <QDialog>

#include <memory>

namespace cursor { class Cursor; }

namespace xp {

class xpgrid;
class over;
class cancel;

class xpgridset : public QDialog {
    Q_OBJECT
public:
    explicit xpgridset(QWidget *parent = nullptr);
    ~xpgridset() override;

    // Lists the grid's columns that are not fixed, in definition order.
    void SetGrid(xpgrid *grid);
    // "完成(\<O)": shows the ticked columns and hides the others.
    void confirm();

    xpgrid *list() const { return list_; }
    cursor::Cursor *workList() const { return work_.get(); }

private:
    xpgrid *grid_ = nullptr;
    xpgrid *list_;
    std::unique_ptr<cursor::Cursor> work_;
    over *ok_;
    cancel *cancel_;
};

} // namespace xp
