#pragma once
// The list grid. A header click sorts ascending, again descending, a third time back to
// the natural order; the order is the record source's own (a scan of the cursor follows
// what the cashier sees) and pending edits stay. Column widths and hidden columns are kept
// per grid in Config.ini (section CRC32String of the grid's identity, keys "1", "2"... in
// definition order, a width or "HIDE"), written key by key. Column tags: T totalled (the
// total row), S fixed (always shown, never stored). Mask keywords "amount", "price", "zk"
// follow the shop's decimal settings.

#include "gridmodel.h"

#include <QColor>
#include <QTableView>

#include <memory>
#include <vector>

class QStandardItemModel;

namespace xp {

class xpgrid : public QTableView {
    Q_OBJECT
public:
    explicit xpgrid(QWidget *parent = nullptr);
    ~xpgrid() override;

    // --- columns, set by the window before start-up
    int addColumn(const QString &source, const QString &caption, int width = 75, const QString &tag = QString(),
                  const QString &mask = QString());
    int columnCount() const { return int(columns_.size()); }
    Column &column(int i) { return columns_[size_t(i)]; }
    const Column &column(int i) const { return columns_[size_t(i)]; }
    // Applies changed column properties (widths, visibility, captions) to the view.
    void applyColumns();

    // --- properties
    bool autosort = true;
    bool autosavesetting = true;
    bool autototal = false;
    QString caption;
    QColor totalbackcolor = Qt::white;
    QColor totalforecolor = Qt::black;
    void setDefaultRowHeight(int h);
    int rowHeight() const { return rowHeight_; }
    void setRecordMark(bool on);
    // On: cells can be selected and edited; off: a click selects the whole row.
    void setCellSelection(bool on);
    bool cellSelection() const { return cellSelection_; }
    // The right-click menu "设置(\<S)"; windows may replace it with nothing.
    void setSettingsMenu(bool on) { settingsMenu_ = on; }

    // --- record source
    void setRecordSource(cursor::Cursor *c);
    cursor::Cursor *recordSource() const { return model_->cursor(); }
    GridModel *gridModel() const { return model_; }
    // The record source's row shown on a grid row, and back.
    qint64 rowId(int row) const { return model_->rowId(row); }

    // Start-up: stored settings, keyword masks, the total row, centred headers. Run by
    // the window (xpform runs it before its initialisation) or when first shown.
    virtual void startup();
    bool started() const { return started_; }

    // Fixed columns (tag S): always shown, never stored, not in the column dialog.
    virtual bool fixedColumn(int column) const { return columns_[size_t(column)].fixed(); }
    // Totalled columns (tag T), summed in the total row.
    virtual bool totalledColumn(int column) const { return columns_[size_t(column)].totalled(); }
    // The right-click menu's one bar.
    virtual QString settingsMenuText() const;

    // --- sorting
    virtual void HeaderClick(int column);
    enum class SortState { Natural, Ascending, Descending };
    SortState sortState(int column) const;

    // --- settings in Config.ini
    virtual QString GetId() const;
    virtual void LoadSetting();
    virtual void SaveSetting();
    // The text the section name is the digest of.
    QString identity() const;

    // --- total row
    QTableView *totalgrid() const { return total_; }
    void ReDrawTotalGrid();
    void Recount();
    void HeaderResize(int column, int width);
    // The text the total row shows in a column.
    QString totalText(int column) const;

    // --- export and filter
    // Writes the rows passing the filter, in the grid's order, to an .xlsx workbook the user
    // names. False when nothing was written.
    bool Excel(const QString &fileName = QString());
    // Shows only the rows where the condition (local SQL over the cursor, "?" for each
    // value, which is bound) holds; empty shows all. False when the condition failed.
    bool ChangeFilter(const QString &condition, const QVariantList &values = {});

    // Opens the column dialog for this grid.
    void openColumnDialog();
    // The path of the grid's temporary index name (the sort lives in the cursor's order,
    // so no file is written there).
    QString indexfile;

signals:
    void columnsReset();

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // The keyword masks: "amount", "price" and "zk" (xpgrid1 has no "zk").
    virtual std::optional<QString> keywordMask(const QString &keyword) const;
    void commitPendingEdit();
    void makeFirstCurrent();

    std::vector<Column> columns_;

private:
    void createTotalRow();
    void placeTotalRow();
    void syncCurrent();

    GridModel *model_;
    QTableView *total_ = nullptr;
    QStandardItemModel *totalModel_ = nullptr;
    int rowHeight_ = 22;
    bool cellSelection_ = false;
    bool settingsMenu_ = true;
    bool started_ = false;
    QString identity_;
};

// Controls that want a step of their own before the window's initialisation.
void startControls(QWidget *window);

} // namespace xp
