#pragma once
// A Qt item model over a cursor table, for grids. Rows follow the cursor's order, so a
// header click that sorts the grid also sets the order a scan of the cursor follows.
// Editable cells write into the cursor, where they become buffered changes.

#include "cursor.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

namespace cursor {

class CursorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CursorModel(Cursor *c, QObject *parent = nullptr);

    Cursor *cursor() const { return cursor_; }
    // Column captions; the column names where none is given.
    void setHeader(int column, const QString &caption);
    void setEditable(bool on) { editable_ = on; }
    // Decimals a money column is shown with (default 2).
    void setMoneyDecimals(int column, int decimals);

    qint64 rowId(int row) const { return row >= 0 && size_t(row) < ids_.size() ? ids_[size_t(row)] : 0; }
    int rowOf(qint64 rowId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public slots:
    void reload();

private:
    QPointer<Cursor> cursor_;
    std::vector<qint64> ids_;
    QMap<int, QString> headers_;
    QMap<int, int> decimals_;
    bool editable_ = false;
    mutable qint64 cachedId_ = 0;
    mutable QVariantList cachedRow_;
};

} // namespace cursor
