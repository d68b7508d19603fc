#pragma once
// Names on a FAT volume: the long names of UTF-16 entries and their
// checksum, the 8.3 short names in code page 437 with their case bits, the
// unique alias a long name gets, and the case-insensitive match DOS makes.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dos::fat {

using ShortName = std::array<uint8_t, 11>;  // as stored: 8 + 3, space padded

inline constexpr uint8_t kLowerBase = 0x08;  // byte 12: the base is shown in lower case
inline constexpr uint8_t kLowerExt = 0x10;

// The long name in UTF-16, or false for a name the volume cannot store:
// invalid UTF-8, control characters, any of "*/:<>?\|, a trailing dot or
// space, "." or "..", or more than 255 units.
bool StorableName(std::string_view utf8, std::u16string& units);

std::string Utf16ToUtf8(const std::u16string& units);

// CON, NUL, AUX, PRN, COM1 to COM9 and LPT1 to LPT9, in any case and with
// any extension: DOS opens the device for such a name wherever it stands,
// so a file of that name could never be read back.
bool DeviceName(std::string_view utf8);

// "NAME.EXT" in UTF-8, lower case where the case bits say so.
std::string ShortDisplay(const ShortName& name, uint8_t caseBits);

// A volume label as DOS gives it: the first eight characters, then a dot
// and the other three where there are any; spaces inside kept.
std::string LabelDisplay(const ShortName& name);

uint8_t Checksum(const ShortName& name);

// The short entry for a long name: the name itself where it is a plain 8.3
// name (lower case where the case bits can say it; needsLong then false),
// else a unique alias with a numeric tail; taken tells which short names
// the directory already has. False when no alias is left.
bool ShortFor(const std::u16string& longName, const std::function<bool(const ShortName&)>& taken, ShortName& alias,
              uint8_t& caseBits, bool& needsLong);

// The upper-case form both sides of a DOS match are compared in.
std::u32string Folded(std::string_view utf8);

}  // namespace dos::fat
