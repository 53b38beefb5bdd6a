/*
 * Makes the Nth write of a step fail, either in row triggers on both engines or in a layer under
 * SQLite's file access, and counts the writes met. The loop arms point 1, 2, 3 and so on, runs the
 * step, and compares the database with its first state after each failure, until the step gets
 * past the last point. The SQLite counters and the file layer are global to the process, so one
 * fault of each kind can be in use at a time. A separate hold keeps a read lock on a SQLite file
 * until it is released or a condition comes true.
 */
#include "faults.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace testing_support {

namespace {

// ---- SQLite: the refusing function of the triggers ---------------------------------------

std::atomic<int> sqlWrites{0};
// Zero refuses nothing, because the count is already at least 1 when it is compared.
std::atomic<int> sqlRefuseAt{0};

// Returns 1 for the Nth call alone: armed with 3, the calls give 0, 0, 1, 0. Every connection with
// the function adds to the same count.
void countWrite(sqlite3_context *ctx, int, sqlite3_value **)
{
    const int n = ++sqlWrites;
    sqlite3_result_int(ctx, n == sqlRefuseAt.load() ? 1 : 0);
}

// Qt hands out the native handle inside a QVariant; the type name is checked before the cast, so
// another driver gives null.
sqlite3 *sqliteHandle(QSqlDatabase db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

// ---- SQLite: a file layer that fails the Nth write ---------------------------------------

struct Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs *real = nullptr;
    sqlite3_io_methods methods{};
    QByteArray watched;
    std::atomic<int> writes{0};
    std::atomic<int> failAt{0};
};
Layer layer;

// SQLite allocates one block per file: this header, then the real layer's own file object, which
// real() finds just past the header. `base` must stay first, since SQLite's pointer is cast to
// LayerFile.
struct LayerFile {
    sqlite3_file base;
    bool watched;
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};
LayerFile *lf(sqlite3_file *f) { return reinterpret_cast<LayerFile *>(f); }
sqlite3_file *real(sqlite3_file *f) { return lf(f)->real(); }

int fClose(sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); }
int fRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
// Writes are counted only while armed and only on watched files. With failAt 2 the first write
// passes, the second returns SQLITE_FULL with nothing written, and the third passes again.
int fWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    if (lf(f)->watched && layer.failAt.load() > 0 && ++layer.writes == layer.failAt.load())
        return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int fTruncate(sqlite3_file *f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
int fSync(sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int fFileSize(sqlite3_file *f, sqlite3_int64 *s) { return real(f)->pMethods->xFileSize(real(f), s); }
int fLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int fUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int fCheckReserved(sqlite3_file *f, int *r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int fControl(sqlite3_file *f, int op, void *a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int fSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fDevice(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int fShmMap(sqlite3_file *f, int i, int s, int e, void volatile **p) { return real(f)->pMethods->xShmMap(real(f), i, s, e, p); }
int fShmLock(sqlite3_file *f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void fShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int fShmUnmap(sqlite3_file *f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
int fFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return real(f)->pMethods->xFetch(real(f), o, n, p); }
int fUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

int layerOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    LayerFile *file = lf(f);
    // Comparing only the prefix also watches the journal and WAL files, whose names are the
    // database's name plus a suffix. Temporary files may come with a null name and are not
    // watched.
    file->watched = name && !layer.watched.isEmpty() && std::strncmp(name, layer.watched.constData(), size_t(layer.watched.size())) == 0;
    const int rc = layer.real->xOpen(layer.real, name, file->real(), flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so it is set only if
    // the real layer set its own.
    f->pMethods = file->real()->pMethods ? &layer.methods : nullptr;
    return rc;
}

void setUpLayer()
{
    // Looking up the default again while this layer is the default would find the layer itself,
    // and its calls would never reach the real one.
    if (layer.real)
        return;
    layer.real = sqlite3_vfs_find(nullptr);
    // The copy keeps the real layer's other functions, such as delete and full path name; only
    // opening is replaced.
    layer.vfs = *layer.real;
    layer.vfs.zName = "failing-writes";
    layer.vfs.szOsFile = int(sizeof(LayerFile)) + layer.real->szOsFile;
    layer.vfs.xOpen = layerOpen;
    layer.vfs.pNext = nullptr;
    layer.methods = sqlite3_io_methods{3,        fClose,      fRead,    fWrite,   fTruncate, fSync,
                                       fFileSize, fLock,      fUnlock,  fCheckReserved, fControl, fSectorSize,
                                       fDevice,   fShmMap,    fShmLock, fShmBarrier, fShmUnmap, fFetch,
                                       fUnfetch};
}

} // namespace

// ---- RefuseNthWrite ------------------------------------------------------------------------

RefuseNthWrite::RefuseNthWrite(QSqlDatabase db)
    : connection_(db.connectionName()), postgres_(platform::dialectOf(db).is(Engine::Postgres))
{
    QStringList tables;
    // SQLite's internal tables cannot carry triggers.
    for (const QString &t : db.tables(QSql::Tables))
        if (!t.startsWith(QStringLiteral("sqlite_")))
            tables << t;
    if (postgres_) {
        // MINVALUE 0 lets setval store 0, after which nextval gives 1. SECURITY DEFINER lets a
        // writer under another role use the sequences. A delete must return OLD, because NEW is
        // null there and a null result would silently skip the row.
        for (const QString &sql : QStringList{
            QStringLiteral("CREATE SEQUENCE fault_writes MINVALUE 0"),
            QStringLiteral("CREATE SEQUENCE fault_refuse_at MINVALUE 0"),
            QStringLiteral("SELECT setval('fault_refuse_at', 0)"),
            QStringLiteral("CREATE FUNCTION fault_refuse() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN "
                           "IF nextval('fault_writes') = (SELECT last_value FROM fault_refuse_at) THEN "
                           "RAISE EXCEPTION '%', '%1'; END IF; "
                           "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$")
                .arg(kInjectedFault)})
            exec(db, sql);
        for (const QString &t : tables)
            exec(db, QStringLiteral("CREATE TRIGGER fault_refuse BEFORE INSERT OR UPDATE OR DELETE ON %1 "
                                    "FOR EACH ROW EXECUTE FUNCTION fault_refuse()").arg(t));
        return;
    }
    attach(db);
    // A SQLite trigger takes a single event, hence three per table. They fire per row, so an
    // insert of three rows counts as three writes. ABORT undoes the failing statement but leaves
    // the transaction open for the step to roll back.
    for (const QString &t : tables)
        for (const char *op : {"INSERT", "UPDATE", "DELETE"})
            exec(db, QStringLiteral("CREATE TRIGGER fault_%1_%2 BEFORE %2 ON %1 BEGIN "
                                    "SELECT RAISE(ABORT, '%3') WHERE fault_write() = 1; END")
                         .arg(t, QLatin1String(op), kInjectedFault));
}

// The triggers are stored in the database but the function belongs to a connection, so each
// further SQLite connection that writes needs this call first.
void RefuseNthWrite::attach(QSqlDatabase db) const
{
    if (postgres_)
        return;
    sqlite3 *h = sqliteHandle(db);
    if (!h || sqlite3_create_function(h, "fault_write", 0, SQLITE_UTF8, nullptr, countWrite, nullptr, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "cannot add the fault function to " << db.connectionName().toStdString();
}

// Starts the count again from zero, also for n = 0, so written() must be read before disarming.
void RefuseNthWrite::arm(int n) const
{
    if (postgres_) {
        // A sequence is never rolled back: the count survives the step's rollback.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        exec(db, QStringLiteral("SELECT setval('fault_writes', 0)"));
        exec(db, QStringLiteral("SELECT setval('fault_refuse_at', %1)").arg(n));
        return;
    }
    sqlWrites = 0;
    sqlRefuseAt = n;
}

int RefuseNthWrite::written() const
{
    if (!postgres_)
        return sqlWrites.load();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT last_value FROM fault_writes")) || !q.next()) {
        ADD_FAILURE() << "the fault counter: " << q.lastError().text().toStdString();
        return 0;
    }
    return q.value(0).toInt();
}

// ---- FailNthFileWrite ----------------------------------------------------------------------

FailNthFileWrite::FailNthFileWrite(const QString &databaseFile)
{
    setUpLayer();
    // SQLite passes the full path to the open call, so `databaseFile` must be the full path for
    // the comparison to match.
    layer.watched = QFile::encodeName(databaseFile);
    layer.writes = 0;
    layer.failAt = 0;
    // The 1 makes the layer the default. A connection picks its layer when it opens, so only those
    // opened from now on are affected.
    if (sqlite3_vfs_register(&layer.vfs, 1) != SQLITE_OK)
        ADD_FAILURE() << "cannot install the failing file layer";
}

FailNthFileWrite::~FailNthFileWrite()
{
    // Disarmed first, so files still open through the layer just pass their writes on.
    layer.failAt = 0;
    sqlite3_vfs_unregister(&layer.vfs);
    sqlite3_vfs_register(layer.real, 1);
}

void FailNthFileWrite::arm(int n)
{
    layer.writes = 0;
    layer.failAt = n;
}

int FailNthFileWrite::written() const { return layer.writes.load(); }

// ---- the loop ------------------------------------------------------------------------------

FaultReport failEachPointUntilThrough(const FaultRun &run)
{
    FaultReport report;
    const Snapshot before = run.state();
    for (int n = 1; n <= run.limit; ++n) {
        run.arm(n);
        const bool through = run.step();
        // Read before arm(0), which resets the count.
        const int done = run.count();
        run.arm(0);
        if (through) {
            // Fewer writes than n means the fault was never reached, so all points are covered. A
            // step with three writes fails at n = 1, 2 and 3, then passes at n = 4 with operations
            // 3 and failures 3; the limit must therefore be at least 4.
            if (done < n) {
                report.operations = done;
                return report;
            }
            // The fault was met and the step still went through.
            report.tolerated << n;
            return report;
        }
        ++report.failures;
        // The step failed for some reason other than the injected fault, so going on would prove
        // nothing.
        if (done < n) {
            ADD_FAILURE() << "the step failed at try " << n << " without meeting the fault";
            return report;
        }
        const ::testing::AssertionResult same = sameContents(before, run.state());
        if (!same) {
            ADD_FAILURE() << "after the fault at operation " << n << ": " << same.message();
            return report;
        }
    }
    ADD_FAILURE() << "the step did not go through after " << run.limit << " faults";
    return report;
}

// Shared by the hold and its releaser thread. The mutex guards `db`, and close() may be called
// from both sides because the second call finds null.
struct SqliteReadHold::State {
    std::mutex mutex;
    sqlite3 *db = nullptr;
    std::atomic<bool> stop{false};
    std::thread releaser;

    void close()
    {
        const std::lock_guard lock(mutex);
        if (!db)
            return;
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        db = nullptr;
    }
};

SqliteReadHold::SqliteReadHold(const QString &databaseFile) : state_(std::make_shared<State>())
{
    // A failed open can still return a handle, which has to be closed. Without the create flag a
    // missing file is an error, and holding() is then false.
    if (sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &state_->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(state_->db);
        state_->db = nullptr;
        return;
    }
    // A deferred transaction holds its shared lock from its first read until it ends; a
    // writer's commit may hold the file for a moment first.
    sqlite3_busy_timeout(state_->db, 10000);
    if (sqlite3_exec(state_->db, "BEGIN; SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
        state_->close();
}

SqliteReadHold::~SqliteReadHold() { release(); }

bool SqliteReadHold::holding() const
{
    const std::lock_guard lock(state_->mutex);
    // Autocommit is off exactly while a transaction is open.
    return state_->db && !sqlite3_get_autocommit(state_->db);
}

void SqliteReadHold::release()
{
    // The order matters: stop ends the polling, join waits for the thread, and close covers the
    // case where no releaser ran. The mutex is not held during the join, as the thread needs it to
    // close.
    state_->stop = true;
    if (state_->releaser.joinable())
        state_->releaser.join();
    state_->close();
}

// The condition runs on the new thread about every 2 ms, so it must not rely on the caller's
// thread. Call this once per hold: assigning over a thread that is still joinable terminates the
// program.
void SqliteReadHold::releaseWhen(std::function<bool()> when)
{
    state_->releaser = std::thread([state = state_, when = std::move(when)] {
        while (!state->stop && !when())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state->close();
    });
}

} // namespace testing_support
