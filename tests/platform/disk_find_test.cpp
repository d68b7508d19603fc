// Find first / find next: masks, order, patterns, snapshots, nesting.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tests/platform/disk_fixture.h"

namespace {

using disk_test::DiskTest;
using disk_test::Names;
namespace fs = std::filesystem;

using Names_ = std::vector<std::string>;

class DiskFindTest : public DiskTest {
protected:
    // C:\TREE holds one entry of each kind.
    void MakeTree() {
        fs::create_directories(C("TREE/SUBDIR"));
        fs::create_directories(C("TREE/HIDDIR"));
        Write(C("TREE/plain.txt"), "plain");
        Write(C("TREE/RDONLY"), "r");
        Write(C("TREE/HIDDEN.SYS"), "h");
        Write(C("TREE/SYSTEM.BIN"), "s");
        Write(C("TREE/.dotfile"), "d");
        MakeReadOnly(C("TREE/RDONLY"));
        dos::SetFileAttributes("C:\\TREE\\HIDDEN.SYS", dos::attr::Hidden | dos::attr::Archive);
        ASSERT_EQ(dos::DosError(), 0);
        dos::SetFileAttributes("C:\\TREE\\SYSTEM.BIN", dos::attr::System);
        ASSERT_EQ(dos::DosError(), 0);
        dos::SetFileAttributes("C:\\TREE\\HIDDIR", dos::attr::Hidden);
        ASSERT_EQ(dos::DosError(), 0);
    }
};

TEST_F(DiskFindTest, MasksAdmitEntriesByTheirHiddenSystemAndDirectoryBits) {
    REQUIRE_XATTR();
    MakeTree();
    const struct {
        uint8_t mask;
        Names_ names;
        const char* what;
    } cases[] = {
        // "." and ".." lead in a subdirectory; the rest is sorted bytewise.
        {0x3F,
         {".", "..", ".dotfile", "HIDDEN.SYS", "HIDDIR", "RDONLY", "SUBDIR", "SYSTEM.BIN", "plain.txt"},
         "3Fh: everything"},
        {0x2F, {".dotfile", "HIDDEN.SYS", "RDONLY", "SYSTEM.BIN", "plain.txt"}, "2Fh: no directories"},
        // Read-only and archive in the mask are ignored: plain files always come.
        {0x00, {"RDONLY", "plain.txt"}, "0: plain and read-only files"},
        {0x21, {"RDONLY", "plain.txt"}, "21h: the same"},
        {0x02, {".dotfile", "HIDDEN.SYS", "RDONLY", "plain.txt"}, "02h: hidden files too"},
        {0x04, {"RDONLY", "SYSTEM.BIN", "plain.txt"}, "04h: system files too"},
        {0x10, {".", "..", "RDONLY", "SUBDIR", "plain.txt"}, "10h: plain directories too"},
        {0x12,
         {".", "..", ".dotfile", "HIDDEN.SYS", "HIDDIR", "RDONLY", "SUBDIR", "plain.txt"},
         "12h: hidden directories too"},
        {0x08, {}, "08h alone: the volume label, which host drives lack"},
    };
    for (const auto& c : cases) EXPECT_EQ(Names("C:\\TREE\\*.*", c.mask), c.names) << c.what;
}

TEST_F(DiskFindTest, RecordsCarryAttributesTimeSizeNameAndIdentity) {
    REQUIRE_XATTR();
    MakeTree();
    dos::SearchRec rec;
    dos::FindFirst("C:\\TREE\\*.*", 0x3F, rec);
    struct stat st {};
    for (; dos::DosError() == 0; dos::FindNext(rec)) {
        if (rec.name == "." || rec.name == "..") {
            EXPECT_EQ(rec.attr, dos::attr::Directory);
            continue;
        }
        ASSERT_EQ(lstat(C("TREE/" + rec.name).c_str(), &st), 0) << rec.name;
        EXPECT_EQ(rec.id.device, st.st_dev) << rec.name;
        EXPECT_EQ(rec.id.inode, st.st_ino) << rec.name;
        EXPECT_EQ(rec.time, dos::StampFromUnixTime(st.st_mtim.tv_sec)) << rec.name;
        EXPECT_EQ(rec.size, S_ISDIR(st.st_mode) ? 0 : st.st_size) << rec.name;
    }
    const struct {
        const char* name;
        uint8_t attr;
    } expected[] = {
        {"plain.txt", 0x20},  {"RDONLY", 0x21},   {"HIDDEN.SYS", 0x22},
        {"SYSTEM.BIN", 0x04}, {".dotfile", 0x22},  // no stored attributes: a dot name is hidden
        {"SUBDIR", 0x10},     {"HIDDIR", 0x12},
    };
    for (const auto& e : expected) {
        dos::FindFirst(std::string("C:\\TREE\\") + e.name, 0x3F, rec);
        ASSERT_EQ(dos::DosError(), 0) << e.name;
        EXPECT_EQ(rec.name, e.name);
        EXPECT_EQ(rec.attr, e.attr) << e.name;
    }
}

TEST_F(DiskFindTest, TheRootHasNoDotEntriesAndSizesAre64Bit) {
    Write(C("b"), "");
    fs::create_directory(C("a"));
    Write(C("big"), "");
    fs::resize_file(C("big"), int64_t{5} << 30);  // sparse
    EXPECT_EQ(Names("C:\\*.*", 0x3F), (Names_{"a", "b", "big"}));
    dos::SearchRec rec;
    dos::FindFirst("C:\\big", 0x2F, rec);
    ASSERT_EQ(dos::DosError(), 0);
    EXPECT_EQ(rec.size, int64_t{5} << 30);
}

TEST_F(DiskFindTest, PatternsMatchNamesExactlyWithWildcardsInTheLastComponent) {
    for (const char* name :
         {"README", "readme.txt", "A.B.C", "AB", "ABC.TXT", "X.TXT", "long name.text", "\xC3\xA9t\xC3\xA9.TXT"})
        Write(C(name), "");
    const struct {
        const char* pattern;
        Names_ names;
    } cases[] = {
        // "*.*" takes every name, with a dot or without, as in DOS.
        {"*.*",
         {"A.B.C", "AB", "ABC.TXT", "README", "X.TXT", "long name.text", "readme.txt", "\xC3\xA9t\xC3\xA9.TXT"}},
        {"*", {"A.B.C", "AB", "ABC.TXT", "README", "X.TXT", "long name.text", "readme.txt", "\xC3\xA9t\xC3\xA9.TXT"}},
        {"*.TXT", {"ABC.TXT", "X.TXT", "\xC3\xA9t\xC3\xA9.TXT"}},
        {"?.TXT", {"X.TXT"}},
        {"A?", {"AB"}},
        {"A*.*", {"A.B.C", "AB", "ABC.TXT"}},  // a trailing ".*" may match no extension
        {"README", {"README"}},                // case counts: readme.txt is another name
        {"readme.*", {"readme.txt"}},
        {"*.text", {"long name.text"}},
        {"NONE*", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(c.pattern, 0x2F), c.names) << c.pattern;
}

TEST_F(DiskFindTest, StatusCodesOfFind) {
    fs::create_directory(C("EMPTY"));
    dos::SearchRec rec;
    dos::FindFirst("C:\\NOPE.*", 0x3F, rec);
    EXPECT_EQ(dos::DosError(), 18);  // no match
    dos::FindFirst("C:\\EMPTY\\*.*", 0x2F, rec);
    EXPECT_EQ(dos::DosError(), 18);  // only the dot entries, which 2Fh leaves out
    dos::FindFirst("C:\\MISSING\\*.*", 0x3F, rec);
    EXPECT_EQ(dos::DosError(), 3);
    dos::FindFirst("C:\\EM*\\*.*", 0x3F, rec);
    EXPECT_EQ(dos::DosError(), 3);  // wildcards only in the last component
    dos::FindFirst("C:\\EMPTY\\*.*", 0x3F, rec);
    ASSERT_EQ(dos::DosError(), 0);
    EXPECT_EQ(rec.name, ".");
    dos::FindNext(rec);
    EXPECT_EQ(rec.name, "..");
    dos::FindNext(rec);
    EXPECT_EQ(dos::DosError(), 18);
    dos::FindNext(rec);
    EXPECT_EQ(dos::DosError(), 18);
    dos::SearchRec fresh;
    dos::FindNext(fresh);
    EXPECT_EQ(dos::DosError(), 18);
}

TEST_F(DiskFindTest, FindNextWalksTheSnapshotTakenAtFindFirst) {
    for (const char* name : {"A", "B", "C", "D", "E"}) Write(C(name), name);
    std::vector<std::string> seen;
    dos::SearchRec rec;
    for (dos::FindFirst("C:\\*.*", 0x2F, rec); dos::DosError() == 0; dos::FindNext(rec)) {
        seen.push_back(rec.name);
        dos::DeleteFile("C:\\" + rec.name);
        // B went early; the snapshot still lists it and the delete finds nothing.
        EXPECT_EQ(dos::IoResult(), rec.name == "B" ? 2 : 0) << rec.name;
        if (rec.name == "A") dos::DeleteFile("C:\\B");
        if (rec.name == "C") Write(C("AA"), "new");  // a new one is not seen
    }
    EXPECT_EQ(seen, (Names_{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(Names("C:\\*.*", 0x2F), (Names_{"AA"}));
}

// A search of a whole directory answers for each name in it without a look
// at the disk; a name that only a file system folding case would take for
// a listed one is left to a look of its own.
TEST_F(DiskFindTest, AWholeDirectorysSearchTellsOfEachNameInIt) {
    REQUIRE_XATTR();
    MakeTree();
    dos::SearchRec search;
    dos::FindFirst("C:\\TREE\\*.*", 0x37, search);
    ASSERT_EQ(dos::DosError(), 0);
    const struct {
        const char* name;
        dos::Listed listed;
        uint8_t attr;
    } cases[] = {
        {"plain.txt", dos::Listed::Found, dos::attr::Archive},
        {"SUBDIR", dos::Listed::Found, dos::attr::Directory},
        {".dotfile", dos::Listed::Found, dos::attr::Hidden | dos::attr::Archive},
        {"PLAIN.TXT", dos::Listed::Unsure, 0},
        {"subdir", dos::Listed::Unsure, 0},
        {"plain.tx", dos::Listed::Absent, 0},
        {"zzz", dos::Listed::Absent, 0},
        {".", dos::Listed::Absent, 0},  // never a name a file takes
        {"..", dos::Listed::Absent, 0},
    };
    for (const auto& c : cases) {
        dos::SearchRec found;
        EXPECT_EQ(dos::FindListed(search, c.name, found), c.listed) << c.name;
        if (c.listed != dos::Listed::Found) continue;
        EXPECT_EQ(found.name, c.name);
        EXPECT_EQ(found.attr, c.attr) << c.name;
    }
    // Its answers stand whatever the search has walked through since.
    while (dos::DosError() == 0) dos::FindNext(search);
    dos::SearchRec found;
    EXPECT_EQ(dos::FindListed(search, "RDONLY", found), dos::Listed::Found);

    fs::create_directories(C("EMPTY"));
    dos::SearchRec empty;
    dos::FindFirst("C:\\EMPTY\\*.*", 0x27, empty);
    ASSERT_EQ(dos::DosError(), 18);
    EXPECT_EQ(dos::FindListed(empty, "plain.txt", found), dos::Listed::Absent) << "nothing there";
    dos::SearchRec failed;
    dos::FindFirst("C:\\NONE\\*.*", 0x37, failed);
    ASSERT_EQ(dos::DosError(), 3);
    EXPECT_EQ(dos::FindListed(failed, "plain.txt", found), dos::Listed::Unsure) << "nothing known";
}

TEST_F(DiskFindTest, SearchesNestWithTheirOwnRecords) {
    fs::create_directories(C("P/Q"));
    fs::create_directories(C("R"));
    Write(C("P/f1"), "");
    Write(C("P/Q/f2"), "");
    std::vector<std::string> walk;
    // A recursive walk over directories, as the scanner does it.
    auto scan = [&](auto& self, const std::string& dir) -> void {
        dos::SearchRec rec;
        for (dos::FindFirst(dir + "\\*.*", 0x3F, rec); dos::DosError() == 0; dos::FindNext(rec)) {
            if (rec.name[0] == '.') continue;
            walk.push_back(dir + "\\" + rec.name);
            if (rec.attr & dos::attr::Directory) self(self, dir + "\\" + rec.name);
        }
    };
    scan(scan, "C:");
    EXPECT_EQ(walk, (Names_{"C:\\P", "C:\\P\\Q", "C:\\P\\Q\\f2", "C:\\P\\f1", "C:\\R"}));
}

// What a host directory holds besides files and directories of the drive
// is not listed either, but named, as far as the pattern takes it: a
// search of the files to copy learns of every object it leaves.
TEST_F(DiskFindTest, WhatTheDriveCannotReachIsNotListedButNamed) {
    Write(C("file"), "x");
    fs::create_directories(C("dir"));
    fs::create_symlink("file", C("in"));  // followed: a file of the drive
    fs::create_symlink("/etc/hostname", C("out"));
    fs::create_directory_symlink("dir", C("todir"));
    fs::create_symlink("nowhere", C("dangling"));
    ASSERT_EQ(::mkfifo(C("fifo").c_str(), 0600), 0);
    EXPECT_EQ(Names("C:\\*.*", 0x3F), (Names_{"dir", "file", "in"}));
    dos::SearchRec rec;
    dos::FindFirst("C:\\*.*", 0x2F, rec);
    std::sort(rec.unreachable.begin(), rec.unreachable.end());
    EXPECT_EQ(rec.unreachable, (Names_{"dangling", "fifo", "out", "todir"}));
    dos::FindFirst("C:\\o*", 0x2F, rec);
    EXPECT_EQ(rec.unreachable, (Names_{"out"}));
}

// A directory is read without moving its access time only by its owner
// (or root): one of another owner is listed all the same, as it moves.
TEST_F(DiskFindTest, ADirectoryOfAnotherOwnerIsListed) {
    Write(C("THEIRS/F.TXT"), "f");
    ::chmod(Base().c_str(), 0755);
    const int code =
        disk_test::AsOrdinaryUser([] { return Names("C:\\THEIRS\\*.*", 0x27) == Names_{"F.TXT"} ? 0 : 1; });
    EXPECT_EQ(code, 0) << "1: not listed; 99: the child could not become user 65534";
}

TEST_F(DiskFindTest, NamesADosPathCannotAddressAreNotListedButCounted) {
    // Each of these, used as a DOS path, would name something else.
    for (const char* name : {"back\\slash", "star*", "what?", "d:colon", "ok:colon", "fine"}) Write(C(name), "x");
    fs::create_directories(C("dir*"));
    EXPECT_EQ(Names("C:\\*.*", 0x3F), (Names_{"fine"}));
    // The caller learns what was left out, files and directories apart, as
    // far as the mask and pattern would have admitted them.
    const struct {
        const char* pattern;
        uint8_t mask;
        size_t files, dirs;
    } counts[] = {{"C:\\*.*", 0x3F, 5, 1}, {"C:\\*.*", 0x2F, 5, 0}, {"C:\\s*", 0x3F, 1, 0}};
    for (const auto& c : counts) {
        dos::SearchRec rec;
        dos::FindFirst(c.pattern, c.mask, rec);
        EXPECT_EQ(rec.unnamableFiles.size(), c.files) << c.pattern << " " << int(c.mask);
        EXPECT_EQ(rec.unnamableDirs.size(), c.dirs) << c.pattern << " " << int(c.mask);
    }
    dos::SearchRec star;
    dos::FindFirst("C:\\s*", 0x3F, star);
    EXPECT_EQ(star.unnamableFiles, (Names_{"star*"})) << "the names themselves, for a log";
    // And a file named "d:colon" is never reached as D:'s "colon".
    dos::DeleteFile("C:\\d:colon");
    EXPECT_EQ(dos::IoResult(), 2);
    EXPECT_TRUE(fs::exists(C("d:colon")));
    dos::DeleteFile("C:\\star*");
    EXPECT_EQ(dos::IoResult(), 2);
    EXPECT_TRUE(fs::exists(C("star*")));
}

}  // namespace
