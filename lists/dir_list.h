#pragma once
// A directory list for a capacity of directories: entries 1 to capacity + 1,
// each the full path of one directory ("C:\UTIL\ARC"), in depth-first
// pre-order, with the tag mark "*" at position 1 of a tagged (or picked)
// entry; the last entry is never filled by a scan. Paths are kept whole
// however long they are, so an entry always names exactly the directory
// scanned; beside each entry stands the host identity of that directory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/dos.h"

namespace qv {

inline constexpr char kTagMark = '*';

// Directories a list holds (--max-dirs): four digits fit every place a count
// or a page is drawn.
inline constexpr int kDefaultMaxDirs = 253;
inline constexpr int kLargestMaxDirs = 9999;

// Directories, and the files in them.
struct DirFigures {
    uint32_t dirs = 0;
    uint32_t files = 0;
    bool operator==(const DirFigures&) const = default;
};

// Which of the two lists, or of the two panes showing them, an operation
// works on.
enum class Side { Source, Target };

struct DirList {
    // Allocated here once; nothing resizes a list afterwards.
    explicit DirList(int capacity)
        : entry(static_cast<size_t>(capacity) + 2), identity(static_cast<size_t>(capacity) + 2) {}

    // The most directories a scan stores.
    int Capacity() const { return static_cast<int>(entry.size()) - 2; }
    // The last entry: Capacity() + 1.
    int Size() const { return static_cast<int>(entry.size()) - 1; }

    std::vector<std::string> entry;  // [0] unused
    std::vector<dos::FileIdentity> identity;
    // What the scan that filled the list met beyond its capacity: each
    // directory it found no room for, with its subtree's figures (itself
    // among the directories).
    struct LeftOut {
        std::string path;
        DirFigures figures;
        bool operator==(const LeftOut&) const = default;
    };
    std::vector<LeftOut> leftOut;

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
// All that a scan left out, its list's leftOut.
DirFigures LeftOutFigures(const std::vector<DirList::LeftOut>& leftOut);
// Entries 1 to next - 1 of from, with their identities and what its scan
// left out, into to.
void CopyEntries(const DirList& from, DirList& to, int next);

// The end of entry i's subtree in a list of entries up to next - 1: its
// descendants are entries i + 1 to the one before, those deeper than it,
// the list being in pre-order.
int SubtreeEnd(const DirList& list, int i, int next);

// The entry without its tag mark.
inline std::string_view Untagged(std::string_view entry) { return IsTagged(entry) ? entry.substr(1) : entry; }

// The parts of an entry: "*C:\UTIL\ARC" is tagged, on drive C, with the bare
// path "\UTIL\ARC" (from the root of its drive), at depth 2, named "ARC".
struct DirEntry {
    bool tagged = false;
    char drive = 0;
    std::string barePath;

    int Depth() const { return qv::Depth(barePath); }
    // The last component.
    std::string_view Name() const { return std::string_view(barePath).substr(barePath.rfind('\\') + 1); }
    // The bare path as a path from the root directory: "UTIL\ARC".
    std::string_view BelowRoot() const {
        return barePath.starts_with('\\') ? std::string_view(barePath).substr(1) : std::string_view(barePath);
    }
};
DirEntry ReadEntry(std::string_view entry);

}  // namespace qv
