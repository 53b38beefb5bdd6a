/*
 * Adapts a live list grid to the print dialog. Columns, widths and hidden state are read from the
 * grid at each call, while the record source is settled once, in the constructor. The grid is held
 * by reference and must outlive this object.
 */
#include "print80grid.h"

#include "xpgrid.h"

#include <QHeaderView>

namespace xp {

xpgridPrint::xpgridPrint(xpgrid &grid) : grid_(grid)
{
    if (cursor::Cursor *c = grid.recordSource())
        records_ = std::make_unique<report::CursorSource>(*c, [&grid] {
            // The row ids are collected when the callback runs, so they follow the grid's rows and
            // order at that moment.
            std::vector<qint64> ids;
            const int n = grid.gridModel()->rowCount();
            ids.reserve(size_t(n));
            for (int r = 0; r < n; ++r)
                ids.push_back(grid.rowId(r));
            return ids;
        });
}

QList<PrintColumn> xpgridPrint::displayColumns() const
{
    QList<PrintColumn> out;
    const QHeaderView *h = grid_.horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical < 0 || logical >= grid_.columnCount())
            continue;
        const Column &c = grid_.column(logical);
        out.append({c.source, c.caption, grid_.columnWidth(logical), c.mask, c.tag,
                    c.visible && !grid_.isColumnHidden(logical)});
    }
    return out;
}

QString xpgridPrint::cursorName() const
{
    return grid_.recordSource() ? grid_.recordSource()->name() : QString();
}

std::optional<bool> xpgridPrint::autototal() const { return grid_.autototal; }

report::RecordSource &xpgridPrint::records()
{
    // A grid that had no record source at construction gets the empty source, so the reference is
    // valid either way.
    if (records_)
        return *records_;
    return none_;
}

} // namespace xp
