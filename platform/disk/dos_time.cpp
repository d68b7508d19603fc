// The packed DOS date and time: date << 16 | time, in local time, with
// two-second steps, from 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
#include <cstdlib>
#include <ctime>

#include "platform/disk/dos.h"

namespace dos {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

constexpr uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
    const auto date = static_cast<uint32_t>((year - kFirstYear) << 9 | month << 5 | day);
    const auto time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}

constexpr uint32_t kFirstStamp = Pack(kFirstYear, 1, 1, 0, 0, 0);
constexpr uint32_t kLastStamp = Pack(kLastYear, 12, 31, 23, 59, 58);

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

uint32_t PackDateTime(const DateTime& dt) {
    // The year alone decides: the range begins and ends with a year.
    if (dt.year < kFirstYear) return kFirstStamp;
    if (dt.year > kLastYear) return kLastStamp;
    return Pack(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
}

bool UnpackDateTime(uint32_t stamp, DateTime& dt) {
    const uint32_t date = stamp >> 16;
    const uint32_t time = stamp & 0xFFFF;
    dt.year = kFirstYear + static_cast<int>(date >> 9);
    dt.month = static_cast<int>(date >> 5 & 0x0F);
    dt.day = static_cast<int>(date & 0x1F);
    dt.hour = static_cast<int>(time >> 11);
    dt.minute = static_cast<int>(time >> 5 & 0x3F);
    dt.second = static_cast<int>(time & 0x1F) * 2;
    return dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= DaysInMonth(dt.year, dt.month) &&
           dt.hour < 24 && dt.minute < 60 && dt.second < 60;
}

namespace {

// With TZ unset the C library reads /etc/localtime afresh (a stat at the
// least) at every conversion; named once, the zone is read once.
void PinTimeZone() {
    static const bool pinned = [] {
        if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
        return true;
    }();
    (void)pinned;
}

}  // namespace

uint32_t StampFromUnixTime(int64_t seconds) {
    PinTimeZone();
    const auto t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr) return seconds < 0 ? kFirstStamp : kLastStamp;
    return PackDateTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

bool UnixTimeFromStamp(uint32_t stamp, int64_t& seconds) {
    PinTimeZone();
    DateTime dt{};
    if (!UnpackDateTime(stamp, dt)) return false;
    struct tm tm {};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_hour = dt.hour;
    tm.tm_min = dt.minute;
    tm.tm_sec = dt.second;
    tm.tm_isdst = -1;  // local time decides whether summer time applies
    const time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

}  // namespace dos
