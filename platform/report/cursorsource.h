#pragma once
// A cursor of the cursor engine as the records of a report, in the cursor's order.
// Date-times come as QDateTime (the cursor holds them as text), money as Money.

#include "recordsource.h"

#include <vector>

namespace cursor { class Cursor; }

namespace report {

class CursorSource : public RecordSource {
public:
    explicit CursorSource(const cursor::Cursor &c) : cursor_(c) {}

    QStringList fieldNames() const override;
    void rewind() override;
    bool next() override;
    QVariant value(int index) const override;

private:
    const cursor::Cursor &cursor_;
    std::vector<qint64> rows_;
    qsizetype pos_ = -1;
};

} // namespace report
