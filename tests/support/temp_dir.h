#pragma once
// A host directory for one test, removed with everything in it afterwards.
// It lives under /var/tmp, which (unlike a tmpfs /tmp) normally keeps
// extended attributes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::path(Base()) / "quorvane-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // Give write permission back first, so read-only fixtures go too.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

    void MakeDirs(const std::string& rel) const { std::filesystem::create_directories(path_ / rel); }
    void WriteFile(const std::string& rel, const std::string& content) const {
        std::filesystem::create_directories((path_ / rel).parent_path());
        std::ofstream(path_ / rel, std::ios::binary) << content;
    }

private:
    static std::string Base() {
        const char* env = std::getenv("QUORVANE_TEST_TMP");
        if (env && *env) return env;
        return std::filesystem::is_directory("/var/tmp") ? "/var/tmp"
                                                         : std::filesystem::temp_directory_path().string();
    }
    std::filesystem::path path_;
};

}  // namespace testing_support
