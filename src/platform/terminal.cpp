/*
 * Turns standard input into whole lines without waiting. One LineSplitter, kept for the life of
 * the process, holds all state between calls: TerminalReadLine hands out a line already cut if
 * there is one, and otherwise reads at most once and feeds those bytes through the splitter before
 * asking it again.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qorse::platform {

void LineSplitter::Complete(bool too_long) {
    if (!too_long && !pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    ready_.emplace_back(std::move(pending_), too_long);
    pending_.clear();
}

void LineSplitter::Feed(std::string_view bytes) {
    if (ended_) return;
    for (char c : bytes) {
        if (dropping_) {
            if (c == '\n') dropping_ = false;
            continue;
        }
        if (c == '\n') {
            Complete(false);
            continue;
        }
        // One byte past the limit is allowed only for the "\r" of a "\r\n" break.
        if (pending_.size() >= limit_ && !(c == '\r' && pending_.size() == limit_)) {
            // With a limit of 4, "abcd\r" may still wait for its "\n"; when "x" comes instead, the
            // "\r" is cut off and "abcd" goes out marked too long.
            pending_.resize(limit_);
            Complete(true);
            dropping_ = true;
            continue;
        }
        pending_ += c;
    }
}

bool LineSplitter::Next(std::string* line, bool* too_long) {
    if (ended_ && !pending_.empty()) Complete(false);
    if (ready_.empty()) return false;
    *line = std::move(ready_.front().first);
    if (too_long) *too_long = ready_.front().second;
    ready_.pop_front();
    return true;
}

namespace {

LineSplitter& Input() {
    static LineSplitter splitter;
    return splitter;
}

// Reads what standard input has ready, at most one read, without waiting.
void ReadReady(LineSplitter& in) {
    pollfd p{};
    p.fd = STDIN_FILENO;
    p.events = POLLIN;
    int r;
    do r = ::poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        in.End();
        return;
    }
    if (r == 0) return;
    // A hang-up can leave bytes unread, so it is read like data, and the input ends only when read
    // returns 0 or fails for good.
    if (p.revents & (POLLIN | POLLHUP)) {
        char buf[4096];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0)
            in.Feed(std::string_view(buf, static_cast<size_t>(n)));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            in.End();
        return;
    }
    if (p.revents & (POLLERR | POLLNVAL)) in.End();
}

}  // namespace

bool TerminalReadLine(std::string* line) {
    LineSplitter& in = Input();
    if (in.Next(line)) return true;
    if (in.ended()) return false;
    ReadReady(in);
    return in.Next(line);
}

bool TerminalInputEnded() { return Input().drained(); }

}  // namespace qorse::platform
