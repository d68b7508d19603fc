#include "lists/dir_list.h"

#include <algorithm>

namespace qv {

int Depth(std::string_view entry) { return static_cast<int>(std::count(entry.begin(), entry.end(), '\\')); }

void CopyEntries(const DirList& from, DirList& to, int next) {
    for (int i = 1; i < next; ++i) {
        to[i] = from[i];
        to.identity[static_cast<size_t>(i)] = from.identity[static_cast<size_t>(i)];
    }
    to.leftOut = from.leftOut;
}

}  // namespace qv
