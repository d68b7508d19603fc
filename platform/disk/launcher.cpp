#include "platform/disk/launcher.h"

#include <filesystem>
#include <system_error>

#include "platform/disk/host_place.h"

namespace dos {
namespace {

DriveCheck Failure(std::string message) { return {std::nullopt, std::move(message)}; }

std::string DriveName(char letter) { return std::string(1, letter) + ":"; }

// True when inner is outer or lies below it; both are real paths.
bool Contains(const std::string& outer, const std::string& inner) {
    if (outer == inner || outer == "/") return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// Where a drive's directory lies in its file system: a bind mount reaches
// the same place under another path.
struct Place {
    std::string device;
    std::string path;
};

Place PlaceOf(const std::string& real) {
    if (auto place = host::PlaceOf(real)) return {place->device, place->path};
    return {"", real};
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

}  // namespace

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
        const auto real = RealDirectory(d.hostDir, why);
        if (!real) return Failure("drive " + DriveName(d.letter) + ", " + d.hostDir + ": " + why);
        const Place place = PlaceOf(*real);
        for (size_t i = 0; i < drives.size(); ++i) {
            const DriveMapping& other = drives[i];
            const Place& otherPlace = places[i];
            const bool sameFs = place.device == otherPlace.device;
            if (other.hostDir == *real || (sameFs && place.path == otherPlace.path)) {
                return Failure("drives " + DriveName(other.letter) + " and " + DriveName(d.letter) +
                               " are the same directory, " + *real);
            }
            const DriveMapping mapped{d.letter, *real};
            if (Contains(other.hostDir, *real) || (sameFs && Contains(otherPlace.path, place.path)))
                return Nested(mapped, other);
            if (Contains(*real, other.hostDir) || (sameFs && Contains(place.path, otherPlace.path)))
                return Nested(other, mapped);
        }
        drives.push_back({d.letter, *real});
        places.push_back(place);
    }
    return {drives, {}};
}

}  // namespace dos
