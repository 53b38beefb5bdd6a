#pragma once
// A list grid as what the grid print dialog prints: its columns in display order and the
// rows it shows (its filter and order), read from the record source.

#include "print80.h"
#include "recordsource.h"

#include <memory>
#include <vector>

namespace xp {

class xpgrid;

class GridPrintSource final : public PrintableGrid, public report::RecordSource {
public:
    explicit GridPrintSource(xpgrid &grid);

    QList<PrintColumn> displayColumns() const override;
    QString cursorName() const override;
    std::optional<bool> autototal() const override;
    report::RecordSource &records() override { return *this; }

    QStringList fieldNames() const override;
    void rewind() override;
    bool next() override;
    QVariant value(int index) const override;

private:
    xpgrid &grid_;
    std::vector<qint64> rows_;
    qsizetype pos_ = -1;
};

} // namespace xp
