#pragma once
// Extended attributes in the program's own namespace on a host file: none
// may ever be left on anything, as a copy of the file would carry them on.
#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline std::vector<std::string> ProgramXattrs(const std::filesystem::path& p) {
    std::vector<std::string> found;
    char names[4096];
    const ssize_t n = ::llistxattr(p.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n;) {
        const std::string_view name(names + at);
        if (name.starts_with("user.quorvane.")) found.emplace_back(name);
        at += static_cast<ssize_t>(name.size()) + 1;
    }
    return found;
}

}  // namespace testing_support
