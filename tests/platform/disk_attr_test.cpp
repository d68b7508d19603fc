// File attributes: read-only from the owner's write permission; hidden,
// system and archive in user.DOSATTRIB, in the forms Samba and others use.
#include "tests/platform/disk_fixture.h"

namespace {

using disk_test::DiskTest;
namespace fs = std::filesystem;
using namespace dos::attr;

class DiskAttrTest : public DiskTest {};

TEST_F(DiskAttrTest, DefaultsWithoutStoredAttributes) {
    Write(C("FILE"), "");
    Write(C(".profile"), "");
    Write(C("LOCKED"), "");
    MakeReadOnly(C("LOCKED"));
    fs::create_directory(C("DIR"));
    fs::create_directory(C(".cache"));
    // With nothing stored, a file has the archive bit, a directory does not, and a leading dot
    // means Hidden for both.
    const struct {
        const char* name;
        uint8_t attr;
    } cases[] = {
        {"FILE", Archive},  {".profile", Hidden | Archive}, {"LOCKED", ReadOnly | Archive},
        {"DIR", Directory}, {".cache", Directory | Hidden},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos::GetFileAttributes(std::string("C:\\") + c.name), c.attr) << c.name;
        EXPECT_EQ(dos::DosError(), 0);
    }
    // 0 is also the answer for a plain file with no bits set, so only DosError tells a failure: 2
    // for a missing file, 3 for a missing directory on the way to it.
    EXPECT_EQ(dos::GetFileAttributes("C:\\NOPE"), 0);
    EXPECT_EQ(dos::DosError(), 2);
    EXPECT_EQ(dos::GetFileAttributes("C:\\NODIR\\FILE"), 0);
    EXPECT_EQ(dos::DosError(), 3);
}

TEST_F(DiskAttrTest, SetAttributesRoundTripsAndIsStoredAsSambaHexText) {
    REQUIRE_XATTR();
    Write(C("F"), "data");
    fs::create_directory(C("D"));
    const struct {
        const char* name;
        uint8_t set;
        uint8_t read;
        // The stored text leaves out the directory bit: Directory with ReadOnly is 0x11 but is
        // stored as 0x1.
        const char* stored;
    } cases[] = {
        {"F", ReadOnly | Hidden | System | Archive, 0x27, "0x27"},
        {"F", Hidden, Hidden, "0x2"},
        {"F", 0, 0, "0x0"},  // plain, without even the archive bit
        {"F", ReadOnly, ReadOnly, "0x1"},
        {"F", Archive, Archive, "0x20"},
        {"D", Hidden | System, Directory | Hidden | System, "0x6"},
        {"D", Directory | ReadOnly, Directory | ReadOnly, "0x1"},  // the directory bit may be repeated
        {"D", 0, Directory, "0x0"},
    };
    // The cases run in order on the same F and D, so they also show that a new value replaces the
    // old one: Hidden after 0x27 must leave 0x2 and give the owner write permission back.
    for (const auto& c : cases) {
        const std::string dosName = std::string("C:\\") + c.name;
        dos::SetFileAttributes(dosName, c.set);
        ASSERT_EQ(dos::DosError(), 0) << c.name << " " << int(c.set);
        EXPECT_EQ(dos::GetFileAttributes(dosName), c.read) << c.name << " " << int(c.set);
        EXPECT_EQ(GetRaw(C(c.name)), c.stored);
        struct stat st {};
        ASSERT_EQ(stat(C(c.name).c_str(), &st), 0);
        // Read-only is the owner's write permission, kept in step.
        EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (c.set & ReadOnly) != 0) << c.name;
    }
    EXPECT_EQ(Read(C("F")), "data");
}

TEST_F(DiskAttrTest, ReadOnlyFileGetsItsOtherBitsChangedAndStaysReadOnly) {
    REQUIRE_XATTR();
    Write(C("F"), "");
    MakeReadOnly(C("F"));
    // Linux asks for write permission on the file before it changes a user attribute, and an
    // ordinary user lacks it here. The bits must still be stored, and the mode must end at 0444
    // again.
    dos::SetFileAttributes("C:\\F", ReadOnly | Hidden);
    ASSERT_EQ(dos::DosError(), 0);
    EXPECT_EQ(dos::GetFileAttributes("C:\\F"), ReadOnly | Hidden);
    struct stat st {};
    ASSERT_EQ(stat(C("F").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(DiskAttrTest, RefusedAttributeChanges) {
    Write(C("F"), "");
    const struct {
        const char* name;
        uint8_t set;
        int status;
    } cases[] = {
        {"C:\\F", Volume, 5}, {"C:\\F", Directory, 5},  // a file cannot be made a directory
        {"C:\\F", 0x40, 5},   {"C:\\NOPE", 0, 2},      {"C:\\NODIR\\F", 0, 3}, {"C:\\", 0, 3},
    };
    for (const auto& c : cases) {
        dos::SetFileAttributes(c.name, c.set);
        EXPECT_EQ(dos::DosError(), c.status) << c.name << " " << int(c.set);
    }
    // Still the default, so none of the refused calls left a change behind.
    EXPECT_EQ(dos::GetFileAttributes("C:\\F"), Archive);
}

TEST_F(DiskAttrTest, ReadsEveryStoredForm) {
    REQUIRE_XATTR();
    // Samba 4.17+: version 5, empty hex text, valid_flags and attrib after
    // NDR padding.
    const std::string v5("\x00\x00\x05\x00\x05\x00\x00\x00"
                         "\x01\x00\x00\x00"
                         "\x26\x00\x00\x00"
                         "\x00\x00\x00\x00\x00\x00\x00\x00",
                         24);
    // Older Samba: version 3 with the hex text in front.
    const std::string v3("0x23\x00\x00\x03\x00\x03\x00\x00\x00"
                         "\x11\x00\x00\x00"
                         "\x23\x00\x00\x00"
                         "\x00\x00\x00\x00\x00\x00\x00\x00"
                         "\x00\x00\x00\x00\x00\x00\x00\x00",
                         36);
    // Version 4 whose valid flag for attrib is off: the hex text decides.
    const std::string v4NotValid("0x4\x00\x04\x00\x04\x00"
                                 "\x10\x00\x00\x00"
                                 "\x22\x00\x00\x00",
                                 16);
    // Version 1 keeps attrib first.
    const std::string v1("\x00\x00\x01\x00\x01\x00\x00\x00"
                         "\x06\x00\x00\x00",
                         12);
    // In the binary forms the version stands twice as 16 bits after the text and its NUL, and the
    // next field starts at a multiple of four. Versions 3 to 5 put flags there, whose lowest bit
    // says that attrib is valid: 0x11 in version 3 has it, so 0x23 counts, while 0x10 in version 4
    // does not, so 0x22 is ignored and the text 0x4 gives System.
    const struct {
        const char* what;
        std::string raw;
        uint8_t attr;
    } cases[] = {
        {"hex text without NUL", "0x22", Hidden | Archive},
        {"hex text with NUL", std::string("0x6\0", 4), Hidden | System},
        {"upper-case hex", "0X24", System | Archive},
        {"hex text with bits beyond 0x3F", "0xFF06", Hidden | System},
        // The read-only bit comes from the permission, whatever is stored.
        {"stored read-only ignored", "0x21", Archive},
        {"binary version 5", v5, Hidden | System | Archive},
        {"binary version 3", v3, Hidden | Archive},
        {"binary version 4, attrib not valid", v4NotValid, System},
        {"binary version 1", v1, Hidden | System},
        // Unreadable values count as none: the defaults apply.
        {"garbage", "hello", Archive},
        {"empty", "", Archive},
    };
    for (const auto& c : cases) {
        Write(C("F"), "");
        SetRaw(C("F"), c.raw);
        EXPECT_EQ(dos::GetFileAttributes("C:\\F"), c.attr) << c.what;
        dos::SearchRec rec;
        // The mask 0x3F lets hidden and system entries match, so the search can be held to the
        // same bits as the direct query in each case.
        dos::FindFirst("C:\\F", 0x3F, rec);
        EXPECT_EQ(rec.attr, c.attr) << c.what;
    }
}

}  // namespace
