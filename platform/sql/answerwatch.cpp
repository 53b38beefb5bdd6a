/*
 * Cuts off PostgreSQL connections that stay silent too long inside a transaction. The free
 * functions at the end find the socket behind a Qt connection and pass it on, under the
 * connection's name, to one process-wide object. That object keeps sockets, transaction start
 * times and holds in maps behind one mutex, and its thread goes through them about every 200 ms. A
 * connection must be watched before it is armed, because arming an unwatched name records nothing.
 */
#include "answerwatch.h"

#include <QSqlDriver>
#include <QVariant>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct Watched {
    int fd = -1;    // the driver's socket, as it was when watched
    int own = -1;   // a duplicate: the socket shut down through it is always the watched one
    dev_t dev = 0;
    ino_t ino = 0;
    std::chrono::milliseconds limit{0};
};

// A closed descriptor's number can soon belong to another file, so the number alone proves
// nothing: device and inode must still be the ones recorded in watch().
bool sameFile(int fd, const Watched &w)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == w.dev && st.st_ino == w.ino;
}

// Nothing has arrived for the limit, counted from the transaction's begin at the earliest.
bool waitedTooLong(const Watched &w, std::chrono::steady_clock::time_point since)
{
    tcp_info ti {};
    socklen_t size = sizeof ti;
    // A Unix-domain socket has no TCP_INFO, so it is left alone. After a shutdown the state is no
    // longer established, which keeps later rounds from shutting the same socket again.
    if (::getsockopt(w.own, IPPROTO_TCP, TCP_INFO, &ti, &size) != 0 || ti.tcpi_state != TCP_ESTABLISHED)
        return false;
    // With a limit of 30 s, a connection last heard from 60 s ago whose transaction began 2 s ago
    // counts as 2 s quiet, so idle time before the transaction is not held against it.
    const auto quiet = std::min<std::chrono::milliseconds>(
        std::chrono::milliseconds(ti.tcpi_last_data_recv),
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since));
    return quiet >= w.limit;
}

class AnswerWatch {
public:
    static AnswerWatch &instance()
    {
        static AnswerWatch watch;
        return watch;
    }

    void watch(const QString &name, int fd, std::chrono::milliseconds limit)
    {
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0)
            return;
        // Closing this duplicate does not end the connection while the driver's own descriptor is
        // open. Close-on-exec keeps it out of child programs.
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return;
        std::lock_guard lock(m_);
        forgetLocked(name);
        watched_[name] = Watched{fd, own, st.st_dev, st.st_ino, limit};
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }

    void forget(const QString &name)
    {
        std::lock_guard lock(m_);
        forgetLocked(name);
    }

    void arm(const QString &name, bool on)
    {
        std::lock_guard lock(m_);
        if (on && watched_.contains(name))
            armed_[name] = std::chrono::steady_clock::now();
        else
            armed_.erase(name);
    }

    void hold(const QString &name, bool held)
    {
        // Kept apart from the socket: a hold outlives a reopen of its connection.
        std::lock_guard lock(m_);
        // A missing count starts at 0, so a release without a hold gives -1 and is erased at once;
        // two holds need two releases.
        int &n = holds_[name];
        n += held ? 1 : -1;
        if (n <= 0)
            holds_.erase(name);
    }

    ~AnswerWatch()
    {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        // The lock is given up before the join, because the thread must take the mutex again to
        // leave its wait and see stop_.
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        for (auto &[name, w] : watched_)
            ::close(w.own);
    }

private:
    void forgetLocked(const QString &name)
    {
        const auto it = watched_.find(name);
        if (it == watched_.end())
            return;
        ::close(it->second.own);
        watched_.erase(it);
    }

    void run()
    {
        std::unique_lock lock(m_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            for (auto it = watched_.begin(); it != watched_.end();) {
                Watched &w = it->second;
                // The driver closed its socket (a closed or reopened connection, or one it
                // found broken): the duplicate must not keep it open.
                if (!sameFile(w.fd, w)) {
                    ::close(w.own);
                    it = watched_.erase(it);
                    continue;
                }
                const auto armed = armed_.find(it->first);
                // The shutdown acts on the socket, not on one descriptor, so it also ends a read
                // blocked on the driver's descriptor.
                if (armed != armed_.end() && !holds_.contains(it->first) && waitedTooLong(w, armed->second))
                    ::shutdown(w.own, SHUT_RDWR);
                ++it;
            }
        }
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::map<QString, Watched> watched_;
    std::map<QString, std::chrono::steady_clock::time_point> armed_;
    std::map<QString, int> holds_;
    std::thread thread_;
    bool stop_ = false;
};

int socketOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return -1;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return -1;
    PGconn *conn = *static_cast<PGconn *const *>(h.constData());
    return conn && PQstatus(conn) == CONNECTION_OK ? PQsocket(conn) : -1;
}

} // namespace

void watchAnswers(const QSqlDatabase &db, std::chrono::milliseconds limit)
{
    const int fd = socketOf(db);
    // With no usable socket, whatever an earlier session left under this name is dropped.
    if (fd < 0) {
        stopWatchingAnswers(db.connectionName());
        return;
    }
    AnswerWatch::instance().watch(db.connectionName(), fd, limit);
}

void stopWatchingAnswers(const QString &connectionName) { AnswerWatch::instance().forget(connectionName); }

void armAnswerLimit(const QString &connectionName, bool inTransaction)
{
    AnswerWatch::instance().arm(connectionName, inTransaction);
}

void holdAnswerLimit(const QString &connectionName, bool held) { AnswerWatch::instance().hold(connectionName, held); }

} // namespace platform
