#pragma once
// A TCP proxy on loopback between a till and the test server whose network can go silent,
// as a pulled cable does: nothing passes in either direction any more, and nothing is closed
// or reset (its sockets stay open, their bytes unread). Until then every connection passes
// unchanged. Connections made while it is silent are taken and stay silent too.

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

class SilentProxy {
public:
    explicit SilentProxy(int serverPort);
    ~SilentProxy();
    SilentProxy(const SilentProxy &) = delete;
    SilentProxy &operator=(const SilentProxy &) = delete;

    bool listening() const { return port_ != 0; }
    int port() const { return port_; }

    // Silent from the till's next message that holds `text`: kept back when `passes` is
    // false, else it reaches the server and the answer is the first thing kept back.
    void goSilentAt(const QByteArray &text, bool passes = false);
    void goSilent() { silent_ = true; }
    bool isSilent() const { return silent_; }
    // The cable plugged back in: everything held back passes, and so does what follows.
    void resume();
    // Closes every connection it carries (a test that would otherwise wait for good).
    void closeAll() { closed_ = true; }
    // The till's next message that holds `text` reaches the server; when the server's
    // answer comes, that connection is closed on both sides without passing it on, as a
    // connection lost just after the server committed.
    void cutAfterAnswerTo(const QByteArray &text);
    bool hasCut() const { return cut_; }

private:
    void serve();
    void pump(int client, int server);

    int serverPort_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::mutex armGuard_;
    QByteArray at_;
    bool passes_ = false;
    QByteArray cutAt_;
    std::atomic<bool> silent_{false}, closed_{false}, cut_{false};
    std::thread accepter_;
    std::mutex pumpsGuard_;
    std::vector<std::thread> pumps_;
};

} // namespace testing_support
