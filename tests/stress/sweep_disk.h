#pragma once
// The drives of a fault sweep: planted with files of their own content and
// date, and seen by the checks as every file with its content, time and
// attributes, every directory, and the temporary copies apart.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/drive.h"
#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_file.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/stress/storm.h"

namespace sweep {

namespace fs = std::filesystem;

struct FileState {
    std::string content;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    uint8_t attributes = 0;  // as the drive reports them
    bool operator==(const FileState&) const = default;
};

// The same bytes with the same date: what a complete copy carries.
inline bool SameData(const FileState& a, const FileState& b) {
    return a.content == b.content && a.mtimeSec == b.mtimeSec;
}

inline std::string ParentOf(const std::string& rel) {
    const size_t at = rel.rfind('/');
    return at == std::string::npos ? "" : rel.substr(0, at);
}

inline std::string NameOf(const std::string& rel) { return rel.substr(rel.rfind('/') + 1); }

// One drive's tree, by paths from its root ("A/B/F.TXT"); temporary copies
// are kept apart from the files.
struct Tree {
    std::map<std::string, FileState> files;
    std::set<std::string> dirs;
    std::vector<std::string> temporaries;
};

inline std::string ReadWhole(const fs::path& p, size_t size) {
    std::string content(size, '\0');
    std::ifstream in(p, std::ios::binary);
    in.read(content.data(), static_cast<std::streamsize>(size));
    content.resize(static_cast<size_t>(in.gcount()));
    return content;
}

// What the host holds under root; what cannot be read goes to problems.
inline Tree Capture(const fs::path& root, std::vector<std::string>& problems) {
    Tree tree;
    const std::unique_ptr<dos::Drive> drive = dos::MakeHostDrive(root.string());
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const fs::path rel = fs::relative(e.path(), root);
        if (e.is_directory()) {
            tree.dirs.insert(rel.generic_string());
            continue;
        }
        if (dos::host::IsTemporaryName(rel.filename().string())) {
            tree.temporaries.push_back(rel.generic_string());
            continue;
        }
        struct stat st {};
        dos::DrivePath path;
        for (const fs::path& part : rel) path.push_back(part.string());
        dos::DriveEntry entry;
        if (::lstat(e.path().c_str(), &st) != 0 || drive->Stat(path, entry) != dos::DriveError::Ok) {
            problems.push_back("cannot read " + e.path().string());
            continue;
        }
        FileState f;
        f.content = ReadWhole(e.path(), static_cast<size_t>(st.st_size));
        f.mtimeSec = st.st_mtim.tv_sec;
        f.mtimeNsec = st.st_mtim.tv_nsec;
        f.attributes = entry.attr;
        tree.files[rel.generic_string()] = std::move(f);
    }
    return tree;
}

// Both drives and the sentinel beside them.
struct Disk {
    Tree c, d;
    stress::TreeSnapshot outside;
};

inline Disk CaptureDisk(const stress::Bench& bench, std::vector<std::string>& problems) {
    return {Capture(bench.Root('C'), problems), Capture(bench.Root('D'), problems), bench.OutsideSnapshot()};
}

struct Planted {
    char letter;
    const char* rel;
    size_t size;
    uint8_t attributes;  // 0: as the host makes it
};

// The files, each with its own content and date, and the empty
// directories ("C:DIR"), on drives just mounted; what cannot be made goes to
// problems.
inline void Plant(const stress::Bench& bench, const std::vector<Planted>& files, const std::vector<std::string>& dirs,
                  std::vector<std::string>& problems) {
    unsigned seed = 1;
    for (const Planted& f : files) {
        const fs::path host = bench.Root(f.letter) / f.rel;
        fs::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << transfer_test::Content(f.size, seed);
        if (f.attributes != 0) {
            std::string dosPath = std::string{f.letter, ':', '\\'} + f.rel;
            for (char& ch : dosPath)
                if (ch == '/') ch = '\\';
            dos::SetFileAttributes(dosPath, f.attributes);
            if (dos::DosError() != 0) problems.push_back("cannot set the attributes of " + dosPath);
        }
        // Distinct even seconds, so that a date carried to the wrong file shows.
        const int64_t mtime = transfer_test::kOldTime + 2 * seed;
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        if (::utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) problems.push_back("cannot date " + host.string());
        ++seed;
    }
    for (const std::string& dir : dirs) fs::create_directories(bench.Root(dir.front()) / dir.substr(2));
    std::ofstream(bench.Outside() / "SENTINEL.TXT") << "outside the drives";
    fs::create_directories(bench.Outside() / "DIR");
    std::ofstream(bench.Outside() / "DIR" / "INNER.TXT") << "deeper outside";
}

}  // namespace sweep
