#pragma once
// FAT disk images for tests, made and checked by the standard tools:
// mkfs.fat makes them, mtools fills and reads them, fsck.fat judges them.
// mtools reads its settings from a file of the test's own (code page 437),
// and TZ is fixed, so that every side agrees on names and times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/drive.h"
#include "platform/disk/fat/fat_drive.h"
#include "tests/support/temp_dir.h"

namespace fat_test {

namespace fs = std::filesystem;

struct Shell {
    int code = -1;
    std::string out;  // stdout and stderr
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A whole file, read in one go (images are large for a byte-wise read).
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline Shell Sh(const std::string& command) {
    Shell r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The image's volume for mtools: the file, or its partition at an offset.
struct Image {
    std::string path;
    uint64_t offset = 0;
    std::string M() const { return Quote(offset == 0 ? path : path + "@@" + std::to_string(offset)); }
};

class FatImageTest : public ::testing::Test {
public:
    void SetUp() override {
        UseTools(dir);
        dos::ResetDisk();
    }
    // Code page 437 for the images' short names, as the program gives it; the
    // tools' settings in a file of the test's own, and a fixed TZ.
    static void UseTools(const testing_support::TempDir& where) {
        const fs::path rc = where / "mtoolsrc";
        std::ofstream(rc) << "mtools_skip_check=1\ndefault_codepage=437\n";
        ::setenv("MTOOLSRC", rc.c_str(), 1);
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override { dos::ResetDisk(); }

    // mkfs.fat -F type -C; kb is the size in KiB.
    Image Make(int type, unsigned kb, const std::string& name = "disk.img", const std::string& extra = "") {
        Image image{(dir / name).string()};
        const Shell r = Sh("mkfs.fat -F " + std::to_string(type) + " -n QVTEST " + extra + " -C " + Quote(image.path) +
                           " " + std::to_string(kb));
        EXPECT_EQ(r.code, 0) << r.out;
        return image;
    }
    static void Tool(const std::string& command) {
        const Shell r = Sh(command);
        ASSERT_EQ(r.code, 0) << command << "\n" << r.out;
    }
    // A host file with a stamp of its own, copied in by mcopy -m.
    void Put(const Image& image, const std::string& dosPath, const std::string& content, int64_t mtime) {
        const fs::path host = dir / "put.tmp";
        std::ofstream(host, std::ios::binary) << content;
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::utimensat(AT_FDCWD, host.c_str(), times, 0);
        Tool("mcopy -m -o -i " + image.M() + " " + Quote(host.string()) + " " + Quote("::" + dosPath));
        fs::remove(host);
    }

    // Mounts the image as a drive; false with the reason in why.
    bool Mount(char letter, const Image& image, std::string* why = nullptr) {
        std::string reason;
        auto drive = dos::MakeImageDrive(image.path, reason);
        if (why) *why = reason;
        if (!drive) return false;
        dos::MountDrive(letter, std::move(drive));
        return true;
    }
    // Closes every drive as the program does at its end.
    static void Unmount() {
        EXPECT_EQ(dos::CloseDrives(), "");
        dos::ResetDisk();
    }

    // --- the oracles
    // The partition copied out where the volume is not the whole file.
    std::string Whole(const Image& image) {
        if (image.offset == 0) return image.path;
        const std::string part = (dir / "part.img").string();
        Tool("dd status=none if=" + Quote(image.path) + " of=" + Quote(part) +
             " bs=512 skip=" + std::to_string(image.offset / 512));
        return part;
    }
    void ExpectClean(const Image& image) { ExpectFsckClean(Whole(image)); }
    static void ExpectFsckClean(const std::string& path) {
        const Shell r = Sh("fsck.fat -n " + Quote(path));
        EXPECT_EQ(r.code, 0) << r.out;
    }
    // mdir -/ -a -b: one path a line, in on-disk order.
    static std::vector<std::string> Listing(const Image& image) {
        const Shell r = Sh("mdir -/ -a -b -i " + image.M() + " ::");
        std::vector<std::string> lines;
        // An empty volume is one mdir finds nothing in.
        if (r.code != 0 && r.out.find("\"::\" not found") != std::string::npos) return lines;
        EXPECT_EQ(r.code, 0) << r.out;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // mattrib -/ -X: "attribute letters  path" a line.
    static std::string Attributes(const Image& image) { return Sh("mattrib -/ -X -i " + image.M() + " ::").out; }
    // Everything copied out by mcopy -s -m -n -Q: relative path to content
    // and modification time.
    std::map<std::string, std::pair<std::string, int64_t>> CopyOut(const Image& image) {
        return CopyOutTo(image, dir / "out");
    }
    static std::map<std::string, std::pair<std::string, int64_t>> CopyOutTo(const Image& image, const fs::path& out) {
        fs::remove_all(out);
        fs::create_directory(out);
        const Shell r = Sh("cd " + Quote(out.string()) + " && mcopy -s -m -n -Q -i " + image.M() + " '::*' .");
        EXPECT_TRUE(r.code == 0 || r.out.find("No match") != std::string::npos) << r.out;
        std::map<std::string, std::pair<std::string, int64_t>> files;
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            if (!e.is_regular_file()) continue;
            const std::string content = ReadAll(e.path().string());
            struct stat st {};
            ::stat(e.path().c_str(), &st);
            files[fs::relative(e.path(), out).string()] = {content, st.st_mtime};
        }
        return files;
    }

    testing_support::TempDir dir;
};

// The three types, each on an image of a size mkfs.fat gives that type: a
// floppy, 32 MB and 600 MB.
struct Kind {
    int type;
    unsigned kb;
};
inline const auto kKinds = ::testing::Values(Kind{12, 1440}, Kind{16, 32768}, Kind{32, 614400});
inline std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
    return "Fat" + std::to_string(info.param.type);
}

// Unix time of a packed DOS stamp, in the test's TZ.
inline int64_t UnixOf(uint32_t stamp) {
    int64_t s = 0;
    EXPECT_TRUE(dos::UnixTimeFromStamp(stamp, s));
    return s;
}

}  // namespace fat_test
