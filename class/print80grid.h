#pragma once
// The list grid as print80 sees it: its columns in display order with the widths shown,
// and the rows it shows (its filter and its order).

#include "cursorsource.h"
#include "print80.h"

namespace xp {

class xpgrid;

class xpgridPrint : public PrintableGrid {
public:
    explicit xpgridPrint(xpgrid &grid);
    QList<PrintColumn> displayColumns() const override;
    QString cursorName() const override;
    std::optional<bool> autototal() const override;
    report::RecordSource &records() override;

private:
    xpgrid &grid_;
    std::unique_ptr<report::CursorSource> records_;
    report::EmptySource none_;
};

} // namespace xp
