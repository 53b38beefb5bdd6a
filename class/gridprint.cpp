/*
 * Feeds the grid print dialog from a live grid: columns in the order the user sees them, and
 * records through a forward-only walk over row ids. The walk needs rewind() first, then next()
 * before each record is read with value().
 */
#include "gridprint.h"

#include "xpgrid.h"

#include <QDateTime>
#include <QHeaderView>

namespace xp {

GridPrintSource::GridPrintSource(xpgrid &grid) : grid_(grid) {}

QList<PrintColumn> GridPrintSource::displayColumns() const
{
    QList<PrintColumn> out;
    QHeaderView *h = grid_.horizontalHeader();
    for (int visual = 0; visual < grid_.columnCount(); ++visual) {
        // The header's visual position is turned into the column's own index, so columns the user
        // has dragged print in their new order.
        const int i = h->logicalIndex(visual);
        const Column &c = grid_.column(i);
        PrintColumn g;
        g.field = c.source;
        g.caption = c.caption;
        g.width = grid_.isColumnHidden(i) ? 0 : grid_.columnWidth(i);
        g.inputMask = c.mask;
        g.tag = c.tag;
        g.visible = c.visible && !grid_.isColumnHidden(i);
        out << g;
    }
    return out;
}

QString GridPrintSource::cursorName() const
{
    return grid_.recordSource() ? grid_.recordSource()->name() : QString();
}

std::optional<bool> GridPrintSource::autototal() const { return grid_.autototal; }

QStringList GridPrintSource::fieldNames() const
{
    return grid_.recordSource() ? grid_.recordSource()->columnNames() : QStringList();
}

void GridPrintSource::rewind()
{
    // The ids of the shown rows are copied here, so filter and order are those of the moment of
    // rewinding.
    rows_.clear();
    for (int r = 0; r < grid_.model()->rowCount(); ++r)
        rows_.push_back(grid_.rowId(r));
    pos_ = -1;
}

bool GridPrintSource::next()
{
    // With two rows the position goes 0, 1, 2; at 2 the answer is false and stays false on further
    // calls.
    if (pos_ < qsizetype(rows_.size()))
        ++pos_;
    return pos_ < qsizetype(rows_.size());
}

QVariant GridPrintSource::value(int index) const
{
    cursor::Cursor *c = grid_.recordSource();
    if (!c || pos_ < 0 || pos_ >= qsizetype(rows_.size()) || index < 0 || index >= c->columns().size())
        return {};
    const QVariant v = c->value(rows_[size_t(pos_)], index);
    // Date-times in exactly this text form become QDateTime; text that does not parse is passed on
    // unchanged.
    if (c->kind(index) == cursor::Kind::DateTime && v.isValid()) {
        const QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (dt.isValid())
            return dt;
    }
    return v;
}

} // namespace xp
