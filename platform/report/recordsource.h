#pragma once
// What a report runs over: records of named values, read front to back. A cursor of the
// cursor engine, a query or a list in memory can stand behind it. Values are QVariant:
// Money (exact amounts), QString, integers, double, QDate/QDateTime, or null.

#include <QList>
#include <QStringList>
#include <QVariant>

namespace report {

class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual QStringList fieldNames() const = 0;
    // Goes back to before the first record; a report may read the records more than once.
    virtual void rewind() = 0;
    // Moves to the next record; false when there is none (the current record is then gone).
    virtual bool next() = 0;
    // The current record's value of field `index` (in fieldNames() order).
    virtual QVariant value(int index) const = 0;
};

// Records held in memory.
class TableSource : public RecordSource {
public:
    TableSource() = default;
    TableSource(QStringList fields, QList<QVariantList> rows)
        : fields_(std::move(fields)), rows_(std::move(rows)) {}

    void addRow(QVariantList row) { rows_.append(std::move(row)); }
    int rowCount() const { return int(rows_.size()); }

    QStringList fieldNames() const override { return fields_; }
    void rewind() override { pos_ = -1; }
    bool next() override { return ++pos_ < rows_.size(); }
    QVariant value(int index) const override
    {
        if (pos_ < 0 || pos_ >= rows_.size() || index < 0 || index >= rows_[pos_].size())
            return {};
        return rows_[pos_][index];
    }

private:
    QStringList fields_;
    QList<QVariantList> rows_;
    qsizetype pos_ = -1;
};

// No records (a layout printed once, from its variables only).
class EmptySource : public RecordSource {
public:
    QStringList fieldNames() const override { return {}; }
    void rewind() override {}
    bool next() override { return false; }
    QVariant value(int) const override { return {}; }
};

} // namespace report
