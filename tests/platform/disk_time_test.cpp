// Packed DOS date and time, and file times through open files.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/platform/disk_fixture.h"

namespace {

using disk_test::DiskTest;

// Checks the packed 32-bit stamp, with the date in its high half and the time in its low half,
// against calendar fields, host seconds and real files. The first tests call the conversions alone
// and need no drive; the later ones use the disk fixture and pass stamps through open files and
// directory searches. In those, opening, creating and closing report through IoResult, while time
// calls and searches report through DosError, so each step is checked against its own status.
struct PackCase {
    dos::DateTime dt;
    uint16_t date, time;
};

TEST(DiskTimeTest, PacksTheReferenceVectorsAndClampsOutOfRange) {
    const PackCase cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 33, 0},
        {{2107, 12, 31, 23, 59, 58}, 65439, 49021},
        // Odd seconds fall to the even second below, as vfat does.
        {{2107, 12, 31, 23, 59, 59}, 65439, 49021},
        {{1994, 6, 15, 13, 45, 31}, (14 << 9) | (6 << 5) | 15, (13 << 11) | (45 << 5) | 15},
        // The whole value clamps to the nearest end of the range.
        {{1979, 12, 31, 23, 59, 59}, 33, 0},
        {{1601, 6, 6, 6, 6, 6}, 33, 0},
        {{2108, 1, 1, 0, 0, 0}, 65439, 49021},
        {{9999, 5, 5, 5, 5, 5}, 65439, 49021},
    };
    for (const PackCase& c : cases) {
        const uint32_t stamp = dos::PackDateTime(c.dt);
        // The date half is (year - 1980) << 9 | month << 5 | day: 2107-12-31 gives 127 << 9 | 12
        // << 5 | 31 = 65439, and 1980-01-01 gives 1 << 5 | 1 = 33.
        EXPECT_EQ(stamp >> 16, c.date) << c.dt.year << "-" << c.dt.month << "-" << c.dt.day;
        // The time half is hour << 11 | minute << 5 | second / 2: 23:59:58 gives 23 << 11 | 59 <<
        // 5 | 29 = 49021. Five bits cannot hold 59 seconds, hence the halving.
        EXPECT_EQ(stamp & 0xFFFF, c.time) << c.dt.year << "-" << c.dt.month << "-" << c.dt.day;
    }
}

TEST(DiskTimeTest, UnpacksFieldsAndRefusesInvalidOnes) {
    dos::DateTime dt{};
    ASSERT_TRUE(dos::UnpackDateTime(65439u << 16 | 49021u, dt));
    EXPECT_EQ(dt.year, 2107);
    EXPECT_EQ(dt.month, 12);
    EXPECT_EQ(dt.day, 31);
    EXPECT_EQ(dt.hour, 23);
    EXPECT_EQ(dt.minute, 59);
    EXPECT_EQ(dt.second, 58);

    // Builds a stamp with no check or clamp, so that the invalid fields below reach
    // UnpackDateTime. The last argument is stored as it is, already halved. Each bad value still
    // fits its own bits (month 13 in four, minute 60 in six), so it does not spill into a
    // neighbour and spoil another field.
    auto stamp = [](int y, int mo, int d, int h, int mi, int s2) {
        return static_cast<uint32_t>((y - 1980) << 9 | mo << 5 | d) << 16 |
               static_cast<uint32_t>(h << 11 | mi << 5 | s2);
    };
    const struct {
        uint32_t stamp;
        bool valid;
        const char* what;
    } cases[] = {
        {stamp(2000, 2, 29, 12, 0, 0), true, "leap day"},
        {stamp(1980, 1, 1, 0, 0, 0), true, "first stamp"},
        {stamp(2000, 0, 10, 0, 0, 0), false, "month 0"},
        {stamp(2000, 13, 10, 0, 0, 0), false, "month 13"},
        {stamp(2000, 1, 0, 0, 0, 0), false, "day 0"},
        {stamp(2001, 2, 29, 0, 0, 0), false, "29 February of a common year"},
        {stamp(2001, 4, 31, 0, 0, 0), false, "31 April"},
        {stamp(2000, 1, 1, 24, 0, 0), false, "hour 24"},
        {stamp(2000, 1, 1, 0, 60, 0), false, "minute 60"},
        {stamp(2000, 1, 1, 0, 0, 30), false, "seconds/2 30"},
        {0, false, "zero"},
    };
    // Only the verdict counts here; dt is reused from above and its content is not looked at
    // again. Zero is refused because its month and day are both 0.
    for (const auto& c : cases) EXPECT_EQ(dos::UnpackDateTime(c.stamp, dt), c.valid) << c.what;
}

TEST(DiskTimeTest, HostTimesRoundTripInLocalTimeAndClampOnRead) {
    struct tm tm {};
    // struct tm counts years from 1900 and months from 0, so the 7 below is August and must come
    // back as month 8.
    tm.tm_year = 2003 - 1900;
    tm.tm_mon = 7;
    tm.tm_mday = 9;
    tm.tm_hour = 17;
    tm.tm_min = 3;
    tm.tm_sec = 44;
    // -1 lets mktime work out whether summer time applies. A fixed 0 would move the hour by one in
    // zones that have it in August, and the check for 17 would fail there.
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    const uint32_t stamp = dos::StampFromUnixTime(t);
    dos::DateTime dt{};
    ASSERT_TRUE(dos::UnpackDateTime(stamp, dt));
    EXPECT_EQ(dt.year, 2003);
    EXPECT_EQ(dt.month, 8);
    EXPECT_EQ(dt.day, 9);
    EXPECT_EQ(dt.hour, 17);
    EXPECT_EQ(dt.minute, 3);
    EXPECT_EQ(dt.second, 44);
    int64_t back = 0;
    ASSERT_TRUE(dos::UnixTimeFromStamp(stamp, back));
    // The trip back is exact only because 44 is an even second.
    EXPECT_EQ(back, static_cast<int64_t>(t));
    // Odd host seconds drop to the even one.
    EXPECT_EQ(dos::StampFromUnixTime(t + 1), stamp);

    EXPECT_EQ(dos::StampFromUnixTime(0), 33u << 16);  // 1970 reads as 1980-01-01
    // 2^40 seconds is more than 34,000 years, far past 2107, so the last stamp is expected.
    EXPECT_EQ(dos::StampFromUnixTime(int64_t{1} << 40), 65439u << 16 | 49021u);
    EXPECT_FALSE(dos::UnixTimeFromStamp(0, back));
}

class DiskFileTimeTest : public DiskTest {};

uint32_t Stamp(int y, int mo, int d, int h, int mi, int s) { return dos::PackDateTime({y, mo, d, h, mi, s}); }

TEST_F(DiskFileTimeTest, TimeSetOnAnOpenFileSurvivesLaterWritesAndTheClose) {
    const uint32_t stamp = Stamp(1995, 3, 4, 5, 6, 8);
    dos::File f;
    dos::CreateFile(f, "C:\\COPY.DAT");
    ASSERT_EQ(dos::IoResult(), 0);
    dos::WriteBlock(f, "abc", 3);
    // Set between two writes on purpose: the read below sees it while the file is still open, and
    // the second write then gives the close something to undo.
    dos::SetFileTime(f, stamp);
    ASSERT_EQ(dos::DosError(), 0);
    EXPECT_EQ(dos::GetFileTime(f), stamp);
    // A write after the stamp was set would move the time on; the close
    // puts the stamp back.
    dos::WriteBlock(f, "def", 3);
    dos::CloseFile(f);
    ASSERT_EQ(dos::IoResult(), 0);

    dos::SearchRec rec;
    dos::FindFirst("C:\\COPY.DAT", 0x2F, rec);
    ASSERT_EQ(dos::DosError(), 0);
    // The search goes by name, not through f, so it sees what the close left on disk. Size 6 shows
    // that both three-byte writes arrived.
    EXPECT_EQ(rec.time, stamp);
    EXPECT_EQ(rec.size, 6);
    dos::OpenFile(f, "C:\\COPY.DAT");
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::GetFileTime(f), stamp);
    dos::CloseFile(f);
}

TEST_F(DiskFileTimeTest, AFileLeftOpenStillGetsItsStampWhenDestroyed) {
    const uint32_t stamp = Stamp(2001, 9, 8, 7, 6, 4);
    {
        // The inner block ends the life of f without a CloseFile, so only its destructor can
        // finish the file before the search below.
        dos::File f;
        dos::CreateFile(f, "C:\\LEFT.DAT");
        ASSERT_EQ(dos::IoResult(), 0);
        dos::SetFileTime(f, stamp);
        // Written after the stamp, so the destructor has to put the stamp back as the close does,
        // not merely let go of the file.
        dos::WriteBlock(f, "x", 1);
    }
    dos::SearchRec rec;
    dos::FindFirst("C:\\LEFT.DAT", 0x2F, rec);
    ASSERT_EQ(dos::DosError(), 0);
    EXPECT_EQ(rec.time, stamp);
}

TEST_F(DiskFileTimeTest, HostTimesOutOfRangeReadClamped) {
    // Both times lie more than a year outside 1980 to 2107, so no time zone can bring them into
    // range. The second needs more than 32 bits of seconds.
    const struct {
        const char* name;
        time_t seconds;
        uint32_t stamp;
    } cases[] = {
        {"OLD.DAT", 86400 * 365, 33u << 16},                        // 1971
        {"FAR.DAT", time_t{4'400'000'000}, 65439u << 16 | 49021u},  // 2109
    };
    for (const auto& c : cases) {
        Write(C(c.name), "x");
        // utimensat takes the access time first and the modification time second; both get the
        // same value. Setting them from the host side is what makes an out-of-range time possible,
        // since a packed stamp cannot express one.
        const struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, C(c.name).c_str(), times, 0), 0);
        dos::SearchRec rec;
        dos::FindFirst(std::string("C:\\") + c.name, 0x2F, rec);
        ASSERT_EQ(dos::DosError(), 0);
        EXPECT_EQ(rec.time, c.stamp) << c.name;
        dos::File f;
        dos::OpenFile(f, std::string("C:\\") + c.name);
        ASSERT_EQ(dos::IoResult(), 0);
        // An open file must clamp just as the search did, and the check after it shows that
        // clamping is no error.
        EXPECT_EQ(dos::GetFileTime(f), c.stamp) << c.name;
        EXPECT_EQ(dos::DosError(), 0);
    }
}

TEST_F(DiskFileTimeTest, InvalidStampsAndClosedFilesAreRefused) {
    Write(C("A.DAT"), "x");
    dos::File f;
    dos::OpenFile(f, "C:\\A.DAT");
    ASSERT_EQ(dos::IoResult(), 0);
    const uint32_t before = dos::GetFileTime(f);
    // 57h lists no code for a bad date or time; this layer refuses a stamp
    // with an invalid field with 5 (access denied), as every change it will
    // not make, and leaves the file's time alone.
    dos::SetFileTime(f, (20u << 9 | 13u << 5 | 1u) << 16);
    EXPECT_EQ(dos::DosError(), 5);
    // The date here is a valid 2000-01-01; only the halved seconds of 30, meaning 60, are wrong,
    // so the refusal must come from the time half. The call before had a bad month, 13, and a
    // valid time.
    dos::SetFileTime(f, (20u << 9 | 1u << 5 | 1u) << 16 | 30u);
    EXPECT_EQ(dos::DosError(), 5);
    EXPECT_EQ(dos::GetFileTime(f), before);
    dos::CloseFile(f);
    ASSERT_EQ(dos::IoResult(), 0);

    // A closed file is an invalid handle (6), for the DOS status.
    dos::SetFileTime(f, Stamp(1990, 1, 1, 0, 0, 0));
    EXPECT_EQ(dos::DosError(), 6);
    // On failure the result is 0, which is no valid stamp, and the reason has to be taken from
    // DosError.
    EXPECT_EQ(dos::GetFileTime(f), 0u);
    EXPECT_EQ(dos::DosError(), 6);
}

}  // namespace
