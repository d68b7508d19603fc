// A crash with the terminal taken, on a pseudo-terminal of its own: the
// terminal comes back before the process dies of its signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/terminal/terminal.h"

namespace {

struct Crashed {
    int status = 0;
    std::string output;  // what the process sent to the terminal
};

// Runs crash() in a child process whose controlling terminal is a new
// pseudo-terminal taken by the backend; before and after hold that
// terminal's modes as the child found and left them.
Crashed CrashOnATerminal(void (*crash)(), termios& before, termios& after) {
    Crashed result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }
    const std::string slaveName = ptsname(master);
    const winsize size{25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(slave, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int tty = open(slaveName.c_str(), O_RDWR);  // the controlling terminal now
        for (int fd = 0; fd <= 2; ++fd) dup2(tty, fd);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        dos::TerminalBackend backend({});
        backend.Flush(dos::ScreenModel());  // the alternate screen, drawn
        crash();
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &result.status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &result.status, 0);
            ADD_FAILURE() << "the child did not end";
            break;
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) result.output.append(buffer, static_cast<size_t>(n));
        }
    }
    tcgetattr(slave, &after);
    // With no slave left open, the master reads what the child wrote to its
    // end and then fails: no pause decides whether the last bytes are in.
    close(slave);
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<size_t>(n));
    close(master);
    return result;
}

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(TerminalCrash, TheTerminalComesBackBeforeTheProcessDies) {
    struct Case {
        const char* what;
        void (*crash)();
        const char* after;  // what follows the terminal's restoration, if anything
    };
    const Case cases[] = {
        {"std::terminate", [] { std::terminate(); }, "terminate called"},
        {"SIGABRT", [] { std::abort(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        termios before{}, after{};
        const Crashed crashed = CrashOnATerminal(c.crash, before, after);
        ASSERT_TRUE(WIFSIGNALED(crashed.status)) << crashed.status;
        EXPECT_EQ(WTERMSIG(crashed.status), SIGABRT);
        EXPECT_TRUE(SameModes(before, after)) << "the shell's modes are back";
        const std::string& out = crashed.output;
        const size_t entered = out.rfind("\x1b[?1049h");
        ASSERT_NE(entered, std::string::npos) << testing::PrintToString(out);
        const size_t left = out.find("\x1b[?1049l", entered);
        ASSERT_NE(left, std::string::npos) << "the alternate screen is left: " << testing::PrintToString(out);
        EXPECT_NE(out.find("\x1b[?25h", left), std::string::npos) << "the cursor is shown";
        if (c.after != nullptr) {
            EXPECT_NE(out.find(c.after, left), std::string::npos) << testing::PrintToString(out);
        }
    }
}

}  // namespace
