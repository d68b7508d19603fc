/*
 * Checks how InputDecoder turns the bytes read from a terminal into key events, with made-up read
 * times in milliseconds in place of a clock. Most tests hand byte strings and expected keys to
 * Decode, which feeds a fresh decoder, expires what it still holds and requires that nothing is
 * left waiting. Tests about the waiting itself call Feed, Deadline and Expire by hand on one
 * decoder, with times that never go back. Keys are appended to the caller's vector, so it shows
 * the events so far in order.
 */
#include "platform/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos {

// GoogleTest finds this by argument-dependent lookup, so it stands in dos itself; the lookup would
// miss it inside the unnamed namespace below. Break is tested first because its ch is 0 too and it
// would otherwise print as Ext(0).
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

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Feeds the chunks, then lets plenty of time pass.
Keys Decode(const std::vector<Chunk>& chunks, uint32_t delayMs = 25) {
    InputDecoder decoder(delayMs);
    Keys keys;
    uint64_t last = 0;
    for (const Chunk& c : chunks) {
        // Expire is not called between chunks, so Feed itself has to notice that a chunk comes too
        // late for what is held.
        decoder.Feed(Bytes(c.bytes), c.atMs, keys);
        last = c.atMs;
    }
    // The minute has to exceed both the escape delay and kReportQuietMs, or something would still
    // be pending below. A held Esc comes out here as a key, while an unfinished sequence is
    // dropped.
    decoder.Expire(last + 60000, keys);
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
    return keys;
}

KeyEvent P(uint8_t c) { return KeyEvent::Plain(c); }
KeyEvent X(uint8_t code) { return KeyEvent::Extended(code); }
KeyEvent F(int n) { return KeyEvent::Extended(static_cast<uint8_t>(scan::F1 + n - 1)); }
const KeyEvent kBreak = KeyEvent::Break();

struct Case {
    // A C string ends at its first NUL, so input holding a NUL cannot go in such a table and is
    // built with an explicit length instead.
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
        {"\x1b[A", {X(scan::Up)}},     {"\x1b[B", {X(scan::Down)}},  {"\x1b[C", {X(scan::Right)}},
        {"\x1b[D", {X(scan::Left)}},   {"\x1bOA", {X(scan::Up)}},    {"\x1bOB", {X(scan::Down)}},
        {"\x1bOC", {X(scan::Right)}},  {"\x1bOD", {X(scan::Left)}},  {"\x1b[H", {X(scan::Home)}},
        {"\x1b[F", {X(scan::End)}},    {"\x1bOH", {X(scan::Home)}},  {"\x1bOF", {X(scan::End)}},
        {"\x1b[1~", {X(scan::Home)}},  {"\x1b[4~", {X(scan::End)}},  {"\x1b[7~", {X(scan::Home)}},
        {"\x1b[8~", {X(scan::End)}},   {"\x1b[2~", {X(scan::Ins)}},  {"\x1b[3~", {X(scan::Del)}},
        {"\x1b[5~", {X(scan::PgUp)}},  {"\x1b[6~", {X(scan::PgDn)}}, {"\x1b[1;1A", {X(scan::Up)}},
        {"\x1b[3;1~", {X(scan::Del)}},
    });
}

TEST(InputDecoder, FunctionKeysInEveryTerminalsForm) {
    ExpectEachInOneChunk({
        {"\x1bOP", {F(1)}},   {"\x1bOQ", {F(2)}},   {"\x1bOR", {F(3)}},   {"\x1bOS", {F(4)}},    {"\x1b[11~", {F(1)}},
        {"\x1b[12~", {F(2)}}, {"\x1b[13~", {F(3)}}, {"\x1b[14~", {F(4)}}, {"\x1b[15~", {F(5)}},  {"\x1b[17~", {F(6)}},
        {"\x1b[18~", {F(7)}}, {"\x1b[19~", {F(8)}}, {"\x1b[20~", {F(9)}}, {"\x1b[21~", {F(10)}}, {"\x1b[[A", {F(1)}},
        {"\x1b[[B", {F(2)}},  {"\x1b[[C", {F(3)}},  {"\x1b[[D", {F(4)}},  {"\x1b[[E", {F(5)}},   {"\x1b[P", {F(1)}},
        {"\x1b[1P", {F(1)}},
    });
}

TEST(InputDecoder, ModifiedUnknownAndBrokenSequencesAreDroppedWhole) {
    // The digits run far past what a key needs, yet the final A must be swallowed too. The string
    // has to outlive the array below, which keeps its c_str().
    const std::string tooLong = "\x1b[" + std::string(100000, '1') + "A";
    const char* dropped[] = {
        "\x1b[1;5A", "\x1b[1;2B", "\x1b[1;3C", "\x1b[1;2H",  "\x1b[3;5~",     "\x1b[5;2~", "\x1b[15;2~",
        "\x1b[1;3P", "\x1bO5A",   "\x1bO2P",   "\x1b[2A",    "\x1b[Z",        "\x1b[E",    "\x1b[23~",
        "\x1b[24~",  "\x1b[99~",  "\x1b[~",    "\x1b[?1;2c", "\x1b[<0;10;5M", "\x1b[1:2A", "\x1b[1;2;3A",
        "\x1b[2$",   "\x1b[2^",   "\x1b[ A",   "\x1b[[Z",    "\x1bOZ",        "\x1bOE",    tooLong.c_str(),
    };
    for (const char* seq : dropped) {
        // The letters on both sides show that a sequence takes nothing from its neighbours; a
        // leaked final byte would appear between a and b.
        const std::string bytes = std::string("a") + seq + "b";
        EXPECT_EQ(Decode({{bytes, 0}}), (Keys{P('a'), P('b')})) << testing::PrintToString(bytes);
    }
}

// The interrupted sequence gives nothing, and the byte that cut it is decoded afresh: after \x1b[1
// a carriage return gives 13 and x follows as text. An Esc opens a new sequence in the same way,
// so \x1b[1;\x1b[B is Down.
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

// An Esc with a character right behind it takes exactly that one character, counted in UTF-8 and
// not in bytes: \x1b\xC3\xA9z leaves only z. Openings that never get their end, such as \x1b[12,
// vanish when Decode expires them and do not fall back to an Esc key.
TEST(InputDecoder, AltCombinationsAreDroppedWhole) {
    ExpectEachInOneChunk({
        {"\x1bx", {}},
        {"\x1bxq", {P('q')}},
        {"\x1b\r", {}},
        {"\x1b\x7f", {}},
        {"\x1b\t", {}},
        {"\x1b\xC3\xA9z", {P('z')}},
        {"\x1b\xE2\x94\x98", {}},
        {"\x1b[", {}},
        {"\x1bO", {}},
        {"\x1b[[", {}},
        {"\x1b[12", {}},
        {"\x1b\xFF", {}},
        {"\x1b\x80y", {P('y')}},
    });
}

// A second Esc settles the first as a key but may itself open a sequence, so \x1b\x1b[A is Esc,
// then Up. Ctrl-C after Esc is not taken as an Alt combination: both count.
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
        {"\r", {P(13)}},
        {"\n", {P(13)}},
        {"\x7f", {P(8)}},
        {"\x08", {P(8)}},
        {"\t", {P(9)}},
        {"\x03", {kBreak}},
        {"x\x03y", {P('x'), kBreak, P('y')}},
        {"\x01", {P(1)}},
        {"\x1a", {P(26)}},
        {"\x13\x11", {P(19), P(17)}},
    });
    EXPECT_EQ(Decode({{std::string("\0a", 2), 0}}), (Keys{P('a')})) << "NUL gives no key";
}

// Different input can give the same event: the smiley becomes 0x01, just as Ctrl-A does above. A
// character outside the code page is consumed whole, so the four bytes of the emoji leave only x.
TEST(InputDecoder, Utf8BecomesCodePage437) {
    ExpectEachInOneChunk({
        {"\xE2\x94\x98", {P(217)}},   // ┘
        {"\xC3\xA9", {P(0x82)}},      // é
        {"\xC3\x9F", {P(0xE1)}},      // ß
        {"\xE2\x98\xBA", {P(0x01)}},  // ☺
        {"\xE2\x8C\x82", {P(0x7F)}},  // ⌂
        {"\xE2\x95\x94\xE2\x95\x90", {P(0xC9), P(0xCD)}},
        {"\xE2\x82\xAC", {}},             // € has no byte
        {"\xF0\x9F\x98\x80x", {P('x')}},  // nor does an emoji
    });
}

// Overlong forms (\xC0\xAF), surrogates (\xED\xA0\x80) and values above U+10FFFF
// (\xF4\x90\x80\x80) count as invalid. A byte that breaks off a character is still decoded itself,
// like the A after \xC3. Two literals are split because the hex escape would otherwise take the A
// or b as another digit.
TEST(InputDecoder, InvalidUtf8GivesNoKey) {
    ExpectEachInOneChunk({
        {"\x80", {}},
        {"\xBF", {}},
        {"\xC3", {}},
        {"\xC3"
         "A",
         {P('A')}},
        {"\xC0\xAF", {}},
        {"\xC1\xBF", {}},
        {"\xE0\x80\x80", {}},
        {"\xED\xA0\x80", {}},
        {"\xF4\x90\x80\x80", {}},
        {"\xF5\x80\x80\x80", {}},
        {"\xFF", {}},
        {"\xE2\x94"
         "b",
         {P('b')}},
        {"\xE2\x94\x1b[A", {X(scan::Up)}},
    });
}

TEST(InputDecoder, EscapeDelayTellsEscFromSequences) {
    struct TimedCase {
        std::vector<Chunk> chunks;
        uint32_t delayMs;
        Keys keys;
    };
    // The delay runs from the latest byte, and its last millisecond still belongs: [A at 25 joins
    // the Esc from 0, but at 26 there are three keys. Pieces 20 ms apart therefore make F5
    // although 60 ms pass in all. Only a lone Esc turns into a key when it is given up; \x1b[1
    // followed late by 5~ leaves just 5 and ~.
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
        for (const Chunk& ch : c.chunks)
            trace += testing::PrintToString(ch.bytes) + "@" + std::to_string(ch.atMs) + " ";
        EXPECT_EQ(Decode(c.chunks, c.delayMs), c.keys) << trace << "delay " << c.delayMs;
    }
}

TEST(InputDecoder, EscIsHeldUntilItsDeadline) {
    InputDecoder decoder(25);
    Keys keys;
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
    decoder.Feed(Bytes("a\x1b"), 100, keys);
    EXPECT_EQ(keys, Keys{P('a')});
    // The deadline is the first millisecond at which the Esc is overdue: 100 + 25 + 1. Expire at
    // 125 must therefore leave it held.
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
    // This empty read comes after 646, yet it neither restarts the delay nor gives up the
    // sequence; that is left to Expire or to later bytes.
    decoder.Feed({}, 700, keys);
    EXPECT_EQ(decoder.Deadline(), 646u) << "no bytes are no news";
}

TEST(InputDecoder, EscapeDelayFromTheEnvironmentValue) {
    struct EnvCase {
        const char* value;
        uint32_t ms;
    };
    // The value must be digits from end to end, so a sign, a unit or a leading space brings the
    // default. Numbers above the cap are cut to it, even one too long for a 64-bit integer.
    const EnvCase cases[] = {
        {nullptr, kDefaultEscapeDelayMs},
        {"", kDefaultEscapeDelayMs},
        {"10", 10},
        {"0", 0},
        {"250", 250},
        {"abc", kDefaultEscapeDelayMs},
        {"-5", kDefaultEscapeDelayMs},
        {"12ms", kDefaultEscapeDelayMs},
        {" 12", kDefaultEscapeDelayMs},
        {"99999", kMaxEscapeDelayMs},
        {"99999999999999999999999", kMaxEscapeDelayMs},
    };
    for (const EnvCase& c : cases) {
        EXPECT_EQ(EscapeDelayFrom(c.value), c.ms) << (c.value ? c.value : "(unset)");
    }
}

// What a terminal sends of its own accord: mouse reports in every encoding,
// focus, replies to queries, strings, pastes.
std::vector<std::string> TerminalReports() {
    // Each entry must be a complete report, because the test puts b directly behind it and an
    // unfinished one could take the b as its own. The entry with a NUL gives its length of 6, as a
    // plain literal would end at the NUL.
    return {
        // X10 and normal tracking: press and release at column 57 ("Y"),
        // wheel, the highest plain values, continuation bytes and a lead
        // byte standing alone as values, NUL for a position out of range.
        "\x1b[M Y(",
        "\x1b[M#Y(",
        "\x1b[M`!!",
        "\x1b[M\x7f\x7f\x7f",
        "\x1b[M\xff\xff\xff",
        "\x1b[M\x80\xa0\xbf",
        "\x1b[M\xc3 Y",
        "\x1b[M\xc3\xe0Y",
        std::string("\x1b[M \0 ", 6),
        // The UTF-8 form (1005): any value may take two bytes.
        "\x1b[M \xc2\x99y",
        "\x1b[M\xc2\x80\xdf\xbf\xc4\x80",
        "\x1b[M#Y\xc3\xa9",
        // SGR (1006) and urxvt (1015).
        "\x1b[<0;57;10M",
        "\x1b[<0;57;10m",
        "\x1b[<64;300;200M",
        "\x1b[<35;1;1M",
        "\x1b[32;57;10M",
        "\x1b[96;1000;1000M",
        // Focus, cursor position (row 1, column 1 included), device
        // attributes, mode reports, status, window and terminal reports.
        "\x1b[I",
        "\x1b[O",
        "\x1b[1;1R",
        "\x1b[24;80R",
        "\x1b[?24;80;1R",
        "\x1b[?62;22c",
        "\x1b[>41;380;0c",
        "\x1b[?1;2c",
        "\x1b[?2004;2$y",
        "\x1b[4;1$y",
        "\x1b[0n",
        "\x1b[?997;1n",
        "\x1b[8;25;80t",
        "\x1b[2;1;1;112;112;1;0x",
        "\x1b[?0u",
        // Strings: OSC ended by BEL or ST, DCS, APC, PM, SOS.
        "\x1b]11;rgb:0000/0000/0000\x07",
        "\x1b]10;rgb:ffff/ffff/ffff\x1b\\",
        "\x1b]l\xc3\xa9t\xc3\xa9 yes\x1b\\",
        "\x1bP>|tmux 3.3a\x1b\\",
        "\x1bP1$r0m\x1b\\",
        "\x1bP1+r544e=787465726d\x1b\\",
        "\x1bP!|00000000\x1b\\",
        "\x1b_Gi=1;OK\x1b\\",
        "\x1b^yes\x1b\\",
        "\x1bXyes\x1b\\",
        // Pastes: text, keys' sequences and control keys inside, a false
        // start of the end marker, a second start marker.
        "\x1b[200~yy\x1b[201~",
        "\x1b[200~\x1b[A\r\x1b\x1by\x7f\x1b[201~",
        "\x1b[200~\x1b[20y\x1b[201\x1b[201~",
        "\x1b[200~\x1b[200~y\x1b[201~",
        "\x1b[200~\xc3\xa9\xe2\x94\x98\x1b[201~",
    };
}

std::string Printable(const std::string& bytes) { return testing::PrintToString(bytes); }

TEST(InputDecoder, TerminalReportsAreDroppedWholeHoweverTheyAreSplit) {
    for (const std::string& report : TerminalReports()) {
        const std::string bytes = "a" + report + "b";
        const Keys keys{P('a'), P('b')};
        EXPECT_EQ(Decode({{bytes, 0}}), keys) << Printable(report);
        std::vector<Chunk> singles;
        for (char c : bytes) singles.push_back({std::string(1, c), 7});
        EXPECT_EQ(Decode(singles), keys) << "a byte per read: " << Printable(report);
        // Neither part is ever empty, as cut runs from 1 to size - 1. The cut right after the Esc,
        // with the rest 20 ms later, also checks that no early Esc key slips out.
        for (size_t cut = 1; cut < bytes.size(); ++cut) {
            // Two reads at once, and 20 ms apart (within the escape delay).
            for (uint64_t gapMs : {0, 20}) {
                EXPECT_EQ(Decode({{bytes.substr(0, cut), 0}, {bytes.substr(cut), gapMs}}), keys)
                    << Printable(report) << " cut at " << cut << ", " << gapMs << " ms";
            }
        }
    }
}

TEST(InputDecoder, ALongPasteAcrossManyReadsGivesNoKey) {
    std::string text;
    // The literal has nine characters, so index 9 is its closing NUL and the paste holds NULs too.
    // The first read of 256 bytes ends on an Esc, since 255 % 10 is 5.
    for (int i = 0; i < 3000; ++i) text += static_cast<char>("yYnN\r\x1b[A~"[i % 10]);
    std::vector<Chunk> chunks{{"x\x1b[200~", 0}};
    // Reads of 256 bytes, the program busy for up to a second between them.
    for (size_t at = 0; at < text.size(); at += 256) chunks.push_back({text.substr(at, 256), 10 + at * 4});
    chunks.push_back({"\x1b[201~z", 20000});
    EXPECT_EQ(Decode(chunks), (Keys{P('x'), P('z')}));
}

// Only what a terminal sends waits past the escape delay for its rest: a
// report's values, a private reply, a paste's text.
TEST(InputDecoder, TheRestOfAReportMayComeLate) {
    const std::vector<std::vector<Chunk>> late = {
        {{"\x1b[M", 0}, {" Y(", 500}},
        {{"\x1b[M ", 0}, {"\xc2", 300}, {"\x99y", 1900}},
        {{"\x1b[<0;5", 0}, {"7;10M", 1500}},
        {{"\x1b[?2004", 0}, {";2$y", 1999}},
        {{"\x1b[200~yy", 0}, {"y\x1b[2", 1500}, {"01~", 3000}},
    };
    for (const auto& chunks : late) {
        std::vector<Chunk> framed = chunks;
        framed.front().bytes = "a" + framed.front().bytes;
        // The b carries the time of the last piece, so it comes out as a key only if the report
        // ended exactly there.
        framed.push_back({"b", framed.back().atMs});
        EXPECT_EQ(Decode(framed), (Keys{P('a'), P('b')})) << Printable(chunks.front().bytes);
    }
}

TEST(InputDecoder, AnUnfinishedReportOrPasteIsGivenUpAfterAQuietTime) {
    for (const char* start : {"\x1b[200~yy", "\x1b[M ", "\x1b[<0;5"}) {
        SCOPED_TRACE(Printable(start));
        InputDecoder decoder(25);
        Keys keys;
        decoder.Feed(Bytes(start), 100, keys);
        EXPECT_EQ(decoder.Deadline(), 100u + kReportQuietMs + 1);
        decoder.Expire(100 + kReportQuietMs, keys);
        ASSERT_NE(decoder.Deadline(), std::nullopt) << "still waiting";
        decoder.Expire(101 + kReportQuietMs, keys);
        EXPECT_EQ(decoder.Deadline(), std::nullopt);
        decoder.Feed(Bytes("y"), 200 + kReportQuietMs, keys);
        EXPECT_EQ(keys, Keys{P('y')}) << "keys count again";
    }
    // Bytes read after a long time, with no look in between, go on with it.
    InputDecoder decoder(25);
    Keys keys;
    decoder.Feed(Bytes("\x1b[200~y"), 0, keys);
    // Feed does not give up a paste by itself even this late, unlike a lone Esc, which it settles
    // when the next bytes are overdue. With no Expire in between, this y is still pasted text.
    decoder.Feed(Bytes("y"), 60000, keys);
    decoder.Feed(Bytes("\x1b[201~z"), 60001, keys);
    EXPECT_EQ(keys, Keys{P('z')});
}

// Ctrl-C gets out even from the middle of an end marker. The marker it cuts no longer closes the
// paste, so ~z is still text and the later complete marker ends it.
TEST(InputDecoder, ControlBytesInReportsAndPastes) {
    ExpectEachInOneChunk({
        // A Ctrl-C always breaks, in a paste too, which goes on.
        {"\x1b[200~y\x03y\x1b[201~z", {kBreak, P('z')}},
        {"\x1b[200~\x1b[201\x03~z\x1b[201~", {kBreak}},
        // A control byte where a mouse value belongs: no report after all.
        {"\x1b[M \x03", {kBreak}},
        {"\x1b[MY\rq", {P(13), P('q')}},
        {"\x1b[M Y\x1b[A", {X(scan::Up)}},
        {"\x1b[M\xc3\x1b[B", {X(scan::Down)}},
        // A control byte ends a string and counts; an Esc begins anew.
        {"\x1b]11;rgb\x03", {kBreak}},
        {"\x1bPabc\rq", {P(13), P('q')}},
        {"\x1b]0;t\x1b[A", {X(scan::Up)}},
        {"\x1b]0;t\x1b\x1b", {P(kEsc), P(kEsc)}},
    });
}

// The parameters tell keys from reports: \x1b[1R is F3 but \x1b[1;1R is a cursor position, and
// \x1b[2$ is complete where \x1b[4;1$y takes the y as well. After \xC3 as the third mouse value
// the next byte decides: \xA9 would belong to it, y does not.
TEST(InputDecoder, KeysThatLookLikeReportsStayKeys) {
    ExpectEachInOneChunk({
        {"\x1b[1R", {F(3)}},          // F3, not a cursor position
        {"\x1b[2$y", {P('y')}},       // rxvt's Shift-Ins, then y
        {"\x1b[M Y(y", {P('y')}},     // the key after a report
        {"\x1b[M Y\xc3y", {P('y')}},  // a lone lead byte as the last value
        {"\x1b[200~\x1b[201~y", {P('y')}},
        {"\x1b\\y", {P('y')}},  // a stray ST
    });
}

TEST(InputDecoder, ALoneEscKeepsItsDelayAroundReports) {
    struct TimedCase {
        std::vector<Chunk> chunks;
        Keys keys;
    };
    // The openings of strings wait only for the default escape delay of 25 ms: y comes 30 ms after
    // \x1b]0;t and is a key, whereas an open mouse report or paste would still have taken it.
    const TimedCase cases[] = {
        {{{"\x1b[M Y(\x1b", 0}}, {P(kEsc)}},
        {{{"\x1b[<0;1;1M\x1b", 0}, {"y", 30}}, {P(kEsc), P('y')}},
        {{{"\x1b[200~y\x1b[201~\x1b", 0}, {"[A", 10}}, {X(scan::Up)}},
        {{{"\x1b", 0}, {"[M Y(", 30}}, {P(kEsc), P('['), P('M'), P(' '), P('Y'), P('(')}},
        {{{"\x1bP", 0}, {"y", 30}}, {P('y')}},
        {{{"\x1b]0;t", 0}, {"y", 30}}, {P('y')}},
    };
    for (const TimedCase& c : cases) EXPECT_EQ(Decode(c.chunks), c.keys) << Printable(c.chunks.front().bytes);

    InputDecoder decoder(25);
    Keys keys;
    decoder.Feed(Bytes("\x1b[I\x1b[O\x1b"), 100, keys);
    EXPECT_EQ(decoder.Deadline(), 126u) << "a lone Esc after reports waits the escape delay only";
    decoder.Expire(126, keys);
    EXPECT_EQ(keys, Keys{P(kEsc)});
}

// Random mixes of sequence pieces: the result must not depend on how the
// bytes are split into reads, and every key is well formed.
TEST(InputDecoder, SplittingTheBytesChangesNothing) {
    // Each piece is one byte, and [ stands twice, which raises its share to 2 in 22. There is no
    // M, < or 2 among them, so mouse reports and pastes do not arise here.
    const std::string pieces[] = {"\x1b", "[",    "O",    "1",    "5",    ";",    "~",  "A",    "P", "[", "\xE2",
                                  "\x94", "\x98", "\xC3", "\xA9", "\x80", "\x03", "\r", "\x7f", "x", "$", "?"};
    uint32_t seed = 12345;
    const auto next = [&seed] {
        // The fixed seed makes a failing round come back in every run. The unsigned product wraps
        // by definition, and the upper 16 bits are used because the low bits of such a generator
        // repeat quickly.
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
            // A break has both codes at 0; any other key has exactly one of ch and scan set, so
            // neither an empty event nor one with both passes.
            EXPECT_TRUE(k.ctrlBreak ? k.ch == 0 && k.scan == 0 : (k.ch == 0) != (k.scan == 0))
                << testing::PrintToString(bytes);
            EXPECT_FALSE(k.ch == 0 && !k.ctrlBreak && (k.scan < scan::F1 || k.scan > scan::Del))
                << testing::PrintToString(bytes);
        }
    }
}

}  // namespace
}  // namespace dos
