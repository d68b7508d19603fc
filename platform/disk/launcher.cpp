/*
 * Turns the program's arguments into launch options, with drives resolved to real paths, or into
 * an error text. ParseCommandLine reads the options first and touches the drives' paths only once
 * all of them are well formed. With no --drive it goes through FromSavedDrives, which calls
 * ParseCommandLine again with the saved entries added, and without entries it maps C: to the
 * current directory. Each given drive is checked against those accepted before it, by real path
 * and by place in the file system. The lists of drives and places grow together, so one index
 * means the same drive in both.
 */
#include "platform/disk/launcher.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/disk/drive_table.h"
#include "platform/disk/fat_drive.h"
#include "platform/disk/host_place.h"

namespace dos {
namespace {

// No options marks the failure; callers pass the result on as it is.
CommandLine Failure(std::string message) { return {std::nullopt, std::move(message)}; }

std::string DriveName(char letter) { return std::string(1, letter) + ":"; }

// Plain ASCII ranges, independent of the locale. ParseCommandLine's upper-casing by clearing one
// bit is right only for letters that pass here.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when inner is outer or lies below it; both are real paths.
bool Contains(const std::string& outer, const std::string& inner) {
    // The root needs its own case: for "/" and "/home" the character after the outer path is "h",
    // not a slash, so the test below would fail.
    if (outer == inner || outer == "/") return true;
    // The slash must follow the outer path, or "/home/me" would seem to hold "/home/melon", whose
    // character at index 8 is "l".
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// Where a drive's directory lies in its file system: a bind mount reaches
// the same place under another path.
struct Place {
    std::string device;
    std::string path;
};

// Paths whose place is not known get one common device and their real path, so that two of them
// are still compared, by real path.
Place PlaceOf(const std::string& real) {
    if (auto place = host::PlaceOf(real)) return {place->device, place->path};
    return {"", real};
}

// The order of the arguments matters: the drive that lies inside comes first, whichever of the two
// was given first.
CommandLine Nested(const DriveMapping& inner, const DriveMapping& outer) {
    return Failure("drive " + DriveName(inner.letter) + " (" + inner.hostDir + ") lies inside drive " +
                   DriveName(outer.letter) + " (" + outer.hostDir + ")");
}

std::optional<double> ParseDelayScale(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "2x" leaves ptr short of end and
    // is refused, as is empty text through ec. It also reads "inf" and "nan", hence the test for a
    // finite value; no comparison with a limit would catch "nan".
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0 || value > kLargestDelayScale)
        return std::nullopt;
    return value;
}

std::optional<int> ParseMaxDirs(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // "12.5" stops at the point and is refused; a number too large for int comes back as an error
    // in ec, not as a wrapped value.
    if (ec != std::errc() || ptr != end || value < 1 || value > kLargestMaxDirs) return std::nullopt;
    return value;
}

// The directory's real path, or the reason it has none.
std::optional<std::string> RealDirectory(const std::filesystem::path& dir, std::string& why) {
    // The error_code forms report a failure without throwing. why is written only on failure.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(dir, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    if (!std::filesystem::is_directory(real, ec)) {
        why = "not a directory";
        return std::nullopt;
    }
    return real.string();
}

// An image is recognised here, so that a file the program cannot use ends
// the start with its reason; it may be mapped once and lie in no drive's
// directory, where that drive could write it.
CommandLine AddImage(const DriveMapping& image, std::vector<DriveMapping>& drives, std::vector<Place>& places) {
    // The caller passes a canonical path, which the comparisons by prefix rely on.
    const Place place = PlaceOf(image.hostDir);
    for (size_t i = 0; i < drives.size(); ++i) {
        const DriveMapping& other = drives[i];
        const bool sameFs = place.device == places[i].device;
        if (other.image) {
            std::error_code ec;
            // Compares the files themselves, not their names, so a second hard link to one image
            // is found too.
            if (std::filesystem::equivalent(other.hostDir, image.hostDir, ec))
                return Failure("drives " + DriveName(other.letter) + " and " + DriveName(image.letter) +
                               " are the same image, " + image.hostDir);
        } else if (Contains(other.hostDir, image.hostDir) || (sameFs && Contains(places[i].path, place.path))) {
            return Nested(image, other);
        }
    }
    std::string why;
    // What is made here is dropped at once; only whether it could be made, and the reason if not,
    // counts.
    if (!MakeImageDrive(image.hostDir, why))
        return Failure("drive " + DriveName(image.letter) + ", " + image.hostDir +
                       ": not a directory, and not a disk image the program can use: " + why);
    drives.push_back(image);
    places.push_back(place);
    // Success is an empty error, with no options set either: the caller must test error here, not
    // options.
    return {};
}

// The map of the saved drive table, its entries given as --drive options
// after the arguments, so that they face the same checks; nothing when the
// table has no entry. A failure names the line of the entry that brings it.
std::optional<CommandLine> FromSavedDrives(const std::vector<std::string>& args) {
    const DriveTable table = ReadDriveTable(DriveTableFile());
    // A table with an error ends the start; it does not fall back to the current directory as an
    // empty one does.
    if (!table.error.empty()) return Failure(table.error);
    if (table.drives.empty()) return std::nullopt;
    std::vector<std::string> withDrives = args;
    CommandLine commandLine;
    // The whole line is parsed again after each entry added. The entries before it have passed
    // already, so a new failure belongs to the one just added; with three entries the parse runs
    // with one, two and three drives, and the last result is returned. The added --drive also
    // keeps the inner call from coming back here.
    for (const SavedDrive& saved : table.drives) {
        withDrives.insert(withDrives.end(), {"--drive", std::string(1, saved.letter) + "=" + saved.path});
        commandLine = ParseCommandLine(withDrives);
        if (!commandLine.options) return Failure(Origin(table, saved) + ": " + PrintableText(commandLine.error));
    }
    return commandLine;
}

}  // namespace

// Options are read from left to right. A repeated option replaces the earlier value, except
// --drive, which adds a drive and refuses a letter used before.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    LaunchOptions options;
    std::vector<DriveMapping> given;  // directories as written
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") {
            // Returns at once, so what follows is not looked at: "--help --bogus" shows the help,
            // while "--bogus --help" fails.
            options.showHelp = true;
            return {options, {}};
        }
        if (arg == "--version") {
            options.showVersion = true;
            return {options, {}};
        }
        if (arg == "--update") {
            options.update = true;
            continue;
        }
        if (arg == "--mono" || arg == "--colour") {
            options.colour = arg == "--mono" ? ColourOption::Mono : ColourOption::Colour;
            continue;
        }
        if (!arg.starts_with("--")) return Failure("unexpected argument '" + arg + "'");
        const std::size_t eq = arg.find('=');
        // Without "=" eq is npos and the name is the whole argument. An option that takes no value
        // is refused when given one: "--mono=1" is not among the names below.
        const std::string name = arg.substr(0, eq);
        if (name != "--drive" && name != "--delay-scale" && name != "--sound" && name != "--max-dirs") {
            return Failure("unknown option '" + arg + "'");
        }
        std::string value;
        if (eq != std::string::npos) {
            // Only the first "=" splits, so "--drive=C=/home/me" gives the value "C=/home/me".
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, even with leading dashes, and the
            // loop then passes over it.
            value = args[++i];
        } else {
            return Failure(name + " needs a value");
        }

        if (name == "--drive") {
            // Three characters are the least: letter, "=" and one character of path.
            if (value.size() < 3 || !IsAsciiLetter(value[0]) || value[1] != '=') {
                return Failure("--drive wants a letter and a directory, as in C=/home/me: '" + value + "'");
            }
            // Clearing bit 0x20 makes "c" (0x63) into "C" (0x43), so "c=" and "C=" count as the
            // same drive below.
            const char letter = static_cast<char>(value[0] & ~0x20);
            for (const DriveMapping& d : given) {
                if (d.letter == letter) return Failure("drive " + DriveName(letter) + " is given twice");
            }
            given.push_back({letter, value.substr(2)});
        } else if (name == "--delay-scale") {
            const auto scale = ParseDelayScale(value);
            if (!scale) return Failure("--delay-scale wants a number from 0 to " + std::to_string(kLargestDelayScale) + ": '" +
                                      value + "'");
            options.delayScale = *scale;
        } else if (name == "--max-dirs") {
            const auto maxDirs = ParseMaxDirs(value);
            if (!maxDirs) return Failure("--max-dirs wants a whole number from 1 to " + std::to_string(kLargestMaxDirs) +
                                        ": '" + value + "'");
            options.maxDirs = *maxDirs;
        } else if (value == "bell" || value == "off" || value == "tone") {
            // Only --sound is left at this point.
            options.sound = value == "bell" ? SoundMode::Bell : value == "off" ? SoundMode::Off : SoundMode::Tone;
            // Forgets the file of an earlier wav: value, which this one replaces.
            options.soundFile.clear();
        } else if (value.starts_with("wav:") && value.size() > 4) {
            // "wav:" without a file name fails the length test and ends in the error below.
            options.sound = SoundMode::Wav;
            options.soundFile = value.substr(4);
        } else {
            return Failure("--sound wants bell, off, tone or wav:FILE: '" + value + "'");
        }
    }

    std::string why;
    if (given.empty()) {
        // The saved map is a complete result, since args were parsed again with it; its failure is
        // returned too.
        if (auto saved = FromSavedDrives(args)) return *saved;
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        if (ec) return Failure("the current directory: " + ec.message());
        const auto real = RealDirectory(current, why);
        if (!real) return Failure("the current directory: " + why);
        options.drives.push_back({'C', *real});
        return {options, {}};
    }
    std::vector<Place> places;
    for (const DriveMapping& d : given) {
        std::error_code ec;
        // The error is not examined: a missing path is neither a block device nor a regular file,
        // and RealDirectory below gives the reason.
        const std::filesystem::file_status kind = std::filesystem::status(d.hostDir, ec);
        if (std::filesystem::is_block_file(kind))
            return Failure("drive " + DriveName(d.letter) + ", " + d.hostDir + ": a block device, which is not supported");
        if (std::filesystem::is_regular_file(kind)) {
            const std::filesystem::path image = std::filesystem::canonical(d.hostDir, ec);
            if (ec) return Failure("drive " + DriveName(d.letter) + ", " + d.hostDir + ": " + ec.message());
            if (CommandLine refused = AddImage({d.letter, image.string(), true}, options.drives, places);
                !refused.error.empty())
                return refused;
            continue;
        }
        const auto real = RealDirectory(d.hostDir, why);
        if (!real) return Failure("drive " + DriveName(d.letter) + ", " + d.hostDir + ": " + why);
        const Place place = PlaceOf(*real);
        for (size_t i = 0; i < options.drives.size(); ++i) {
            const DriveMapping& other = options.drives[i];
            const Place& otherPlace = places[i];
            if (other.image) {
                // The reverse of the test in AddImage, for an image given before the directory
                // that holds it, so the order of the options does not matter.
                if (Contains(*real, other.hostDir) || (place.device == otherPlace.device && Contains(place.path, otherPlace.path)))
                    return Nested(other, {d.letter, *real});
                continue;
            }
            const bool sameFs = place.device == otherPlace.device;
            // Equality comes first because Contains is true for equal paths as well, and the
            // message would then speak of nesting.
            if (other.hostDir == *real || (sameFs && place.path == otherPlace.path)) {
                return Failure("drives " + DriveName(other.letter) + " and " + DriveName(d.letter) +
                               " are the same directory, " + *real);
            }
            const DriveMapping mapped{d.letter, *real};
            // With /srv/a bind-mounted on /mnt/a, the real paths /srv/a and /mnt/a/sub share no
            // prefix; only their places on the same device show that one holds the other.
            if (Contains(other.hostDir, *real) || (sameFs && Contains(otherPlace.path, place.path)))
                return Nested(mapped, other);
            if (Contains(*real, other.hostDir) || (sameFs && Contains(place.path, otherPlace.path)))
                return Nested(other, mapped);
        }
        // Added only after the checks against all earlier drives have passed, to both lists at
        // once.
        options.drives.push_back({d.letter, *real});
        places.push_back(place);
    }
    return {options, {}};
}

// The limits and defaults are written out in this text, while the parsers test kLargestDelayScale
// and kLargestMaxDirs: change them together.
std::string HelpText() {
    return "Usage: quorvane [--drive L=DIR]... [--delay-scale X]\n"
           "                [--sound bell|off|tone|wav:FILE] [--mono] [--colour]\n"
           "                [--max-dirs N] [--update]\n"
           "Mirrors and removes directory trees on an 80 x 25 text screen.\n"
           "\n"
           "  --drive L=DIR      drive letter L stands for the host directory DIR, or for\n"
           "                     the FAT disk image file DIR; may be repeated (default:\n"
           "                     the lines L=DIR of ~/.config/quorvane/drives, else C:\n"
           "                     is the current directory)\n"
           "  --delay-scale X    pauses last X times as long, X from 0 to 100; 0 skips them\n"
           "                     (default 1)\n"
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
           "  --help             show this text and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "The environment variable ESCDELAY sets how many milliseconds after Esc\n"
           "the program waits for the rest of a key's escape sequence (default 25);\n"
           "NO_COLOR, set and not empty, has the screens without colours.\n"
           "Keys, drives, exit codes and files: man quorvane.\n";
}

// QUORVANE_VERSION must be a string literal, since the compiler joins it to its neighbours.
std::string VersionText() { return "quorvane " QUORVANE_VERSION "\n"; }

}  // namespace dos
