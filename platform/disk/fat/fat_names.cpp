/*
 * Converts names between the UTF-8 of the callers, the UTF-16 of long entries and the eleven code
 * page 437 bytes of short entries. Both encodings of long names are first decoded to code points,
 * and one upper-case mapping serves the short names and the matching alike, so the two agree on
 * case. A new name is checked and turned into units by StorableName, and ShortFor then derives the
 * short entry from those units. Nothing is kept between calls: which short names a directory
 * already has is asked through a callback.
 */
#include "platform/disk/fat/fat_names.h"

#include "platform/text/cp437.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace dos::fat {
namespace {

char32_t OemToUnicode(uint8_t b) {
    if (b < 0x80) return b;
    return Cp437ToUnicode(b);
}

// Decodes strict UTF-8; false on any malformed sequence or surrogate.
bool DecodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence must lie inside the string, or the loop below would read
        // past its end.
        if (i + static_cast<size_t>(extra) >= s.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        // The least code point each length may carry, which refuses overlong forms: C0 AF decodes
        // to 2F, a slash, but two bytes must give at least 80.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Simple upper case: ASCII, Latin-1, the pairs of Latin Extended-A, Greek
// and Cyrillic, enough for the names a DOS code page can show.
char32_t Upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // F7 is the division sign, which stands among the lower-case letters but has no upper case.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149) {
        // Pairs are neighbours here, mostly with the capital on the even code (101 to 100), but in
        // these two ranges it is on the odd one (13A to 139).
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper ? (c & 1) == 0 : (c & 1) == 1) return c - 1;
        return c;
    }
    // 3C2, the final sigma, is left as it is, because no letter stands 32 below it.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

bool IsLowerLetter(char32_t c) { return Upper(c) != c; }
bool IsUpperLetter(char32_t c) {
    // A capital is a character some lower-case letter maps to, so the candidates at the distances
    // Upper subtracts are tried. A digit is neither upper nor lower.
    for (char32_t l : {c + 32, c + 1, c + 80})
        if (Upper(l) == c && l != c) return true;
    return false;
}

// Bytes a short name may hold besides letters and digits.
bool ShortChar(uint8_t b) {
    // Lower-case ASCII is refused, so a character goes through Upper before it is tested here.
    if (b >= 0x80) return true;
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    for (char c : std::string_view("!#$%&'()-@^_`{}~"))
        if (b == static_cast<uint8_t>(c)) return true;
    return false;
}

std::optional<uint8_t> OemFor(char32_t c) {
    if (c < 0x80) return static_cast<uint8_t>(c);
    return UnicodeToCp437(c);
}

std::u32string FromUnits(const std::u16string& units) {
    std::u32string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 10000 + F400 + 200 = 1F600. A surrogate without its partner becomes
            // the replacement character below.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool StorableName(std::string_view utf8, std::u16string& units) {
    std::u32string cps;
    // Refusing an empty name here also ensures that cps.back() below has a character to look at.
    if (utf8.empty() || utf8 == "." || utf8 == ".." || !DecodeUtf8(utf8, cps)) return false;
    units.clear();
    for (char32_t c : cps) {
        if (c < 0x20 || std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos) return false;
        if (c >= 0x10000) {
            // The reverse of FromUnits: 1F600 becomes D83D DE00. Such a character counts as two of
            // the 255 units.
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units.size() <= 255 && cps.back() != '.' && cps.back() != ' ';
}

std::string Utf16ToUtf8(const std::u16string& units) {
    std::string out;
    for (char32_t c : FromUnits(units)) AppendUtf8(out, c);
    return out;
}

bool DeviceName(std::string_view utf8) {
    // Everything from the first dot on is ignored, so "nul.tar.gz" is a device name as well.
    std::string_view base = utf8.substr(0, utf8.find('.'));
    // An 8.3 base is padded with blanks: "CON .TXT" is CON too.
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::u32string folded = Folded(base);
    for (std::u32string_view device : {U"CON", U"NUL", U"AUX", U"PRN"})
        if (folded == device) return true;
    // Exactly one digit from 1 to 9 must follow: COM0 and COM10 are ordinary names.
    return folded.size() == 4 && (folded.starts_with(U"COM") || folded.starts_with(U"LPT")) && folded[3] >= '1' &&
           folded[3] <= '9';
}

std::string ShortDisplay(const ShortName& name, uint8_t caseBits) {
    std::string out;
    auto add = [&](size_t from, size_t to, bool lower) {
        for (size_t i = from; i < to; ++i) {
            uint8_t b = name[i];
            if (i == 0 && b == 0x05) b = 0xE5;  // a first byte of E5 is stored as 05
            // Bytes no short name holds (a separator, a control byte, a
            // leading blank) would make a path of a damaged entry.
            if (b < 0x20 || b == 0x7F ||
                std::string_view("\"*/:<>?\\|").find(static_cast<char>(b)) != std::string_view::npos ||
                (i == 0 && b == ' '))
                b = '_';
            // Blanks are dropped wherever they stand, not only as padding at the end.
            if (b == ' ') continue;
            if (lower && b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
            AppendUtf8(out, OemToUnicode(b));
        }
    };
    add(0, 8, caseBits & kLowerBase);
    // The first extension byte alone decides whether there is a dot: "README  TXT" with kLowerExt
    // set is shown as "README.txt".
    if (name[8] != ' ') {
        out += '.';
        add(8, 11, caseBits & kLowerExt);
    }
    return out;
}

std::string LabelDisplay(const ShortName& name) {
    // Cuts only the padding at the end of each part: "MY DISK " and "1  " give "MY DISK.1".
    auto part = [&](size_t from, size_t to) {
        while (to > from && name[to - 1] == ' ') --to;
        std::string out;
        for (size_t i = from; i < to; ++i) AppendUtf8(out, OemToUnicode(name[i]));
        return out;
    };
    const std::string ext = part(8, 11);
    return ext.empty() ? part(0, 8) : part(0, 8) + "." + ext;
}

uint8_t Checksum(const ShortName& name) {
    uint8_t sum = 0;
    // Rotates the sum right by one bit, then adds the next byte modulo 256: 41 followed by 42
    // gives A0 + 42 = E2. The padding blanks count too.
    for (uint8_t b : name) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + b);
    return sum;
}

bool ShortFor(const std::u16string& longName, const std::function<bool(const ShortName&)>& taken, ShortName& alias,
              uint8_t& caseBits, bool& needsLong) {
    std::u32string cps = FromUnits(longName);
    bool lossy = false, fits = true;
    // Leading dots have no place in a short name.
    const size_t lead = cps.find_first_not_of(U'.');
    // A name of nothing but dots gives npos here, and the erase then empties it; the base becomes
    // "_" further down.
    if (lead != 0) {
        cps.erase(0, lead);
        fits = false;
    }
    const size_t lastDot = cps.rfind(U'.');
    std::vector<uint8_t> base, ext;
    bool baseLower = false, baseUpper = false, extLower = false, extUpper = false;
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        const bool inExt = lastDot != std::u32string::npos && i > lastDot;
        if (i == lastDot) continue;
        if (c == ' ' || c == '.') {
            // Spaces and every dot but the last are left out of a short name.
            fits = false;
            continue;
        }
        if (IsLowerLetter(c)) (inExt ? extLower : baseLower) = true;
        // Readers honour the case bits for ASCII letters only.
        if (IsLowerLetter(c) && c >= 0x80) (inExt ? extUpper : baseUpper) = true;
        if (IsUpperLetter(c)) (inExt ? extUpper : baseUpper) = true;
        const auto oem = OemFor(Upper(c));
        uint8_t b = '_';
        if (oem && ShortChar(*oem)) {
            b = *oem;
        } else {
            lossy = true;
        }
        std::vector<uint8_t>& part = inExt ? ext : base;
        // What does not fit is cut and clears fits, so "readme.markdown" can only become
        // README~1.MAR.
        if (part.size() < (inExt ? 3u : 8u)) {
            part.push_back(b);
        } else {
            fits = false;
        }
    }
    if (base.empty()) {
        base.push_back('_');
        fits = false;
    }
    auto compose = [&](const std::vector<uint8_t>& b) {
        alias.fill(' ');
        for (size_t i = 0; i < b.size(); ++i) alias[i] = b[i];
        for (size_t i = 0; i < ext.size(); ++i) alias[8 + i] = ext[i];
        // A first byte of E5 marks a deleted entry, so a name that begins with that character is
        // stored with 05; ShortDisplay turns it back.
        if (alias[0] == 0xE5) alias[0] = 0x05;
    };
    caseBits = 0;
    if (!lossy && fits) {
        compose(base);
        if (!taken(alias)) {
            // Mixed case in the base or in the extension needs the long name.
            const bool mixed = (baseLower && baseUpper) || (extLower && extUpper);
            needsLong = mixed;
            // "readme.TXT" needs only the base bit and no long entries, while "ReadMe.txt" keeps
            // the short name README.TXT but needs its long name as well.
            if (!mixed) caseBits = static_cast<uint8_t>((baseLower ? kLowerBase : 0) | (extLower ? kLowerExt : 0));
            return true;
        }
    }
    needsLong = true;
    for (uint32_t n = 1; n <= 999999; ++n) {
        const std::string tail = "~" + std::to_string(n);
        // The base gives way to the tail: LONGFILE becomes LONGFI~1, then LONGF~10, and at six
        // digits a single character of it is left.
        std::vector<uint8_t> b(base.begin(), base.begin() + static_cast<long>(std::min(base.size(), 8 - tail.size())));
        b.insert(b.end(), tail.begin(), tail.end());
        compose(b);
        if (!taken(alias)) return true;
    }
    return false;
}

std::u32string Folded(std::string_view utf8) {
    std::u32string cps;
    if (!DecodeUtf8(utf8, cps)) {
        cps.clear();
        // Bytes that are not UTF-8 are taken one by one as code points, so folding cannot fail and
        // such a name can still be compared.
        for (char c : utf8) cps.push_back(static_cast<uint8_t>(c));
    }
    for (char32_t& c : cps) c = Upper(c);
    return cps;
}

}  // namespace dos::fat
