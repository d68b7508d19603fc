/*
 * Runs a program in a pane of a private tmux server and lets tests type at it and observe it. The
 * constructor makes a temporary directory and starts the session with a shell command that leaves
 * the pid, standard error, terminal modes and exit code there as files, next to the pane's piped
 * output. The other methods either send a tmux command to that server or read those files, polling
 * where the answer may come later. The destructor stops the server before it deletes the
 * directory.
 */
#include "tests/e2e/tmux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

struct Result {
    int status = -1;  // exit status, or -1 when it did not run or was killed
    std::string output;
};

// Runs a command without a shell, with the environment plus extra, and
// collects its standard output.
Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    // Standard output alone goes through the pipe; standard error stays the caller's. If no pipe
    // can be made, the default status of -1 reports the failure.
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var = *e;
        // NO_COLOR in the caller's environment would take the colours from
        // every test; a test that wants it says so.
        if (!var.starts_with("TMUX=") && !var.starts_with("TMUX_PANE=") && !var.starts_with("NO_COLOR="))
            env.emplace_back(var);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These pointers look into the strings of argv and env, so neither vector may change before
    // the spawn.
    std::vector<char*> argp, envp;
    for (const std::string& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    argp.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop below would never see end of file.
    close(out[1]);
    Result result;
    char buffer[4096];
    // Reading to the end comes before waitpid: a child with more output than the pipe holds would
    // otherwise block while the parent waits for it.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Makes one shell word of any string. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Tests the condition before the clock, so it is tried at least once even with a zero timeout, and
// once more after the last sleep. A slow condition can overrun the timeout.
bool WaitUntil(std::chrono::milliseconds timeout, const auto& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

const std::vector<std::string> kUtf8Env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};

// A window title the shell sets once the program has ended: the end of the
// program's output in the pipe from the pane, and nothing on the screen.
constexpr char kOutputEnd[] = "\x1b]2;quorvane-e2e-ended\x1b\\";

}  // namespace

// A variable that is set but empty counts as unset, and the built binary is used.
std::string ProgramUnderTest() {
    const char* installed = std::getenv("QUORVANE_E2E_BINARY");
    return installed != nullptr && *installed != '\0' ? installed : QUORVANE_BINARY;
}

bool TmuxAvailable() { return Run({"tmux", "-V"}).status == 0; }

TmuxSession::TmuxSession(const std::vector<std::string>& args, PaneSize size, const std::vector<std::string>& env,
                         const std::string& shellSetup) {
    // The process id separates test processes running at once, the counter the sessions within
    // one: process 4321 uses quorvane-e2e-4321-0, then quorvane-e2e-4321-1.
    static std::atomic<int> counter = 0;
    socket_ = "quorvane-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::string dirTemplate = (std::filesystem::temp_directory_path() / "quorvane-e2e-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place. On failure dir_ stays empty, which
    // tells the destructor to delete nothing.
    if (mkdtemp(dirTemplate.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return;
    }
    dir_ = dirTemplate;

    const std::string term = Run({"infocmp", "tmux-256color"}).status == 0 ? "tmux-256color" : "xterm-256color";
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\n"
                                       << "set -g default-terminal " << term << "\n"
                                       << "set -g history-limit 1000\n";

    // No saved drive table unless env gives a configuration home.
    std::string program = "env " + Quote("XDG_CONFIG_HOME=" + dir_);
    // env applies assignments from left to right, so an XDG_CONFIG_HOME given by the test replaces
    // the one above.
    for (const std::string& e : env) program += " " + Quote(e);
    program += " " + Quote(ProgramUnderTest());
    for (const std::string& a : args) program += " " + Quote(a);
    const std::string d = Quote(dir_);
    // The outer shell records the terminal modes before and after; the inner
    // one records its pid and becomes the program. The exit code comes last,
    // and the outer shell stays.
    const std::string setup = shellSetup.empty() ? "" : shellSetup + "; ";
    // Both exec and env keep the process id, so the number written here becomes the program's own,
    // and Signal reaches it rather than a shell.
    const std::string inner = setup + "echo $$ > " + d + "/pid; exec " + program + " 2> " + d + "/stderr";
    // The inner command is quoted a second time because the outer shell unwraps it once. The exit
    // code is saved before stty can overwrite it, and the rename makes the exit file appear with
    // its content complete. The end marker is printed before that, so TerminalOutput can count on
    // it once the exit file exists. The final sleep keeps the pane open for captures.
    const std::string command = "stty -a > " + d + "/stty.before; " + "sh -c " + Quote(inner) + "; code=$?; " +
                                "stty -a > " + d + "/stty.after; " + R"(printf '\033]2;quorvane-e2e-ended\033\\'; )" +
                                "echo $code > " + d + "/exit.tmp; mv " + d + "/exit.tmp " + d + "/exit; " +
                                "exec sleep 100000";
    // The pane's output is piped from the same command, before the server
    // reads anything the pane wrote.
    Tmux({"-f", dir_ + "/tmux.conf", "new-session", "-d", "-s", "e2e", "-x", std::to_string(size.width), "-y",
          std::to_string(size.height), command, ";", "pipe-pane", "-t", "e2e", "-o", "cat > " + d + "/output"});
}

TmuxSession::~TmuxSession() {
    // Uses Run, not Tmux, so that a server that never started adds no test failure here.
    Run({"tmux", "-L", socket_, "kill-server"});
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

std::string TmuxSession::Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-u", "-L", socket_});
    const Result r = Run(args, kUtf8Env);
    // A failed command marks the test as failed but does not stop it; callers get whatever was
    // printed, possibly nothing.
    if (r.status != 0) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        ADD_FAILURE() << "failed: " << line << "\n" << r.output;
    }
    return r.output;
}

// A file that does not exist yet reads as empty, which the polling methods take as "not yet".
std::string TmuxSession::File(const char* name) const {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "e2e"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

// With -l the text is typed literally: "Escape" is six letters here, but one key in SendKeys.
void TmuxSession::SendText(std::string_view text) const { Tmux({"send-keys", "-t", "e2e", "-l", std::string(text)}); }

void TmuxSession::SendBytes(std::string_view bytes) const {
    std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
    for (const char c : bytes) {
        char hex[3];
        // Without the cast, a signed char such as 0xE2 would widen to ffffffe2 and be cut to "ff".
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        args.emplace_back(hex);
    }
    Tmux(args);
}

void TmuxSession::Resize(PaneSize size) const {
    Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(size.width), "-y", std::to_string(size.height)});
    // tmux may size the pane's terminal later than it answers; the kernel
    // signals the program when it does.
    std::string tty = Tmux({"display-message", "-p", "-t", "e2e", "#{pane_tty}"});
    if (!tty.empty() && tty.back() == '\n') tty.pop_back();
    const bool sized = WaitUntil(20s, [&] {
        // O_NOCTTY keeps the pane's terminal from becoming the test's controlling terminal.
        const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        winsize now{};
        const bool done = ioctl(fd, TIOCGWINSZ, &now) == 0 && now.ws_col == size.width && now.ws_row == size.height;
        close(fd);
        return done;
    });
    if (!sized) ADD_FAILURE() << "the pane's terminal " << tty << " did not take the size";
}

void TmuxSession::Signal(int signal, bool repeat) const {
    std::string pid;
    // The constructor can return before the inner shell has written its pid.
    if (!WaitUntil(20s, [&] { return !(pid = File("pid")).empty(); })) {
        ADD_FAILURE() << "the program did not start";
        return;
    }
    // With repeat set, a process that is already gone is accepted, as an earlier signal may have
    // ended it.
    if (kill(std::stoi(pid), signal) != 0 && !(repeat && errno == ESRCH)) ADD_FAILURE() << "cannot signal " << pid;
}

std::string TmuxSession::Capture(bool withHistory, bool withColours) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "e2e"};
    if (withHistory) args.insert(args.end(), {"-S", "-"});
    if (withColours) args.push_back("-e");
    return Tmux(args);
}

bool TmuxSession::CursorShown() const {
    return Tmux({"display-message", "-p", "-t", "e2e", "#{cursor_flag}"}) == "1\n";
}

bool TmuxSession::AlternateScreen() const {
    return Tmux({"display-message", "-p", "-t", "e2e", "#{alternate_on}"}) == "1\n";
}

bool TmuxSession::WaitForText(std::string_view text, std::chrono::milliseconds timeout) const {
    // The history is searched too, so text that has scrolled away still matches, and so does text
    // from an earlier screen.
    return WaitUntil(timeout, [&] { return Capture(true).find(text) != std::string::npos; });
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) const {
    std::string code;
    // A timeout gives no value, which differs from every exit code; the caller decides whether
    // that fails the test.
    if (!WaitUntil(timeout, [&] { return !(code = File("exit")).empty(); })) return std::nullopt;
    return std::stoi(code);
}

std::string TmuxSession::TerminalModesBefore() const { return File("stty.before"); }

std::string TmuxSession::TerminalModesAfter() const { return File("stty.after"); }

std::string TmuxSession::ErrorOutput() const { return File("stderr"); }

std::string TmuxSession::TerminalOutput() const {
    // While the program runs, this is only what has come through the pipe so far.
    if (File("exit").empty()) return File("output");
    // The program has ended; what it sent last may still be in the pipe.
    std::string out;
    if (!WaitUntil(20s, [&] { return (out = File("output")).find(kOutputEnd) != std::string::npos; })) {
        ADD_FAILURE() << "the end of the output did not come through the pipe";
        return out;
    }
    return out.substr(0, out.find(kOutputEnd));
}

}  // namespace e2e
