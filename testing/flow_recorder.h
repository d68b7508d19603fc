#pragma once
// A recording of the program at work on the headless PC: the whole screen
// at every key it takes, every tone and every pause, and between them the
// drive operations it made, as text for a golden file. The first record
// gives every row that is not blank; each later one only the rows that
// changed since the record before it, so that a recording reads as what
// the user saw happen. Lines:
//   @<ms> key 'x' | key chr <n> | key ext <n> | key Ctrl-Break
//   @<ms> tone <hz> Hz
//   @<ms> pause <ms> ms
//   == <note>                      (how a run ended, and so on)
//   op <entry, as Describe gives it> [bytes <FNV-1a of the data>]
//   r<row> |<80 glyphs>|           then its foreground and background
//        fg <80 hex digits>          digits, as a golden screen has them
//        bg <80 hex digits>
#include <memory>
#include <string>

#include "testing/golden_screen.h"
#include "testing/headless.h"
#include "testing/recording_drive.h"

namespace testing_support {

class FlowRecorder {
public:
    // Records pc's moments (its onMoment) and the log's entries from now on.
    FlowRecorder(dos::HeadlessPc& pc, std::shared_ptr<DriveLog> log);
    ~FlowRecorder();
    FlowRecorder(const FlowRecorder&) = delete;
    FlowRecorder& operator=(const FlowRecorder&) = delete;

    // A line of the test's own, after the operations since the last record,
    // with the rows changed since then.
    void Note(const std::string& text);
    const std::string& Text() const { return text_; }

private:
    void Record(const std::string& header);
    void Operations();

    dos::HeadlessPc& pc_;
    std::shared_ptr<DriveLog> log_;
    size_t logged_ = 0;
    ScreenCells last_;
    std::string text_;
};

// One line for a drive operation in a recording.
std::string DescribeOperation(size_t index, const LogEntry& e);

}  // namespace testing_support
