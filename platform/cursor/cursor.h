#pragma once
// The client-side cursor engine: one in-memory SQLite database per program. A cursor is a
// table there named by the cursor's name (SQLite compares table names ignoring case), so
// local SQL over cursors is plain SQLite SQL and a lookup by an indexed column is an index
// lookup. Every insert, change and delete made to a cursor's rows (through this class or
// by local SQL) is recorded with the values as read, until it is written back or reverted;
// a deleted row leaves the table at once, so no read sees it.

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform { struct Schema; }
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace cursor {

// How a column's values are held. Money is a whole number of ten-thousandths, DateTime the
// text "yyyy-MM-dd HH:mm:ss.zzz", Bool 0/1. Auto keeps what SQLite got (expressions).
enum class Kind { Auto, Integer, Real, Text, Money, DateTime, Bool, Blob };

struct Column {
    QString name;
    Kind kind = Kind::Auto;
    QVariant defaultValue;   // for rows added in the cursor; invalid: none
};
using Schema = QList<Column>;

// The declared type SQLite is given for a kind, and back.
QString declaredType(Kind k);
Kind kindOfDeclaredType(const QString &decltype_);

class Cursor;

class Engine {
public:
    // The program's engine, made on first use (needs a QCoreApplication).
    static Engine &instance();

    // Local SQL over cursors; deleted rows are not there.
    QSqlDatabase database() const;
    // The URI under which another SQLite connection of this process attaches the cursors.
    QString sharedName() const { return sharedName_; }
    sqlite3 *handle() const { return db_; }
    // A query run on the engine's database with the values bound in order.
    QSqlQuery query(const QString &sql, const QVariantList &params = {}) const;
    bool exec(const QString &sql, const QVariantList &params = {}, QSqlError *error = nullptr) const;

    // The open cursor of that name (ignoring case), or nullptr.
    Cursor *cursor(const QString &name) const;
    bool exists(const QString &name) const { return cursor(name) != nullptr; }
    // A name no cursor has: "_c000001" ...
    QString uniqueName();

    // The server connection `connectionName` committed: writes sent inside the
    // transaction are final, so revert no longer undoes them. Called by the ending of
    // every outermost platform::Transaction.
    void committed(const QString &connectionName);
    // It rolled back: what was sent inside the transaction is pending again.
    void rolledBack(const QString &connectionName);

    // The description of the server's tables, for the kinds of columns that a SQLite
    // server holds in plain types (money as INTEGER ten-thousandths). Not owned.
    void setServerSchema(const platform::Schema *schema) { schema_ = schema; }
    const platform::Schema *serverSchema() const { return schema_; }
    // The kind of server column table.column by the description; Auto when unknown.
    Kind serverKind(const QString &table, const QString &column) const;

    // Internal: changes are recorded only while tracking is on.
    bool tracking() const { return tracking_; }
    void setTracking(bool on) { tracking_ = on; }

    // Internal: a count that grows whenever rows changed by other means than the cursors'
    // own operations (local SQL), so that what a cursor keeps of its rows is known stale.
    quint64 epoch();
    // The cursors' own statements just ran: their changes are accounted for.
    void absorb();

private:
    Engine();
    friend class Cursor;
    void add(Cursor *c);
    void remove(Cursor *c);

    sqlite3 *db_ = nullptr;
    QString connName_;
    QString sharedName_;
    std::vector<Cursor *> cursors_;
    const platform::Schema *schema_ = nullptr;
    quint64 serial_ = 0;
    bool tracking_ = true;
    qint64 seenChanges_ = 0;
    quint64 epoch_ = 1;
};

// Turns tracking off while it lives.
class TrackingOff {
public:
    TrackingOff() : was_(Engine::instance().tracking()) { Engine::instance().setTracking(false); }
    ~TrackingOff() { Engine::instance().setTracking(was_); }
private:
    bool was_;
};

// One cursor: its table, its bookkeeping of changes, a current row and an order.
class Cursor : public QObject {
    Q_OBJECT
public:
    // Creates (replacing one of that name) an empty cursor table with these columns.
    Cursor(const QString &name, const Schema &columns, QObject *parent = nullptr);
    ~Cursor() override;
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    QString name() const { return name_; }
    const Schema &columns() const { return cols_; }
    int columnIndex(const QString &name) const;   // ignoring case; -1 when none
    QStringList columnNames() const;
    Kind kind(int column) const { return cols_.at(column).kind; }

    // Rebuilds the table with these columns and no rows; changes and indexes are kept
    // as definitions (indexes are made again on the new table).
    void recreate(const Schema &columns);
    // Internal to fills: bulk loading without tracking. beginLoad drops the rows; row by
    // row, the rows go in through loadStatement() in a transaction of the engine's own,
    // which endLoad rolls back when the load did not succeed (the rows stay as they were);
    // otherwise a SQLite server's connection copies them in (Engine::sharedName).
    bool beginLoad(QSqlError *error, bool rowByRow = true);
    sqlite3_stmt *loadStatement() const { return load_; }
    // The insert of `rows` rows in one statement (their values one row after the other),
    // made when first asked for during a load: each statement run costs about as much as a
    // row of many columns. Null when it cannot be made.
    sqlite3_stmt *loadStatement(int rows);
    bool endLoad(QSqlError *error, bool succeeded = true);

    // Kept up to date by the cursor's own operations; counted again after local SQL.
    qint64 rowCount() const;
    // Row ids in the cursor's order (the ORDER BY set for it, then the row id).
    std::vector<qint64> rowIds() const;
    // The ORDER BY text a scan follows, e.g. "\"条码\" DESC"; empty: the fill order. An
    // order over columns gets an index of its own (kept over refills), so that moving
    // in it is an index step.
    void setOrder(const QString &orderBy);
    QString order() const { return order_; }
    // Changes whenever the rows may have changed: by the cursor's own operations, a fill,
    // or local SQL (on any cursor).
    std::pair<quint64, quint64> rowsStamp() const { return {Engine::instance().epoch(), ownChanges_}; }
    // Whether row a comes before row b in the cursor's order.
    bool precedes(qint64 a, qint64 b) const;

    // Current row: 0 when there is none (past the end or empty). Moving is a keyed step
    // from the current row's place in the order, also when that row was just removed.
    qint64 current() const { return current_; }
    bool eof() const { return current_ == 0; }
    bool first();
    bool last();
    bool next();
    bool previous();
    bool goTo(qint64 rowId);
    // The first row (in order) where column = value, by the column's index if it has
    // one; becomes the current row. False (current row unchanged) when there is none.
    bool locate(const QString &column, const QVariant &value);
    // Row id of the first row where column = value, 0 when none; current row unchanged.
    qint64 find(const QString &column, const QVariant &value) const;

    // Values of the current row or of a given row. Money as Money, Bool as bool,
    // DateTime as its text, Integer as qlonglong; NULL as an invalid QVariant.
    QVariant value(const QString &column) const { return value(current_, column); }
    QVariant value(qint64 rowId, const QString &column) const;
    QVariant value(qint64 rowId, int column) const;
    QVariantList row(qint64 rowId) const;
    bool setValue(const QString &column, const QVariant &v) { return setValue(current_, column, v); }
    bool setValue(qint64 rowId, const QString &column, const QVariant &v);
    bool setValue(qint64 rowId, int column, const QVariant &v);
    // Adds a row with the schema's defaults; it becomes the current row. 0 on failure.
    qint64 append();
    // Removing the current row makes the next one current (none past the last row).
    bool remove() { return remove(current_); }
    bool remove(qint64 rowId);

    // An index on the columns ("goodsCode" or "goodsCode,isActive"); kept over refills.
    bool addIndex(const QString &columns, bool ignoreCase = false);

    // Changes not yet written back.
    bool hasChanges() const;
    // Pending changes, for write-back.
    std::vector<qint64> insertedRows() const;
    std::vector<qint64> changedRows() const;
    std::vector<qint64> deletedRows() const;
    // The values as read of a changed or deleted row (column order).
    QVariantList originalRow(qint64 rowId) const;
    // Forgets the pending change of one row (it was written back and is final).
    void acceptRow(qint64 rowId);
    // Sets the value as read of one column of a changed row (a refreshed row).
    void setOriginal(qint64 rowId, int column, const QVariant &v);
    // Written back inside an open server transaction: the changes stop being pending
    // but revert can still undo them until the engine hears of the commit.
    void markSent();
    void acceptSent();
    // The transaction rolled back: the sent changes are pending again, with the values
    // as first read (a row added and removed again in it is forgotten).
    void unsend();
    // The server drew this column's value for the insert of the row (its identity): a
    // send that rolls back gives the value up, so the next one draws again.
    void markDrawnKey(qint64 rowId, int column);
    // Discards pending and sent changes: the rows as they were read.
    void revert();
    // Forgets every change (after a fill).
    void clearChanges();

    // Stored form of a value for a column's kind, and back (the one place of conversion
    // inside the engine).
    static QVariant toStored(const QVariant &v, Kind k);
    static QVariant fromStored(const QVariant &v, Kind k);

    QSqlError lastError() const { return err_; }
    QString serverConnection;   // set by the adapter that fills it

    // Tell views that rows changed (after local SQL that adds or removes rows).
    void notifyReset() { emit reset(); }

signals:
    void reset();                          // rows replaced or reordered
    void rowInserted(qint64 rowId);        // append()
    void rowRemoved(qint64 rowId);         // remove()
    void rowChanged(qint64 rowId, int column);

private:
    bool run(const QString &sql, const QVariantList &params = {}) const;
    QString q(const QString &ident) const;   // quoted identifier
    QString t(const char *suffix) const;      // bookkeeping table name
    void createBookkeeping();
    void createRowTriggers();
    void dropRowTriggers();
    void dropTables();
    bool runUnjournaled(const QStringList &statements);
    void makeIndexes();
    struct IndexDef { QString columns; bool nocase; };
    bool createLookupIndex(int n, const IndexDef &d);
    sqlite3_stmt *prepare(const QString &sql) const;
    // A statement kept for the cursor's life (until its table or order changes).
    sqlite3_stmt *cached(int key, const std::function<QString()> &sql) const;
    void dropStatements();
    bool parseOrder();
    QString orderBy(bool reverse) const;
    QString keyList() const;
    // Makes rowId current and keeps its order keys; reads them when `st` does not hold
    // them (columns 1.. of its current row).
    void land(qint64 rowId, sqlite3_stmt *st = nullptr);
    bool readKeys(qint64 rowId);
    // The row after (or before) the kept place in the order; 0 when none.
    qint64 step(bool forward);
    bool toEnd(bool lastRow);
    void setKeys(sqlite3_stmt *st, int from);
    void clearKeys();
    void countChanged(qint64 delta);

    QString name_;
    Schema cols_;
    QString order_;
    struct OrderTerm { QString expr; bool desc; };
    std::vector<OrderTerm> terms_;
    bool plainOrder_ = true;   // the order is a list of terms the keyed steps follow
    qint64 current_ = 0;
    std::vector<sqlite3_value *> keys_;   // order keys of the current row
    mutable std::unordered_map<int, sqlite3_stmt *> stmts_;
    quint64 ownChanges_ = 0;
    mutable qint64 count_ = 0;
    mutable quint64 countEpoch_ = 0;

    QList<IndexDef> indexes_;
    QStringList orderIndexes_;   // the term lists of orders set, each with its index
    mutable QStringList findIndexes_;   // columns looked up that had no index
    sqlite3_stmt *load_ = nullptr;
    sqlite3_stmt *loadMany_ = nullptr;
    int loadManyRows_ = 0;
    bool loadTx_ = false;   // beginLoad began the engine's transaction
    mutable QSqlError err_;
};

} // namespace cursor
