/*
 * Makes paletted frames by arithmetic on position and frame number, and stores them as PNG packets
 * in an AVI file through the FFmpeg libraries. Pattern fills each frame from PatternIndex and
 * PatternPalette; Write accepts any frames whose index arrays hold width x height bytes. Write
 * depends on a fixed order: open the encoder, describe the stream, write the header, send the
 * frames, flush, write the trailer.
 */
#include "moviewrite.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace moviewrite {

// Blocks of 4 x 4 pixels share an index, and each frame adds 17: (8, 4) in frame 1 gives 1 + (2 +
// 3 + 17) % 255 = 23.
uint8_t PatternIndex(int32_t x, int32_t y, int32_t n) {
    // Never 0 inside the picture, so that black appears only where a border asks for it.
    return static_cast<uint8_t>(1 + (x / 4 + y / 4 * 3 + n * 17) % 255);
}

// The loop starts at 1, so entry 0 stays black in both palettes. Entry 100 is (100, 44, 155) in
// the first, as 300 & 255 is 44, and (155, 50, 200) in the second.
std::array<uint8_t, 768> PatternPalette(bool second) {
    std::array<uint8_t, 768> p{};
    for (int i = 1; i < 256; ++i) {
        p[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(second ? 255 - i : i);
        p[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(second ? i / 2 : (i * 3) & 255);
        p[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(second ? 200 : 255 - i);
    }
    return p;
}

std::vector<Frame> Pattern(int32_t width, int32_t height, int32_t count, int32_t palette_change,
                           bool black_border) {
    std::vector<Frame> frames(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) {
        Frame& f = frames[static_cast<size_t>(n)];
        f.indexes.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // A picture 64 wide has border columns 0, 1, 62 and 63; one of four pixels or
                // fewer either way is all border.
                const bool border = black_border && (x < 2 || y < 2 || x >= width - 2 || y >= height - 2);
                f.indexes[static_cast<size_t>(y * width + x)] = border ? 0 : PatternIndex(x, y, n);
            }
        f.palette = PatternPalette(palette_change >= 0 && n >= palette_change);
    }
    return frames;
}

bool Write(const std::string& path, int32_t width, int32_t height, int32_t fps,
           const std::vector<Frame>& frames, std::string* why) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0 || !out) {
        *why = "no AVI muxer";
        return false;
    }
    bool ok = false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // One sent frame may yield no packet or several, so this takes packets until the encoder has
    // none ready.
    auto drain = [&]() {
        while (avcodec_receive_packet(enc, packet) == 0) {
            // Writing the header may change the stream's time base, so the encoder's timestamps
            // are converted to it.
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) return false;
        }
        return true;
    };
    // Runs once; a break leaves ok false and goes on to the shared cleanup below.
    do {
        if (!enc || !stream || !frame || !packet) {
            *why = "no PNG encoder";
            break;
        }
        enc->width = width;
        enc->height = height;
        enc->pix_fmt = AV_PIX_FMT_PAL8;
        enc->time_base = AVRational{1, fps};
        stream->time_base = enc->time_base;
        // The flag has to be set before the encoder opens, since it decides where the codec
        // headers go.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc, codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, enc) < 0) {
            *why = "the encoder does not open";
            break;
        }
        if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) {
            *why = "cannot write the file";
            break;
        }
        frame->format = AV_PIX_FMT_PAL8;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            *why = "out of memory";
            break;
        }
        bool written = true;
        for (size_t n = 0; n < frames.size() && written; ++n) {
            // The encoder may still hold a reference to the last frame's buffer; this gives a
            // private one before it is overwritten.
            if (av_frame_make_writable(frame) < 0) { written = false; break; }
            // Row by row, because linesize may exceed the width through alignment padding.
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                            frames[n].indexes.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                            static_cast<size_t>(width));
            // PAL8 keeps its palette in the second plane as 32-bit ARGB: the colour (1, 3, 254)
            // becomes 0xFF0103FE.
            auto* pal = reinterpret_cast<uint32_t*>(frame->data[1]);
            for (int i = 0; i < 256; ++i)
                pal[i] = 0xFF000000u | uint32_t{frames[n].palette[static_cast<size_t>(3 * i)]} << 16 |
                         uint32_t{frames[n].palette[static_cast<size_t>(3 * i + 1)]} << 8 |
                         frames[n].palette[static_cast<size_t>(3 * i + 2)];
            // Counted in units of 1/fps, so at 10 fps frame 10 is shown at one second.
            frame->pts = static_cast<int64_t>(n);
            written = avcodec_send_frame(enc, frame) >= 0 && drain();
        }
        if (!written) {
            *why = "a frame does not encode";
            break;
        }
        // A null frame starts the flush; the packets still held must be drained before the
        // trailer.
        avcodec_send_frame(enc, nullptr);
        if (!drain() || av_write_trailer(out) < 0) {
            *why = "cannot finish the file";
            break;
        }
        ok = true;
    } while (false);
    // These calls accept null, so they serve every early exit too. The file is closed while its
    // context still exists.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

}  // namespace moviewrite
