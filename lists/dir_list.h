#pragma once
// A directory list: entries 1 to 254, each the full path of one directory
// ("C:\UTIL\ARC"), in depth-first pre-order, with the tag mark "*" at
// position 1 of a tagged (or picked) entry. Paths are kept whole however
// long they are, so an entry always names exactly the directory scanned;
// beside each entry stands the host identity of that directory.
#include <array>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace qv {

inline constexpr int kListEntries = 254;
inline constexpr char kTagMark = '*';

struct DirList {
    std::array<std::string, kListEntries + 1> entry;  // [0] unused
    std::array<dos::FileIdentity, kListEntries + 1> identity;

    std::string& operator[](int i) { return entry[static_cast<size_t>(i)]; }
    const std::string& operator[](int i) const { return entry[static_cast<size_t>(i)]; }
};

// The number of backslashes: 1 for a directory directly under the root.
int Depth(std::string_view entry);
// Tagged when the mark stands at position 1 (a name may hold "*" too).
inline bool IsTagged(std::string_view entry) { return !entry.empty() && entry.front() == kTagMark; }
inline void AddTag(std::string& entry) { entry.insert(entry.begin(), kTagMark); }
inline void RemoveTag(std::string& entry) {
    if (!entry.empty()) entry.erase(entry.begin());
}
// Entries 1 to next - 1 of from, with their identities, into to.
void CopyEntries(const DirList& from, DirList& to, int next);

// The entry without its tag mark.
inline std::string_view Untagged(std::string_view entry) {
    return IsTagged(entry) ? entry.substr(1) : entry;
}

}  // namespace qv
