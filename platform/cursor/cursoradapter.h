#pragma once
// The engine's adapter: owns one cursor, fills it from a select text on a server
// connection, and writes the cursor's recorded changes back to one server table.

#include "cursor.h"
#include "result.h"

#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;

namespace cursor {

// Which values identify the server row of an update or delete.
enum class RowMatch {
    Key,             // the key columns only
    KeyAndModified,  // the key columns and the values the changed columns had when read
};

class Adapter {
public:
    Adapter();
    virtual ~Adapter();
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;

    // --- settings
    QString connectionName;            // the Qt SQL connection of the server
    QString cursorName;
    QString selectText;                // "?" marks take `parameters` in order
    QVariantList parameters;
    Schema cursorSchema;               // declared columns and defaults for added rows
    bool imposeSchema = false;         // build the cursor with cursorSchema's types
    QString tables;                    // the server table written back
    QString keyFieldList;              // "goodsId"
    QString updatableFieldList;        // "a,b,c"
    // Pairs "cursorColumn  table.serverColumn" joined by commas; empty: same names.
    QString updateNameList;
    QString insertRefreshFieldList;    // columns copied from the server after an insert
    // The statement that yields them; "@@IDENTITY" (or a "?") stands for the key the
    // server gave this very insert. Empty: selected from the table by that key.
    QString insertRefreshCmd;
    RowMatch rowMatch = RowMatch::Key;
    bool refreshRowAfterInsert = false;   // re-read the whole new row after its insert
    // The server tables the select text reads. A PostgreSQL server can then tell a refresh
    // whether any row of them changed since the read (by the rows' versions); without
    // them a refresh from PostgreSQL always reads again.
    QStringList sourceTables;

    // --- operations
    // Runs the select text and builds the cursor with all rows. False when the
    // statement failed (lastError() says why); the old rows are then gone.
    virtual bool fill();
    // Runs the select text again; not carried out (true, nothing changes) while the cursor
    // holds changes not written back. From a SQLite server that had no change since the
    // fill, or a PostgreSQL server where no row of the source tables changed (nor the
    // cursor's rows), the rows are already those and only the first row becomes current,
    // as after a fill.
    bool refresh();
    // Re-reads the current row's server columns by its key.
    bool refreshRow();
    // Sends every pending change: deletes, updates, then inserts (each insert followed by
    // its insert refresh). Fails at the first statement that fails or an update/delete
    // that matches no server row; the changes not yet accepted then stay pending. Inside
    // an open server transaction (platform::Transaction) the changes are kept so that
    // revert() can undo them after a rollback; the transaction's commit makes them final.
    // lastError() holds the error too.
    platform::Status writeBack();
    // Discards pending changes, and those sent in a transaction that did not commit.
    void revert();
    // Whether the rows read last are still those the select text would give, as far as
    // the server tells without reading them again (what refresh() goes by); false when it
    // cannot tell. `probe`, when given, is a select list that the server works out in the
    // same round trip ("?" marks take `probeValues`): *probed takes its values as text (a
    // null text for NULL), or stays empty when the server did not answer.
    bool unchangedSinceRead(const QString &probe = {}, const QVariantList &probeValues = {}, QStringList *probed = nullptr);

    // An index of the cursor ("goodsCode" or "goodsCode,isActive"), made before the first
    // fill when declared before it: the rows then go into it as they arrive.
    void addIndex(const QString &columns, bool ignoreCase = false);

    Cursor *cursor() const { return cursor_.get(); }
    QSqlError lastError() const { return err_; }
    QSqlDatabase server() const;

    // The server column behind a cursor column (update-name list, else the same name).
    QString serverColumn(const QString &cursorColumn) const;

protected:
    QSqlError err_;

private:
    bool fillFromSqlite(struct sqlite3 *srv);
    bool copyFromSqlite(struct sqlite3 *srv, const std::function<void(struct sqlite3_stmt *)> &bindParameters);
    bool fillFromQt(QSqlDatabase &db);
    // False with *readByQt set when the result holds a type it does not read. `sql`: the
    // select text with numbered marks; `values`: the parameters as text (none for NULL).
    bool fillFromPostgres(::pg_conn *pg, const QByteArray &sql, const std::vector<std::optional<QByteArray>> &values,
                          bool *readByQt);
    bool finishLoad(bool rowsOk);
    Schema resultSchema(const Schema &fromServer) const;
    platform::Status sendChanges();
    // Runs head + the match clause; fails when it fails or matches no server row.
    platform::Status execMatched(QSqlDatabase &db, const QString &head, const QVariantList &headParams,
                                 const QVariantList &matchVals, const QStringList &matchCols, const QString &noRow);
    platform::Status writeDelete(QSqlDatabase &db, qint64 rid);
    platform::Status writeUpdate(QSqlDatabase &db, qint64 rid);
    // The insert of a new row: the key the server drew (invalid without a single key),
    // also set in the row.
    platform::Result<QVariant> sendInsert(QSqlDatabase &db, qint64 rid);
    // The columns of an inserted row that the server filled, read back into it.
    platform::Status readBackInsert(QSqlDatabase &db, qint64 rid, const QVariant &identity);
    platform::Status copyFromServer(QSqlDatabase &db, qint64 rid, const QString &sql, const QVariant &keyParam,
                                    const QStringList &into);
    // The server column of the one key column; empty with none or several.
    QString singleKey() const;
    QStringList keys() const;
    QStringList updatable() const;
    bool matchClause(const QVariantList &orig, const QStringList &cols, QString *where, QVariantList *params,
                     QSqlDatabase &db) const;

    std::unique_ptr<Cursor> cursor_;
    QList<QPair<QString, bool>> indexes_;
    // What a SQLite server and the cursor were when the rows were last read.
    struct ReadStamp {
        qint64 serverChanges = 0;   // by the server connection itself
        qint64 dataVersion = 0;     // commits of other connections
        QString sql;
        QVariantList parameters;
        std::pair<quint64, quint64> rows;
        QByteArray versions;        // PostgreSQL: the source tables' row versions
        qint64 schemaVersion = 0;   // SQLite: any connection's change of the tables' definitions
    };
    std::optional<ReadStamp> read_;
};

} // namespace cursor
