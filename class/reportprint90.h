#pragma once
// print90: the test form of the report classes. It lists the printers, shows a sample
// cursor of 200 rows in a grid, and previews it through a generated layout in an embedded
// previewform.

#include "reportclasses.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QRadioButton;
class QTableView;
class QVBoxLayout;

namespace cursor { class Cursor; class CursorModel; }

namespace xp {

class print90 : public QDialog {
    Q_OBJECT
public:
    explicit print90(QWidget *parent = nullptr);
    ~print90() override;

    int exec() override;   // refuses to open when no printer is installed

    previewform *reportform() const { return preview_; }
    listener *reportListener() const { return listener_.get(); }
    QTableView *grid() const { return grid_; }
    // The layout the refresh button generates from the grid's columns.
    report::Layout sampleLayout() const;
    void refresh();

protected:
    void done(int r) override;

private:
    void choosePrinter(int index);
    void closePreview();

    QComboBox *printers_;
    QLabel *port_;
    QComboBox *papers_;
    QRadioButton *portrait_, *landscape_;
    QTableView *grid_;
    QWidget *previewArea_;
    QVBoxLayout *previewLayout_;
    QLabel *wait_;
    previewform *preview_ = nullptr;
    std::unique_ptr<listener> listener_;
    std::unique_ptr<cursor::Cursor> sample_;
    cursor::CursorModel *model_ = nullptr;
};

} // namespace xp
