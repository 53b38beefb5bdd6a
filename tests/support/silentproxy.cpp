/*
 * Forwards loopback TCP connections to a server port, with one accepting thread and one pump
 * thread for each connection. A pump copies both directions and holds bytes it has read but may
 * not pass on yet in buffers of its own. The switches are atomics shared by all connections; the
 * trigger texts are guarded by armGuard_ and used up by the first pump whose client data holds
 * them. A byte written to the stop_ pipe and never read wakes every thread at the end.
 */
#include "silentproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testing_support {

namespace {

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL makes a write to a closed
// peer return an error instead of raising SIGPIPE, which would end the test process.
bool sendAll(int fd, const char *data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// The buffer is emptied even when sending fails; the pump ends then, so nothing is sent twice.
bool sendAll(int fd, QByteArray &held)
{
    const bool ok = sendAll(fd, held.constData(), size_t(held.size()));
    held.clear();
    return ok;
}

} // namespace

SilentProxy::SilentProxy(int serverPort) : serverPort_(serverPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // sin_port is still 0 here, so the kernel picks a free port and getsockname() reads it back.
    // When a step fails, port_ stays 0 and listening() is false.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&at), size) != 0 || ::listen(listener_, 8) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &size) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(at.sin_port);
    accepter_ = std::thread([this] { serve(); });
}

SilentProxy::~SilentProxy()
{
    if (accepter_.joinable()) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(stop_[1], &c, 1);
        // Joined before the pumps: once the accepter has ended nothing adds to pumps_, so the loop
        // below can walk it without the lock.
        accepter_.join();
    }
    for (std::thread &t : pumps_)
        t.join();
    for (int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0)
            ::close(fd);
}

void SilentProxy::goSilentAt(const QByteArray &text, bool passes)
{
    std::lock_guard lock(armGuard_);
    at_ = text;
    passes_ = passes;
}

void SilentProxy::resume()
{
    {
        // Also drops a trigger that hasn't been met, so later traffic doesn't set off another
        // silence.
        std::lock_guard lock(armGuard_);
        at_.clear();
    }
    silent_ = false;
}

void SilentProxy::cutAfterAnswerTo(const QByteArray &text)
{
    std::lock_guard lock(armGuard_);
    cutAt_ = text;
}

void SilentProxy::serve()
{
    for (;;) {
        pollfd p[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 || p[1].revents)
            return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(serverPort_);
        // When the server can't be reached, the till's connection is closed and the proxy goes on
        // accepting.
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        std::lock_guard lock(pumpsGuard_);
        pumps_.emplace_back([this, client, server] { pump(client, server); });
    }
}

void SilentProxy::pump(int client, int server)
{
    // What was read on one side when the silence came, for the other once it ends.
    QByteArray toServer, toClient;
    bool cutting = false;   // the answer to what was sent last is not passed on
    char buf[65536];
    for (;;) {
        if (closed_)
            break;
        if (silent_) {
            // Nothing is read or written: the bytes stay in the sockets.
            pollfd stop{stop_[0], POLLIN, 0};
            // The sockets are left out of this poll, so a close by either side goes unnoticed as
            // well. The 50 ms limit lets the loop see resume() and closeAll(), which write nothing
            // to the pipe.
            if (::poll(&stop, 1, 50) != 0)
                break;
            continue;
        }
        // Held bytes go out before anything new is read, which keeps each direction in order after
        // a silence.
        if ((!toServer.isEmpty() && !sendAll(server, toServer)) || (!toClient.isEmpty() && !sendAll(client, toClient)))
            break;
        pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        const int ready = ::poll(p, 3, 50);
        if (ready < 0 || p[2].revents)
            break;
        if (ready == 0)
            continue;
        if (p[0].revents) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            bool passes = true, silenceAfter = false;
            {
                std::lock_guard lock(armGuard_);
                // Only the bytes of this one recv() are searched, so a text matches when it lies
                // whole within them.
                if (!at_.isEmpty() && ::memmem(buf, size_t(n), at_.constData(), size_t(at_.size()))) {
                    silenceAfter = true;
                    passes = passes_;
                    at_.clear();
                }
                if (!cutAt_.isEmpty() && ::memmem(buf, size_t(n), cutAt_.constData(), size_t(cutAt_.size()))) {
                    cutAt_.clear();
                    cutting = true;
                }
            }
            // silent_ is asked again because it may have been set while this thread waited in
            // poll(); bytes already read are then held, not lost.
            if (silent_ || !passes)
                toServer.append(buf, n);
            else if (!sendAll(server, buf, size_t(n)))
                break;
            // Comes after the message was sent or held. With passes_ true the server already has
            // it and the answer stays unread in the socket; with false it waits in toServer until
            // resume().
            if (silenceAfter)
                silent_ = true;
            // Back to the top instead of on to the server's side, so a silence that has just begun
            // takes effect before an answer is read.
            continue;
        }
        if (p[1].revents) {
            const ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (cutting) {
                // These are the first bytes from the server since the matched message. They are
                // dropped, and leaving the loop closes both sides.
                cut_ = true;
                break;
            }
            if (silent_)
                toClient.append(buf, n);
            else if (!sendAll(client, buf, size_t(n)))
                break;
        }
    }
    ::close(client);
    ::close(server);
}

} // namespace testing_support
