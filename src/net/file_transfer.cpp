// File transfer: a whole file deflated and cut into XFER chunks of at most 120 compressed
// bytes, inflated chunk by chunk on the receiver and appended to a file of the game's
// temporary folder. The receiver follows one transfer at a time: it begins with the chunk of
// offset 0 and ends with the end marker.

#include <zlib.h>

#include <cstdio>
#include <string>

#include "app/app.h"
#include "game/file_progress.h"
#include "net/lockstep.h"
#include "net/multiplayer.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/paths.h"

namespace qorse::net {

namespace {

// The folder numbers that XferFileName passes to GetTempFileName for the transfer kinds; kind 'M'
// has none because it builds its path itself.
constexpr int kGameTempKind = 2, kSpriteTempKind = 3, kUnnamedTempKind = 4, kLevelTempKind = 7;

// A file name that stays inside the folder it is joined to: one plain component.
bool PlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 63 || name == "." || name == "..") return false;
    // The cast keeps characters above 127 from counting as negative, and so as control characters,
    // where char is signed.
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
    // Refuses two dots inside a longer name as well, such as a..b, which the whole-name test above
    // lets pass.
    return name.find("..") == std::string::npos;
}

}  // namespace

// Sender and receiver each work out the path from kind and level, so no path travels in a chunk.
// An empty result means refusal, and both callers stop on it.
std::string Multiplayer::XferFileName(char kind, int32_t level) {
    switch (kind) {
        case 'D': return app_.GetTempFileName(kLevelTempKind, level);
        case 'G': return app_.GetTempFileName(kGameTempKind);
        case 'S': return app_.GetTempFileName(kSpriteTempKind);
        case 'M': {
            // The scenario's name comes from the host's options: only a plain name, and
            // only in the temporary folder.
            const std::string name = GetMultiScenarioName();
            // Cuts off folders in either slash style, so maps\a.dat and maps/a.dat both leave
            // a.dat.
            const size_t slash = name.find_last_of("/\\");
            const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
            if (!PlainFileName(leaf)) return {};
            std::string folder = app_.TempDirectory;
            if (!folder.empty() && folder.back() != '/') folder += '/';
            return folder + leaf;
        }
        default: return app_.GetTempFileName(kUnnamedTempKind);
    }
}

// Returns 1 once the end marker is posted, and 0 when the file cannot be read or deflate fails.
// The whole file is held in memory until then.
int Multiplayer::DoXfer(char kind, int target, int32_t level) {
    const std::string name = XferFileName(kind, level);
    std::string bytes;
    if (name.empty() || !platform::ReadWholeFile(name, &bytes)) return 0;
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return 0;
    z.next_in = reinterpret_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    XferChunk chunk;
    chunk.kind = kind;
    chunk.target = static_cast<uint8_t>(target);
    chunk.level = static_cast<int16_t>(level);
    for (;;) {
        // The offset counts uncompressed bytes consumed before this call, not a place in the
        // compressed stream. It is 0 for the first chunk, which is how the receiver knows a start.
        chunk.offset = static_cast<int32_t>(z.total_in);
        z.next_out = chunk.data.data();
        z.avail_out = kXferChunkBytes;
        // All the input is supplied up front, so every call can ask to finish; Z_OK or Z_BUF_ERROR
        // only means that more output waits for the next 120 bytes.
        const int r = deflate(&z, Z_FINISH);
        chunk.size = kXferChunkBytes - static_cast<int32_t>(z.avail_out);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
            // Offset 0 with size 0 takes the receiver's start branch: it drops the partial
            // transfer and truncates the file. No end marker follows, so OnXferComplete is not
            // called for it.
            chunk.offset = 0;
            chunk.size = 0;
            GameMessage msg = Encode(chunk);
            app_.PostGameMessage(msg);
            deflateEnd(&z);
            return 0;
        }
        // Keeps incoming records polled while a long file is being sent.
        ReceiveLoop();
        // The 64-bit product matters from offset 21474837 on, where times 100 no longer fits 32
        // bits. An empty file would divide by zero.
        chunk.percent = bytes.empty() ? 0 : static_cast<int32_t>(int64_t{chunk.offset} * 100 / static_cast<int64_t>(bytes.size()));
        GameMessage msg = Encode(chunk);
        app_.PostGameMessage(msg);
        if (r == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    // The end marker needs an offset other than 0, or the receiver would take it for a new start
    // and truncate the finished file.
    chunk.offset = 1;
    chunk.size = 0;
    chunk.data.fill(0);
    GameMessage end = Encode(chunk);
    app_.PostGameMessage(end);
    return 1;
}

// Frees the inflate state and forgets the transfer, finished or not; whatever was written stays on
// disk. A null inflate_ is what marks that no transfer is open.
void Multiplayer::EndXfer() {
    if (inflate_) inflateEnd(inflate_.get());
    inflate_.reset();
    xfer_name_.clear();
    xfer_written_ = 0;
}

// Returns 1 when the chunk was taken and 0 when it was refused or failed. Chunks after the first
// must match the open transfer's file name.
int Multiplayer::ReceiveXferChunk(const XferChunk& chunk) {
    const std::string name = XferFileName(chunk.kind, chunk.level);
    if (name.empty()) {
        platform::DebugOutput("Error: transfer file name refused\r\n");
        return 0;
    }
    // Must come before inflating, since size becomes the count of bytes read from a fixed 120-byte
    // array.
    if (chunk.size < 0 || chunk.size > kXferChunkBytes) {
        platform::DebugOutput("Error: transfer chunk size refused\r\n");
        return 0;
    }
    // The file is reopened for each chunk, so later ones append; only the first truncates what an
    // earlier transfer left.
    const char* mode = "ab";
    if (chunk.offset == 0) {
        EndXfer();
        // Held by pointer because zlib's state refers back to its z_stream, whose address must
        // stay the same between chunks.
        inflate_ = std::make_unique<z_stream>();
        *inflate_ = z_stream{};
        if (inflateInit(inflate_.get()) != Z_OK) {
            inflate_.reset();
            return 0;
        }
        xfer_name_ = name;
        mode = "wb";
        if (chunk.kind == 'M') XferProgress(0, 0, lockstep_.ThisComputer());
    } else if (chunk.size == 0) {
        // Only a transfer that began here can end: an end marker alone would hand the game
        // whatever old file has that name.
        if (!inflate_ || name != xfer_name_) {
            platform::DebugOutput("Error: transfer end without its start: refused\r\n");
            return 0;
        }
        // Closed before the callback, so that a transfer begun from inside it would not be ended
        // here.
        EndXfer();
        game().OnXferComplete(chunk.kind, chunk.level);
        if (chunk.kind == 'M') XferProgress(100, 0, lockstep_.ThisComputer());
        return 1;
    } else if (!inflate_ || name != xfer_name_) {
        platform::DebugOutput("Error: transfer chunk without its start: refused\r\n");
        return 0;
    }
    xfer_last_chunk_ = platform::TickCount();
    std::FILE* f = std::fopen(name.c_str(), mode);
    if (!f) {
        platform::DebugOutput("Error: Failed to create xfer file");
        EndXfer();
        return 0;
    }
    z_stream& z = *inflate_;
    uint8_t out[kXferBufferBytes];
    // A copy, because zlib takes a non-const input pointer and the chunk is const.
    std::array<uint8_t, kXferChunkBytes> in = chunk.data;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(chunk.size);
    bool ended = false;
    // One chunk can inflate to more than the output buffer holds, so this repeats until the input
    // is used up and the buffer is not filled.
    for (;;) {
        z.next_out = out;
        z.avail_out = sizeof out;
        const int r = inflate(&z, Z_NO_FLUSH);
        const size_t produced = sizeof out - z.avail_out;
        xfer_written_ += static_cast<int64_t>(produced);
        // The total runs over all chunks and is tested before the write, so the file never grows
        // past the limit.
        if (xfer_written_ > kMaxXferFileBytes) {
            platform::DebugOutput("Error: transfer larger than allowed: refused\r\n");
            ended = true;
            break;
        }
        if (produced) std::fwrite(out, 1, produced, f);
        if (r == Z_STREAM_END) break;
        // Z_BUF_ERROR is not bad data: it comes when the last pass filled the buffer exactly and
        // nothing is left to do.
        if (r != Z_OK || (z.avail_in == 0 && produced < sizeof out)) {
            if (r != Z_OK && r != Z_BUF_ERROR) {
                platform::DebugOutput("Error: transfer data does not inflate\r\n");
                ended = true;
            }
            break;
        }
    }
    std::fclose(f);
    // Here ended means failed. Later chunks of this file are then refused until a new one with
    // offset 0.
    if (ended) EndXfer();
    if (chunk.kind == 'M' && !ended) XferProgress(chunk.percent, 0, lockstep_.ThisComputer());
    return ended ? 0 : 1;
}

// Tests inflate_ first because xfer_last_chunk_ keeps its old value after a transfer closes.
void Multiplayer::CheckXferTimeout() {
    if (!inflate_ || platform::TickCount() - xfer_last_chunk_ < kXferAbandonMs) return;
    platform::DebugOutput("Error: transfer heard nothing for 30 s: given up\r\n");
    EndXfer();
}

// Shows at most 99, even for the 100 given at the end. A percent of 0 replaces the display with a
// fresh one, and this computer's own progress is also sent on.
void Multiplayer::XferProgress(int percent, int /*reserved*/, int computer) {
    if (percent >= 100) percent = 99;
    if (percent < 0) percent = 0;
    if (computer != 0 && computer == lockstep_.ThisComputer()) game().SendXferProgress(percent);
    if (percent == 0 || !progress_) {
        progress_.reset();
        progress_ = std::make_unique<FileProgress>(game());
        progress_->Start(100);
    }
    progress_->Update(percent);
}

}  // namespace qorse::net
