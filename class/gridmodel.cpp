/*
 * Maps a cursor's rows to the rows a table view shows, through two index lists: shown row to
 * source row, and back. Inserted or removed rows, a reset of the cursor model and a new filter
 * take the same path: begin the reset, run the filter, rebuild both lists, end the reset. Reads
 * and edits of cells first turn the grid index into a source index and then go to the cursor
 * model. The column list is held by pointer and belongs to the caller, so it must outlive the
 * model.
 */
#include "gridmodel.h"

#include "pictures.h"
#include "sqlite_util.h"

#include <QIcon>

namespace xp {

QString Column::field() const
{
    // Only the first dot splits: "a.b.c" gives "b.c", and a source without a dot is the field name
    // itself.
    const int dot = source.indexOf(u'.');
    return (dot < 0 ? source : source.mid(dot + 1)).trimmed();
}

GridModel::GridModel(std::vector<Column> *columns, QObject *parent)
    : QAbstractTableModel(parent), columns_(columns)
{
}

void GridModel::setSource(cursor::Cursor *c)
{
    beginResetModel();
    if (source_)
        source_->deleteLater();
    source_ = nullptr;
    // The filter goes with its source: another cursor may lack the fields in the condition, and
    // the stored row ids would mean other rows there.
    filter_.reset();
    condition_.clear();
    values_.clear();
    if (c) {
        source_ = new cursor::CursorModel(c, this);
        source_->setEditable(editable_);
        connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, [this]() { beginResetModel(); });
        // The reset was opened by the modelAboutToBeReset handler and must be closed here. Filter
        // and lists are redone in between, before a view reads the model again.
        connect(source_, &QAbstractItemModel::modelReset, this, [this]() {
            runFilter(nullptr);
            rebuild();
            endResetModel();
        });
        // A row added or removed in the cursor: the grid's rows (and its filter) again.
        for (auto about : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
            connect(source_, about, this, [this]() { beginResetModel(); });
        for (auto done : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(source_, done, this, [this]() {
                runFilter(nullptr);
                rebuild();
                endResetModel();
            });
        connect(source_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &tl, const QModelIndex &br) {
            for (int r = tl.row(); r <= br.row(); ++r) {
                // Filtered-out rows map to -1 and are skipped. The whole shown row is reported,
                // since grid columns have their own order. The filter is not run again here, so an
                // edited row stays shown until the next reset.
                const int shown = r < int(rowOfSource_.size()) ? rowOfSource_[size_t(r)] : -1;
                if (shown >= 0)
                    emit dataChanged(index(shown, 0), index(shown, columnCount() - 1));
            }
        });
    }
    rebuild();
    endResetModel();
}

void GridModel::setEditable(bool on)
{
    editable_ = on;
    if (source_)
        source_->setEditable(on);
}

bool GridModel::runFilter(QSqlError *error)
{
    cursor::Cursor *c = cursor();
    if (condition_.trimmed().isEmpty() || !c) {
        filter_.reset();
        return true;
    }
    QSqlQuery q = cursor::Engine::instance().query(
        QStringLiteral("SELECT rowid FROM %1 WHERE (%2)").arg(cursor::sqlite::quote(c->name()), condition_), values_);
    // On failure filter_ is left untouched, so the last good set of row ids stays in force.
    if (!q.isActive() || q.lastError().isValid()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    std::unordered_set<qint64> ids;
    while (q.next())
        ids.insert(q.value(0).toLongLong());
    filter_ = std::move(ids);
    return true;
}

bool GridModel::setFilter(const QString &condition, const QVariantList &values, QSqlError *error)
{
    const QString oldCondition = condition_;
    const QVariantList oldValues = values_;
    condition_ = condition;
    values_ = values;
    beginResetModel();
    // When the new condition fails, the old one is put back and run again, so the grid keeps its
    // previous filter. The lists are rebuilt either way, which also clears the current row.
    const bool ok = runFilter(error);
    if (!ok) {
        condition_ = oldCondition;
        values_ = oldValues;
        runFilter(nullptr);
    }
    rebuild();
    endResetModel();
    return ok;
}

void GridModel::rebuild()
{
    // With four source rows of which 1 and 3 pass the filter, rows_ becomes {1, 3} and
    // rowOfSource_ becomes {-1, 0, -1, 1}. The two must be changed together. The current row is
    // dropped because its number may now mean another record.
    rows_.clear();
    rowOfSource_.clear();
    currentRow_ = -1;
    if (!source_)
        return;
    const int n = source_->rowCount();
    rowOfSource_.assign(size_t(n), -1);
    for (int r = 0; r < n; ++r) {
        if (filter_ && !filter_->count(source_->rowId(r)))
            continue;
        rowOfSource_[size_t(r)] = int(rows_.size());
        rows_.push_back(r);
    }
}

void GridModel::columnsChanged()
{
    // The rows do not depend on the columns, so a bare reset is enough and the current row is
    // kept.
    beginResetModel();
    endResetModel();
}

qint64 GridModel::rowId(int row) const
{
    // 0 is the answer for a row that is out of range or when there is no source.
    return source_ && row >= 0 && row < int(rows_.size()) ? source_->rowId(rows_[size_t(row)]) : 0;
}

int GridModel::rowOf(qint64 id) const
{
    if (!source_)
        return -1;
    const int r = source_->rowOf(id);
    return r >= 0 && r < int(rowOfSource_.size()) ? rowOfSource_[size_t(r)] : -1;
}

int GridModel::sourceColumn(int column) const
{
    cursor::Cursor *c = cursor();
    if (!c || column < 0 || column >= int(columns_->size()))
        return -1;
    return c->columnIndex((*columns_)[size_t(column)].field());
}

QModelIndex GridModel::sourceIndex(const QModelIndex &index) const
{
    const int sc = sourceColumn(index.column());
    if (!source_ || sc < 0 || index.row() < 0 || index.row() >= int(rows_.size()))
        return {};
    return source_->index(rows_[size_t(index.row())], sc);
}

Money GridModel::number(int row, int column) const
{
    cursor::Cursor *c = cursor();
    const int sc = sourceColumn(column);
    if (!c || sc < 0)
        return Money();
    return Money::fromVariant(c->value(rowId(row), sc));
}

void GridModel::setCurrentRow(int row)
{
    // Both the row left and the row entered must be repainted, or the old arrow would stay
    // visible.
    const int old = currentRow_;
    currentRow_ = row;
    if (old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

int GridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int GridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(columns_->size()); }

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    const QModelIndex si = sourceIndex(index);
    if (!si.isValid())
        return {};
    const Column &col = (*columns_)[size_t(index.column())];
    if (col.checkBox) {
        // The state is read from the raw value; the display text is empty so that no "0" or "1"
        // appears beside the box.
        if (role == Qt::CheckStateRole)
            return source_->data(si, Qt::EditRole).toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return {};
    }
    if (role == Qt::DisplayRole) {
        if (const auto m = col.numericMask()) {
            // The raw value is tested first, because number() turns a null into 0 and the cell
            // would show a zero instead of a blank.
            const QVariant raw = source_->data(si, Qt::EditRole);
            if (!raw.isValid() || raw.toString().isEmpty())
                return QString();
            return m->format(number(index.row(), index.column())).trimmed();
        }
    }
    return source_->data(si, role);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QModelIndex si = sourceIndex(index);
    if (!si.isValid())
        return false;
    // A tick reaches the cursor as an ordinary edit with true or false.
    if (role == Qt::CheckStateRole)
        return source_->setData(si, value.toInt() == Qt::Checked, Qt::EditRole);
    return source_->setData(si, value, role);
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical) {
        // The record marker: the current row's arrow.
        if (role == Qt::DisplayRole)
            return section == currentRow_ ? QStringLiteral("▶") : QString();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (section < 0 || section >= int(columns_->size()))
        return {};
    const Column &col = (*columns_)[size_t(section)];
    switch (role) {
    case Qt::DisplayRole: return col.caption;
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::DecorationRole: return col.headerPicture.isEmpty() ? QVariant() : QVariant(QIcon(col.headerPicture));
    default: return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= int(columns_->size()))
        return f;
    const Column &col = (*columns_)[size_t(index.column())];
    // A check box column is checkable but not editable, so a click toggles it and no text editor
    // opens over it.
    if (editable_ && !col.readOnly) {
        if (col.checkBox)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

} // namespace xp
