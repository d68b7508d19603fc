/*
 * Turns drive letters and host paths into a list in which no drive shares a directory or image
 * with another or lies inside one. CheckDrives resolves each mapping in turn and compares it with
 * those already accepted. Overlap is judged both by real path and by place in the file system, so
 * that a mount does not hide it. WriteRefused and OverlapNow work on the finished list: the first
 * tests a file against it, the second resolves its paths again, and GuardDriveChecks installs the
 * second for later drive checks.
 */
#include "platform/launch/launcher.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/disk/dos.h"
#include "platform/disk/fat/fat_drive.h"
#include "platform/disk/host/host_place.h"

namespace dos {
namespace {

DriveCheck Failure(std::string message) { return {std::nullopt, std::move(message)}; }

std::string DriveName(char letter) { return std::string(1, letter) + ":"; }

// True when inner is outer or lies below it; both are real paths.
bool Contains(const std::string& outer, const std::string& inner) {
    // The root is a case of its own because it already ends in a slash. Otherwise a slash must
    // follow the prefix: /srv/dos holds /srv/dos/games but not /srv/dos2, where the next character
    // is '2'.
    if (outer == inner || outer == "/") return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// Where a drive's directory lies in its file system: a bind mount reaches
// the same place under another path.
struct Place {
    std::string device;
    std::string path;
};

// When no place is found, the device is empty and the path is the real one; two such places
// compare just as their paths do.
Place PlaceOf(const std::string& real) {
    if (auto place = host::PlaceOf(real)) return {place->device, place->path};
    return {"", real};
}

// inner (a real path, and its place) is outer or lies below it, by its path
// or, on one file system, by where a mount reaches it.
bool Within(const std::string& outer, const Place& outerPlace, const std::string& inner, const Place& innerPlace) {
    // With one device and the places /a and /a/sub, the second lies within the first even if its
    // real path is /mnt/sub.
    return Contains(outer, inner) ||
           (outerPlace.device == innerPlace.device && Contains(outerPlace.path, innerPlace.path));
}

DriveCheck Nested(const DriveMapping& inner, const DriveMapping& outer) {
    return Failure("drive " + DriveName(inner.letter) + " (" + inner.hostDir + ") lies inside drive " +
                   DriveName(outer.letter) + " (" + outer.hostDir + ")");
}

// The directory's real path, or the reason it has none.
std::optional<std::string> RealDirectory(const std::filesystem::path& dir, std::string& why) {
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
std::optional<DriveCheck> AddImage(const DriveMapping& image, std::vector<DriveMapping>& drives,
                                   std::vector<Place>& places) {
    const Place place = PlaceOf(image.hostDir);
    for (size_t i = 0; i < drives.size(); ++i) {
        const DriveMapping& other = drives[i];
        if (other.image) {
            std::error_code ec;
            // equivalent compares the files themselves, so two hard links to one image count as
            // the same. On an error it returns false and the loop goes on.
            if (std::filesystem::equivalent(other.hostDir, image.hostDir, ec))
                return Failure("drives " + DriveName(other.letter) + " and " + DriveName(image.letter) +
                               " are the same image, " + image.hostDir);
        } else if (Within(other.hostDir, places[i], image.hostDir, place)) {
            return Nested(image, other);
        }
    }
    std::string why;
    // The drive is made only to learn whether it can be; the result is not kept.
    if (!MakeImageDrive(image.hostDir, why))
        return Failure("drive " + DriveName(image.letter) + ", " + image.hostDir +
                       ": not a directory, and not a disk image the program can use: " + why);
    drives.push_back(image);
    places.push_back(place);
    return std::nullopt;
}

}  // namespace

std::string WriteRefused(const std::string& path, const std::vector<DriveMapping>& drives) {
    const std::filesystem::path file(path);
    std::string why;
    // The file may not exist yet, so only its directory is resolved. A bare name such as run.log
    // has no parent and is looked up in ".".
    const auto dir = RealDirectory(file.has_parent_path() ? file.parent_path() : ".", why);
    if (!dir) return why;
    const std::string real = *dir + (*dir == "/" ? "" : "/") + file.filename().string();
    // Lines written to a terminal, a FIFO or a device would go where no log
    // is kept (the screen itself, for /dev/tty).
    std::error_code kind;
    const std::filesystem::file_status status = std::filesystem::status(real, kind);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return "not a regular file";
    const Place place = PlaceOf(*dir);
    for (const DriveMapping& d : drives) {
        std::error_code ec;
        // An image is compared with the file itself, a directory drive with the file's directory.
        // Within compares text, so hostDir must be a real path, as CheckDrives leaves it.
        if (d.image ? std::filesystem::equivalent(real, d.hostDir, ec)
                    : Within(d.hostDir, PlaceOf(d.hostDir), *dir, place))
            return "it lies in drive " + DriveName(d.letter);
    }
    return "";
}

std::string OverlapNow(char letter, const std::vector<DriveMapping>& drives) {
    const auto self =
        std::find_if(drives.begin(), drives.end(), [&](const DriveMapping& d) { return d.letter == letter; });
    if (self == drives.end()) return "";
    std::error_code ec;
    // Resolved afresh, since links and mounts may have changed after the list was made.
    const std::string real = std::filesystem::canonical(self->hostDir, ec).string();
    if (ec) return "";
    const Place place = PlaceOf(real);
    for (const DriveMapping& other : drives) {
        if (other.letter == letter) continue;
        const std::string otherReal = std::filesystem::canonical(other.hostDir, ec).string();
        if (ec) continue;
        const Place otherPlace = PlaceOf(otherReal);
        bool overlap = false;
        // An image can only be the inner side, as nothing lies below a file. Two directories are
        // tried both ways, since either may hold the other.
        if (self->image && other.image)
            overlap = std::filesystem::equivalent(real, otherReal, ec);
        else if (self->image)
            overlap = Within(otherReal, otherPlace, real, place);
        else if (other.image)
            overlap = Within(real, place, otherReal, otherPlace);
        else
            overlap = Within(real, place, otherReal, otherPlace) || Within(otherReal, otherPlace, real, place);
        if (overlap)
            return "drives " + DriveName(letter) + " (" + real + ") and " + DriveName(other.letter) + " (" +
                   otherReal + ") overlap";
    }
    return "";
}

void GuardDriveChecks(std::vector<DriveMapping> drives) {
    // The closure owns the list because it outlives this call. It gives true when OverlapNow finds
    // nothing, which includes a letter not in the list and a directory that cannot be resolved.
    SetDriveCheckGuard([drives = std::move(drives)](char letter) { return OverlapNow(letter, drives).empty(); });
}

DriveCheck CheckDrives(const std::vector<DriveMapping>& given) {
    std::vector<DriveMapping> drives;
    std::string why;
    if (given.empty()) {
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        if (ec) return Failure("the current directory: " + ec.message());
        const auto real = RealDirectory(current, why);
        if (!real) return Failure("the current directory: " + why);
        drives.push_back({'C', *real});
        return {drives, {}};
    }
    std::vector<Place> places;
    for (const DriveMapping& d : given) {
        std::error_code ec;
        // status follows symbolic links, so a link to an image counts as an image. If it fails,
        // neither test below matches and RealDirectory supplies the reason.
        const std::filesystem::file_status kind = std::filesystem::status(d.hostDir, ec);
        if (std::filesystem::is_block_file(kind))
            return Failure("drive " + DriveName(d.letter) + ", " + d.hostDir +
                           ": a block device, which is not supported");
        if (std::filesystem::is_regular_file(kind)) {
            const std::filesystem::path image = std::filesystem::canonical(d.hostDir, ec);
            if (ec) return Failure("drive " + DriveName(d.letter) + ", " + d.hostDir + ": " + ec.message());
            if (std::optional<DriveCheck> refused = AddImage({d.letter, image.string(), true}, drives, places))
                return *refused;
            continue;
        }
        const auto real = RealDirectory(d.hostDir, why);
        if (!real) return Failure("drive " + DriveName(d.letter) + ", " + d.hostDir + ": " + why);
        const Place place = PlaceOf(*real);
        for (size_t i = 0; i < drives.size(); ++i) {
            const DriveMapping& other = drives[i];
            const Place& otherPlace = places[i];
            // An image accepted earlier may lie in a directory given later, an order AddImage does
            // not cover.
            if (other.image) {
                if (Within(*real, place, other.hostDir, otherPlace)) return Nested(other, {d.letter, *real});
                continue;
            }
            // Has to come before the Within tests, which also hold for equal directories and would
            // report one as inside the other.
            if (other.hostDir == *real || (place.device == otherPlace.device && place.path == otherPlace.path)) {
                return Failure("drives " + DriveName(other.letter) + " and " + DriveName(d.letter) +
                               " are the same directory, " + *real);
            }
            const DriveMapping mapped{d.letter, *real};
            // Either may be the outer one: with C on /srv/dos and then D on /srv, this test fails
            // and the next reports C inside D.
            if (Within(other.hostDir, otherPlace, *real, place)) return Nested(mapped, other);
            if (Within(*real, place, other.hostDir, otherPlace)) return Nested(other, mapped);
        }
        // Both lists grow together, here as in AddImage, because places[i] is read as the place of
        // drives[i].
        drives.push_back({d.letter, *real});
        places.push_back(place);
    }
    return {drives, {}};
}

}  // namespace dos
