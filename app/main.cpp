// The entry point: reads the command line, mounts the drives, takes over the
// terminal and runs the program until it ends with its exit code.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/host_drive.h"
#include "platform/disk/launcher.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

void Report(const std::string& message) { std::fprintf(stderr, "quorvane: %s\n", message.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    const app::CommandLine commandLine = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!commandLine.options) {
        Report(commandLine.error);
        std::fputs("Try 'quorvane --help'.\n", stderr);
        return kUsageError;
    }
    const app::LaunchOptions& options = *commandLine.options;
    if (options.showHelp || options.showVersion) {
        std::fputs((options.showHelp ? app::HelpText() : app::VersionText()).c_str(), stdout);
        return 0;
    }

    try {
        dos::ResetDisk();
        for (const dos::DriveMapping& drive : options.drives) {
            dos::MountDrive(drive.letter, dos::MakeHostDrive(drive.hostDir));
        }
        dos::TerminalBackend backend({options.delayScale, options.sound == app::SoundMode::Bell});
        dos::StartConsole(backend);
        int code = 0;
        try {
            app::RunProgram(options.maxDirs, options.update);
        } catch (const dos::ProgramExit& exit) {
            code = exit.code;
        } catch (...) {
            backend.Shutdown(dos::Screen());
            dos::StopConsole();
            throw;
        }
        backend.Shutdown(dos::Screen());
        dos::StopConsole();
        return code;
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("unexpected error");
    }
    return kFailure;
}
