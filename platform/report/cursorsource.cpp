#include "cursorsource.h"

#include "cursor.h"

#include <QDateTime>

namespace report {

QStringList CursorSource::fieldNames() const { return cursor_.columnNames(); }

void CursorSource::rewind()
{
    // The rows as they stand when the report starts; a pass reads them in the cursor's order.
    rows_ = cursor_.rowIds();
    pos_ = -1;
}

bool CursorSource::next() { return ++pos_ < qsizetype(rows_.size()); }

QVariant CursorSource::value(int index) const
{
    if (pos_ < 0 || pos_ >= qsizetype(rows_.size()) || index < 0 || index >= cursor_.columns().size())
        return {};
    const QVariant v = cursor_.value(rows_[pos_], index);
    if (cursor_.kind(index) == cursor::Kind::DateTime && v.isValid()) {
        const QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (dt.isValid())
            return dt;
    }
    return v;
}

} // namespace report
