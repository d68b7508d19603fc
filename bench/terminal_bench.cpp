// Driver of bench/terminal_bench.sh: the whole program on the headless PC,
// with SRC as C: and DST as D:, and the key script of a mirror of every
// directory: any key, M, C, D, G (grab all), M, Y. The run ends when the
// program wants a key after the script's last; printed are the milliseconds
// from the program taking that Y, which starts the transfer, to its asking
// for the next key back in the mirror menu.
//
//   quorvane_terminal_bench SRC DST
//   quorvane_terminal_bench stamp [RAW]
//     copies nothing: for each read of standard input (a terminal's output,
//     from tmux pipe-pane) prints the wall-clock time in milliseconds since
//     the epoch and the bytes read, so the script sees when the screen
//     changed without polling it; with RAW, first appends those bytes to
//     the file RAW, so the script can look for a text in them.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include <unistd.h>

#include "app/program.h"
#include "app/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "testing/headless.h"

namespace {

bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
        if (dos::HeadlessPc::Row(row).find(text) != std::string::npos) return true;
    }
    return false;
}

int Stamp(const char* rawPath) {
    std::FILE* raw = rawPath ? std::fopen(rawPath, "ab") : nullptr;
    if (rawPath && !raw) {
        std::perror(rawPath);
        return 1;
    }
    char buffer[65536];
    for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
        const std::chrono::duration<double, std::milli> now = std::chrono::system_clock::now().time_since_epoch();
        if (raw) {
            std::fwrite(buffer, 1, static_cast<size_t>(n), raw);
            std::fflush(raw);
        }
        std::printf("%.3f %zd\n", now.count(), n);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 2 || argc == 3) && std::string(argv[1]) == "stamp") return Stamp(argc == 3 ? argv[2] : nullptr);
    if (argc != 3) {
        std::fputs("usage: quorvane_terminal_bench SRC DST | stamp [RAW]\n", stderr);
        return 2;
    }
    qv::ResetProgramState();
    dos::ResetDisk();
    dos::MountDrive('C', dos::MakeHostDrive(argv[1]));
    dos::MountDrive('D', dos::MakeHostDrive(argv[2]));

    dos::HeadlessPc pc;
    pc.Type("xmcdgmy");
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> start;
    // Called after each key taken (and each delay): the first time no key is
    // left, the Y has just been taken.
    pc.onEvent = [&](dos::HeadlessPc& p) {
        if (!start && p.KeysLeft() == 0) start = Clock::now();
    };

    dos::StartConsole(pc);
    bool waiting = false;
    try {
        app::RunProgram();
    } catch (const dos::ScriptExhausted&) {
        waiting = true;
    } catch (const dos::ProgramExit& e) {
        std::fprintf(stderr, "quorvane_terminal_bench: the program ended with %d\n", e.code);
    }
    const Clock::time_point end = Clock::now();
    const bool backInTheMenu = ScreenShows("Mirror Tagged Dirs") && !ScreenShows("TRANSFER FILES FROM");
    dos::StopConsole();
    dos::ResetDisk();
    if (!waiting || !start || !backInTheMenu) {
        std::fputs("quorvane_terminal_bench: the key script did not end in the mirror menu after a transfer\n",
                   stderr);
        return 1;
    }
    const std::chrono::duration<double, std::milli> took = end - *start;
    std::printf("transfer_ms=%.1f\n", took.count());
    return 0;
}
