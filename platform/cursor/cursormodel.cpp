/*
 * Presents the rows of a cursor as a Qt table and keeps the list of row ids in step with it. A
 * view's row number is turned into a row id by the block list, and the id fetches the values from
 * the cursor, so the model holds no table data beyond the row read last. Edits and sort requests
 * go to the cursor; the cursor's signals then bring row changes back, and those handlers update
 * the ids and tell the views. An id of 0 means no row.
 */
#include "cursormodel.h"
#include "sqlite_util.h"

#include "money.h"

#include <algorithm>

namespace cursor {

namespace {
constexpr size_t kBlock = 1024;   // a block splits at twice this
} // namespace

// Cuts the ids into full blocks with the remainder last: 2500 ids give blocks of 1024, 1024 and
// 452, starting at 0, 1024 and 2048. The id map is emptied as well, because it points into the
// blocks being freed.
void RowList::assign(const std::vector<qint64> &ids)
{
    blocks_.clear();
    start_.clear();
    where_.clear();
    mapped_ = false;
    size_ = ids.size();
    for (size_t i = 0; i < ids.size(); i += kBlock) {
        auto b = std::make_unique<Block>();
        b->ids.assign(ids.begin() + long(i), ids.begin() + long(std::min(ids.size(), i + kBlock)));
        b->index = blocks_.size();
        start_.push_back(i);
        blocks_.push_back(std::move(b));
    }
}

// The block wanted is the one before the first block that starts beyond pos. With starts 0, 1024
// and 2048, position 1500 stops at the third start and so gives block 1. This relies on start_
// being in ascending order.
size_t RowList::blockAt(size_t pos) const
{
    const auto it = std::upper_bound(start_.begin(), start_.end(), pos);
    return it == start_.begin() ? 0 : size_t(it - start_.begin()) - 1;
}

qint64 RowList::at(size_t pos) const
{
    if (pos >= size_)
        return 0;
    const size_t b = blockAt(pos);
    return blocks_[b]->ids[pos - start_[b]];
}

// The map leads to the block, a linear search of fewer than 2048 ids gives the offset, and the
// block's start is added. Ids must be unique, since the map keeps one block for each id.
int RowList::indexOf(qint64 id) const
{
    if (!mapped_) {
        // Made on the first search only: a grid that is only shown never needs it.
        where_.reserve(size_);
        for (const auto &b : blocks_)
            for (qint64 x : b->ids)
                where_.emplace(x, b.get());
        mapped_ = true;
    }
    const auto it = where_.find(id);
    if (it == where_.end())
        return -1;
    const Block *b = it->second;
    const auto in = std::find(b->ids.begin(), b->ids.end(), id);
    return in == b->ids.end() ? -1 : int(start_[b->index] + size_t(in - b->ids.begin()));
}

// Each start is computed from the block before it, so the entry at from - 1 must already be right.
// Call it after blocks are added or taken out, when the stored indexes no longer match the places
// in blocks_.
void RowList::renumber(size_t from)
{
    start_.resize(blocks_.size());
    for (size_t i = from; i < blocks_.size(); ++i) {
        blocks_[i]->index = i;
        start_[i] = i == 0 ? 0 : start_[i - 1] + blocks_[i - 1]->ids.size();
    }
}

void RowList::insert(size_t pos, qint64 id)
{
    pos = std::min(pos, size_);
    if (blocks_.empty()) {
        blocks_.push_back(std::make_unique<Block>());
        start_.push_back(0);
    }
    const size_t b = pos == size_ ? blocks_.size() - 1 : blockAt(pos);
    Block *bl = blocks_[b].get();
    bl->ids.insert(bl->ids.begin() + long(pos - start_[b]), id);
    ++size_;
    if (mapped_)
        where_[id] = bl;
    // At 2048 ids the first 1024 stay and the rest move to a new block right after. The map must
    // be pointed at the new block for the moved ids, or indexOf() would search the old one and
    // miss them. Blocks are held by pointer, so growing blocks_ leaves the other map entries
    // valid.
    if (bl->ids.size() >= 2 * kBlock) {
        auto half = std::make_unique<Block>();
        half->ids.assign(bl->ids.begin() + long(kBlock), bl->ids.end());
        bl->ids.resize(kBlock);
        if (mapped_)
            for (qint64 x : half->ids)
                where_[x] = half.get();
        blocks_.insert(blocks_.begin() + long(b) + 1, std::move(half));
        renumber(b + 1);
    } else {
        // Without a split only the blocks behind this one shift, each by one position.
        for (size_t i = b + 1; i < start_.size(); ++i)
            ++start_[i];
    }
}

void RowList::erase(size_t pos)
{
    if (pos >= size_)
        return;
    const size_t b = blockAt(pos);
    Block *bl = blocks_[b].get();
    const auto it = bl->ids.begin() + long(pos - start_[b]);
    // Must come before the id is erased from the block, which invalidates the iterator.
    if (mapped_)
        where_.erase(*it);
    bl->ids.erase(it);
    --size_;
    // An emptied block is dropped, and renumbering begins with the block that moved into its
    // place.
    if (bl->ids.empty()) {
        blocks_.erase(blocks_.begin() + long(b));
        renumber(b);
    } else {
        for (size_t i = b + 1; i < start_.size(); ++i)
            --start_[i];
    }
}

CursorModel::CursorModel(Cursor *c, QObject *parent) : QAbstractTableModel(parent), cursor_(c)
{
    if (c) {
        connect(c, &Cursor::reset, this, &CursorModel::reload);
        connect(c, &Cursor::rowInserted, this, &CursorModel::inserted);
        connect(c, &Cursor::rowRemoved, this, &CursorModel::removed);
        connect(c, &Cursor::rowChanged, this, [this](qint64 id, int column) {
            // The cached row is dropped before dataChanged goes out, because a view may call
            // data() while handling that signal and would get the old values.
            if (id == cachedId_)
                cachedId_ = 0;
            const int r = rowOf(id);
            if (r >= 0)
                emit dataChanged(index(r, column), index(r, column));
        });
    }
    reload();
}

void CursorModel::reload()
{
    beginResetModel();
    ids_.assign(cursor_ ? cursor_->rowIds() : std::vector<qint64>{});
    cachedId_ = 0;
    endResetModel();
}

void CursorModel::inserted(qint64 id)
{
    // An id already listed is ignored, otherwise the row would show twice.
    if (!cursor_ || ids_.indexOf(id) >= 0)
        return;
    // Its place in the cursor's order: after every row that precedes it.
    size_t lo = 0, hi = ids_.size();
    // The binary search needs the listed ids to be sorted as precedes() sorts them. It is skipped
    // only when no order is set and the new id is above the last one: after 40, id 41 is appended,
    // while id 25 is searched for its place.
    if (!cursor_->order().isEmpty() || (hi > 0 && ids_.at(hi - 1) > id)) {
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (cursor_->precedes(ids_.at(mid), id))
                lo = mid + 1;
            else
                hi = mid;
        }
    } else {
        lo = hi;   // the fill order: a new row id comes last
    }
    // Qt requires the position to be announced before the list changes, and the list to be changed
    // before endInsertRows().
    beginInsertRows({}, int(lo), int(lo));
    ids_.insert(lo, id);
    endInsertRows();
}

void CursorModel::removed(qint64 id)
{
    const int r = ids_.indexOf(id);
    if (r < 0)
        return;
    if (id == cachedId_)
        cachedId_ = 0;
    beginRemoveRows({}, r, r);
    ids_.erase(size_t(r));
    endRemoveRows();
}

void CursorModel::setHeader(int column, const QString &caption)
{
    headers_[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CursorModel::setMoneyDecimals(int column, int decimals) { decimals_[column] = decimals; }

int CursorModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(ids_.size()); }
int CursorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !cursor_ ? 0 : int(cursor_->columns().size());
}

QVariant CursorModel::data(const QModelIndex &index, int role) const
{
    if (!cursor_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole))
        return {};
    const qint64 id = rowId(index.row());
    // Views ask cell by cell, so the whole row is read once and reused while the id stays the
    // same.
    if (id != cachedId_) {
        cachedRow_ = cursor_->row(id);
        cachedId_ = id;
    }
    const QVariant v = cachedRow_.value(index.column());
    const Kind k = cursor_->kind(index.column());
    if (role == Qt::TextAlignmentRole) {
        if (k == Kind::Money || k == Kind::Integer || k == Kind::Real)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    // An editor gets money as plain text rather than with the column's display decimals.
    if (role == Qt::EditRole)
        return k == Kind::Money && v.isValid() ? QVariant(v.value<Money>().toPlainString()) : v;
    if (!v.isValid())
        return QString();
    switch (k) {
    case Kind::Money: return v.value<Money>().toString(decimals_.value(index.column(), 2));
    case Kind::DateTime: {
        // Shown as yyyy/mm/dd hh:mm:ss; stored with dashes and milliseconds.
        QString s = v.toString().left(19);
        s.replace(QLatin1Char('-'), QLatin1Char('/'));
        return s;
    }
    case Kind::Bool: return v.toBool() ? QStringLiteral("√") : QString();
    default: return v;
    }
}

bool CursorModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!cursor_ || !index.isValid() || role != Qt::EditRole)
        return false;
    const qint64 id = rowId(index.row());
    // Text that is no amount is refused before it reaches the cursor; blank text is let through.
    if (cursor_->kind(index.column()) == Kind::Money && value.typeId() == QMetaType::QString
        && !value.toString().trimmed().isEmpty() && !Money::parse(value.toString()))
        return false;
    cachedId_ = 0;
    // No dataChanged is emitted here; that is left to the rowChanged handler.
    return cursor_->setValue(id, index.column(), value);
}

QVariant CursorModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return section + 1;
    if (headers_.contains(section))
        return headers_.value(section);
    return cursor_ && section < cursor_->columns().size() ? cursor_->columns().at(section).name : QVariant();
}

Qt::ItemFlags CursorModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_)
        f |= Qt::ItemIsEditable;
    return f;
}

// Only the cursor's order is set here. The ids are listed anew by reload(), which the cursor's
// reset signal runs. A column out of range, such as the -1 Qt uses for no sort column, leaves the
// order as it is.
void CursorModel::sort(int column, Qt::SortOrder order)
{
    if (!cursor_ || column < 0 || column >= cursor_->columns().size())
        return;
    cursor_->setOrder(sqlite::quote(cursor_->columns().at(column).name)
                      + (order == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
}

} // namespace cursor
