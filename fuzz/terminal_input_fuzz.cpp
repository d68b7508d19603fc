// libFuzzer target for the terminal input decoder: arbitrary bytes, arriving
// in chunks at clock steps the input chooses, must give valid BIOS keys in
// bounded work, hold nothing on the heap, come out the same however they are
// split, and leave no state behind once the escape delay (or, for what only
// a terminal sends, the report quiet time) has passed. A terminal report in
// front of the bytes changes none of their keys, and a paste that has not
// ended gives no key but Ctrl-Breaks.
//
// Input: byte 0 chooses the escape delay (bits 0-1), the number of clock
// steps (bits 2-3) and a report put in front of the payload (bits 4-7, 0 for
// none); each step takes two bytes, the payload offset at which it falls and
// the time it adds (milliseconds up to 249, then whole seconds). The rest is
// the payload, the bytes the terminal sends.
//
// Valid keys:
//  - plain: scan 0 and a code page 437 byte 1-255. Every one of them can be
//    typed (the control range and 7Fh through their glyphs, such as U+263A
//    for 1), but none is 0: NUL gives no key and byte 0 has no glyph;
//  - extended: character 0 and the scan code of Up, Down, Left, Right, Home,
//    End, PgUp, PgDn, Ins, Del or F1-F10;
//  - Ctrl-Break: character 0, scan 0, one for every Ctrl-C byte and for
//    nothing else.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/console/keys.h"
#include "platform/terminal/terminal_input.h"
#include "platform/text/cp437.h"

namespace {

using dos::InputDecoder;
using dos::KeyEvent;

// Everything the decoder keeps between calls lives in the object itself (no
// allocation while decoding, checked at run time), so pending bytes can
// never take more than this.
static_assert(sizeof(InputDecoder) <= 64, "the decoder's pending state stays small");

constexpr std::array<uint32_t, 4> kDelays = {25, 0, 1, 200};
constexpr uint64_t kStartMs = 1000;
constexpr uint64_t kLongAfterMs = 1'000'000;
constexpr uint8_t kCtrlC = 3;

// Reports a terminal may send, each complete, one of them before the
// payload; the last one starts a paste that the payload does not end.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::array<std::string_view, 15> kReports = {
    "\x1b[M Y(",
    "\x1b[M#\xc2\x99y",
    "\x1b[M\xc3 \xff",
    "\x1b[<0;57;10M",
    "\x1b[<0;57;10m",
    "\x1b[32;57;10M",
    "\x1b[I",
    "\x1b[1;1R",
    "\x1b[?62;22c",
    "\x1b[?2004;2$y",
    "\x1b]11;rgb:0/0/0\x07",
    "\x1bP>|term\x1b\\",
    "\x1b_yes\x1b\\",
    "\x1b[200~yy\x1b[201~",
    kPasteStart,
};

uint64_t GapMs(uint8_t b) { return b < 250 ? b : (b - 249u) * 1000u; }

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "terminal_input_fuzz: %s\n", what);
    std::abort();
}

void Require(bool holds, const char* what) {
    if (!holds) Fail(what);
}

// Heap allocations made on this thread while the decoder runs.
thread_local bool g_decoding = false;
thread_local size_t g_allocations = 0;

void OnMalloc(const volatile void*, size_t) {
    if (g_decoding) ++g_allocations;
}
void OnFree(const volatile void*) {}

struct Step {
    size_t offset;
    uint64_t gapMs;
};

struct Input {
    uint32_t delayMs = kDelays[0];
    std::vector<Step> steps;  // by offset
    std::span<const uint8_t> payload;
    std::string_view report;  // what goes in front of the payload, if anything
};

std::optional<Input> Parse(std::span<const uint8_t> data) {
    if (data.empty()) return std::nullopt;
    Input in;
    in.delayMs = kDelays[data[0] & 3];
    const size_t stepCount = (data[0] >> 2) & 3;
    if (data.size() < 1 + 2 * stepCount) return std::nullopt;
    in.payload = data.subspan(1 + 2 * stepCount);
    for (size_t i = 0; i < stepCount; ++i) {
        in.steps.push_back({data[1 + 2 * i] % (in.payload.size() + 1), GapMs(data[2 + 2 * i])});
    }
    if (const size_t report = data[0] >> 4; report > 0) in.report = kReports[report - 1];
    std::stable_sort(in.steps.begin(), in.steps.end(),
                     [](const Step& a, const Step& b) { return a.offset < b.offset; });
    return in;
}

// The payload cut at the steps: each piece with the time its bytes arrive.
struct Chunk {
    std::span<const uint8_t> bytes;
    uint64_t atMs;
};

std::vector<Chunk> Chunks(const Input& in) {
    std::vector<Chunk> chunks;
    uint64_t now = kStartMs;
    size_t from = 0;
    for (const Step& s : in.steps) {
        chunks.push_back({in.payload.subspan(from, s.offset - from), now});
        from = s.offset;
        now += s.gapMs;
    }
    chunks.push_back({in.payload.subspan(from), now});
    return chunks;
}

bool IsKnownScan(uint8_t code) {
    using namespace dos::scan;
    switch (code) {
        case Up:
        case Down:
        case Left:
        case Right:
        case Home:
        case End:
        case PgUp:
        case PgDn:
        case Ins:
        case Del: return true;
        default: return code >= F1 && code <= F1 + 9;
    }
}

bool IsValidKey(const KeyEvent& k) {
    if (k.ctrlBreak) return k.ch == 0 && k.scan == 0;
    if (k.ch == 0) return IsKnownScan(k.scan);
    return k.scan == 0;
}

// Runs the decoder as the terminal backend does: each chunk fed at its time,
// and a deadline that passes before the next chunk resolved on its own.
// Checks each call: bounded output, valid keys, no allocation, a deadline
// no later than the escape delay after the last byte.
std::vector<KeyEvent> DecodeAsTheBackendDoes(const Input& in, const std::vector<Chunk>& chunks) {
    InputDecoder decoder(in.delayMs);
    std::vector<KeyEvent> keys;
    const auto call = [&](size_t byteCount, auto&& decode) {
        const size_t before = keys.size();
        keys.reserve(before + 2 * byteCount + 1);
        g_allocations = 0;
        g_decoding = true;
        decode();
        g_decoding = false;
        Require(g_allocations == 0, "the decoder allocated memory");
        Require(keys.size() - before <= 2 * byteCount + 1, "more than two keys for a byte");
        for (size_t i = before; i < keys.size(); ++i) Require(IsValidKey(keys[i]), "not a BIOS key");
    };
    uint64_t lastFeedMs = kStartMs;
    for (const Chunk& c : chunks) {
        if (const auto deadline = decoder.Deadline(); deadline && *deadline <= c.atMs) {
            call(0, [&] { decoder.Expire(*deadline, keys); });
            Require(!decoder.Deadline(), "bytes still pending after their deadline");
        }
        call(c.bytes.size(), [&] { decoder.Feed(c.bytes, c.atMs, keys); });
        if (!c.bytes.empty()) lastFeedMs = c.atMs;
        if (const auto deadline = decoder.Deadline()) {
            Require(*deadline == lastFeedMs + in.delayMs + 1 || *deadline == lastFeedMs + dos::kReportQuietMs + 1,
                    "pending bytes held past the escape delay or the report quiet time");
        }
    }
    call(0, [&] { decoder.Expire(kLongAfterMs, keys); });
    Require(!decoder.Deadline(), "bytes still pending long after the input");

    // Nothing is left over: a key typed afterwards comes out alone.
    std::vector<KeyEvent> after;
    const uint8_t x = 'x';
    decoder.Feed(std::span(&x, 1), kLongAfterMs, after);
    Require(after == std::vector{KeyEvent::Plain('x')}, "state left behind by the input");
    return keys;
}

// The same bytes, one Feed per byte at its chunk's time, with no Expire
// until the end but where no byte came for the report quiet time (which new
// bytes alone never end).
std::vector<KeyEvent> DecodeByteByByte(const Input& in, const std::vector<Chunk>& chunks) {
    InputDecoder decoder(in.delayMs);
    std::vector<KeyEvent> keys;
    uint64_t lastMs = kStartMs;
    for (const Chunk& c : chunks) {
        if (c.bytes.empty()) continue;
        if (c.atMs > lastMs + dos::kReportQuietMs) decoder.Expire(c.atMs, keys);
        for (const uint8_t& b : c.bytes) decoder.Feed(std::span(&b, 1), c.atMs, keys);
        lastMs = c.atMs;
    }
    decoder.Expire(kLongAfterMs, keys);
    return keys;
}

// --- reference for text without Esc or control bytes

// The UTF-8 form of a Unicode scalar value.
std::vector<uint8_t> Encode(char32_t cp) {
    if (cp < 0x80) return {static_cast<uint8_t>(cp)};
    if (cp < 0x800) return {static_cast<uint8_t>(0xC0 | (cp >> 6)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
    if (cp < 0x10000) {
        return {static_cast<uint8_t>(0xE0 | (cp >> 12)), static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)),
                static_cast<uint8_t>(0x80 | (cp & 0x3F))};
    }
    return {static_cast<uint8_t>(0xF0 | (cp >> 18)), static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)), static_cast<uint8_t>(0x80 | (cp & 0x3F))};
}

bool IsScalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// The length a lead byte announces, 0 for a byte that leads nothing.
size_t AnnouncedLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 0;
}

// Bytes are valid UTF-8 when they are exactly the encoding of the scalar
// value their bits spell.
bool IsValidUtf8(std::span<const uint8_t> bytes) {
    const size_t n = AnnouncedLength(bytes[0]);
    if (n == 0 || n != bytes.size()) return false;
    char32_t cp = n == 1 ? bytes[0] : bytes[0] & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (bytes[i] & 0x3F);
    if (!IsScalar(cp)) return false;
    const std::vector<uint8_t> again = Encode(cp);
    return std::equal(bytes.begin(), bytes.end(), again.begin(), again.end());
}

char32_t CodePointOf(std::span<const uint8_t> bytes) {
    if (bytes.size() == 1) return bytes[0];
    char32_t cp = bytes[0] & (0x7F >> bytes.size());
    for (size_t i = 1; i < bytes.size(); ++i) cp = (cp << 6) | (bytes[i] & 0x3F);
    return cp;
}

// Whether some valid character begins with the bytes. The characters with a
// given beginning form one range of code points, and what is not a character
// lies at the bottom (overlong forms), in the middle (surrogates) or at the
// top (above U+10FFFF); so one of the two extreme completions is a character
// if any is.
bool CanBeginUtf8(std::span<const uint8_t> bytes) {
    const size_t n = AnnouncedLength(bytes[0]);
    if (n <= bytes.size()) return false;
    for (uint8_t fill : {uint8_t{0x80}, uint8_t{0xBF}}) {
        std::vector<uint8_t> whole(bytes.begin(), bytes.end());
        whole.resize(n, fill);
        if (IsValidUtf8(whole)) return true;
    }
    return false;
}

// The keys of printable text: each valid character its code page 437 byte
// (or nothing), and each invalid piece (the longest beginning of a character
// that no valid byte continues, or a single byte) nothing.
void ReferenceKeys(std::span<const uint8_t> text, std::vector<KeyEvent>& keys) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = std::max<size_t>(AnnouncedLength(text[i]), 1);
        if (i + n <= text.size() && IsValidUtf8(text.subspan(i, n))) {
            const char32_t cp = CodePointOf(text.subspan(i, n));
            if (cp < 0x80) {
                keys.push_back(KeyEvent::Plain(static_cast<uint8_t>(cp)));
            } else if (const auto byte = dos::UnicodeToCp437(cp)) {
                keys.push_back(KeyEvent::Plain(*byte));
            }
            i += n;
            continue;
        }
        size_t k = 1;
        while (i + k < text.size() && k < n && CanBeginUtf8(text.subspan(i, k + 1))) ++k;
        i += k;
    }
}

bool IsPrintableText(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 0x20 && b != 0x7F; });
}

// A clock step longer than the escape delay drops an unfinished character,
// so text is checked piece by piece between such steps.
std::vector<KeyEvent> ReferenceForText(const Input& in, const std::vector<Chunk>& chunks) {
    std::vector<KeyEvent> keys;
    std::vector<uint8_t> piece;
    uint64_t lastMs = chunks.front().atMs;
    for (const Chunk& c : chunks) {
        if (c.bytes.empty()) continue;
        if (c.atMs > lastMs + in.delayMs) {
            ReferenceKeys(piece, keys);
            piece.clear();
        }
        piece.insert(piece.end(), c.bytes.begin(), c.bytes.end());
        lastMs = c.atMs;
    }
    ReferenceKeys(piece, keys);
    return keys;
}

// Both ways of decoding, which must agree.
std::vector<KeyEvent> Decode(const Input& in) {
    const std::vector<Chunk> chunks = Chunks(in);
    std::vector<KeyEvent> keys = DecodeAsTheBackendDoes(in, chunks);
    Require(keys == DecodeByteByByte(in, chunks), "the keys depend on how the bytes are split");
    return keys;
}

bool IsBreak(const KeyEvent& k) { return k.ctrlBreak; }

// The input with its report in front of the payload, in the first read.
void CheckReportInFront(const Input& in, const std::vector<KeyEvent>& keys) {
    std::vector<uint8_t> bytes(in.report.begin(), in.report.end());
    bytes.insert(bytes.end(), in.payload.begin(), in.payload.end());
    Input framed = in;
    framed.payload = bytes;
    for (Step& s : framed.steps) s.offset += in.report.size();
    const std::vector<KeyEvent> framedKeys = Decode(framed);
    if (in.report != kPasteStart) {
        Require(framedKeys == keys, "a report in front of the input changed its keys");
        return;
    }
    // Up to its end, or to a pause of the quiet time, a paste gives breaks only.
    const std::string_view text(reinterpret_cast<const char*>(in.payload.data()), in.payload.size());
    if (text.find("\x1b[201~") != std::string_view::npos) return;
    uint64_t lastMs = kStartMs;
    for (const Chunk& c : Chunks(framed)) {
        if (c.bytes.empty()) continue;
        if (c.atMs > lastMs + dos::kReportQuietMs) return;
        lastMs = c.atMs;
    }
    Require(std::all_of(framedKeys.begin(), framedKeys.end(), IsBreak), "a key out of a paste");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto in = Parse(std::span(data, size));
    if (!in) return -1;
    const std::vector<Chunk> chunks = Chunks(*in);

    const std::vector<KeyEvent> keys = Decode(*in);

    const auto breaks = std::count_if(keys.begin(), keys.end(), IsBreak);
    Require(breaks == std::count(in->payload.begin(), in->payload.end(), kCtrlC), "not one Ctrl-Break per Ctrl-C");
    if (std::find(in->payload.begin(), in->payload.end(), dos::kEsc) == in->payload.end()) {
        Require(std::none_of(keys.begin(), keys.end(), [](const KeyEvent& k) { return k.scan != 0; }),
                "an extended key without an escape sequence");
    }
    if (IsPrintableText(in->payload)) {
        Require(keys == ReferenceForText(*in, chunks), "text decoded unlike the UTF-8 reference");
    }
    if (!in->report.empty()) CheckReportInFront(*in, keys);
    return 0;
}
