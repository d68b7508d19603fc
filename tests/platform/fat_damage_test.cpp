// Images whose structures were tampered with after the tools wrote them:
// names no tool writes, chains that share clusters, changes that touch
// only an entry. Nothing a damaged image holds may reach a caller as a
// path, nor lead a write into another file's clusters.
#include <gtest/gtest.h>

#include "testing/fault_block_device.h"
#include "tests/support/fat_images.h"

namespace fat_test {
namespace {

uint32_t Le16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
void Put16(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A FAT16 image as mkfs.fat makes it: where its root and tables are.
struct Fat16 {
    std::string bytes;
    size_t reserved, fatSectors, fats;
    explicit Fat16(std::string b) : bytes(std::move(b)) {
        reserved = Le16(bytes, 14);
        fatSectors = Le16(bytes, 22);
        fats = static_cast<uint8_t>(bytes[16]);
    }
    size_t Root() const { return (reserved + fats * fatSectors) * 512; }
    // The slot of the short name (11 bytes as stored) in the root, or in the
    // first cluster of a subdirectory.
    size_t Slot(const std::string& shortName, uint32_t dir = 0) const {
        const size_t clusterBytes = static_cast<uint8_t>(bytes[13]) * size_t{512};
        const size_t from = dir == 0 ? Root() : Root() + 512 * 32 + (dir - 2) * clusterBytes;
        const size_t end = from + (dir == 0 ? 512 * 32 : clusterBytes);
        for (size_t at = from; at < end; at += 32)
            if (bytes.compare(at, 11, shortName) == 0) return at;
        ADD_FAILURE() << shortName;
        return from;
    }
    uint32_t First(const std::string& shortName) const { return Le16(bytes, Slot(shortName) + 26); }
    // Both tables.
    void SetFat(uint32_t cluster, uint32_t value) {
        for (size_t copy = 0; copy < fats; ++copy)
            Put16(bytes, (reserved + copy * fatSectors) * 512 + cluster * 2, value);
    }
    uint32_t Fat(uint32_t cluster) const { return Le16(bytes, reserved * 512 + cluster * 2); }
};

std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> out;
    dos::SearchRec rec;
    for (dos::FindFirst(pattern, 0x37, rec); dos::DosError() == 0; dos::FindNext(rec)) out.push_back(rec.name);
    return out;
}

std::string ReadFile(const std::string& path) {
    dos::File f;
    dos::OpenFile(f, path, dos::OpenMode::Read);
    if (dos::IoResult() != 0) return "<not opened>";
    std::string out(100000, '\0');
    out.resize(dos::ReadBlock(f, out.data(), out.size()));
    dos::CloseFile(f);
    dos::ClearIoResult();
    return out;
}

class FatDamageTest : public FatImageTest {};

// A long name or a short one holding a separator, a control byte or a
// "." or ".." of its own is not given out as it stands: the long one
// gives way to the alias, the short one's bad bytes show as '_'; the file
// is found and read by the name shown.
TEST_F(FatDamageTest, NamesThatWouldBePathsAreNotGivenOut) {
    const struct {
        const char* name;
        std::u16string longName;  // in the long entry; empty: the short one changed
        std::string shortName;    // stored for PLAIN.TXT
        std::string shown;
    } cases[] = {
        {"dotdot", u"..", "", "LONGNA~1.TXT"},
        {"dot", u".", "", "LONGNA~1.TXT"},
        {"backslash", u"..\\..\\evil", "", "LONGNA~1.TXT"},
        {"slash", u"a/b.txt", "", "LONGNA~1.TXT"},
        {"control",
         u"a\x01"
         u"b.txt",
         "", "LONGNA~1.TXT"},
        {"short backslash", u"", "P\\AIN   TXT", "P_AIN.TXT"},
        {"short slash", u"", "P/AIN   TXT", "P_AIN.TXT"},
        {"short control", u"",
         "P\x07"
         "AIN   TXT",
         "P_AIN.TXT"},
        {"short blank", u"", "        TXT", "_.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = Make(16, 32768, std::string(c.name) + ".img");
        Put(image, "Long Name.txt", "long", 1000000000);
        Put(image, "PLAIN.TXT", "plain", 1000000000);
        Fat16 v(ReadAll(image.path));
        if (!c.longName.empty()) {
            // The one long entry before the alias, its checksum kept.
            const size_t lfn = v.Slot("LONGNA~1TXT") - 32;
            ASSERT_EQ(static_cast<uint8_t>(v.bytes[lfn]), 0x41);
            static constexpr int kUnitAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
            for (size_t k = 0; k < 13; ++k)
                Put16(v.bytes, lfn + kUnitAt[k],
                      k < c.longName.size()    ? c.longName[k]
                      : k == c.longName.size() ? 0
                                               : 0xFFFF);
        } else {
            v.bytes.replace(v.Slot("PLAIN   TXT"), 11, c.shortName);
        }
        WriteAll(image.path, v.bytes);
        ASSERT_TRUE(Mount('E', image));
        const std::vector<std::string> names = Names("E:\\*.*");
        EXPECT_NE(std::find(names.begin(), names.end(), c.shown), names.end()) << ::testing::PrintToString(names);
        for (const std::string& n : names) {
            EXPECT_TRUE(n != "." && n != "..") << n;
            for (char ch : n) EXPECT_TRUE(ch >= 0x20 && ch != '\\' && ch != '/') << n;
        }
        EXPECT_EQ(ReadFile("E:\\" + c.shown), c.longName.empty() ? "plain" : "long");
        Unmount();
    }
}

// Two chains that meet: deleting, replacing or reading either is refused
// with 162 and the image is left as it was, so that freeing one never
// frees the other's clusters.
TEST_F(FatDamageTest, CrossLinkedChainsGive162AndAreNotWritten) {
    const Image image = Make(16, 32768);
    Put(image, "A.BIN", std::string(5000, 'a'), 1000000000);
    Put(image, "B.BIN", std::string(5000, 'b'), 1000000000);
    Put(image, "C.BIN", std::string(5000, 'c'), 1000000000);
    Fat16 v(ReadAll(image.path));
    // B's first cluster goes on into A's second; C starts inside A.
    const uint32_t a = v.First("A       BIN");
    v.SetFat(v.First("B       BIN"), v.Fat(a));
    Put16(v.bytes, v.Slot("C       BIN") + 26, v.Fat(a));
    WriteAll(image.path, v.bytes);
    ASSERT_TRUE(Mount('E', image));
    for (const char* path : {"E:\\A.BIN", "E:\\B.BIN", "E:\\C.BIN"}) {
        SCOPED_TRACE(path);
        dos::File f;
        dos::OpenFile(f, path, dos::OpenMode::Read);
        EXPECT_EQ(dos::IoResult(), 162);
        dos::DeleteFile(path);
        EXPECT_EQ(dos::IoResult(), 162);
        dos::CreateFile(f, path);
        EXPECT_EQ(dos::IoResult(), 162);
    }
    Unmount();
    EXPECT_TRUE(ReadAll(image.path) == v.bytes) << "the image was written";
}

// Two entries whose chains meet only where one starts: on the other's first
// cluster, or inside its chain, which the table alone cannot show. Neither
// deleting the other file nor replacing it (in place or by a copy named
// over it) may free what the first still holds.
TEST_F(FatDamageTest, AChainAnotherEntryStartsOnIsNeverFreed) {
    const struct {
        const char* name;
        bool inside;  // D starts on A's second cluster, else on its first
    } cases[] = {{"same first cluster", false}, {"starting inside", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Image image = Make(16, 32768, std::string(k.inside ? "inside" : "same") + ".img");
        Put(image, "A.BIN", std::string(5000, 'a'), 1000000000);
        Put(image, "D.BIN", std::string(k.inside ? 512 : 5000, 'd'), 1000000000);
        Fat16 v(ReadAll(image.path));
        const uint32_t a = v.First("A       BIN");
        Put16(v.bytes, v.Slot("D       BIN") + 26, k.inside ? v.Fat(a) : a);
        WriteAll(image.path, v.bytes);
        ASSERT_TRUE(Mount('E', image));
        const std::string shared = ReadFile("E:\\D.BIN");
        dos::DeleteFile("E:\\A.BIN");
        EXPECT_EQ(dos::IoResult(), 162);
        dos::File f;
        dos::CreateFile(f, "E:\\A.BIN");
        EXPECT_EQ(dos::IoResult(), 162);
        EXPECT_TRUE(ReadAll(image.path) == v.bytes) << "the image was written";
        dos::File copy;
        dos::CreateCopy(copy, "E:\\");
        ASSERT_EQ(dos::IoResult(), 0);
        EXPECT_EQ(dos::WriteBlock(copy, "new", 3), 3u);
        dos::NameCopy(copy, "A.BIN", dos::Naming::Replace);
        EXPECT_EQ(dos::IoResult(), 162);
        dos::CloseFile(copy);
        Unmount();
        ASSERT_TRUE(Mount('E', image));
        EXPECT_EQ(ReadFile("E:\\A.BIN"), std::string(5000, 'a'));
        EXPECT_EQ(ReadFile("E:\\D.BIN"), shared);
        Unmount();
    }
}

// An entry in a subdirectory that starts on another file's chain is found
// even where a file listed before that subdirectory names the
// subdirectory's cluster too: the walk enters every directory it meets.
TEST_F(FatDamageTest, AnEntryBehindAFileNamingItsDirectoryIsCounted) {
    const Image image = Make(16, 32768);
    Put(image, "F.BIN", "f", 1000000000);
    Tool("mmd -i " + image.M() + " ::SUB");
    Put(image, "SUB/X.BIN", std::string(5000, 'x'), 1000000000);
    Put(image, "A.BIN", std::string(5000, 'a'), 1000000000);
    Fat16 v(ReadAll(image.path));
    const uint32_t sub = v.First("SUB        ");
    Put16(v.bytes, v.Slot("F       BIN") + 26, sub);
    const size_t x = v.Slot("X       BIN", sub);
    Put16(v.bytes, x + 26, v.First("A       BIN"));
    WriteAll(image.path, v.bytes);
    ASSERT_TRUE(Mount('E', image));
    dos::DeleteFile("E:\\A.BIN");
    EXPECT_EQ(dos::IoResult(), 162);
    Unmount();
    EXPECT_TRUE(ReadAll(image.path) == v.bytes) << "the image was written";
}

// A subdirectory whose own chain is damaged cannot be read, so what its
// entries name is not known: nothing is freed while that lasts, here the
// data of a file inside it that starts on another file's chain.
TEST_F(FatDamageTest, AnUnreadableDirectoryLetsNoChainBeFreed) {
    const Image image = Make(16, 32768);
    Tool("mmd -i " + image.M() + " ::SUB");
    Put(image, "SUB/X.BIN", std::string(5000, 'x'), 1000000000);
    Put(image, "A.BIN", std::string(5000, 'a'), 1000000000);
    Fat16 v(ReadAll(image.path));
    const uint32_t sub = v.First("SUB        ");
    const size_t x = v.Slot("X       BIN", sub);
    Put16(v.bytes, x + 26, v.First("A       BIN"));
    v.SetFat(sub, 0);
    WriteAll(image.path, v.bytes);
    ASSERT_TRUE(Mount('E', image));
    dos::DeleteFile("E:\\A.BIN");
    EXPECT_NE(dos::IoResult(), 0);
    dos::DeleteFile("E:\\A.BIN");
    EXPECT_NE(dos::IoResult(), 0) << "asked again";
    EXPECT_EQ(ReadFile("E:\\A.BIN"), std::string(5000, 'a'));
    Unmount();
    EXPECT_TRUE(ReadAll(image.path) == v.bytes) << "the image was written";
}

// A directory that names itself as a subdirectory: the walk that counts
// where chains start goes through it once, and ends; nothing else shares.
TEST_F(FatDamageTest, AWalkThroughADirectoryNamingItselfEnds) {
    const Image image = Make(16, 32768);
    Tool("mmd -i " + image.M() + " ::SUB");
    Put(image, "SUB/X.BIN", "x", 1000000000);
    Put(image, "A.BIN", std::string(5000, 'a'), 1000000000);
    Fat16 v(ReadAll(image.path));
    const uint32_t sub = v.First("SUB        ");
    const size_t x = v.Slot("X       BIN", sub);
    v.bytes[x + 11] = 0x10;
    Put16(v.bytes, x + 26, sub);
    WriteAll(image.path, v.bytes);
    ASSERT_TRUE(Mount('E', image));
    dos::DeleteFile("E:\\A.BIN");
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(ReadFile("E:\\A.BIN"), "<not opened>");
    EXPECT_EQ(ReadFile("E:\\SUB\\X.BIN"), "<not opened>") << "a directory now";
    Unmount();
}

// Every path a recursive listing reaches, depth first, a directory that
// cannot be listed as "path: status"; it stops at a depth no test tree has.
void Walk(const std::string& dir, int depth, std::vector<std::string>& out) {
    std::vector<std::string> subs;
    dos::SearchRec rec;
    dos::FindFirst(dir + "\\*.*", 0x37, rec);
    if (dos::DosError() != 18 && dos::DosError() != 0) out.push_back(dir + ": " + std::to_string(dos::DosError()));
    for (; dos::DosError() == 0; dos::FindNext(rec)) {
        if (rec.name == "." || rec.name == "..") continue;
        out.push_back(dir + "\\" + rec.name);
        if (rec.attr & dos::attr::Directory) subs.push_back(dir + "\\" + rec.name);
    }
    if (depth == 16) return;
    for (const std::string& s : subs) Walk(s, depth + 1, out);
}

// A directory whose entry leads back to itself or an ancestor would be a
// tree without end: it is listed once where it stands, and
// reading or writing inside it gives 162, from the root or from a
// current directory on the way.
TEST_F(FatDamageTest, ADirectoryLeadingBackUpGives162) {
    enum class Loop { EntryNamesItsDirectory, EntryNamesAnAncestor };
    const struct {
        const char* name;
        Loop loop;
        std::string looping;  // the directory that cannot be read
    } cases[] = {
        {"entry naming its own directory", Loop::EntryNamesItsDirectory, "E:\\SUB\\DEEP"},
        {"entry naming an ancestor", Loop::EntryNamesAnAncestor, "E:\\SUB\\DEEP\\BACK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = Make(16, 32768, std::string(c.name) + ".img");
        Tool("mmd -i " + image.M() + " ::SUB ::SUB/DEEP ::SUB/DEEP/BACK");
        Put(image, "SUB/DEEP/F.TXT", "f", 1000000000);
        Fat16 v(ReadAll(image.path));
        const uint32_t sub = v.First("SUB        ");
        const size_t deepSlot = v.Slot("DEEP       ", sub);
        const uint32_t deep = Le16(v.bytes, deepSlot + 26);
        switch (c.loop) {
            case Loop::EntryNamesItsDirectory: Put16(v.bytes, deepSlot + 26, sub); break;
            case Loop::EntryNamesAnAncestor: Put16(v.bytes, v.Slot("BACK       ", deep) + 26, sub); break;
        }
        WriteAll(image.path, v.bytes);
        ASSERT_TRUE(Mount('E', image));
        std::vector<std::string> walked;
        Walk("E:", 0, walked);
        std::vector<std::string> expected = {"E:\\SUB", "E:\\SUB\\DEEP"};
        if (c.loop == Loop::EntryNamesAnAncestor)
            expected.insert(expected.end(), {"E:\\SUB\\DEEP\\BACK", "E:\\SUB\\DEEP\\F.TXT"});
        expected.push_back(c.looping + ": 162");
        EXPECT_EQ(walked, expected);
        dos::File f;
        dos::CreateFile(f, c.looping + "\\NEW.TXT");
        EXPECT_EQ(dos::IoResult(), 162);
        dos::MakeDirectory(c.looping + "\\NEW");
        EXPECT_EQ(dos::IoResult(), 162);
        // From a current directory above the loop.
        dos::ChangeDirectory("E:\\SUB");
        ASSERT_EQ(dos::IoResult(), 0);
        EXPECT_TRUE(Names(c.looping.substr(7) + "\\*.*").empty());
        EXPECT_EQ(dos::DosError(), 162);
        Unmount();
        EXPECT_TRUE(ReadAll(image.path) == v.bytes) << "the image was written";
    }
}

// FAT32's root has a cluster of its own, which an entry can name too.
TEST_F(FatDamageTest, AnEntryNamingFat32sRootGives162) {
    const Image image = Make(32, 40000, "fat32.img", "-s 1");
    Tool("mmd -i " + image.M() + " ::SUB ::SUB/DEEP");
    std::string b = ReadAll(image.path);
    const uint32_t root = static_cast<uint8_t>(b[44]) | static_cast<uint32_t>(static_cast<uint8_t>(b[45])) << 8;
    ASSERT_EQ(b.substr(46, 2), std::string(2, '\0'));
    const size_t deep = b.find(std::string("DEEP       \x10", 12));
    ASSERT_NE(deep, std::string::npos);
    Put16(b, deep + 20, 0);
    Put16(b, deep + 26, root);
    WriteAll(image.path, b);
    ASSERT_TRUE(Mount('E', image));
    std::vector<std::string> walked;
    Walk("E:", 0, walked);
    EXPECT_EQ(walked, (std::vector<std::string>{"E:\\SUB", "E:\\SUB\\DEEP", "E:\\SUB\\DEEP: 162"}));
    Unmount();
    EXPECT_TRUE(ReadAll(image.path) == b) << "the image was written";
}

// A long name that is another entry's alias, which the tools never write
// ("report~1.txt" next to "Report for the board.txt", alias REPORT~1.TXT):
// the name is the file's that bears it, for reading and for writing, and
// the other file is left as it was.
TEST_F(FatDamageTest, ALongNameThatIsAnotherEntrysAliasNamesItsOwnFile) {
    const Image image = Make(16, 32768);
    Put(image, "Report for the board.txt", "board", 1000000000);
    Put(image, "report~1 copy.txt", "mine", 1000000000);
    Fat16 v(ReadAll(image.path));
    // Its two long entries, rewritten to "report~1.txt"; the checksum stays.
    const size_t first = v.Slot("REPORT~2TXT") - 32;
    ASSERT_EQ(static_cast<uint8_t>(v.bytes[first]), 0x01);
    ASSERT_EQ(static_cast<uint8_t>(v.bytes[first - 32]), 0x42);
    const std::u16string name = u"report~1.txt";
    static constexpr int kUnitAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (size_t k = 0; k < 13; ++k) {
        Put16(v.bytes, first + kUnitAt[k], k < name.size() ? name[k] : 0);
        Put16(v.bytes, first - 32 + kUnitAt[k], 0xFFFF);
    }
    WriteAll(image.path, v.bytes);
    ASSERT_TRUE(Mount('E', image));
    EXPECT_EQ(ReadFile("E:\\report~1.txt"), "mine");
    EXPECT_EQ(ReadFile("E:\\Report for the board.txt"), "board");
    dos::File f;
    dos::CreateFile(f, "E:\\REPORT~1.TXT");
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::WriteBlock(f, "new", 3), 3u);
    dos::CloseFile(f);
    ASSERT_EQ(dos::IoResult(), 0);
    Unmount();
    const auto out = CopyOut(image);
    EXPECT_EQ(out.at("Report for the board.txt").first, "board");
    EXPECT_EQ(out.at("report~1.txt").first, "new");
}

// A change that rewrites an entry alone (a replacement closed with no data
// written, a time set on a file opened for writing) marks the volume dirty
// while it lasts and leaves FAT32's free count exact.
TEST_F(FatDamageTest, ChangesOfAnEntryAloneAreMarkedAndCounted) {
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replace" : "set time");
        const Image image = Make(32, 614400, replace ? "replace.img" : "time.img");
        Put(image, "OLD.BIN", std::string(20000, 'o'), 1000000000);
        // mtools leaves the free count exact: the checker would see a stale one.
        ASSERT_TRUE(Mount('E', image));
        dos::File f;
        if (replace) {
            dos::CreateFile(f, "E:\\OLD.BIN");
        } else {
            dos::OpenFile(f, "E:\\OLD.BIN", dos::OpenMode::ReadWrite);
            ASSERT_EQ(dos::IoResult(), 0);
            dos::SetFileTime(f, dos::PackDateTime({2020, 1, 2, 3, 4, 6}));
        }
        ASSERT_EQ(dos::IoResult(), 0);
        dos::CloseFile(f);
        ASSERT_EQ(dos::IoResult(), 0);
        EXPECT_EQ(ReadAll(image.path)[65] & 1, 1) << "dirty while open for writing";
        Unmount();
        EXPECT_EQ(ReadAll(image.path)[65] & 1, 0);
        ExpectClean(image);
        const auto out = CopyOut(image);
        EXPECT_EQ(out.at("OLD.BIN").first, replace ? "" : std::string(20000, 'o'));
    }
}

// What stands after a directory's end (its first never-used slot) is no
// entry: a new entry written at the end keeps the end after it, so that a
// stale entry beyond never comes to share a file's clusters.
TEST_F(FatDamageTest, StaleEntriesPastTheEndStayPastIt) {
    const Image image = Make(16, 32768);
    Put(image, "A.BIN", std::string(5000, 'a'), 1000000000);
    Fat16 v(ReadAll(image.path));
    const size_t a = v.Slot("A       BIN");
    ASSERT_EQ(v.bytes[a + 32], '\0');
    // Beyond the end: a stale entry naming A's clusters, then deleted ones
    // that a run of free slots could be taken from.
    std::string ghost = v.bytes.substr(a, 32);
    ghost.replace(0, 11, "GHOST   BIN");
    v.bytes.replace(a + 64, 32, ghost);
    for (size_t at = a + 96; at < a + 96 + 4 * 32; at += 32) v.bytes[at] = '\xE5';
    WriteAll(image.path, v.bytes);
    ASSERT_TRUE(Mount('E', image));
    EXPECT_EQ(Names("E:\\*.*"), (std::vector<std::string>{"A.BIN"}));
    // A short name, then one with two long entries: three slots.
    for (const char* name : {"E:\\N.TXT", "E:\\A long new name.txt"}) {
        dos::File f;
        dos::CreateFile(f, name);
        ASSERT_EQ(dos::IoResult(), 0);
        dos::CloseFile(f);
    }
    const std::vector<std::string> names = {"A.BIN", "N.TXT", "A long new name.txt"};
    EXPECT_EQ(Names("E:\\*.*"), names);
    Unmount();
    ExpectClean(image);
    EXPECT_EQ(Listing(image), (std::vector<std::string>{"::/A.BIN", "::/N.TXT", "::/A long new name.txt"}));
}

// A volume found dirty keeps its mark for a checker, but its FAT32 free
// count is still written exact at the close, and flushed: on a disk that
// keeps only what it was told to make durable, the count is there.
TEST_F(FatDamageTest, AVolumeFoundDirtyGetsItsFreeCountFlushedAtTheClose) {
    const Image image = Make(32, 40000, "dirty.img", "-s 1");
    std::string b = ReadAll(image.path);
    b[65] = static_cast<char>(b[65] | 1);
    auto bytes = std::make_shared<std::vector<uint8_t>>(b.begin(), b.end());
    std::string why;
    // A cut that never comes: what no flush covered is lost at the end.
    const dos::BlockFaultPlan plan{0, ~0u, true};
    auto drive = dos::MakeFatDrive(std::make_unique<dos::FaultBlockDevice>(dos::MakeMemoryDevice(bytes), plan,
                                                                           std::make_shared<unsigned>(0)),
                                   1, why);
    ASSERT_NE(drive, nullptr) << why;
    dos::MountDrive('E', std::move(drive));
    dos::File f;
    dos::CreateFile(f, "E:\\A.BIN");
    ASSERT_EQ(dos::IoResult(), 0);
    const std::string data(5000, 'a');
    EXPECT_EQ(dos::WriteBlock(f, data.data(), data.size()), data.size());
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);
    Unmount();
    WriteAll(image.path, std::string(bytes->begin(), bytes->end()));
    EXPECT_EQ(ReadAll(image.path)[65] & 1, 1) << "found dirty, left so";
    EXPECT_NE(ReadAll(image.path).substr(512 + 488, 4), std::string(4, '\xFF')) << "the free count";
    const Shell fsck = Sh("fsck.fat -n " + Quote(image.path));
    EXPECT_EQ(fsck.out.find("Free cluster summary"), std::string::npos) << fsck.out;
    EXPECT_EQ(CopyOut(image).at("A.BIN").first, data);
}

}  // namespace
}  // namespace fat_test
