/*
 * Turns the program's arguments and the settings file into a LaunchOptions value or one message
 * saying what is wrong. ParseCommandLine sends the lines of the settings file through TakeOption
 * first, then Parse sends the arguments through the same function on top of the result, so both
 * sources meet the same checks and an argument replaces a setting. Once the arguments are read,
 * Parse settles the drives, and after that it checks the log file and the mirror options, since
 * both checks need the drive map. The helpers that return a string answer with a refusal, and an
 * empty string means there is none.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "platform/launch/drive_table.h"

namespace app {
namespace {

// Leaves options empty, which is what the callers test for a failure.
CommandLine Failure(std::string message) { return {std::nullopt, std::move(message)}; }

std::string DriveName(char letter) { return std::string(1, letter) + ":"; }

// Compares the ranges directly, so the locale has no say and a char with a negative value is
// simply no letter. The code that clears bit 0x20 for upper case relies on this check having
// passed.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Why path is no directory of a drive as --mirror (L:\\DIR...) or --to
// (L: or L:\\DIR, one level) take it; empty when it is one.
std::string DosPathRefused(const std::string& path, bool target) {
    // The size is tested first, so that path[0] and path[1] exist when they are read.
    if (path.size() < 2 || !IsAsciiLetter(path[0]) || path[1] != ':')
        return "wants a drive letter and a colon first, as in C:\\DOCS: '" + path + "'";
    // A bare "D:" is enough for a target; a --mirror source has to name a directory and falls
    // through to the next check.
    if (target && path.size() == 2) return {};
    // "C:\" has three characters and is the root itself, so the shortest path that passes is one
    // like "C:\A". An ending or doubled backslash is refused because it would leave an empty
    // directory name.
    if (path.size() < 4 || path[2] != '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos)
        return "wants a directory below the drive's root, as in " + path.substr(0, 2) + "\\DOCS: '" + path + "'";
    // The search starts at index 3, behind the root's backslash: "D:\BACKUP" has no further one
    // and passes, while "D:\A\B" has one at index 4 and is refused.
    if (target && path.find('\\', 3) != std::string::npos)
        return "names a directory one level below the root at most: '" + path + "'";
    return {};
}

// The path with its drive letter in upper case.
std::string UpperDrive(std::string path) {
    // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43) and leaves 'C' as it is. That holds for
    // ASCII letters only, so callers check the path first, which also rules out an empty one.
    path[0] = static_cast<char>(path[0] & ~0x20);
    return path;
}

// The whole text has to be the number: "2x" stops before the 'x' and is refused, and so are an
// empty text and one with a leading blank. from_chars also reads "inf" and "nan"; a NaN would slip
// through both range comparisons, so isfinite is needed.
std::optional<double> ParseDelayScale(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0 || value > kLargestDelayScale)
        return std::nullopt;
    return value;
}

// As with the delay scale, the whole text must be used up: "12.5" stops at the point and is
// refused. A number too large for int comes back as an error in ec, before the range is looked at.
std::optional<int> ParseMaxDirs(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 1 || value > qv::kLargestMaxDirs) return std::nullopt;
    return value;
}

// One option, the one at args[at], applied to options (a drive to given);
// at moves on to the value it takes. Answers what is wrong, or nothing.
std::string TakeOption(const std::vector<std::string>& args, std::size_t& at, LaunchOptions& options,
                       std::vector<dos::DriveMapping>& given) {
    const std::string& arg = args[at];
    // The options without a value are compared as whole arguments, so "--help=x" or "--update=1"
    // matches none of them and ends as an unknown option further down.
    if (arg == "--help" || arg == "-h") {
        options.showHelp = true;
        return {};
    }
    if (arg == "--version" || arg == "-V") {
        options.showVersion = true;
        return {};
    }
    if (arg == "--update") {
        options.update = true;
        return {};
    }
    if (arg == "--mono" || arg == "--colour") {
        options.colour = arg == "--mono" ? ColourOption::Mono : ColourOption::Colour;
        // Keeps the first such option only, since MirrorCommandRefused names it in its message.
        if (options.menusOnly.empty()) options.menusOnly = arg;
        return {};
    }
    if (arg == "--quiet") {
        options.quiet = true;
        return {};
    }
    if (arg == "--mirror-all" || arg.starts_with("--mirror-all=")) {
        // The drive is optional, so it is taken only after an '=' and never from the next
        // argument: "--mirror-all E:" means C: and then stumbles over "E:" as an unexpected
        // argument.
        options.mirrorAll = arg == "--mirror-all" ? "C:" : arg.substr(std::string_view("--mirror-all=").size());
        if (options.mirrorAll.size() != 2 || !IsAsciiLetter(options.mirrorAll[0]) || options.mirrorAll[1] != ':')
            return "--mirror-all= wants a drive letter and a colon, as in --mirror-all=E:: '" + options.mirrorAll +
                   "'";
        options.mirrorAll = UpperDrive(options.mirrorAll);
        return {};
    }
    if (!arg.starts_with("--")) return "unexpected argument '" + arg + "'";
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    // Names are checked before a value is looked for, so a misspelt option is reported as unknown
    // and not as lacking a value.
    if (name != "--drive" && name != "--delay-scale" && name != "--sound" && name != "--max-dirs" && name != "--log" &&
        name != "--mirror" && name != "--to") {
        return "unknown option '" + arg + "'";
    }
    // The other options with a value are not noted here, as they either serve the mirror command
    // too or belong to it.
    if ((name == "--delay-scale" || name == "--sound") && options.menusOnly.empty()) options.menusOnly = name;
    std::string value;
    if (eq != std::string::npos) {
        // Only the first '=' divides name and value, so "--drive=C=/home/me" gives the value
        // "C=/home/me". The value may be empty here; the branches below refuse that where it
        // matters.
        value = arg.substr(eq + 1);
    } else if (at + 1 < args.size()) {
        // Moves the caller's index onto the value, so that its loop goes on with the argument
        // behind it. The next argument is taken whatever it looks like, even with leading dashes.
        value = args[++at];
    } else {
        return name + " needs a value";
    }

    // The chain tests for each name in the list above except --sound, which is what remains for
    // the last branches. A new option with a value needs a place in that list and a branch ahead
    // of those, or it would be read as a sound.
    if (name == "--drive") {
        // Three characters are the least: the letter, the '=' and one character of the directory.
        if (value.size() < 3 || !IsAsciiLetter(value[0]) || value[1] != '=') {
            return "--drive wants a letter and a directory, as in C=/home/me: '" + value + "'";
        }
        // Upper case comes before the comparison, so that "c=/a" and "C=/b" count as the same
        // drive.
        const char letter = static_cast<char>(value[0] & ~0x20);
        for (const dos::DriveMapping& d : given) {
            if (d.letter == letter) return "drive " + DriveName(letter) + " is given twice";
        }
        given.push_back({letter, value.substr(2)});
    } else if (name == "--delay-scale") {
        const auto scale = ParseDelayScale(value);
        if (!scale)
            return "--delay-scale wants a number from 0 to " + std::to_string(kLargestDelayScale) + ": '" + value +
                   "'";
        options.delayScale = *scale;
    } else if (name == "--max-dirs") {
        const auto maxDirs = ParseMaxDirs(value);
        if (!maxDirs)
            return "--max-dirs wants a whole number from 1 to " + std::to_string(qv::kLargestMaxDirs) + ": '" + value +
                   "'";
        options.maxDirs = *maxDirs;
    } else if (name == "--mirror") {
        // DosPathRefused returns only the end of the sentence; the option's name is put in front
        // here and for --to.
        if (std::string why = DosPathRefused(value, false); !why.empty()) return "--mirror " + why;
        options.mirror.push_back(UpperDrive(value));
    } else if (name == "--to") {
        if (std::string why = DosPathRefused(value, true); !why.empty()) return "--to " + why;
        // A later --to replaces an earlier one, whereas --mirror collects its directories.
        options.to = UpperDrive(value);
    } else if (name == "--log") {
        if (value.empty()) return "--log wants a file";
        options.logFile = value;
    } else if (value == "bell" || value == "off" || value == "tone") {
        options.sound = value == "bell" ? SoundMode::Bell : value == "off" ? SoundMode::Off : SoundMode::Tone;
        // Drops a file left by an earlier wav:FILE, for example one from the settings file.
        options.soundFile.clear();
    } else if (value.starts_with("wav:") && value.size() > 4) {
        options.sound = SoundMode::Wav;
        options.soundFile = value.substr(4);
    } else {
        return "--sound wants bell, off, tone or wav:FILE: '" + value + "'";
    }
    return {};
}

// Declared ahead because Parse and FromSavedDrives call each other. The nesting ends after one
// level: the inner call has a --drive among its arguments, so it does not turn to the saved table
// again.
CommandLine Parse(const std::vector<std::string>& args, const LaunchOptions& base);

// What the mirror command cannot take of the options given, on top of the
// drives found; empty when nothing.
std::string MirrorCommandRefused(const LaunchOptions& options) {
    // Without a source to mirror, --to and --quiet would have no effect, so they are refused
    // instead of being passed over.
    if (!options.MirrorCommand()) {
        if (!options.to.empty() || options.quiet) return "--to and --quiet go with --mirror or --mirror-all";
        return {};
    }
    if (!options.mirror.empty() && !options.mirrorAll.empty()) return "--mirror and --mirror-all are given together";
    if (options.to.empty()) return "--mirror wants --to, the target drive";
    if (!options.menusOnly.empty()) return options.menusOnly + " is for the menus, not for --mirror";
    // The checks above leave just one of the two sources set, so front() has an element when it is
    // used. TakeOption has put the letters in upper case, and plain comparisons are enough from
    // here on.
    const char source = options.mirrorAll.empty() ? options.mirror.front()[0] : options.mirrorAll[0];
    for (const std::string& dir : options.mirror)
        if (dir[0] != source) return "--mirror names two source drives: " + options.mirror.front() + " and " + dir;
    const auto mapped = [&](char letter) {
        return std::any_of(options.drives.begin(), options.drives.end(),
                           [&](const dos::DriveMapping& d) { return d.letter == letter; });
    };
    // The source is looked up first, so its letter is the one reported when neither drive is
    // mapped.
    for (const char letter : {source, options.to[0]})
        if (!mapped(letter)) return "drive " + DriveName(letter) + " is none of the drives";
    // Mirroring within one drive is allowed into a directory: from C: to "C:\BACKUP" passes, from
    // C: to "C:" does not.
    if (source == options.to[0] && options.to.size() == 2)
        return "--to names the source drive: a target directory is wanted, as in " + DriveName(source) + "\\BACKUP";
    return {};
}

// The map of the saved drive table, its entries given as --drive options
// after the arguments, so that they face the same checks; nothing when the
// table has no entry. A failure names the line of the entry that brings it.
std::optional<CommandLine> FromSavedDrives(const std::vector<std::string>& args, const LaunchOptions& base) {
    const dos::DriveTable table = dos::ReadDriveTable(dos::DriveTableFile());
    if (!table.error.empty()) return Failure(table.error);
    // No result is different from a failure here: it lets Parse carry on with an empty list of
    // drives.
    if (table.drives.empty()) return std::nullopt;
    std::vector<std::string> withDrives = args;
    CommandLine commandLine;
    for (const dos::SavedDrive& saved : table.drives) {
        withDrives.insert(withDrives.end(), {"--drive", std::string(1, saved.letter) + "=" + saved.path});
        commandLine = Parse(withDrives, base);
        if (!commandLine.options)
            return Failure(dos::Origin(table, saved) + ": " + dos::PrintableText(commandLine.error));
    }
    return commandLine;
}

// The arguments on top of base (the settings).
CommandLine Parse(const std::vector<std::string>& args, const LaunchOptions& base) {
    LaunchOptions options = base;
    std::vector<dos::DriveMapping> given;  // directories as written
    for (std::size_t i = 0; i < args.size(); ++i) {
        // TakeOption may move i onto the option's value; the loop's own step then leads to the
        // next option.
        if (std::string error = TakeOption(args, i, options, given); !error.empty()) return Failure(std::move(error));
        // Returns before the drives are looked at, so a bad drive table cannot keep the help from
        // showing. Arguments behind this one are not examined, but a wrong one ahead of it has
        // already failed.
        if (options.showHelp || options.showVersion) return {options, {}};
    }

    // The saved result is returned as it is, because the inner Parse has already gone through the
    // checks below.
    if (given.empty())
        if (auto saved = FromSavedDrives(args, base)) return *saved;
    dos::DriveCheck drives = dos::CheckDrives(given);
    if (!drives.drives) return Failure(std::move(drives.error));
    options.drives = std::move(*drives.drives);
    // This check and the next one have to follow the line that fills options.drives, as both look
    // at the map.
    if (!options.logFile.empty())
        if (const std::string refused = dos::WriteRefused(options.logFile, options.drives); !refused.empty())
            return Failure("--log " + options.logFile + ": " + refused);
    if (std::string refused = MirrorCommandRefused(options); !refused.empty()) return Failure(std::move(refused));
    return {options, {}};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Narrows a view and copies once at the end; a text of blanks only becomes empty.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Each line of the settings file, as the option it names, applied to
// options in the order of the file; what is wrong, with the line, or
// nothing.
std::string ApplySettings(const std::string& file, LaunchOptions& options) {
    std::string text, error;
    if (!dos::ReadConfigText(file, text, error)) return error;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        // find answers npos when the last line has no newline, and min turns that into the end of
        // the text. For the text "update", end is 6 and at becomes 7, which ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = Trimmed(std::string_view(text).substr(at, end - at));
        at = end + 1;
        // Counted before blank lines and comments are passed over, so the number in a message is
        // the line's place in the file.
        ++number;
        // A '#' starts a comment only at the front of a line; further on it is part of the value.
        if (line.empty() || line[0] == '#') continue;
        const std::string where = file + ", line " + std::to_string(number) + ": ";
        const std::size_t eq = line.find('=');
        const std::string name = Trimmed(std::string_view(line).substr(0, eq));
        // Such a name would get two more dashes below and come out as an unknown option like
        // "----update".
        if (name.starts_with("-"))
            return where + "wants an option's long name without its dashes: '" + dos::PrintableText(line) + "'";
        // The drives have a file of their own; help and version are no settings.
        if (name == "drive") return where + "drives are saved in " + dos::DriveTableFile() + ", not here";
        // TakeOption would accept these names, so they have to be turned away before it is called.
        if (name == "help" || name == "version" || name == "mirror" || name == "mirror-all" || name == "to" ||
            name == "quiet")
            return where + "--" + name + " is no setting";
        std::vector<std::string> arg{"--" + name};
        // Name and value travel as one argument, so blanks inside the value survive. "log = a b"
        // becomes "--log=a b", a bare "log" is told that it needs a value, and "log =" that it
        // wants a file.
        if (eq != std::string::npos) arg[0] += "=" + Trimmed(std::string_view(line).substr(eq + 1));
        std::size_t first = 0;
        // Only there to satisfy TakeOption; it stays empty, since drive was refused above.
        std::vector<dos::DriveMapping> noDrives;
        if (const std::string wrong = TakeOption(arg, first, options, noDrives); !wrong.empty())
            return where + dos::PrintableText(wrong);
    }
    return {};
}

}  // namespace

std::string SettingsFile() { return dos::ConfigFile("quorvane.conf"); }

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    LaunchOptions settings;
    const std::string settingsError = ApplySettings(SettingsFile(), settings);
    // The settings are for the menus too; only the command line's refuse a
    // mirror without them.
    settings.menusOnly.clear();
    // A failing line leaves the settings half applied, so they are dropped and the arguments are
    // read on top of the defaults.
    CommandLine commandLine = Parse(args, settingsError.empty() ? settings : LaunchOptions{});
    // --help and --version answer even when the settings are wrong.
    if (commandLine.options && (commandLine.options->showHelp || commandLine.options->showVersion)) return commandLine;
    // When both the settings and the arguments are wrong, the settings are reported first.
    if (!settingsError.empty()) return Failure(settingsError);
    return commandLine;
}

// Limits and defaults are written out as text here. A change to kLargestDelayScale, to
// qv::kLargestMaxDirs or to a default in LaunchOptions has to be repeated by hand.
std::string HelpText() {
    return "Usage: quorvane [--drive L=DIR]... [--delay-scale X]\n"
           "                [--sound bell|off|tone|wav:FILE] [--mono] [--colour]\n"
           "                [--max-dirs N] [--update] [--log FILE]\n"
           "       quorvane --mirror L:\\DIR [--mirror L:\\DIR]... | --mirror-all[=L:]\n"
           "                --to L:[\\DIR] [--quiet] [--drive L=DIR]... [--max-dirs N]\n"
           "                [--update] [--log FILE]\n"
           "Mirrors and removes directory trees on an 80 x 25 text screen.\n"
           "\n"
           "  --drive L=DIR      drive letter L stands for the host directory DIR, or for\n"
           "                     the FAT disk image file DIR; may be repeated (default:\n"
           "                     the lines L=DIR of ~/.config/quorvane/drives, else C:\n"
           "                     is the current directory)\n"
           "  --delay-scale X    pauses last X times as long, X from 0 to 100; 0 skips them\n"
           "                     (default 1); below 1, the box at the end of a mirror and\n"
           "                     the LIST FULL notice wait for a key instead\n"
           "  --sound bell|off   tones ring the terminal bell, or stay silent (default bell)\n"
           "  --sound tone       tones sound at their pitch and length on the sound device\n"
           "                     (ALSA's default; the bell when there is none)\n"
           "  --sound wav:FILE   tones are written to the WAV file FILE, timed as if\n"
           "                     every pause lasted its full length\n"
           "  --mono             the screens without colours, as on a monochrome display\n"
           "  --colour           colours even when NO_COLOR is set\n"
           "  --max-dirs N       a directory list holds up to N directories, 1 to 9999;\n"
           "                     a scan that finds more says so (default 253)\n"
           "  --update           a mirror passes over a file whose copy has its size,\n"
           "                     date, time and attributes already\n"
           "  --log FILE         every mirror appends to FILE a line for each file copied,\n"
           "                     passed over or not copied, and its figures (man quorvane)\n"
           "  --mirror L:\\DIR    mirror without the screens: tags DIR and every directory\n"
           "                     below it, as the tag browser would; may be repeated\n"
           "  --mirror-all[=L:]  mirror without the screens every directory of drive L:\n"
           "                     (default C:), as Grab All\n"
           "  --to L:[\\DIR]      the target drive, and its first-level directory DIR as\n"
           "                     the target picker picks it\n"
           "  --quiet            of the mirror's records on standard output, the summary\n"
           "                     only\n"
           "  -h, --help         show this text and exit\n"
           "  -V, --version      show the version and exit\n"
           "\n"
           "Options can be kept in ~/.config/quorvane/quorvane.conf, one a line by its\n"
           "long name without the dashes (delay-scale = 0, update, # comments); the\n"
           "command line comes after them. Drives are kept in the drives file instead.\n"
           "\n"
           "The environment variable ESCDELAY sets how many milliseconds after Esc\n"
           "the program waits for the rest of a key's escape sequence (default 25);\n"
           "NO_COLOR, set and not empty, has the screens without colours.\n"
           "The mirror without the screens exits with 0 when every file was copied or\n"
           "passed over unchanged, 23 when some were not, 2 for a bad command line, 3\n"
           "when the source drive and 4 when the target drive cannot be entered, 5 when\n"
           "another mirror holds the target drive, 128 + signal after an ending signal.\n"
           "Keys, drives, exit codes and files: man quorvane.\n";
}

// QUORVANE_VERSION has to be a macro that expands to a string literal, as it is joined to its
// neighbours at compile time.
std::string VersionText() { return "quorvane " QUORVANE_VERSION "\n"; }

}  // namespace app
