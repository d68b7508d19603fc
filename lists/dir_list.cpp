#include "lists/dir_list.h"

#include <algorithm>

namespace qv {

int Depth(std::string_view entry) { return static_cast<int>(std::count(entry.begin(), entry.end(), '\\')); }

}  // namespace qv
