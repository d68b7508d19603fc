#include "platform/terminal/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "platform/console/console.h"
#include "platform/terminal/mono.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_type.h"
#include "platform/text/cp437.h"

namespace dos {

using namespace signals;

namespace {

constexpr uint64_t kRenderIntervalUs = 33'000;  // about 30 frames a second while working
constexpr uint64_t kPollIntervalUs = 10'000;
constexpr std::size_t kMaxTypeAhead = 256;
constexpr std::size_t kMaxReadAtOnce = 64 * 1024;
constexpr int kMagentaSlot = 5 * 8 + 5;

uint64_t NowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A terminfo string without its padding ($<...>), "" when the terminal has
// none.
std::string Unpadded(const char* s) {
    std::string out;
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return out;
    for (; *s != '\0'; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            while (*s != '\0' && *s != '>') ++s;
            if (*s == '\0') break;
            continue;
        }
        out += *s;
    }
    return out;
}

// The terminfo strings that leave the alternate screen and the line-drawing
// set, reset colours and show the cursor, without padding, and the input
// modes put back, for EmergencyRestore.
void PrepareEmergencyRestore() {
    std::string bytes;
    for (const char* cap : {"rmcup", "rmacs", "sgr0", "cnorm"}) bytes += Unpadded(tigetstr(cap));
    bytes += kInputModesOff;
    bytes += "\r\n";
    gRestoreLength = std::min(bytes.size(), sizeof gRestoreBytes);
    std::memcpy(gRestoreBytes, bytes.data(), gRestoreLength);
}

bool Utf8Codeset() {
    const char* codeset = nl_langinfo(CODESET);
    return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// The user's character type, whatever it is: a terminal set up for another
// character set would show UTF-8 as rubbish. Numbers keep being written the
// C way.
bool UseUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    return Utf8Codeset();
}

constexpr char kPlainSgr[] = "\x1b[0m";

bool IsBlank(const Cell& c, TerminalColours colours) {
    if (!IsBlankGlyph(c.ch)) return false;
    if (colours == TerminalColours::None) return !MonoStyleOf(c.attr).reverse;
    return (c.attr & 0x70) == 0;
}

std::string ColourSgr(uint8_t attr, bool brightColours) {
    if (attr == 0x07) return kPlainSgr;
    const int fg = AnsiColour(attr & 0x0F);
    const int bg = AnsiColour((attr >> 4) & 0x07);
    std::string out = "\x1b[0;";
    if (fg < 8) {
        out += std::to_string(30 + fg);
    } else if (brightColours) {
        out += std::to_string(90 + fg - 8);
    } else {
        out += "1;" + std::to_string(30 + fg - 8);
    }
    out += ";" + std::to_string(40 + bg);
    if (attr & 0x80) out += ";5";
    out += "m";
    return out;
}

std::string MonoSgr(const MonoStyle& s) {
    std::string out = "\x1b[0";
    if (s.bold) out += ";1";
    if (s.underline) out += ";4";
    if (s.blink) out += ";5";
    if (s.reverse) out += ";7";
    return out + "m";
}

}  // namespace

int AnsiColour(int pcColour) {
    static constexpr int kLow[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kLow[pcColour & 7] | (pcColour & 8);
}

std::string ScreenAsText(const ScreenModel& screen, const FinalScreenStyle& style) {
    const auto rowEnd = [&](int row) {
        int last = 0;
        for (int col = 1; col <= kColumns; ++col) {
            if (!IsBlank(screen.At(col, row), style.colours)) last = col;
        }
        return last;
    };
    int lastRow = 0;
    for (int row = 1; row <= kRows; ++row) {
        if (rowEnd(row) > 0) lastRow = row;
    }
    const bool mono = style.colours == TerminalColours::None;
    std::string out;
    for (int row = 1; row <= lastRow; ++row) {
        const int end = rowEnd(row);
        std::string sgr;  // in force
        bool lineDrawing = false;
        for (int col = 1; col <= end; ++col) {
            Cell c = screen.At(col, row);
            const MonoStyle monoStyle = MonoCellStyle(c.ch, c.attr);
            if (mono && monoStyle.hidden) c.ch = ' ';
            const std::string wanted =
                mono ? MonoSgr(monoStyle) : ColourSgr(c.attr, style.colours == TerminalColours::Sixteen);
            if (wanted != sgr) {
                out += wanted;
                sgr = wanted;
            }
            if (style.unicode) {
                AppendUtf8(out, Cp437ToUnicode(c.ch));
                continue;
            }
            NarrowGlyph glyph = Cp437ToNarrow(c.ch);
            if (glyph.lineDrawing) glyph = style.lineDrawing[static_cast<uint8_t>(glyph.ch) & 0x7F];
            if (glyph.lineDrawing != lineDrawing) {
                out += glyph.lineDrawing ? style.lineDrawingOn : style.lineDrawingOff;
                lineDrawing = glyph.lineDrawing;
            }
            out += glyph.ch;
        }
        if (lineDrawing) out += style.lineDrawingOff;
        if (!sgr.empty() && sgr != kPlainSgr) out += kPlainSgr;
        out += '\n';
    }
    return out;
}

TerminalBackend::TerminalBackend(const TerminalSettings& settings)
    : settings_(settings), decoder_(EscapeDelayFrom(std::getenv("ESCDELAY"))) {
    if (gActive != nullptr) throw std::logic_error("the terminal is already in use");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        throw std::runtime_error("standard input and output must be a terminal");
    }
    // A terminal that cannot place the cursor would have every screen run
    // into the next: it is refused before anything is sent to it.
    if (const auto problem = TerminalTypeProblem(std::getenv("TERM"))) throw std::runtime_error(*problem);
    utf8_ = UseUtf8Locale();
    if (pipe2(gWakeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(std::strerror(errno));
    gHaveShellModes = tcgetattr(STDIN_FILENO, &gShellModes) == 0;
    gInterrupted = 0;
    gResized = 0;
    gTermination = 0;
    gEmergencyDone = 0;
    // Handlers first: ncurses then leaves SIGINT, SIGTERM, SIGTSTP and
    // SIGWINCH to us.
    InstallSignalHandlers();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        RestoreSignalHandlers();
        CloseWakePipe();
        gHaveShellModes = false;
        const char* term = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot use the terminal type '") + (term ? term : "") + "'");
    }
    set_term(screen_);
    active_ = true;
    gActive = this;
    static const bool registered = [] {
        gPreviousTerminate = std::set_terminate(RestoreOnTerminate);
        return std::atexit(RestoreAtExit) == 0;
    }();
    (void)registered;

    raw();  // no ISIG, no IXON: Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q arrive as bytes
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    PrepareEmergencyRestore();
    std::fputs(kInputModesOn, stdout);
    std::fflush(stdout);

    // Without colours the terminal's own palette is left alone.
    const bool coloursWanted =
        settings_.colours == ColourChoice::Colour ||
        (settings_.colours == ColourChoice::FromEnvironment && !NoColourAsked(std::getenv("NO_COLOR")));
    if (coloursWanted && has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS > 8 * 16) {
            colours_ = TerminalColours::Sixteen;
            for (short bg = 0; bg < 8; ++bg) {
                for (short fg = 0; fg < 16; ++fg) init_pair(static_cast<short>(1 + bg * 16 + fg), fg, bg);
            }
        } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
            // Pair 0 cannot be set: black on black takes magenta on magenta's
            // slot, and magenta on magenta is drawn as a blank.
            colours_ = TerminalColours::Eight;
            for (short bg = 0; bg < 8; ++bg) {
                for (short fg = 0; fg < 8; ++fg) {
                    if (fg == 5 && bg == 5) continue;
                    init_pair(static_cast<short>(fg == 0 && bg == 0 ? kMagentaSlot : bg * 8 + fg), fg, bg);
                }
            }
        }
    }
    PrepareFinalScreen();
}

// What the final screen may use, taken while curses knows the terminal.
void TerminalBackend::PrepareFinalScreen() {
    finalStyle_.colours = colours_;
    finalStyle_.unicode = utf8_;
    if (utf8_) return;
    // Where the set has to be made available first (enacs), that comes too.
    finalStyle_.lineDrawingOn = Unpadded(tigetstr("enacs")) + Unpadded(tigetstr("smacs"));
    finalStyle_.lineDrawingOff = Unpadded(tigetstr("rmacs"));
    for (std::size_t letter = 0; letter < finalStyle_.lineDrawing.size(); ++letter) {
        const chtype shown = NCURSES_ACS(letter);
        if ((shown & A_CHARTEXT) == 0) continue;
        finalStyle_.lineDrawing[letter] = {static_cast<char>(shown & A_CHARTEXT), (shown & A_ALTCHARSET) != 0};
    }
}

TerminalBackend::~TerminalBackend() { Restore(); }

void TerminalBackend::Restore() {
    if (!active_) return;
    active_ = false;
    gActive = nullptr;
    endwin();
    std::fputs(kInputModesOff, stdout);
    std::fflush(stdout);
    delscreen(screen_);
    screen_ = nullptr;
    RestoreSignalHandlers();
    CloseWakePipe();
    gRestoreLength = 0;
    gHaveShellModes = false;
}

void TerminalBackend::Shutdown(const ScreenModel& screen) {
    if (!active_) return;
    Restore();
    const std::string text = ScreenAsText(screen, finalStyle_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void TerminalBackend::CheckTermination() {
    // A SIGINT from outside is Ctrl-Break while the break check is on, and
    // otherwise ends the program like any other such signal; a typed Ctrl-C
    // is a key and stays one.
    if (gInterrupted && !BreakCheck()) {
        gInterrupted = 0;
        if (gTermination == 0) gTermination = SIGINT;
    }
    const int sig = gTermination;
    if (sig == 0 || terminating_ || TerminationHeld()) return;
    terminating_ = true;
    // Unwinding to the entry point lets every operation in progress clean up
    // (a copy removes its temporary file) before the terminal is given back.
    throw ProgramExit{128 + sig};
}

bool TerminalBackend::TooSmall() const { return LINES < kRows || COLS < kColumns; }

void TerminalBackend::DrawCell(int column, int row, const Cell& cell) {
    uint8_t ch = cell.ch;
    attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    int fg = AnsiColour(cell.attr & 0x0F);
    const int bg = AnsiColour((cell.attr >> 4) & 0x07);
    short pair = 0;
    switch (colours_) {
        case TerminalColours::Sixteen: pair = static_cast<short>(1 + bg * 16 + fg); break;
        case TerminalColours::Eight:
            if (fg >= 8) {
                attrs |= A_BOLD;
                fg -= 8;
            }
            if (fg == 5 && bg == 5) {
                ch = ' ';
                fg = 0;
            }
            pair = static_cast<short>(fg == 0 && bg == 0 ? kMagentaSlot : bg * 8 + fg);
            break;
        case TerminalColours::None: {
            const MonoStyle mono = MonoCellStyle(ch, cell.attr);
            attrs = A_NORMAL;
            if (mono.bold) attrs |= A_BOLD;
            if (mono.underline) attrs |= A_UNDERLINE;
            if (mono.blink) attrs |= A_BLINK;
            if (mono.reverse) attrs |= A_REVERSE;
            if (mono.hidden) ch = ' ';
            break;
        }
    }
    if (!utf8_) {
        // The line-drawing glyph as curses has it for this terminal: in its
        // alternate set, or a plain stand-in where the terminal has none.
        const NarrowGlyph glyph = Cp437ToNarrow(ch);
        const chtype shown = glyph.lineDrawing ? NCURSES_ACS(glyph.ch) : static_cast<chtype>(glyph.ch);
        mvwaddch(stdscr, row - 1, column - 1, shown | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
        return;
    }
    const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, glyph, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &cc);
}

void TerminalBackend::Render(const ScreenModel& screen) {
    if (!active_) return;
    nextRenderUs_ = NowUs() + kRenderIntervalUs;
    if (TooSmall()) {
        ShowSizeNotice();
        return;
    }
    redrawDue_ = false;
    if (!shownValid_) werase(stdscr);
    for (int row = 1; row <= kRows; ++row) {
        for (int col = 1; col <= kColumns; ++col) {
            const Cell& cell = screen.At(col, row);
            Cell& shown = shown_[(row - 1) * kColumns + (col - 1)];
            if (shownValid_ && cell == shown) continue;
            DrawCell(col, row, cell);
            shown = cell;
        }
    }
    shownValid_ = true;
    const int cursor = screen.CursorVisible() ? 1 : 0;
    if (cursor != shownCursor_) {
        curs_set(cursor);
        shownCursor_ = cursor;
    }
    wmove(stdscr, screen.ScreenCursorY() - 1, screen.ScreenCursorX() - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalBackend::ShowSizeNotice() {
    werase(stdscr);
    const std::string lines[] = {
        "Quorvane needs a terminal of at least " + std::to_string(kColumns) + " x " + std::to_string(kRows) +
            " characters;",
        "this one has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ". Please make it larger.",
        // The break check is off only while files are copied.
        BreakCheck() ? "Ctrl-C ends the program." : "The copy waits until then.",
    };
    const int top = std::max(0, (LINES - 3) / 2);
    for (int i = 0; i < 3; ++i) {
        const int len = static_cast<int>(lines[i].size());
        mvwaddnstr(stdscr, top + i, std::max(0, (COLS - len) / 2), lines[i].c_str(), COLS);
    }
    curs_set(0);
    shownCursor_ = 0;
    shownValid_ = false;
    wnoutrefresh(stdscr);
    doupdate();
}

// A Ctrl-Break that has arrived and will end the program.
bool TerminalBackend::BreakEnds() const {
    return BreakCheck() && (gInterrupted || std::any_of(typeAhead_.begin(), typeAhead_.end(),
                                                        [](const KeyEvent& k) { return k.ctrlBreak; }));
}

uint64_t TerminalBackend::HoldWhileTooSmall() {
    if (gResized) Pump(0);
    if (!active_ || !TooSmall() || gTermination != 0 || BreakEnds()) return 0;
    const uint64_t start = NowUs();
    // Keys typed over the notice are not meant for the screen behind it;
    // a Ctrl-Break is kept where it ends the program.
    const std::size_t before = typeAhead_.size();
    while (active_ && TooSmall() && gTermination == 0) {
        ShowSizeNotice();
        Pump(-1);
        const bool broke = std::any_of(typeAhead_.begin() + static_cast<std::ptrdiff_t>(before), typeAhead_.end(),
                                       [](const KeyEvent& k) { return k.ctrlBreak; });
        typeAhead_.resize(before);
        if (!BreakCheck()) {
            gInterrupted = 0;
        } else if (broke || gInterrupted) {
            if (broke) typeAhead_.push_back(KeyEvent::Break());
            break;
        }
    }
    if (model_ != nullptr) Render(*model_);
    return std::max<uint64_t>(1, NowUs() - start);
}

void TerminalBackend::Pump(int64_t timeoutUs) {
    if (!active_) return;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeFds[0], POLLIN, 0}};
    timespec wait{};
    if (timeoutUs >= 0) {
        wait.tv_sec = static_cast<time_t>(timeoutUs / 1'000'000);
        wait.tv_nsec = static_cast<long>(timeoutUs % 1'000'000) * 1000;
    }
    const int ready = ppoll(fds, 2, timeoutUs >= 0 ? &wait : nullptr, nullptr);
    keys_.clear();
    if (ready > 0) {
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(gWakeFds[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // All that has come, read at one time: a report cut in two by the
            // size of a read must not look like keys typed apart.
            const uint64_t nowMs = NowUs() / 1000;
            uint8_t bytes[4096];
            ssize_t got = 0;
            int waiting = 0;
            for (std::size_t total = 0; total < kMaxReadAtOnce; total += static_cast<std::size_t>(got)) {
                got = read(STDIN_FILENO, bytes, sizeof bytes);
                if (got <= 0) break;
                decoder_.Feed(std::span(bytes, static_cast<std::size_t>(got)), nowMs, keys_);
                if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting <= 0) break;
            }
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                gTermination = SIGHUP;  // the terminal has gone
            }
        }
    }
    const uint64_t now = NowUs();
    nextPollUs_ = now + kPollIntervalUs;
    decoder_.Expire(now / 1000, keys_);
    for (const KeyEvent& k : keys_) {
        if (typeAhead_.size() < kMaxTypeAhead) typeAhead_.push_back(k);
    }
    if (gResized) {
        gResized = 0;
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            resizeterm(size.ws_row, size.ws_col);
        }
        clearok(curscr, TRUE);
        shownValid_ = false;
        redrawDue_ = true;
    }
    CheckTermination();
}

void TerminalBackend::PumpIfDue() {
    if (NowUs() >= nextPollUs_) Pump(0);
}

void TerminalBackend::ScreenChanged(const ScreenModel& screen) {
    CheckTermination();
    model_ = &screen;
    if (HoldWhileTooSmall() > 0 || NowUs() < nextRenderUs_) return;
    Render(screen);
    Pump(0);
}

// The program ends after this (a Ctrl-Break): no wait for size here.
void TerminalBackend::Flush(const ScreenModel& screen) {
    CheckTermination();
    model_ = &screen;
    Render(screen);
}

KeyEvent TerminalBackend::NextKey(const ScreenModel& screen) {
    CheckTermination();
    model_ = &screen;
    HoldWhileTooSmall();
    Render(screen);
    while (active_) {
        if (gInterrupted && BreakCheck()) {
            gInterrupted = 0;
            return KeyEvent::Break();
        }
        if (!typeAhead_.empty()) {
            const KeyEvent key = typeAhead_.front();
            typeAhead_.pop_front();
            return key;
        }
        int64_t timeoutUs = -1;
        if (const auto deadline = decoder_.Deadline()) {
            timeoutUs = std::max<int64_t>(0, static_cast<int64_t>(*deadline * 1000) - static_cast<int64_t>(NowUs()));
        }
        Pump(timeoutUs);
        if (redrawDue_ && HoldWhileTooSmall() == 0) Render(screen);
    }
    return KeyEvent::Break();  // no terminal left to read from
}

bool TerminalBackend::KeyAvailable() {
    CheckTermination();
    if (typeAhead_.empty() && !gInterrupted) PumpIfDue();
    HoldWhileTooSmall();
    return gInterrupted || !typeAhead_.empty();
}

bool TerminalBackend::TakeBreak() {
    CheckTermination();
    PumpIfDue();
    HoldWhileTooSmall();
    if (gInterrupted && BreakCheck()) {
        gInterrupted = 0;
        return true;
    }
    // A Ctrl-C typed while the program works breaks in even behind keys
    // typed before it; those stay.
    const auto brk = std::find_if(typeAhead_.begin(), typeAhead_.end(), [](const KeyEvent& k) { return k.ctrlBreak; });
    if (brk == typeAhead_.end()) return false;
    typeAhead_.erase(brk);
    return true;
}

std::vector<KeyEvent> TerminalBackend::TakeTypeAhead() {
    CheckTermination();
    // The screen as it is now is shown first: a key that comes after it
    // counts.
    if (model_ != nullptr && HoldWhileTooSmall() == 0) Render(*model_);
    Pump(0);  // what has come by now was typed ahead too
    // A key begun is finished: an Esc typed last must not turn into a key
    // only after the screen it was typed for is gone.
    for (auto deadline = decoder_.Deadline(); active_ && deadline; deadline = decoder_.Deadline()) {
        Pump(std::max<int64_t>(0, static_cast<int64_t>(*deadline * 1000) - static_cast<int64_t>(NowUs())));
    }
    std::vector<KeyEvent> taken;
    bool ctrlBreak = false;
    for (const KeyEvent& k : typeAhead_) {
        if (k.ctrlBreak)
            ctrlBreak = true;
        else
            taken.push_back(k);
    }
    typeAhead_.clear();
    if (ctrlBreak) typeAhead_.push_back(KeyEvent::Break());
    return taken;
}

void TerminalBackend::ToneOn(unsigned) {
    if (settings_.bell && active_) beep();
}

void TerminalBackend::ToneOff() {}

void TerminalBackend::Delay(unsigned ms, const ScreenModel& screen) {
    CheckTermination();
    model_ = &screen;
    HoldWhileTooSmall();
    Render(screen);
    const double us = std::min(1e15, static_cast<double>(ms) * 1000.0 * settings_.delayScale);
    uint64_t end = NowUs() + static_cast<uint64_t>(us);
    Pump(0);
    for (uint64_t now = NowUs(); active_ && now < end; now = NowUs()) {
        Pump(static_cast<int64_t>(end - now));
        // A pause cut by the notice runs on afterwards, so that what it shows
        // is seen for as long as ever.
        if (redrawDue_) {
            end += HoldWhileTooSmall();
            Render(screen);
        }
    }
}

void TerminalBackend::BeginReading(const ScreenModel& screen) {
    if (settings_.delayScale >= 1) return;
    model_ = &screen;
    TakeTypeAhead();
}

bool TerminalBackend::PauseForReading(unsigned ms, const ScreenModel& screen) {
    if (settings_.delayScale >= 1) {
        Delay(ms, screen);
        return false;
    }
    // Shortened, the pause would be gone before anyone has read the screen.
    return NextKey(screen).ctrlBreak;
}

}  // namespace dos
