#pragma once
// A cursor of the cursor engine as the records of a report, in the cursor's order.
// Date-times come as QDateTime (the cursor holds them as text), money as Money.

#include "recordsource.h"

#include <functional>
#include <vector>

namespace cursor { class Cursor; }

namespace report {

class CursorSource : public RecordSource {
public:
    // `rows` gives the row ids a pass reads (a grid's shown rows); all rows when empty.
    explicit CursorSource(const cursor::Cursor &c, std::function<std::vector<qint64>()> rows = {})
        : cursor_(c), rowsOf_(std::move(rows)) {}

    QStringList fieldNames() const override;
    void rewind() override;
    bool next() override;
    QVariant value(int index) const override;

private:
    const cursor::Cursor &cursor_;
    std::function<std::vector<qint64>()> rowsOf_;
    std::vector<qint64> rows_;
    qsizetype pos_ = -1;
};

} // namespace report
