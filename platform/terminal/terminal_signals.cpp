// The terminal's signal handlers and what puts the terminal back when the
// program cannot: a crash signal, std::terminate, an exit past the backend.
#include "platform/terminal/terminal_signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/terminal/terminal.h"

namespace dos::signals {

volatile sig_atomic_t gInterrupted = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gTermination = 0;  // the signal that asks the program to end
int gWakeFds[2] = {-1, -1};              // a self-pipe, so that a signal ends a wait
termios gShellModes{};
bool gHaveShellModes = false;
char gRestoreBytes[256];
std::size_t gRestoreLength = 0;
TerminalBackend* gActive = nullptr;
volatile sig_atomic_t gEmergencyDone = 0;
std::terminate_handler gPreviousTerminate = nullptr;

namespace {

void Wake() {
    const int saved = errno;
    if (gWakeFds[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(gWakeFds[1], &byte, 1);
    }
    errno = saved;
}

void OnInterrupt(int) {
    gInterrupted = 1;
    Wake();
}

void OnResize(int) {
    gResized = 1;
    Wake();
}

// The first request to end counts; any that follow while the program cleans
// up are absorbed, since cutting the clean-up short is what would do harm.
void OnTermination(int sig) {
    if (gTermination == 0) gTermination = sig;
    Wake();
}

void OnCrash(int sig) {
    EmergencyRestore();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Every signal whose default action ends the process, by what is done
// about it; the real-time signals end it too.
constexpr int kEndingSignals[] = {SIGHUP,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// A file grown past its limit, or a pipe with no reader, fails the write
// instead; a suspension would leave the terminal raw.
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE, SIGTSTP};

struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG];

void Install(int sig, void (*handler)(int), const sigset_t& mask, int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    action.sa_flags = flags;
    gInstalled[sig] = sigaction(sig, &action, &gPrevious[sig]) == 0;
}

}  // namespace

void EmergencyRestore() {
    if (gEmergencyDone) return;
    gEmergencyDone = 1;
    if (gRestoreLength > 0) {
        [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, gRestoreBytes, gRestoreLength);
    }
    if (gHaveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
}

void InstallSignalHandlers() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    for (const int sig : kEndingSignals) sigaddset(&ending, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&ending, sig);
    sigset_t none;
    sigemptyset(&none);

    Install(SIGINT, OnInterrupt, ending, 0);
    Install(SIGWINCH, OnResize, none, 0);
    for (const int sig : kEndingSignals) Install(sig, OnTermination, ending, 0);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnTermination, ending, 0);
    for (const int sig : kIgnoredSignals) Install(sig, SIG_IGN, none, 0);
    for (const int sig : kCrashSignals) {
        // A handler someone else installed (a sanitizer's) stays.
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        if (now.sa_handler == SIG_DFL) Install(sig, OnCrash, none, SA_RESETHAND);
    }
}

void RestoreSignalHandlers() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (gInstalled[sig]) sigaction(sig, &gPrevious[sig], nullptr);
        gInstalled[sig] = false;
    }
}

void CloseWakePipe() {
    for (int& fd : gWakeFds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void RestoreOnTerminate() {
    EmergencyRestore();
    if (gPreviousTerminate != nullptr) gPreviousTerminate();
    std::abort();
}

void RestoreAtExit() {
    if (gActive != nullptr) gActive->Restore();
}

}  // namespace dos::signals
