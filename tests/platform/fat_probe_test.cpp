// What --drive makes of a file: a bare FAT volume, the first FAT partition
// of an MBR disk, a FAT type told by its cluster count alone; everything
// else refused with its reason, as is an image given twice or lying in
// another drive's directory.
#include <gtest/gtest.h>

#include <regex>

#include "app/command_line.h"
#include "tests/support/fat_images.h"

namespace fat_test {
namespace {

// Stores the low 16 bits of v with the low byte first, the order FAT and MBR fields use; higher
// bits are dropped. The caller keeps at + 1 inside b, as nothing here checks it or grows the
// string.
void Put16(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Two Put16 calls, low half first: 0x12345678 becomes the bytes 78 56 34 12. Needs four bytes of b
// from at on.
void Put32(std::string& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The stream is a temporary, so the file is flushed and closed before Save returns and a mount or
// a tool can open it at once. Zero bytes are written like others, since the string carries its
// length.
void Save(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A volume of exactly clusters clusters of one sector: the FAT12/16 layout
// below 65525, the FAT32 one from there.
std::string Crafted(uint32_t clusters) {
    // FAT12 up to 4084 clusters, FAT16 from 4085 to 65524, FAT32 from 65525: the same limits the
    // type test stands on either side of.
    const bool fat32 = clusters >= 65525;
    const uint32_t entryBits = clusters < 4085 ? 12 : fat32 ? 32 : 16;
    // Clusters are numbered from 2, so the table needs two entries more than there are clusters.
    // The 1 makes up for the half byte an odd number of 12-bit entries loses in the division, and
    // 511 rounds up to whole sectors. For 4084 clusters: 4086 * 12 / 8 = 6129 bytes, (6129 + 512)
    // / 512 = 12 sectors.
    const uint32_t fatSectors = ((clusters + 2) * entryBits / 8 + 1 + 511) / 512;
    const uint32_t reserved = fat32 ? 32 : 1, rootEntries = fat32 ? 0 : 512;
    // The sum must leave exactly the wanted number of clusters after the reserved sectors, both
    // tables and the root directory. For 5000 clusters: 1 + 2 * 20 + 32 + 5000 = 5073.
    const uint32_t total = reserved + 2 * fatSectors + rootEntries * 32 / 512 + clusters;
    // Zero filling already gives free table entries, an empty root directory and empty data, so
    // only what is not zero is set below.
    std::string b(size_t{total} * 512, '\0');
    b[0] = '\xEB';
    b[1] = 0x3C;
    b[2] = '\x90';
    std::memcpy(&b[3], "QVTEST  ", 8);
    Put16(b, 11, 512);
    b[13] = 1;
    Put16(b, 14, reserved);
    b[16] = 2;
    Put16(b, 17, rootEntries);
    Put32(b, 32, total);
    b[21] = '\xF8';
    Put16(b, 24, 32);
    Put16(b, 26, 64);
    // The FAT32 boot sector has 28 more bytes of its own fields, which push the serial number,
    // label and type text from 36 to 64.
    const size_t ext = fat32 ? 64 : 36;
    if (fat32) {
        // FAT32 keeps its table size here as 32 bits; the 16-bit field at 22, which the other
        // branch fills, stays zero.
        Put32(b, 36, fatSectors);
        Put32(b, 44, 2);
        Put16(b, 48, 1);
        // FSInfo with an unknown free count.
        Put32(b, 512, 0x41615252);
        Put32(b, 512 + 484, 0x61417272);
        Put32(b, 512 + 488, 0xFFFFFFFF);
        Put32(b, 512 + 492, 0xFFFFFFFF);
        Put16(b, 512 + 510, 0xAA55);
    } else {
        Put16(b, 22, fatSectors);
    }
    b[ext + 2] = 0x29;
    Put32(b, ext + 3, 0x12345678);
    std::memcpy(&b[ext + 7], "NO NAME    ", 11);
    std::memcpy(&b[ext + 18], fat32 ? "FAT32   " : entryBits == 12 ? "FAT12   " : "FAT16   ", 8);
    Put16(b, 510, 0xAA55);
    // Both tables start out the same. Entries 0 and 1 belong to no cluster; the first repeats the
    // media byte F8 from offset 21.
    for (uint32_t copy = 0; copy < 2; ++copy) {
        const size_t fat = (reserved + copy * fatSectors) * size_t{512};
        if (entryBits == 12) {
            b[fat] = '\xF8';
            b[fat + 1] = '\xFF';
            b[fat + 2] = '\xFF';
        } else if (entryBits == 16) {
            Put16(b, fat, 0xFFF8);
            Put16(b, fat + 2, 0xFFFF);
        } else {
            Put32(b, fat, 0x0FFFFFF8);
            Put32(b, fat + 4, 0x0FFFFFFF);
            Put32(b, fat + 8, 0x0FFFFFFF);  // the root directory, one cluster
        }
    }
    if (fat32) {
        // The backup boot sector and its FSInfo, at sector 6.
        Put16(b, 50, 6);
        // Copies sectors 0 and 1 to 6 and 7, so it has to come after every boot sector and FSInfo
        // field is set, offset 50 included, or the two would differ.
        b.replace(6 * 512, 1024, b.substr(0, 1024));
    }
    return b;
}

class FatProbeTest : public FatImageTest {};

// Takes the cluster counts on both sides of each limit and lets fsck.fat confirm the width. The
// 1500 bytes need three 512-byte clusters, so a chain has to be written in the table of each type.
TEST_F(FatProbeTest, TypeComesFromTheClusterCount) {
    for (const auto& [clusters, bits] :
         {std::pair{4084u, 12}, std::pair{4085u, 16}, std::pair{65524u, 16}, std::pair{65525u, 32}}) {
        const Image image{(dir / ("c" + std::to_string(clusters) + ".img")).string()};
        Save(image.path, Crafted(clusters));
        ASSERT_TRUE(Mount('E', image)) << clusters;
        EXPECT_EQ(dos::DiskSize(5), int64_t{clusters} * 512) << clusters;
        dos::MakeDirectory("E:\\SUB");
        EXPECT_EQ(dos::IoResult(), 0);
        dos::File f;
        dos::CreateFile(f, "E:\\SUB\\Three clusters.bin");
        ASSERT_EQ(dos::IoResult(), 0);
        const std::string data(1500, 'd');
        EXPECT_EQ(dos::WriteBlock(f, data.data(), data.size()), data.size());
        dos::CloseFile(f);
        EXPECT_EQ(dos::IoResult(), 0);
        Unmount();
        ExpectClean(image);
        const Shell r = Sh("fsck.fat -n -v " + Quote(image.path));
        EXPECT_NE(r.out.find(std::to_string(bits) + " bit entries"), std::string::npos) << r.out;
        EXPECT_EQ(CopyOut(image).at("SUB/Three clusters.bin").first, data);
    }
}

TEST_F(FatProbeTest, Fat32WithOneActiveTableWritesThatOneAlone) {
    std::string bytes = Crafted(65525);
    Put16(bytes, 40, 0x81);  // mirroring off, the second table active
    // The backup boot sector gets the same flags, so that it still matches the first one.
    Put16(bytes, 6 * 512 + 40, 0x81);
    const Image image{(dir / "active.img").string()};
    Save(image.path, bytes);
    ASSERT_TRUE(Mount('E', image));
    dos::File f;
    dos::CreateFile(f, "E:\\DATA.BIN");
    ASSERT_EQ(dos::IoResult(), 0);
    const std::string data(5000, 'd');
    EXPECT_EQ(dos::WriteBlock(f, data.data(), data.size()), data.size());
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);
    Unmount();
    const std::string after = ReadAll(image.path);
    const size_t fatBytes = 512 * 512;  // Crafted(65525): 512 sectors a table
    // The first table starts at sector 32 and must stay byte for byte as crafted; the second, at
    // 32 + 512 = 544, must have changed, as the file's ten clusters are chained there.
    EXPECT_EQ(after.substr(32 * 512, fatBytes), bytes.substr(32 * 512, fatBytes)) << "the inactive table";
    EXPECT_NE(after.substr((32 + 512) * 512, fatBytes), bytes.substr((32 + 512) * 512, fatBytes));
    EXPECT_EQ(CopyOut(image).at("DATA.BIN").first, data);
}

TEST_F(FatProbeTest, FirstFatPartitionOfAnMbrDisk) {
    // The second value is the partition's start in bytes, 1 MiB, and has to agree with mkfs.fat's
    // --offset of 2048 sectors and the start sector put in the partition entry below.
    Image image{(dir / "disk.img").string(), 2048 * 512};
    Tool("truncate -s 40M " + Quote(image.path));
    Tool("mkfs.fat -F 16 -n QVTEST --offset 2048 " + Quote(image.path) + " 32768");
    std::string bytes = ReadAll(image.path);
    // An empty first entry, then the FAT partition (hidden type 16).
    bytes[446 + 16 + 4] = 0x16;
    Put32(bytes, 446 + 16 + 8, 2048);
    // mkfs.fat was given 32768 blocks of 1 KiB, which makes 65536 sectors. From sector 2048 they
    // end at 67584, inside the 81920 sectors of the 40 MiB file.
    Put32(bytes, 446 + 16 + 12, 65536);
    Put16(bytes, 510, 0xAA55);
    Save(image.path, bytes);
    Put(image, "OLD.TXT", "from the tools", 1000000000);
    ASSERT_TRUE(Mount('E', image));
    EXPECT_EQ(dos::GetFileAttributes("E:\\old.txt"), dos::attr::Archive);
    dos::MakeDirectory("E:\\New Directory");
    EXPECT_EQ(dos::IoResult(), 0);
    Unmount();
    ExpectClean(image);
    EXPECT_EQ(Listing(image), (std::vector<std::string>{"::/OLD.TXT", "::/New Directory/"}));
}

TEST_F(FatProbeTest, RefusedImagesSayWhy) {
    const std::string good = Crafted(5000);
    auto with = [&](size_t at, const std::string& text) {
        std::string b = good;
        // Overwrites as many bytes as text holds, so later fields stay at their offsets. Text with
        // zero bytes has to come as a string of given length, since a plain literal would end at
        // the first zero.
        b.replace(at, text.size(), text);
        return b;
    };
    // A disk of 1 MiB with one partition entry, 100 sectors from sector 1, which lies within the
    // file; only the type byte differs between cases.
    auto mbr = [&](uint8_t type) {
        std::string b(1 << 20, '\0');
        b[446 + 4] = static_cast<char>(type);
        Put32(b, 446 + 8, 1);
        Put32(b, 446 + 12, 100);
        Put16(b, 510, 0xAA55);
        return b;
    };
    // Each why is a piece of the expected message, not all of it. The truncated case keeps half
    // the bytes while its boot sector still claims 5073 sectors; the small FAT has one sector,
    // room for 256 entries where about 5000 are needed.
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty", "", "too short"},
        {"exfat", with(3, "EXFAT   "), "exFAT"},
        {"ntfs", with(3, "NTFS    "), "NTFS"},
        {"gpt", mbr(0xEE), "GPT"},
        {"extended", mbr(0x05), "extended"},
        {"nothing", std::string(1 << 20, 'x'), "neither"},
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"no FATs", with(16, std::string(1, '\0')), "inconsistent"},
        {"FAT too small", with(22, std::string("\x01\x00", 2)), "inconsistent"},
    };
    for (const auto& c : cases) {
        const Image image{(dir / (std::string(c.name) + ".img")).string()};
        Save(image.path, c.bytes);
        std::string why;
        EXPECT_FALSE(Mount('E', image, &why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        // The same reason must also reach the user through the command line, which refuses the
        // image while parsing.
        const app::CommandLine cl = app::ParseCommandLine({"--drive", "E=" + image.path});
        EXPECT_FALSE(cl.options.has_value()) << c.name;
        EXPECT_NE(cl.error.find(c.why), std::string::npos) << c.name << ": " << cl.error;
    }
}

TEST_F(FatProbeTest, AnImageOnceAndOutsideEveryDrive) {
    fs::create_directory(dir / "c");
    const std::string image = (dir / "disk.img").string();
    const std::string inside = (dir / "c" / "in.img").string();
    Save(image, Crafted(5000));
    Save(inside, Crafted(5000));
    // A second path to the same file, so comparing the paths as text would not find the duplicate.
    fs::create_symlink(image, dir / "link.img");
    const std::string c = (dir / "c").string();
    // The directory and the image inside it come in both orders: the check cannot rely on the
    // directory having been seen first.
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"--drive", "E=" + image, "--drive", "F=" + (dir / "link.img").string()}, "same image"},
        {{"--drive", "C=" + c, "--drive", "E=" + inside}, "lies inside drive C:"},
        {{"--drive", "E=" + inside, "--drive", "C=" + c}, "lies inside drive C:"},
    };
    for (const auto& t : cases) {
        const app::CommandLine cl = app::ParseCommandLine(t.args);
        EXPECT_FALSE(cl.options.has_value()) << t.why;
        EXPECT_NE(cl.error.find(t.why), std::string::npos) << cl.error;
    }
    // The counterpart that must pass: the image lies beside directory c, not in it.
    const app::CommandLine ok = app::ParseCommandLine({"--drive", "C=" + c, "--drive", "E=" + image});
    ASSERT_TRUE(ok.options.has_value()) << ok.error;
    EXPECT_TRUE(ok.options->drives[1].image);
    // A second copy of the program finds the image locked.
    ASSERT_TRUE(Mount('E', {image}));
    std::string why;
    // The first mount is still held here, so the refusal comes from the image being in use and not
    // from its contents.
    EXPECT_FALSE(Mount('F', {image}, &why));
    EXPECT_NE(why.find("in use"), std::string::npos) << why;
}

}  // namespace
}  // namespace fat_test
