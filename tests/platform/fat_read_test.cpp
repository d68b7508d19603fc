// Images made by mkfs.fat and filled by mtools, read through the DOS
// services: entries in on-disk order, long names, case bits, attributes,
// stamps, the label, free and total space.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/fat_images.h"

namespace fat_test {
namespace {

struct Found {
    std::string name;
    uint8_t attr;
    uint32_t time;
    int64_t size;
};

std::vector<Found> Find(const std::string& pattern, uint8_t mask) {
    std::vector<Found> out;
    dos::SearchRec rec;
    for (dos::FindFirst(pattern, mask, rec); dos::DosError() == 0; dos::FindNext(rec))
        out.push_back({rec.name, rec.attr, rec.time, rec.size});
    EXPECT_EQ(dos::DosError(), dos::status::NoMoreFiles) << pattern;
    return out;
}

// mdir's names under a directory (one level), in its order.
std::vector<std::string> ListedUnder(const Image& image, const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& line : FatImageTest::Listing(image)) {
        if (!line.starts_with(dir)) continue;
        std::string rest = line.substr(dir.size());
        if (rest.ends_with("/")) rest.pop_back();
        if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
}

// What fsck.fat -v says of the volume: the data clusters' bytes and the
// width of its table's entries.
std::pair<int64_t, int> Geometry(const std::string& path) {
    const Shell r = Sh("fsck.fat -n -v " + Quote(path));
    std::smatch m;
    int64_t bytes = -1;
    int bits = 0;
    if (std::regex_search(r.out, m, std::regex(R"(data clusters \((\d+) bytes\))"))) bytes = std::stoll(m[1]);
    if (std::regex_search(r.out, m, std::regex(R"((\d+) bit entries)"))) bits = std::stoi(m[1]);
    return {bytes, bits};
}

int64_t FreeByMdir(const Image& image) {
    const std::string out = Sh("mdir -i " + image.M() + " ::").out;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(([\d ]+) bytes free)"))) return -1;
    std::string digits;
    for (char c : m[1].str())
        if (c != ' ') digits += c;
    return std::stoll(digits);
}

class FatReadTest : public FatImageTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(FatReadTest, ReadsWhatTheToolsWrote) {
    const Image image = Make(GetParam().type, GetParam().kb);
    Tool("mmd -i " + image.M() + " ::DIR ::DIR/Sub");
    // Names in an order no sort gives: the disk's own is kept.
    const std::vector<std::pair<std::string, int64_t>> files = {
        {"zeta.txt", 315537600},            // 1980-01-01 00:00:00
        {"Long File Name.txt", 981173106},  // 2001-02-03 04:05:06 (odd: stored as :06)
        {"UPPER.TXT", 1600000000},
        {"mixed.Txt", 4354819198},  // 2107-12-31 23:59:58
        {"a much longer name that takes several entries.data", 1000000000},
    };
    for (const auto& [name, mtime] : files) Put(image, "DIR/" + name, name + " content", mtime);
    Put(image, "DIR/Sub/big.bin", std::string(70000, 'b'), 1000000000);
    Tool("mattrib -i " + image.M() + " +r +h ::DIR/zeta.txt");
    Tool("mattrib -i " + image.M() + " +s -a ::DIR/UPPER.TXT");
    ASSERT_TRUE(Mount('E', image));

    const std::vector<std::string> listed = ListedUnder(image, "::/DIR/");
    const std::vector<Found> found = Find("E:\\DIR\\*.*", 0x3F);
    ASSERT_EQ(found.size(), listed.size() + 2);
    EXPECT_EQ(found[0].name, ".");
    EXPECT_EQ(found[1].name, "..");
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(found[i + 2].name, listed[i]) << i;
    for (const auto& [name, mtime] : files) {
        const std::vector<Found> one = Find("E:\\DIR\\" + name, 0x27);
        ASSERT_EQ(one.size(), 1u) << name;
        EXPECT_EQ(one[0].time, dos::StampFromUnixTime(mtime)) << name;
        EXPECT_EQ(one[0].size, static_cast<int64_t>(name.size() + 8)) << name;
    }
    EXPECT_EQ(dos::GetFileAttributes("E:\\DIR\\zeta.txt"), 0x23);
    EXPECT_EQ(dos::GetFileAttributes("E:\\DIR\\UPPER.TXT"), 0x04);
    EXPECT_EQ(dos::GetFileAttributes("E:\\DIR\\Sub"), 0x10);
    // Matched without case, by the long name and by the alias.
    EXPECT_EQ(Find("E:\\dir\\LONG FILE NAME.TXT", 0x27).size(), 1u);
    EXPECT_EQ(Find("E:\\DIR\\LONGFI~1.TXT", 0x27).size(), 1u);
    EXPECT_EQ(Find("E:\\DIR\\*.TXT", 0x27).size(), 4u);

    dos::File f;
    dos::OpenFile(f, "E:\\DIR\\Sub\\BIG.BIN", dos::OpenMode::Read);
    ASSERT_EQ(dos::IoResult(), 0);
    std::string data(80000, '\0');
    EXPECT_EQ(dos::ReadBlock(f, data.data(), data.size()), 70000u);
    data.resize(70000);
    EXPECT_EQ(data, std::string(70000, 'b'));
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);

    // The label answers the label mask alone and is never a directory.
    const std::vector<Found> label = Find("E:\\*.*", 0x08);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].name, "QVTEST");
    EXPECT_EQ(label[0].attr, 0x08);
    const std::vector<Found> root = Find("E:\\*.*", 0x3F);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].name, "DIR");

    const auto [totalBytes, bits] = Geometry(image.path);
    EXPECT_EQ(bits, GetParam().type);
    EXPECT_EQ(dos::DiskSize(5), totalBytes);
    EXPECT_EQ(dos::DiskFree(5), FreeByMdir(image));
    Unmount();
    // Reading alone leaves the image as it was: clean.
    ExpectClean(image);
}

INSTANTIATE_TEST_SUITE_P(Types, FatReadTest, kKinds, KindName);

class FatLabelTest : public FatImageTest {};

TEST_F(FatLabelTest, LabelsComeAsDosGivesThem) {
    for (const auto& [stored, given] : {std::pair{"DATADISK123", "DATADISK.123"}, std::pair{"MY DISK", "MY DISK"}}) {
        Image image{(dir / "label.img").string()};
        fs::remove(image.path);
        Tool("mkfs.fat -F 12 -n " + Quote(stored) + " -C " + Quote(image.path) + " 1440");
        ASSERT_TRUE(Mount('A', image));
        const std::vector<Found> label = Find("A:\\*.*", 0x08);
        ASSERT_EQ(label.size(), 1u);
        EXPECT_EQ(label[0].name, given);
        Unmount();
    }
}

}  // namespace
}  // namespace fat_test
