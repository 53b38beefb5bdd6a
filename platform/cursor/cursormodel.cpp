#include "cursormodel.h"
#include "sqlite_util.h"

#include "money.h"

namespace cursor {

CursorModel::CursorModel(Cursor *c, QObject *parent) : QAbstractTableModel(parent), cursor_(c)
{
    if (c) {
        connect(c, &Cursor::reset, this, &CursorModel::reload);
        connect(c, &Cursor::rowChanged, this, [this](qint64 id, int column) {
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
    ids_ = cursor_ ? cursor_->rowIds() : std::vector<qint64>{};
    cachedId_ = 0;
    endResetModel();
}

int CursorModel::rowOf(qint64 id) const
{
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id)
            return int(i);
    return -1;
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
    if (cursor_->kind(index.column()) == Kind::Money && value.typeId() == QMetaType::QString
        && !value.toString().trimmed().isEmpty() && !Money::parse(value.toString()))
        return false;
    cachedId_ = 0;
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

void CursorModel::sort(int column, Qt::SortOrder order)
{
    if (!cursor_ || column < 0 || column >= cursor_->columns().size())
        return;
    cursor_->setOrder(sqlite::quote(cursor_->columns().at(column).name)
                      + (order == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
}

} // namespace cursor
