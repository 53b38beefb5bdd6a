/*
 * Gathers rows as one flat value list and sends them as multi-row INSERT statements. add() sends a
 * batch by itself once it is full; after the last row the caller must call flush(), or the rest is
 * not written.
 */
#include "batchinsert.h"

#include <algorithm>

namespace platform {

BatchInsert::BatchInsert(QSqlDatabase db, const QString &table, const QStringList &columns) : db_(db)
{
    head_ = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
    rowMarks_ = QStringLiteral("(") + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
    // SQLite binds at most 32766 values per statement; a few hundred rows already make
    // the round trips negligible.
    perBatch_ = std::max(1, std::min(500, 30000 / int(std::max<qsizetype>(1, columns.size()))));
    values_.reserve(perBatch_ * columns.size());
}

bool BatchInsert::add(const QVariantList &row)
{
    values_ << row;
    return ++rows_ < perBatch_ || flush();
}

bool BatchInsert::flush()
{
    if (rows_ == 0)
        return true;
    // Full batches share one prepared statement. The text is rebuilt only when the row count
    // changes, as for a shorter last batch: 1200 rows at 500 a batch prepare twice, for 500 and
    // for 200.
    if (rows_ != preparedRows_) {
        query_ = QSqlQuery(db_);
        if (!query_.prepare(head_ + QStringList(rows_, rowMarks_).join(QStringLiteral(", ")))) {
            error_ = query_.lastError();
            return false;
        }
        preparedRows_ = rows_;
    }
    for (int i = 0; i < int(values_.size()); ++i)
        query_.bindValue(i, values_[i]);
    if (!query_.exec()) {
        error_ = query_.lastError();
        return false;
    }
    sent_ += rows_;
    values_.clear();
    rows_ = 0;
    return true;
}

} // namespace platform
