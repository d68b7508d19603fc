/*
 * Treats list entries as plain text: depth is a count of backslashes, and subtrees are found from
 * depths alone.
 */
#include "lists/dir_list.h"

#include <algorithm>

namespace qv {

int Depth(std::string_view entry) { return static_cast<int>(std::count(entry.begin(), entry.end(), '\\')); }

DirEntry ReadEntry(std::string_view entry) {
    const std::string_view path = Untagged(entry);
    const size_t bare = std::min<size_t>(path.size(), 2);  // after the drive letter and colon
    // "*C:\UTIL" gives tagged, 'C' and "\UTIL". The cap at the path's size keeps substr from
    // throwing on an entry shorter than two characters.
    return {IsTagged(entry), path.empty() ? '\0' : path.front(), std::string(path.substr(bare))};
}

int SubtreeEnd(const DirList& list, int i, int next) {
    const int depth = Depth(list[i]);
    int j = i + 1;
    while (j < next && Depth(list[j]) > depth) ++j;
    return j;
}

DirFigures LeftOutFigures(const std::vector<DirList::LeftOut>& leftOut) {
    DirFigures all;
    for (const DirList::LeftOut& tree : leftOut) {
        all.dirs += tree.figures.dirs;
        all.files += tree.figures.files;
    }
    return all;
}

void CopyEntries(const DirList& from, DirList& to, int next) {
    // Indexing is unchecked, so both lists need at least next entries.
    for (int i = 1; i < next; ++i) {
        to[i] = from[i];
        to.identity[static_cast<size_t>(i)] = from.identity[static_cast<size_t>(i)];
    }
    to.leftOut = from.leftOut;
}

}  // namespace qv
