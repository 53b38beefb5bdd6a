// The test program's main: GoogleTest with a Qt application on an X server of its own
// (Xvfb without a window manager, as most tills run), so that the windows get the keyboard
// the way a till's do and xdotool can type into them. Each run of the program starts its
// own server on a display the server picks itself, so runs side by side never meet.
#include <QApplication>
#include <QByteArray>
#include <QLocale>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

void defaultEnv(const char *name, const char *value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

// Xvfb on the display it chose, as long as this object lives.
class Xvfb {
public:
    // The display (":N"), or empty with the reason on stderr.
    std::string start()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror("pipe");
            return {};
        }
        pid_ = fork();
        if (pid_ < 0) {
            std::perror("fork");
            return {};
        }
        if (pid_ == 0) {
            // The server ends with the test, whatever ends the test.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            if (fds[1] != 3) {
                dup2(fds[1], 3);
                close(fds[1]);
            }
            // Without -noreset the server starts over whenever its last client goes.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char *>(nullptr));
            std::perror("Xvfb (scripts/packages.txt installs it)");
            _exit(127);
        }
        close(fds[1]);
        std::string out;
        timespec begin{};
        clock_gettime(CLOCK_MONOTONIC, &begin);
        while (out.find('\n') == std::string::npos) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long left = 60000 - ((now.tv_sec - begin.tv_sec) * 1000 + (now.tv_nsec - begin.tv_nsec) / 1000000);
            if (left <= 0)
                break;
            pollfd p{fds[0], POLLIN, 0};
            const int r = poll(&p, 1, int(left));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            char buf[64];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, size_t(n));
        }
        close(fds[0]);
        const auto digits = out.find_first_of("0123456789");
        if (out.find('\n') == std::string::npos || digits == std::string::npos) {
            std::fprintf(stderr, "Xvfb gave no display (%s)\n", out.c_str());
            stop();
            return {};
        }
        return ':' + std::to_string(std::atoi(out.c_str() + digits));
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    ~Xvfb() { stop(); }

private:
    pid_t pid_ = -1;
};

} // namespace

int main(int argc, char **argv)
{
    // Listing the tests needs no server.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    Xvfb server;
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        const std::string display = server.start();
        if (display.empty())
            return 1;
        qputenv("DISPLAY", display.c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // A desktop's input method would stand between xdotool's keys and the windows.
        qunsetenv("QT_IM_MODULE");
        qunsetenv("XMODIFIERS");
    }
    defaultEnv("QT_NO_GLIB", "1");
    defaultEnv("TILL_STAGE_DIR", TILL_STAGE_DIR_DEFAULT);
    defaultEnv("TILL_SOURCE_DIR", TILL_SOURCE_DIR_DEFAULT);
    defaultEnv("TILL_PG_CONF", TILL_PG_CONF_DEFAULT);
    ::testing::InitGoogleTest(&argc, argv);
    int code = 0;
    {
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        code = RUN_ALL_TESTS();
    }
    return code;
}
