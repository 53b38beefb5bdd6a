#pragma once
// One adapter class per table, on ca, and OpenData, which fills the start-up cache.
// Each class knows its cursor name (the table's name in lower case), its select text
// (Chinese cursor names for some columns), key, updatable and insert-refresh columns, and
// for the classes with imposed types the cursor's columns and the defaults of added rows.
// Every cursor is read in a fixed order (by its key) so "the first row" is the same on
// every server.

#include "adapter.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace tables {

struct ColumnSpec {
    const char *server;        // the server column (or an expression when computed)
    const char *alias = nullptr;   // the cursor's name for it (Chinese), when renamed
    QVariant defaultValue = {};    // for rows added in the cursor (imposed types only)
    bool computed = false;     // `server` is an expression: read-only, of kind `kind`
    cursor::Kind kind = cursor::Kind::Auto;
};

enum class Rows { All, None };              // None: "where 1=2", an insert buffer
enum class Pick { All, AllButKey, None, KeyOnly, AllBut };

struct TableSpec {
    const char *className;
    const char *serverTable;
    const char *key;                         // empty: none
    std::vector<ColumnSpec> columns;
    Rows rows = Rows::All;
    Pick updatable = Pick::All;
    QStringList updatableExcept;             // with Pick::AllBut (cursor names)
    Pick insertRefresh = Pick::All;
    QStringList insertRefreshExcept;
    bool imposed = true;
    const char *selectText = nullptr;        // a select text of its own instead of the column list
    bool ownCursorName = true;               // false: a generated one (tmarks)
};

// A table adapter built from its description.
class TableAdapter : public ca {
public:
    explicit TableAdapter(const TableSpec &spec);
    const TableSpec &spec() const { return spec_; }

private:
    const TableSpec &spec_;
};

// The descriptions of every class, by class name ("tabgoods"); nullptr when none.
const TableSpec *specOf(const QString &className);
std::vector<const TableSpec *> allSpecs();

} // namespace tables

// The classes, named after their tables in lower case.
#define TILL_TABLE_CLASSES(X) \
    X(tabsortstoragechange) \
    X(tabgrade) \
    X(tabsortgoods) \
    X(tabcharge) \
    X(tabsortmoneychange) \
    X(tabuser) \
    X(tabemployee) \
    X(tabsellpay) \
    X(goodsstock) \
    X(tabbuyreturn) \
    X(tabmarks) \
    X(tmarks) \
    X(tabstoragechange) \
    X(tabmoneychange) \
    X(tabpaymethod) \
    X(tablist) \
    X(tabstorage) \
    X(tabsortcustomer) \
    X(tabbuy) \
    X(tabsell) \
    X(tabgoods) \
    X(tabcustomer)
#define TILL_DECLARE_TABLE_CLASS(name) \
    class name : public tables::TableAdapter { \
    public: \
        name(); \
    };
TILL_TABLE_CLASSES(TILL_DECLARE_TABLE_CLASS)
#undef TILL_DECLARE_TABLE_CLASS

// Creates the nineteen cached adapters in their order, each held by the shared state under
// its property name and filled once; goes on past failed fills. True when none failed.
bool OpenData();
// The property names in OpenData's order.
QStringList openDataOrder();
