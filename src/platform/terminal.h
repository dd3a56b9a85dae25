#pragma once
// Line input from the process's standard input that never blocks, so that a frame loop can
// ask for a typed line once per frame. Lines arrive without their line break ("\n" or
// "\r\n").

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <string_view>

namespace qorse::platform {

// Cuts a byte stream into lines as the bytes arrive. A line longer than the limit is handed
// out as its first limit bytes, marked too long, and the rest of it up to its break is
// dropped, so that a stream without breaks cannot grow the buffer without end.
class LineSplitter {
public:
    static constexpr size_t kDefaultLimit = 4096;
    explicit LineSplitter(size_t limit = kDefaultLimit) : limit_(limit) {}

    void Feed(std::string_view bytes);
    // No more bytes come: a last line without a break still counts.
    void End() { ended_ = true; }
    // The next whole line; false when none is complete yet. *too_long tells whether the line
    // was cut at the limit.
    bool Next(std::string* line, bool* too_long = nullptr);
    bool ended() const { return ended_; }
    // Ended, and every line handed out.
    bool drained() const { return ended_ && ready_.empty(); }

private:
    void Complete(bool too_long);

    size_t limit_;
    std::string pending_;
    std::deque<std::pair<std::string, bool>> ready_;
    bool dropping_ = false;  // inside the remainder of an over-long line
    bool ended_ = false;
};

// Returns a whole line when one is ready on standard input; never blocks. False when no line
// is ready yet and at the end of the input.
bool TerminalReadLine(std::string* line);

// Standard input has ended (or cannot be read) and every line of it was returned.
bool TerminalInputEnded();

}  // namespace qorse::platform
