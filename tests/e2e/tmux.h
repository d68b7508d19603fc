#pragma once
// Drives the built program in a private tmux server, as a user at a
// terminal would: keys in, the pane's text out, the exit code and the
// terminal modes after the program has ended.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// The program the sessions start: QUORVANE_E2E_BINARY when set (an
// installed copy), else the one built with the tests.
std::string ProgramUnderTest();

// True when tmux can be run; tests skip (visibly) otherwise.
bool TmuxAvailable();

struct PaneSize {
    int width = 80;
    int height = 25;
};

// One tmux server with one pane running the program. After the program
// ends, the pane stays (a shell waits in it) so that what it left on the
// terminal can still be read.
class TmuxSession {
public:
    // Starts the program (ProgramUnderTest) with args, in a UTF-8 locale
    // unless env (NAME=value settings for the program) says otherwise;
    // shellSetup is a shell command run just before it in the same shell
    // ("ulimit -f 100").
    explicit TmuxSession(const std::vector<std::string>& args, PaneSize size = {},
                         const std::vector<std::string>& env = {}, const std::string& shellSetup = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux name: "Enter", "Escape", "Up", "F1", "C-c", "y".
    void SendKeys(const std::vector<std::string>& keys) const;
    // Text typed as it is (UTF-8).
    void SendText(std::string_view text) const;
    // Bytes as the terminal sends them, in one write (mouse reports, pastes).
    void SendBytes(std::string_view bytes) const;
    // Returns once the program's terminal has the size.
    void Resize(PaneSize size) const;
    // Sends a signal to the program itself; a repeat may find it gone
    // already, ended by the first.
    void Signal(int signal, bool repeat = false) const;

    // The pane's rows as text; with history, the rows scrolled off above it
    // too; with colours, SGR escapes in the text.
    std::string Capture(bool withHistory = false, bool withColours = false) const;
    // Whether the pane shows its cursor; whether it is on the alternate
    // screen.
    bool CursorShown() const;
    bool AlternateScreen() const;
    // Waits until the pane (history included) shows text. The waits are
    // long: they end as soon as what they wait for comes, and a machine
    // running every test at once may be slow to bring it.
    bool WaitForText(std::string_view text, std::chrono::milliseconds timeout = 20s) const;
    // Waits for the program to end and answers its exit code.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 20s) const;
    // `stty -a` on the pane's terminal, right before the program started and
    // right after it ended.
    std::string TerminalModesBefore() const;
    std::string TerminalModesAfter() const;
    // What the program wrote on stderr.
    std::string ErrorOutput() const;
    // Every byte the program sent to the terminal, as it sent them; once the
    // program has ended, all of them.
    std::string TerminalOutput() const;

private:
    std::string Tmux(std::vector<std::string> args) const;
    std::string File(const char* name) const;

    std::string socket_;
    std::string dir_;
};

}  // namespace e2e
