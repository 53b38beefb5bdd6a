#pragma once
// A Qt item model over a cursor table, for grids. Rows follow the cursor's order, so a
// header click that sorts the grid also sets the order a scan of the cursor follows.
// Editable cells write into the cursor, where they become buffered changes.

#include "cursor.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>
#include <unordered_map>
#include <vector>

namespace cursor {

// Row ids by position, in blocks: a row put in or taken out moves one block's ids, and
// the position of an id is found through the block that holds it.
class RowList {
public:
    void assign(const std::vector<qint64> &ids);
    size_t size() const { return size_; }
    qint64 at(size_t pos) const;
    int indexOf(qint64 id) const;   // -1 when not there
    void insert(size_t pos, qint64 id);
    void erase(size_t pos);

private:
    struct Block { std::vector<qint64> ids; size_t index = 0; };
    size_t blockAt(size_t pos) const;
    void renumber(size_t from);
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<size_t> start_;   // position of each block's first id
    size_t size_ = 0;
    mutable std::unordered_map<qint64, Block *> where_;
    mutable bool mapped_ = false;
};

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

    qint64 rowId(int row) const { return row >= 0 && size_t(row) < ids_.size() ? ids_.at(size_t(row)) : 0; }
    int rowOf(qint64 rowId) const { return ids_.indexOf(rowId); }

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
    void inserted(qint64 id);
    void removed(qint64 id);

    QPointer<Cursor> cursor_;
    RowList ids_;
    QMap<int, QString> headers_;
    QMap<int, int> decimals_;
    bool editable_ = false;
    mutable qint64 cachedId_ = 0;
    mutable QVariantList cachedRow_;
};

} // namespace cursor
