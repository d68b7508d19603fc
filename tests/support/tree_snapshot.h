#pragma once
// What a host tree holds, to tell whether anything in it changed: per path
// its kind, permission bits, size, modification time, DOS attribute value
// and content or link target.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

using TreeSnapshot = std::map<std::string, std::string>;

inline std::string DescribeHostObject(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return "gone";
    std::ostringstream out;
    out << std::oct << st.st_mode << std::dec << " size " << st.st_size << " mtime " << st.st_mtim.tv_sec << '.'
        << st.st_mtim.tv_nsec;
    char value[256];
    const ssize_t n = ::lgetxattr(p.c_str(), "user.DOSATTRIB", value, sizeof value);
    if (n > 0) out << " dosattrib " << std::string(value, static_cast<size_t>(n));
    std::error_code ec;
    if (S_ISLNK(st.st_mode)) {
        out << " -> " << std::filesystem::read_symlink(p, ec).string();
    } else if (S_ISREG(st.st_mode)) {
        std::ifstream in(p, std::ios::binary);
        out << " content " << std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out.str();
}

// Everything under root, links not followed, that lies outside the skipped
// directories (whose insides are left out).
inline TreeSnapshot Snapshot(const std::filesystem::path& root,
                             const std::vector<std::filesystem::path>& skipped = {}) {
    namespace fs = std::filesystem;
    TreeSnapshot out;
    out["."] = DescribeHostObject(root);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        if (std::find(skipped.begin(), skipped.end(), p) != skipped.end()) {
            it.disable_recursion_pending();
            continue;
        }
        out[fs::relative(p, root).string()] = DescribeHostObject(p);
    }
    return out;
}

// The differences of two snapshots, one line each; empty when equal.
inline std::string Difference(const TreeSnapshot& before, const TreeSnapshot& after) {
    std::string out;
    for (const auto& [path, what] : before) {
        const auto now = after.find(path);
        if (now == after.end())
            out += "gone: " + path + "\n";
        else if (now->second != what)
            out += "changed: " + path + ": " + what + " -> " + now->second + "\n";
    }
    for (const auto& [path, what] : after)
        if (!before.contains(path)) out += "new: " + path + ": " + what + "\n";
    return out;
}

}  // namespace testing_support
