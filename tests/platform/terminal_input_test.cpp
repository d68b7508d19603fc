#include "platform/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos {

void PrintTo(const KeyEvent& k, std::ostream* os) {
    if (k.ctrlBreak) {
        *os << "Break";
    } else if (k.ch == 0) {
        *os << "Ext(" << int(k.scan) << ")";
    } else {
        *os << "Plain(" << int(k.ch) << ")";
    }
}

namespace {

using Keys = std::vector<KeyEvent>;

struct Chunk {
    std::string bytes;
    uint64_t atMs = 0;
};

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Feeds the chunks, then lets plenty of time pass.
Keys Decode(const std::vector<Chunk>& chunks, uint32_t delayMs = 25) {
    InputDecoder decoder(delayMs);
    Keys keys;
    uint64_t last = 0;
    for (const Chunk& c : chunks) {
        decoder.Feed(Bytes(c.bytes), c.atMs, keys);
        last = c.atMs;
    }
    decoder.Expire(last + 60000, keys);
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
    return keys;
}

KeyEvent P(uint8_t c) { return KeyEvent::Plain(c); }
KeyEvent X(uint8_t code) { return KeyEvent::Extended(code); }
KeyEvent F(int n) { return KeyEvent::Extended(static_cast<uint8_t>(scan::F1 + n - 1)); }
const KeyEvent kBreak = KeyEvent::Break();

struct Case {
    const char* bytes;
    Keys keys;
};

void ExpectEachInOneChunk(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(Decode({{c.bytes, 0}}), c.keys) << "bytes: " << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(InputDecoder, CursorAndEditingKeysInEveryTerminalsForm) {
    ExpectEachInOneChunk({
        {"\x1b[A", {X(scan::Up)}},     {"\x1b[B", {X(scan::Down)}},   {"\x1b[C", {X(scan::Right)}},
        {"\x1b[D", {X(scan::Left)}},   {"\x1bOA", {X(scan::Up)}},     {"\x1bOB", {X(scan::Down)}},
        {"\x1bOC", {X(scan::Right)}},  {"\x1bOD", {X(scan::Left)}},   {"\x1b[H", {X(scan::Home)}},
        {"\x1b[F", {X(scan::End)}},    {"\x1bOH", {X(scan::Home)}},   {"\x1bOF", {X(scan::End)}},
        {"\x1b[1~", {X(scan::Home)}},  {"\x1b[4~", {X(scan::End)}},   {"\x1b[7~", {X(scan::Home)}},
        {"\x1b[8~", {X(scan::End)}},   {"\x1b[2~", {X(scan::Ins)}},   {"\x1b[3~", {X(scan::Del)}},
        {"\x1b[5~", {X(scan::PgUp)}},  {"\x1b[6~", {X(scan::PgDn)}},  {"\x1b[1;1A", {X(scan::Up)}},
        {"\x1b[3;1~", {X(scan::Del)}},
    });
}

TEST(InputDecoder, FunctionKeysInEveryTerminalsForm) {
    ExpectEachInOneChunk({
        {"\x1bOP", {F(1)}},    {"\x1bOQ", {F(2)}},    {"\x1bOR", {F(3)}},    {"\x1bOS", {F(4)}},
        {"\x1b[11~", {F(1)}},  {"\x1b[12~", {F(2)}},  {"\x1b[13~", {F(3)}},  {"\x1b[14~", {F(4)}},
        {"\x1b[15~", {F(5)}},  {"\x1b[17~", {F(6)}},  {"\x1b[18~", {F(7)}},  {"\x1b[19~", {F(8)}},
        {"\x1b[20~", {F(9)}},  {"\x1b[21~", {F(10)}}, {"\x1b[[A", {F(1)}},   {"\x1b[[B", {F(2)}},
        {"\x1b[[C", {F(3)}},   {"\x1b[[D", {F(4)}},   {"\x1b[[E", {F(5)}},   {"\x1b[P", {F(1)}},
        {"\x1b[1P", {F(1)}},
    });
}

TEST(InputDecoder, ModifiedUnknownAndBrokenSequencesAreDroppedWhole) {
    const std::string tooLong = "\x1b[" + std::string(100000, '1') + "A";
    const char* dropped[] = {
        "\x1b[1;5A", "\x1b[1;2B", "\x1b[1;3C", "\x1b[1;2H", "\x1b[3;5~", "\x1b[5;2~", "\x1b[15;2~",
        "\x1b[1;3P", "\x1bO5A", "\x1bO2P", "\x1b[2A", "\x1b[Z", "\x1b[E", "\x1b[23~", "\x1b[24~",
        "\x1b[99~", "\x1b[~", "\x1b[200~", "\x1b[?1;2c", "\x1b[<0;10;5M", "\x1b[1:2A", "\x1b[1;2;3A",
        "\x1b[2$", "\x1b[2^", "\x1b[ A", "\x1b[[Z", "\x1bOZ", "\x1bOE", tooLong.c_str(),
    };
    for (const char* seq : dropped) {
        const std::string bytes = std::string("a") + seq + "b";
        EXPECT_EQ(Decode({{bytes, 0}}), (Keys{P('a'), P('b')})) << testing::PrintToString(bytes);
    }
}

TEST(InputDecoder, AControlByteEndsASequenceAndCounts) {
    ExpectEachInOneChunk({
        {"\x1b[1\rx", {P(13), P('x')}},
        {"\x1b[\x03", {kBreak}},
        {"\x1bO\x7f", {P(8)}},
        {"\x1b[[\tq", {P(9), P('q')}},
        {"\x1b[1;\x1b[B", {X(scan::Down)}},
        {"\x1b[\xC3\xA9", {P(0x82)}},
    });
}

TEST(InputDecoder, AltCombinationsAreDroppedWhole) {
    ExpectEachInOneChunk({
        {"\x1bx", {}},          {"\x1bxq", {P('q')}}, {"\x1b\r", {}},    {"\x1b\x7f", {}},
        {"\x1b\t", {}},         {"\x1b\xC3\xA9z", {P('z')}},  {"\x1b\xE2\x94\x98", {}},
        {"\x1b[", {}},          {"\x1bO", {}},        {"\x1b[[", {}},    {"\x1b[12", {}},
        {"\x1b\xFF", {}},       {"\x1b\x80y", {P('y')}},
    });
}

TEST(InputDecoder, EscAloneAndEscBeforeOtherKeys) {
    ExpectEachInOneChunk({
        {"\x1b", {P(kEsc)}},
        {"\x1b\x1b", {P(kEsc), P(kEsc)}},
        {"\x1b\x1b[A", {P(kEsc), X(scan::Up)}},
        {"\x1b\x03", {P(kEsc), kBreak}},
        {"\x1b[A\x1b", {X(scan::Up), P(kEsc)}},
    });
}

TEST(InputDecoder, PlainAndControlKeys) {
    ExpectEachInOneChunk({
        {"aZ9 ~", {P('a'), P('Z'), P('9'), P(' '), P('~')}},
        {"\r", {P(13)}}, {"\n", {P(13)}}, {"\x7f", {P(8)}}, {"\x08", {P(8)}}, {"\t", {P(9)}},
        {"\x03", {kBreak}}, {"x\x03y", {P('x'), kBreak, P('y')}}, {"\x01", {P(1)}},
        {"\x1a", {P(26)}}, {"\x13\x11", {P(19), P(17)}},
    });
    EXPECT_EQ(Decode({{std::string("\0a", 2), 0}}), (Keys{P('a')})) << "NUL gives no key";
}

TEST(InputDecoder, Utf8BecomesCodePage437) {
    ExpectEachInOneChunk({
        {"\xE2\x94\x98", {P(217)}},                 // ┘
        {"\xC3\xA9", {P(0x82)}},                    // é
        {"\xC3\x9F", {P(0xE1)}},                    // ß
        {"\xE2\x98\xBA", {P(0x01)}},                // ☺
        {"\xE2\x8C\x82", {P(0x7F)}},                // ⌂
        {"\xE2\x95\x94\xE2\x95\x90", {P(0xC9), P(0xCD)}},
        {"\xE2\x82\xAC", {}},                       // € has no byte
        {"\xF0\x9F\x98\x80x", {P('x')}},            // nor does an emoji
    });
}

TEST(InputDecoder, InvalidUtf8GivesNoKey) {
    ExpectEachInOneChunk({
        {"\x80", {}},
        {"\xBF", {}},
        {"\xC3", {}},
        {"\xC3" "A", {P('A')}},
        {"\xC0\xAF", {}},
        {"\xC1\xBF", {}},
        {"\xE0\x80\x80", {}},
        {"\xED\xA0\x80", {}},
        {"\xF4\x90\x80\x80", {}},
        {"\xF5\x80\x80\x80", {}},
        {"\xFF", {}},
        {"\xE2\x94" "b", {P('b')}},
        {"\xE2\x94\x1b[A", {X(scan::Up)}},
    });
}

TEST(InputDecoder, EscapeDelayTellsEscFromSequences) {
    struct TimedCase {
        std::vector<Chunk> chunks;
        uint32_t delayMs;
        Keys keys;
    };
    const TimedCase cases[] = {
        {{{"\x1b", 0}, {"[A", 25}}, 25, {X(scan::Up)}},
        {{{"\x1b", 0}, {"[A", 26}}, 25, {P(kEsc), P('['), P('A')}},
        {{{"\x1b", 0}, {"[", 20}, {"1", 40}, {"5~", 60}}, 25, {F(5)}},
        {{{"\x1b[1", 0}, {"5~", 30}}, 25, {P('5'), P('~')}},
        {{{"\x1bO", 0}, {"P", 30}}, 25, {P('P')}},
        {{{"\x1b", 0}, {"x", 30}}, 25, {P(kEsc), P('x')}},
        {{{"\xE2\x94", 0}, {"\x98", 10}}, 25, {P(217)}},
        {{{"\xE2\x94", 0}, {"\x98", 40}}, 25, {}},
        {{{"\x1b", 0}, {"[A", 90}}, 100, {X(scan::Up)}},
        {{{"\x1b[A", 5}}, 0, {X(scan::Up)}},
        {{{"\x1b", 5}, {"[A", 6}}, 0, {P(kEsc), P('['), P('A')}},
    };
    for (const TimedCase& c : cases) {
        std::string trace;
        for (const Chunk& ch : c.chunks) trace += testing::PrintToString(ch.bytes) + "@" + std::to_string(ch.atMs) + " ";
        EXPECT_EQ(Decode(c.chunks, c.delayMs), c.keys) << trace << "delay " << c.delayMs;
    }
}

TEST(InputDecoder, EscIsHeldUntilItsDeadline) {
    InputDecoder decoder(25);
    Keys keys;
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
    decoder.Feed(Bytes("a\x1b"), 100, keys);
    EXPECT_EQ(keys, Keys{P('a')});
    EXPECT_EQ(decoder.Deadline(), 126u);
    decoder.Expire(125, keys);
    EXPECT_EQ(keys, Keys{P('a')});
    decoder.Expire(126, keys);
    EXPECT_EQ(keys, (Keys{P('a'), P(kEsc)}));
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
    decoder.Expire(500, keys);
    EXPECT_EQ(keys.size(), 2u) << "nothing is left to expire";

    decoder.Feed(Bytes("\x1b["), 600, keys);
    decoder.Feed(Bytes("1"), 620, keys);
    EXPECT_EQ(decoder.Deadline(), 646u) << "the delay runs from the last byte";
    decoder.Feed({}, 700, keys);
    EXPECT_EQ(decoder.Deadline(), 646u) << "no bytes are no news";
}

TEST(InputDecoder, EscapeDelayFromTheEnvironmentValue) {
    struct EnvCase {
        const char* value;
        uint32_t ms;
    };
    const EnvCase cases[] = {
        {nullptr, kDefaultEscapeDelayMs}, {"", kDefaultEscapeDelayMs}, {"10", 10}, {"0", 0},
        {"250", 250}, {"abc", kDefaultEscapeDelayMs}, {"-5", kDefaultEscapeDelayMs},
        {"12ms", kDefaultEscapeDelayMs}, {" 12", kDefaultEscapeDelayMs}, {"99999", kMaxEscapeDelayMs},
        {"99999999999999999999999", kMaxEscapeDelayMs},
    };
    for (const EnvCase& c : cases) {
        EXPECT_EQ(EscapeDelayFrom(c.value), c.ms) << (c.value ? c.value : "(unset)");
    }
}

// Random mixes of sequence pieces: the result must not depend on how the
// bytes are split into reads, and every key is well formed.
TEST(InputDecoder, SplittingTheBytesChangesNothing) {
    const std::string pieces[] = {"\x1b", "[", "O", "1", "5", ";", "~", "A", "P", "[", "\xE2", "\x94",
                                  "\x98", "\xC3", "\xA9", "\x80", "\x03", "\r", "\x7f", "x", "$", "?"};
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const unsigned n = 1 + next() % 12;
        for (unsigned i = 0; i < n; ++i) bytes += pieces[next() % std::size(pieces)];

        const Keys whole = Decode({{bytes, 0}});
        std::vector<Chunk> singles;
        for (char c : bytes) singles.push_back({std::string(1, c), 0});
        EXPECT_EQ(Decode(singles), whole) << testing::PrintToString(bytes);
        EXPECT_LE(whole.size(), bytes.size()) << testing::PrintToString(bytes);
        for (const KeyEvent& k : whole) {
            EXPECT_TRUE(k.ctrlBreak ? k.ch == 0 && k.scan == 0 : (k.ch == 0) != (k.scan == 0))
                << testing::PrintToString(bytes);
            EXPECT_FALSE(k.ch == 0 && !k.ctrlBreak && (k.scan < scan::F1 || k.scan > scan::Del))
                << testing::PrintToString(bytes);
        }
    }
}

}  // namespace
}  // namespace dos
