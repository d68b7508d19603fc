// The entry point: reads the command line, mounts the drives, takes over the
// terminal and runs the program until it ends with its exit code.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/mirror_command.h"
#include "app/mirror_log.h"
#include "app/program.h"
#include "mirror/state.h"
#include "platform/console/console.h"
#include "platform/console/speaker.h"
#include "platform/disk/dos.h"
#include "platform/disk/drive.h"
#include "platform/disk/fat/fat_drive.h"
#include "platform/disk/host/host_drive.h"
#include "platform/launch/append_file.h"
#include "platform/launch/launcher.h"
#include "platform/sound/alsa_speaker.h"
#include "platform/sound/wav_speaker.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/unattended.h"

namespace {

// Also the answer when a disk image or the log file cannot be opened.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// Goes to standard error, so the mirror's records on standard output stay free of messages.
void Report(const std::string& message) { std::fprintf(stderr, "quorvane: %s\n", message.c_str()); }

// The speaker --sound asks for, made before the screen is taken: a sound
// device that is not there is said on one line, and the bell rings instead.
std::unique_ptr<dos::Speaker> MakeSpeaker(const app::LaunchOptions& options) {
    // The result is null for Bell and Off as well as for a missing device; RunScreens tells these
    // cases apart by options.sound.
    if (options.sound == app::SoundMode::Wav) return std::make_unique<dos::WavSpeaker>(options.soundFile);
    if (options.sound != app::SoundMode::Tone) return nullptr;
    try {
        return std::make_unique<dos::AlsaSpeaker>();
    } catch (const std::exception& e) {
        Report(std::string("--sound tone: ") + e.what() + "; tones ring the terminal bell instead");
        return nullptr;
    }
}

dos::ColourChoice ColoursOf(app::ColourOption option) {
    switch (option) {
        case app::ColourOption::Mono: return dos::ColourChoice::Monochrome;
        case app::ColourOption::Colour: return dos::ColourChoice::Colour;
        case app::ColourOption::FromEnvironment: break;
    }
    // Also reached by a value outside the enumerators, which the switch lets through.
    return dos::ColourChoice::FromEnvironment;
}

// The menus on the terminal, to their end; answers the exit code.
int RunScreens(const app::LaunchOptions& options, qv::MirrorLog* log) {
    // Declared ahead of the backends, so it is destroyed after the one that is given a reference
    // to it.
    const std::unique_ptr<dos::Speaker> speaker = MakeSpeaker(options);
    // Tone without a speaker means that the device could not be opened, and the bell steps in. Off
    // and Wav leave the bell silent.
    const bool bell = options.sound == app::SoundMode::Bell || (options.sound == app::SoundMode::Tone && !speaker);
    dos::TerminalBackend terminal({options.delayScale, bell, ColoursOf(options.colour)});
    std::optional<dos::SpeakerBackend> sounding;
    if (speaker) sounding.emplace(terminal, *speaker);
    // The cast gives both sides of the choice one type; the two backends are different classes,
    // and the expression would not compile without it.
    dos::StartConsole(sounding ? static_cast<dos::ConsoleBackend&>(*sounding) : terminal);
    // The order matters: the terminal is shut down with the screen's last contents before the
    // console stops, and the speaker's trouble is reported last, when the terminal has been given
    // back.
    const auto finish = [&] {
        terminal.Shutdown(dos::Screen());
        dos::StopConsole();
        if (!speaker) return;
        if (const std::string trouble = speaker->Finish(); !trouble.empty()) Report(trouble);
    };
    int code = 0;
    try {
        app::RunProgram(options.maxDirs, options.update, log);
    } catch (const dos::ProgramExit& exit) {
        // An ending asked for deep inside the program arrives as this exception and carries the
        // exit code; a plain return of RunProgram leaves 0.
        code = exit.code;
    } catch (...) {
        // The terminal is restored before the exception travels on, so that main's message does
        // not land on the program's screen.
        finish();
        throw;
    }
    finish();
    return code;
}

// The mirror without the screens; what goes wrong after it makes the run
// a partial one.
int RunMirrorCommand(const app::LaunchOptions& options, qv::MirrorLog* log) {
    // Has to live until the run has returned, as the run keeps asking dos::EndingSignal in the
    // meantime.
    const dos::EndingSignalWatch watch;
    const int code =
        app::RunMirrorCommand(options, log, {stdout, stderr, dos::StandardErrorIsTerminal(), dos::EndingSignal});
    const bool troubled = qv::CopiesLostAtEnd > 0 || (log != nullptr && !log->Complete());
    // Only a run that ended with Ok is turned into a partial one. A refused drive keeps its own
    // code, and so does an ending signal, such as 130 for signal 2.
    return code == app::mirror_exit::Ok && troubled ? app::mirror_exit::Partial : code;
}

}  // namespace

int main(int argc, char** argv) {
    const app::CommandLine commandLine = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!commandLine.options) {
        Report(commandLine.error);
        std::fputs("Try 'quorvane --help'.\n", stderr);
        return kUsageError;
    }
    const app::LaunchOptions& options = *commandLine.options;
    // Parsing stopped at this option, before the drives were settled, so options.drives is empty
    // and the start below must not be reached.
    if (options.showHelp || options.showVersion) {
        std::fputs((options.showHelp ? app::HelpText() : app::VersionText()).c_str(), stdout);
        return 0;
    }

    try {
        dos::RaiseOpenFileLimit();
        dos::ResetDisk();
        for (const dos::DriveMapping& drive : options.drives) {
            if (!drive.image) {
                dos::MountDrive(drive.letter, dos::MakeHostDrive(drive.hostDir));
                continue;
            }
            std::string why;
            // For an image, hostDir holds the path of the image file and not a directory.
            std::unique_ptr<dos::Drive> image = dos::MakeImageDrive(drive.hostDir, why);
            if (!image) {
                Report(std::string(1, drive.letter) + ": " + drive.hostDir + ": " + why);
                return kUsageError;
            }
            dos::MountDrive(drive.letter, std::move(image));
        }
        dos::GuardDriveChecks(options.drives);
        // Stays null without --log, which both ways of running accept. The object is owned here
        // because its state is still asked for after the run.
        std::unique_ptr<qv::MirrorLog> log;
        if (!options.logFile.empty()) {
            std::string why;
            // Opened before the run begins, so a log that cannot be written stops the program
            // before a file is copied.
            std::unique_ptr<dos::AppendFile> file = dos::AppendFile::Open(options.logFile, why);
            if (!file) {
                Report("--log " + options.logFile + ": " + why);
                return kUsageError;
            }
            log = std::make_unique<qv::MirrorLog>(std::move(file));
        }
        const int code =
            options.MirrorCommand() ? RunMirrorCommand(options, log.get()) : RunScreens(options, log.get());
        // Reported here for both ways of running; by now the menus have given the terminal back
        // and the message stays readable.
        if (const uint32_t lost = qv::CopiesLostAtEnd; lost > 0) {
            Report(std::to_string(lost) + (lost == 1 ? " file" : " files") +
                   " copied before the end could not be kept; the old copies stay as they were");
        }
        if (log && !log->Complete()) Report("the log " + options.logFile + " is incomplete: " + log->Trouble());
        // Disk images are written out and marked clean.
        for (char letter : dos::CloseDrives()) {
            Report(std::string("drive ") + letter + ": could not be closed cleanly");
        }
        return code;
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("unexpected error");
    }
    // Reached only after one of the handlers above has reported an exception.
    return kFailure;
}
