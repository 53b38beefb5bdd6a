#pragma once
// The grid's columns and the model a grid shows: the grid's columns (in definition order)
// over the cursor engine's model of the record source, with the rows that pass the grid's
// filter. Rows follow the cursor's order.

#include "cursormodel.h"
#include "numericmask.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <optional>
#include <unordered_set>
#include <vector>

namespace xp {

struct Column {
    QString source;          // the field shown, "alias.field" or "field"
    QString caption;         // header caption
    QString tag;             // contains T: totalled; contains S: fixed
    QString mask;            // a numeric mask, a keyword ("amount", "price", "zk") or empty
    int width = 75;
    bool visible = true;
    bool readOnly = false;
    bool checkBox = false;   // a logical field shown as a centred check box
    QString headerPicture;   // the sort picture's file, empty: natural order

    // The field of the record source: everything after the first ".".
    QString field() const;
    bool totalled() const { return tag.contains(u'T', Qt::CaseInsensitive); }
    bool fixed() const { return tag.contains(u'S', Qt::CaseInsensitive); }
    std::optional<NumericMask> numericMask() const { return NumericMask::parse(mask); }
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(std::vector<Column> *columns, QObject *parent = nullptr);

    void setSource(cursor::Cursor *c);
    cursor::Cursor *cursor() const { return source_ ? source_->cursor() : nullptr; }
    cursor::CursorModel *source() const { return source_; }
    void setEditable(bool on);

    // Only rows where the condition holds (local SQL over the cursor, values bound);
    // an empty condition shows every row. False when the condition failed.
    bool setFilter(const QString &condition, const QVariantList &values, QSqlError *error = nullptr);
    bool filtered() const { return filter_.has_value(); }

    qint64 rowId(int row) const;
    int rowOf(qint64 rowId) const;
    // The cursor column behind a grid column, -1 when the field is unknown.
    int sourceColumn(int column) const;
    // A value of the cursor as an exact number (0 when it is not one).
    Money number(int row, int column) const;

    void setCurrentRow(int row);
    // Call after columns were added or changed.
    void columnsChanged();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void rebuild();
    bool runFilter(QSqlError *error);
    QModelIndex sourceIndex(const QModelIndex &index) const;

    std::vector<Column> *columns_;
    QPointer<cursor::CursorModel> source_;
    std::vector<int> rows_;        // source rows shown
    std::vector<int> rowOfSource_; // source row -> shown row, -1 when filtered out
    std::optional<std::unordered_set<qint64>> filter_;
    QString condition_;
    QVariantList values_;
    bool editable_ = false;
    int currentRow_ = -1;
};

} // namespace xp
