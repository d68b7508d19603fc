#pragma once
// Where a host directory lies in its file system, whatever mount it is
// reached through: two paths name the same place when their devices match
// and their paths inside that file system do, a bind mount included.
#include <optional>
#include <string>

namespace dos::host {

struct HostPlace {
    std::string device;  // "major:minor"
    std::string path;    // from the file system's own root
};

// The place of a directory given by its real path; none where the mount
// table cannot tell it.
std::optional<HostPlace> PlaceOf(const std::string& realPath);

}  // namespace dos::host
