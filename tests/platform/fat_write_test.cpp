// Writes to images through the DOS services, each test judged by the
// standard tools: fsck.fat -n accepts the image, mdir lists what was
// written, long names included, mattrib shows the attributes and mcopy
// copies the same bytes out with their times.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/support/fat_images.h"

namespace fat_test {
namespace {

// Packs a calendar time into the 32-bit DOS form that SetFileTime takes. DOS seconds count in
// steps of two, so an odd second is lost here.
uint32_t Stamp(int y, int mo, int d, int h, int mi, int s) { return dos::PackDateTime({y, mo, d, h, mi, s}); }

// Creates, fills, stamps and closes one file. The create, write and close are judged by IoResult,
// the stamp by DosError. An ASSERT that fails leaves this helper alone, not the test that called
// it, so the caller goes on with its next file.
void WriteFile(const std::string& path, const std::string& content, uint32_t stamp) {
    dos::File f;
    dos::CreateFile(f, path);
    ASSERT_EQ(dos::IoResult(), 0) << path;
    EXPECT_EQ(dos::WriteBlock(f, content.data(), content.size()), content.size());
    ASSERT_EQ(dos::IoResult(), 0) << path;
    // The stamp comes after the write and before the close: SetFileTime works on the open file,
    // and no later write follows that could move the time.
    dos::SetFileTime(f, stamp);
    EXPECT_EQ(dos::DosError(), 0);
    dos::CloseFile(f);
    ASSERT_EQ(dos::IoResult(), 0) << path;
}

std::string ReadImageBytes(const Image& image) { return ReadAll(image.path); }

// The boot sector and what follows it (FAT32's FSInfo is sector 1).
std::string ReadHead(const Image& image) {
    // 4096 bytes are eight sectors of 512, enough for the highest offset read from them, 512 + 488
    // + 3 = 1003. The buffer starts as zeros, so a short read would leave zeros at its end.
    std::string head(4096, '\0');
    std::ifstream(image.path, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    return head;
}

class FatWriteTest : public FatImageTest, public ::testing::WithParamInterface<Kind> {};

// Builds a small tree through the DOS calls while a map keeps the content each path should end up
// with. After the unmount the tools' listing, attributes, bytes and times are held against that
// record, so an error common to the driver's own writing and reading cannot hide.
TEST_P(FatWriteTest, WritesWhatTheToolsRead) {
    const Image image = Make(GetParam().type, GetParam().kb);
    ASSERT_TRUE(Mount('E', image));
    dos::MakeDirectory("E:\\NEW");
    ASSERT_EQ(dos::IoResult(), 0);
    dos::MakeDirectory("E:\\NEW\\Long Directory Name");
    ASSERT_EQ(dos::IoResult(), 0);
    const uint32_t stamp = Stamp(2001, 2, 3, 4, 5, 7);  // stored as :06
    const std::vector<std::string> names = {
        "readme.txt",                     // a short name in lower case: the case bits
        "Mixed Case.Txt",                 // a long name
        "Long File Name Number One.txt",  // two long names of one alias stem
        "Long File Name Number Two.txt",
        "caf\xC3\xA9.txt",               // é is in code page 437
        "a+b.txt",                       // '+' has no place in a short name
        "\xE4\xB8\xAD\xE6\x96\x87.txt",  // no code page 437 character
    };
    std::map<std::string, std::string> expected;
    for (size_t i = 0; i < names.size(); ++i) {
        // Each file gets its own length and filler: i = 0 is the bare name, ten bytes for
        // readme.txt, and i = 6 adds 6000 times 'g'. Clusters mixed up between two files would
        // show in the copied-out bytes.
        const std::string content = names[i] + std::string(1000 * i, static_cast<char>('a' + i));
        WriteFile("E:\\NEW\\Long Directory Name\\" + names[i], content, stamp);
        // Keys have no drive and use forward slashes, the form in which CopyOut gives its paths.
        expected["NEW/Long Directory Name/" + names[i]] = content;
    }
    // Distinct aliases, each found under its own name.
    std::set<std::string> aliases;
    // The alias drops spaces and keeps six characters before the tilde, so both "Long File Name"
    // files come to LONGFI and differ by number. '+' and each of the two characters outside the
    // code page become '_', which gives A_B~1 and __~1.
    for (const char* alias : {"LONGFI~1.TXT", "LONGFI~2.TXT", "A_B~1.TXT", "__~1.TXT"}) {
        // Used as a test for existence: the attributes are dropped, and DosError tells whether the
        // alias led to an entry.
        dos::GetFileAttributes(std::string("E:\\NEW\\Long Directory Name\\") + alias);
        EXPECT_EQ(dos::DosError(), 0) << alias;
    }
    // A replacement through a copy without a name, then a delete.
    dos::File copy;
    // CreateCopy takes a directory, not a file name. The content, stamp, attributes and commit all
    // come first, and NameCopy then puts the finished file in the place of the old one.
    dos::CreateCopy(copy, "E:\\NEW\\Long Directory Name");
    ASSERT_EQ(dos::IoResult(), 0);
    const std::string replaced(5000, 'r');
    EXPECT_EQ(dos::WriteBlock(copy, replaced.data(), replaced.size()), replaced.size());
    dos::SetFileTime(copy, stamp);
    dos::SetOpenFileAttributes(copy, dos::attr::ReadOnly | dos::attr::Archive);
    dos::CommitDrive('E');
    EXPECT_EQ(dos::IoResult(), 0);
    // The name matches readme.txt without regard to case. The listing below still expects
    // "readme.txt" as the first file, so a replacement keeps the old entry's spelling and its
    // place in the directory.
    dos::NameCopy(copy, "README.TXT", dos::Naming::Replace);
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CloseFile(copy);
    EXPECT_EQ(dos::IoResult(), 0);
    expected["NEW/Long Directory Name/readme.txt"] = replaced;
    // Deleted by its long name in other letter case, which has to find "Mixed Case.Txt".
    dos::DeleteFile("E:\\NEW\\Long Directory Name\\MIXED CASE.TXT");
    EXPECT_EQ(dos::IoResult(), 0);
    expected.erase("NEW/Long Directory Name/Mixed Case.Txt");
    // The tools read the image file itself, so the volume is unmounted before they look at it.
    Unmount();

    ExpectClean(image);
    std::vector<std::string> listed = Listing(image);
    // Compared as an ordered list: the directories come first, then the files in the order they
    // were created, without the deleted one.
    std::vector<std::string> want = {"::/NEW/", "::/NEW/Long Directory Name/"};
    for (const std::string& name : names)
        if (name != "Mixed Case.Txt") want.push_back("::/NEW/Long Directory Name/" + name);
    EXPECT_EQ(listed, want);
    // Read-only and archive were set while the copy had no name; they must have come along to the
    // name it replaced.
    EXPECT_NE(Attributes(image).find("AR ::/NEW/Long Directory Name/readme.txt"), std::string::npos)
        << Attributes(image);
    const auto out = CopyOut(image);
    ASSERT_EQ(out.size(), expected.size());
    for (const auto& [path, content] : expected) {
        ASSERT_TRUE(out.contains(path)) << path;
        EXPECT_EQ(out.at(path).first, content) << path;
        // Two seconds are one step of a DOS stamp, so a time rounded either way passes and a
        // larger shift does not.
        EXPECT_LE(std::abs(out.at(path).second - UnixOf(stamp)), 2) << path;
    }
}

// Looks at the raw image twice, once with a file open and written to and once after the unmount,
// to see the volume's dirty mark go on and off again.
TEST_P(FatWriteTest, MarksDirtyWhileWritingAndCleanAfter) {
    const Image image = Make(GetParam().type, GetParam().kb);
    const bool fat32 = GetParam().type == 32;
    // The flag is bit 0 of this boot sector byte. FAT32 has 28 more bytes of parameters ahead of
    // it, hence 37 + 28 = 65.
    const size_t dirtyByte = fat32 ? 65 : 37;
    ASSERT_TRUE(Mount('E', image));
    dos::File f;
    dos::CreateFile(f, "E:\\A.TXT");
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::WriteBlock(f, "abc", 3), 3u);
    // Read while the volume is mounted and the file open: the mark must already be in the image
    // file, not just in memory, to tell of an interrupted write.
    std::string bytes = ReadHead(image);
    EXPECT_EQ(bytes[dirtyByte] & 1, 1);
    if (fat32) {
        EXPECT_EQ(bytes.substr(512 + 488, 4), std::string(4, '\xFF'));  // free count unknown
    }
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);
    Unmount();
    bytes = ReadHead(image);
    EXPECT_EQ(bytes[dirtyByte] & 1, 0);
    if (fat32) {
        EXPECT_NE(bytes.substr(512 + 488, 4), std::string(4, '\xFF'));
    }
    // fsck.fat checks an exact FAT32 free count and the clean bits.
    ExpectClean(image);
}

// Runs the two parameterized tests above for the entries of kKinds; without it GoogleTest would
// have no parameters to run them with.
INSTANTIATE_TEST_SUITE_P(Types, FatWriteTest, kKinds, KindName);

class FatLimitsTest : public FatImageTest {};

TEST_F(FatLimitsTest, NamesTheVolumeCannotStoreAreRefused) {
    const Image image = Make(16, 32768);
    ASSERT_TRUE(Mount('E', image));
    // A control character, characters reserved in long names, a trailing dot or space, bytes that
    // are not UTF-8, and 256 characters where a long name holds 255 at most. Files and directories
    // must refuse them alike.
    for (const std::string& name : {std::string("bad\x01name"), std::string("quote\"d"), std::string("ab:c"),
                                    std::string("less<"), std::string("pipe|"), std::string("trail."),
                                    std::string("trail "), std::string("\xFF\xFE"), std::string(256, 'x')}) {
        // A refused create opens nothing, so there is no close.
        dos::File f;
        dos::CreateFile(f, "E:\\" + name);
        EXPECT_EQ(dos::IoResult(), 5) << name;
        dos::MakeDirectory("E:\\" + name);
        EXPECT_EQ(dos::IoResult(), 5) << name;
    }
    Unmount();
    ExpectClean(image);
    EXPECT_TRUE(Listing(image).empty());
}

// DOS opens a device for CON, NUL, AUX, PRN, COM1-9 and LPT1-9, in any
// case and with any extension: no file is made under such a name, by any
// of the calls that make one. Names that only look alike are made.
TEST_F(FatLimitsTest, DeviceNamesAreRefused) {
    const Image image = Make(16, 32768);
    ASSERT_TRUE(Mount('E', image));
    // The part before the first dot decides, without its trailing spaces: "prn.tar.gz" counts as
    // PRN and "con .txt" as CON. COM0 and LPT10 fall outside the digits 1 to 9, and "icon.txt"
    // merely contains a device's name.
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"CON", true},        {"con", true},          {"Nul.txt", true}, {"aux.c", true},    {"PRN", true},
        {"com1", true},       {"COM9.DAT", true},     {"lpt1", true},    {"Lpt9.txt", true}, {"con .txt", true},
        {"prn.tar.gz", true}, {"COM0", false},        {"LPT10", false},  {"CONSOLE", false}, {"icon.txt", false},
        {"nul_", false},      {"auxiliary.c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int expected = c.device ? 5 : 0;
        const std::string path = std::string("E:\\") + c.name;
        dos::File f;
        dos::CreateFile(f, path);
        EXPECT_EQ(dos::IoResult(), expected) << "create";
        if (!c.device) dos::CloseFile(f);
        // Frees the path for the next way of making it, since the same name is tried three times.
        // For a device name there is nothing to delete, so the outcome is cleared and not checked.
        dos::DeleteFile(path);
        dos::ClearIoResult();
        dos::MakeDirectory(path);
        EXPECT_EQ(dos::IoResult(), expected) << "make a directory";
        dos::RemoveDirectory(path);
        dos::ClearIoResult();
        // Without a name yet the copy must succeed for device names too; the refusal belongs to
        // NameCopy.
        dos::CreateCopy(f, "E:\\");
        ASSERT_EQ(dos::IoResult(), 0);
        dos::NameCopy(f, c.name, dos::Naming::New);
        EXPECT_EQ(dos::IoResult(), expected) << "name a copy";
        // The copy is open whether or not it got its name, so it is closed in both cases. A
        // refused one must vanish with the close, which the empty listing at the end confirms.
        dos::CloseFile(f);
        ASSERT_EQ(dos::IoResult(), 0);
        dos::DeleteFile(path);
        dos::ClearIoResult();
    }
    Unmount();
    ExpectClean(image);
    EXPECT_TRUE(Listing(image).empty());
}

// A name that is only the alias of an entry with another long name
// ("report~1.txt" for "Report for the board.txt") is a different file to
// whoever writes it: no change may reach the long-named entry through it.
// Reading by the alias stays, as DOS programs do it.
TEST_F(FatLimitsTest, AnAliasAloneChangesNoLongNamedEntry) {
    const Image image = Make(16, 32768);
    const std::string report = "the board's report";
    Put(image, "Report for the board.txt", report, 1000000000);
    Tool("mmd -i " + image.M() + " '::Long directory'");
    const std::vector<std::string> listed = {"::/Report for the board.txt", "::/Long directory/"};
    ASSERT_EQ(Listing(image), listed);
    ASSERT_TRUE(Mount('E', image));
    // Tries to give a fresh copy the alias as its name. A copy that cannot even be made returns
    // -1, which no case accepts as the expected 5. The status is taken before the close and the
    // rest cleared, so neither disturbs the result or the next case.
    auto nameCopy = [](dos::Naming naming) {
        dos::File f;
        dos::CreateCopy(f, "E:\\");
        if (dos::IoResult() != 0) return -1;
        dos::WriteBlock(f, "new", 3);
        dos::NameCopy(f, "report~1.txt", naming);
        const int status = dos::IoResult();
        dos::CloseFile(f);
        dos::ClearIoResult();
        return status;
    };
    // Each case tries one way to change an entry through its alias and returns the error code.
    // CheckDeletable and SetFileAttributes report through DosError, the others through IoResult.
    const struct {
        const char* what;
        std::function<int()> run;
    } cases[] = {
        {"create",
         [] {
             dos::File f;
             dos::CreateFile(f, "E:\\report~1.txt");
             const int status = dos::IoResult();
             // Closed if the call succeeds against expectation, so one failed case leaves no open
             // file behind for the next.
             if (status == 0) dos::CloseFile(f);
             return status;
         }},
        {"open for writing",
         [] {
             dos::File f;
             dos::OpenFile(f, "E:\\REPORT~1.TXT", dos::OpenMode::ReadWrite);
             const int status = dos::IoResult();
             if (status == 0) dos::CloseFile(f);
             return status;
         }},
        {"name a copy in its place", [&] { return nameCopy(dos::Naming::Replace); }},
        {"name a new copy", [&] { return nameCopy(dos::Naming::New); }},
        {"make a directory",
         [] {
             dos::MakeDirectory("E:\\report~1.txt");
             return dos::IoResult();
         }},
        {"delete",
         [] {
             dos::DeleteFile("E:\\report~1.txt");
             return dos::IoResult();
         }},
        {"check for deleting",
         [] {
             dos::CheckDeletable("E:\\report~1.txt");
             return dos::DosError();
         }},
        {"set attributes",
         [] {
             dos::SetFileAttributes("E:\\REPORT~1.TXT", dos::attr::ReadOnly);
             return dos::DosError();
         }},
        {"remove a directory",
         [] {
             // "Long directory" without its space gives LONGDI, so this is the directory's alias.
             // It is empty, so the refusal cannot come from its content.
             dos::RemoveDirectory("E:\\longdi~1");
             return dos::IoResult();
         }},
    };
    // 5 is "access denied". The alias does lead to an entry, so an answer of "file not found"
    // would be wrong as well.
    for (const auto& c : cases) EXPECT_EQ(c.run(), 5) << c.what;
    dos::File f;
    dos::OpenFile(f, "E:\\report~1.txt", dos::OpenMode::Read);
    ASSERT_EQ(dos::IoResult(), 0) << "read by its alias";
    std::string got(100, '\0');
    // ReadBlock returns the count it read, 18 bytes here, and the resize cuts the 100-byte buffer
    // down to them.
    got.resize(dos::ReadBlock(f, got.data(), got.size()));
    dos::CloseFile(f);
    EXPECT_EQ(got, report);
    Unmount();
    ExpectClean(image);
    // Seen from outside, names, order and content are what they were before the attempts, and no
    // read-only bit was set.
    EXPECT_EQ(Listing(image), listed);
    EXPECT_EQ(CopyOut(image).at("Report for the board.txt").first, report);
    EXPECT_EQ(Attributes(image).find("R "), std::string::npos) << Attributes(image);
}

TEST_F(FatLimitsTest, APathStaysWithinSixtyFourCharacters) {
    const Image image = Make(16, 32768);
    ASSERT_TRUE(Mount('E', image));
    // Seven levels of nine characters each ("\\" and an alias of eight):
    // 63. Long names count by their aliases.
    std::string path = "E:";
    for (int level = 0; level < 7; ++level) {
        // Each level adds 24 characters to the string, which ends at 170, but counts as nine. A
        // limit on the typed length would stop these calls much too early.
        path += "\\A long directory name " + std::to_string(level);
        dos::MakeDirectory(path);
        ASSERT_EQ(dos::IoResult(), 0) << path;
    }
    dos::MakeDirectory(path + "\\B");  // 65
    EXPECT_EQ(dos::IoResult(), 3);
    dos::File f;
    dos::CreateFile(f, path + "\\B");
    EXPECT_EQ(dos::IoResult(), 3);
    // From inside the deepest directory the name given is just "B". The limit has to apply to the
    // full path, not to what was typed.
    dos::ChangeDirectory(path);
    ASSERT_EQ(dos::IoResult(), 0);
    dos::CreateCopy(f, ".");
    ASSERT_EQ(dos::IoResult(), 0);
    dos::NameCopy(f, "B", dos::Naming::New);
    EXPECT_EQ(dos::IoResult(), 3);
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);
    Unmount();
    ExpectClean(image);
    // The seven levels alone: the three refused attempts at B left no entry.
    EXPECT_EQ(Listing(image).size(), 7u);
}

TEST_F(FatLimitsTest, FullRootFullDiskAndWriteProtection) {
    const Image floppy = Make(12, 1440, "floppy.img");
    ASSERT_TRUE(Mount('A', floppy));
    // 224 root slots, the label in one.
    for (int i = 0; i < 223; ++i) {
        // Names such as F222.TXT are plain 8.3 in capitals and take one slot each. A long name
        // would take more and fill the root sooner than the count says.
        dos::File f;
        dos::CreateFile(f, "A:\\F" + std::to_string(i) + ".TXT");
        ASSERT_EQ(dos::IoResult(), 0) << i;
        dos::CloseFile(f);
        ASSERT_EQ(dos::IoResult(), 0);
    }
    dos::File f;
    dos::CreateFile(f, "A:\\ONEMORE.TXT");
    EXPECT_EQ(dos::IoResult(), 5);
    dos::MakeDirectory("A:\\ONEMORE");
    EXPECT_EQ(dos::IoResult(), 5);
    // Gives back one root slot, so that the next create can fail only for another reason than a
    // full directory.
    dos::DeleteFile("A:\\F0.TXT");
    ASSERT_EQ(dos::IoResult(), 0);
    // The disk fills: the count comes back short, no error.
    const std::string big(2 * 1024 * 1024, 'z');
    dos::CreateFile(f, "A:\\BIG.BIN");
    ASSERT_EQ(dos::IoResult(), 0);
    // Two MiB are more than the whole 1440 KiB floppy, and the files made before are empty, so
    // this write must run out of clusters.
    const size_t written = dos::WriteBlock(f, big.data(), big.size());
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_LT(written, big.size());
    EXPECT_EQ(dos::DiskFree(1), 0);
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);
    Unmount();
    ExpectClean(floppy);
    // The returned count has to be exact: the file holds that many bytes of the source, no more
    // and no fewer.
    EXPECT_EQ(CopyOut(floppy).at("BIG.BIN").first, big.substr(0, written));
    EXPECT_EQ(fs::file_size(floppy.path), 1440u * 1024) << "an image never grows";

    // No write bit: every write is refused as a write-protected disk's.
    const Image locked = Make(16, 32768, "locked.img");
    Put(locked, "KEEP.TXT", "kept", 1000000000);
    // The file is put in before the write permission goes, and the bytes to compare with are read
    // before the mount.
    fs::permissions(locked.path, fs::perms::owner_read | fs::perms::group_read);
    const std::string before = ReadImageBytes(locked);
    ASSERT_TRUE(Mount('E', locked));
    dos::MakeDirectory("E:\\NEW");
    // 150 is Turbo Pascal's run-time error for a write-protected disk.
    EXPECT_EQ(dos::IoResult(), 150);
    dos::CreateFile(f, "E:\\NEW.TXT");
    EXPECT_EQ(dos::IoResult(), 150);
    dos::DeleteFile("E:\\KEEP.TXT");
    EXPECT_EQ(dos::IoResult(), 150);
    dos::OpenFile(f, "E:\\KEEP.TXT", dos::OpenMode::Read);
    EXPECT_EQ(dos::IoResult(), 0);
    char buf[8];
    EXPECT_EQ(dos::ReadBlock(f, buf, sizeof buf), 4u);
    dos::CloseFile(f);
    Unmount();
    // The whole image is compared, so even a dirty mark set by the mount or by a refused call
    // would show.
    EXPECT_EQ(ReadImageBytes(locked), before);
}

TEST_F(FatLimitsTest, DamagedChainGives162AndIsNotWritten) {
    const Image image = Make(16, 32768);
    Put(image, "LOOP.BIN", std::string(5000, 'l'), 1000000000);
    // The file's first cluster made to point at itself, in both tables.
    std::string bytes = ReadImageBytes(image);
    // Reads a little-endian 16-bit value. The casts to unsigned keep a byte of 0x80 or more from
    // being extended with its sign where char is signed.
    auto le16 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
    // Fields of the boot sector: reserved sectors at 14, the number of tables at 16 and the
    // sectors of one table at 22. FAT16 has its fixed root directory right behind the tables.
    const size_t reserved = le16(14), fatSectors = le16(22), fats = static_cast<uint8_t>(bytes[16]);
    const size_t root = (reserved + fats * fatSectors) * 512;
    // Directory entries are 32 bytes, and the name field is padded with spaces to eight. The scan
    // has no end of its own and relies on the file put in above.
    size_t slot = root;
    while (bytes.substr(slot, 8) != "LOOP    ") slot += 32;
    const size_t cluster = le16(slot + 26);
    for (size_t copy = 0; copy < fats; ++copy) {
        // A FAT16 entry is two bytes, low byte first. With one reserved sector, cluster 3 would
        // have its entry in the first table at 512 + 6 = 518.
        const size_t at = (reserved + copy * fatSectors) * 512 + cluster * 2;
        bytes[at] = static_cast<char>(cluster & 0xFF);
        bytes[at + 1] = static_cast<char>(cluster >> 8);
    }
    // The temporary stream closes at the end of this statement, so the changed bytes are in the
    // file before the mount.
    std::ofstream(image.path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(Mount('E', image));
    dos::File f;
    dos::OpenFile(f, "E:\\LOOP.BIN", dos::OpenMode::Read);
    // The loop is reported at the open already, before any read.
    EXPECT_EQ(dos::IoResult(), 162);
    dos::DeleteFile("E:\\LOOP.BIN");
    EXPECT_EQ(dos::IoResult(), 162);
    dos::CreateFile(f, "E:\\LOOP.BIN");
    EXPECT_EQ(dos::IoResult(), 162);
    Unmount();
    // Deleting or recreating the file would have to release its chain. Both must stop before the
    // first write, so the image still equals the damaged bytes.
    EXPECT_EQ(ReadImageBytes(image), bytes);
}

}  // namespace
}  // namespace fat_test
