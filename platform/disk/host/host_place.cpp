/*
 * Asks statx for the id of the mount a path lies on, finds that mount's line in
 * /proc/self/mountinfo, and swaps the mount point at the front of the path for the mount's root
 * inside its file system.
 */
#include "platform/disk/host/host_place.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace dos::host {
namespace {

// The mount table writes a space, tab, newline and backslash in octal.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash: \040 has i = 0 and size 4, so 3 < 4 holds
        // and octal 40 gives a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

}  // namespace

std::optional<HostPlace> PlaceOf(const std::string& realPath) {
    struct statx sx {};
    // statx can succeed without filling in the mount id, so the mask is checked too.
    if (::statx(AT_FDCWD, realPath.c_str(), AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &sx) != 0 ||
        (sx.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        // id, parent id, major:minor, root inside the file system, mount point, ...
        std::istringstream fields(line);
        uint64_t id = 0, parent = 0;
        std::string device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point) || id != sx.stx_mnt_id) continue;
        root = Unescape(root);
        point = Unescape(point);
        if (realPath.compare(0, point.size(), point) != 0) return std::nullopt;
        const std::string inside = realPath.substr(point == "/" ? 0 : point.size());
        if (root == "/") return HostPlace{device, inside.empty() ? "/" : inside};
        // With /sub bound at /mnt, the path /mnt/games gives /sub + /games.
        return HostPlace{device, root + inside};
    }
    return std::nullopt;
}

}  // namespace dos::host
