#pragma once
// Inserts many rows into one table with few round trips: rows are collected and sent as
// one multi-row INSERT per batch, the statement prepared once per batch size.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

namespace platform {

class BatchInsert {
public:
    BatchInsert(QSqlDatabase db, const QString &table, const QStringList &columns);

    // Adds one row (a value per column, bound as given); sends a full batch. False with
    // the server's error when a batch failed.
    bool add(const QVariantList &row);
    // Sends what is left. False with the server's error.
    bool flush();
    QSqlError error() const { return error_; }
    qint64 rowsSent() const { return sent_; }

private:
    QSqlDatabase db_;
    QString head_, rowMarks_;
    int perBatch_ = 1;
    int rows_ = 0;
    int preparedRows_ = -1;
    qint64 sent_ = 0;
    QVariantList values_;
    QSqlQuery query_;
    QSqlError error_;
};

} // namespace platform
