#include "platform/movie_decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace qorse::platform {

struct MovieDecoder::Context {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scale = nullptr;
    int stream = -1;
    bool flushed = false;

    ~Context() {
        if (scale) sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) avformat_close_input(&format);
    }

    // The first video stream with its decoder; false with *why set.
    bool OpenFile(const std::string& path, std::string* why) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
            format = nullptr;
            *why = "not a movie file";
            return false;
        }
        if (avformat_find_stream_info(format, nullptr) < 0) {
            *why = "no stream information";
            return false;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) {
            *why = "no video stream that can be decoded";
            return false;
        }
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
            avcodec_open2(codec, decoder, nullptr) < 0) {
            *why = "the decoder does not open";
            return false;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) {
            *why = "out of memory";
            return false;
        }
        return true;
    }

    // The next decoded frame in `frame`; false at the end or on an error.
    bool Next() {
        for (;;) {
            const int r = avcodec_receive_frame(codec, frame);
            if (r == 0) return true;
            if (r != AVERROR(EAGAIN)) return false;
            if (flushed) return false;
            for (;;) {
                const int read = av_read_frame(format, packet);
                if (read < 0) {
                    flushed = true;
                    avcodec_send_packet(codec, nullptr);
                    break;
                }
                const bool ours = packet->stream_index == stream;
                const int sent = ours ? avcodec_send_packet(codec, packet) : 0;
                av_packet_unref(packet);
                if (ours) {
                    if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
                    break;
                }
            }
        }
    }
};

MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::Open(const std::string& path, std::string* why) {
    av_log_set_level(AV_LOG_QUIET);
    std::string ignored;
    if (!why) why = &ignored;
    // The frames are counted by decoding them once: containers do not all say how many
    // there are, and the player must know the last one.
    int32_t count = 0;
    int32_t width = 0, height = 0;
    {
        Context probe;
        if (!probe.OpenFile(path, why)) return nullptr;
        width = probe.codec->width;
        height = probe.codec->height;
        if (width < 1 || height < 1 || width > kMaxMovieSide || height > kMaxMovieSide) {
            *why = "frame size outside 1..4096";
            return nullptr;
        }
        while (probe.Next()) {
            if (probe.frame->width != width || probe.frame->height != height) {
                *why = "frames of different sizes";
                return nullptr;
            }
            if (++count > 1000000) {
                *why = "too many frames";
                return nullptr;
            }
        }
    }
    if (count == 0) {
        *why = "no frame decodes";
        return nullptr;
    }
    std::unique_ptr<MovieDecoder> d(new MovieDecoder());
    d->context_ = std::make_unique<Context>();
    if (!d->context_->OpenFile(path, why)) return nullptr;
    d->width_ = width;
    d->height_ = height;
    d->frame_count_ = count;
    const AVRational rate = d->context_->format->streams[d->context_->stream]->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        const int64_t ms = int64_t{1000} * rate.den / rate.num;
        d->frame_period_ms_ = static_cast<int32_t>(ms < 1 ? 1 : ms > 10000 ? 10000 : ms);
    }
    return d;
}

bool MovieDecoder::DecodeNext(std::vector<uint8_t>* indexes, std::array<uint8_t, 768>* palette) {
    Context& c = *context_;
    if (!c.Next()) return false;
    AVFrame* f = c.frame;
    if (f->width != width_ || f->height != height_) return false;
    indexes->resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    if (f->format == AV_PIX_FMT_PAL8) {
        for (int32_t y = 0; y < height_; ++y)
            std::memcpy(indexes->data() + static_cast<size_t>(y) * static_cast<size_t>(width_),
                        f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], static_cast<size_t>(width_));
        const uint32_t* argb = reinterpret_cast<const uint32_t*>(f->data[1]);
        for (int i = 0; i < 256; ++i) {
            (*palette)[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(argb[i] >> 16);
            (*palette)[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(argb[i] >> 8);
            (*palette)[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(argb[i]);
        }
        return true;
    }
    c.scale = sws_getCachedContext(c.scale, width_, height_, static_cast<AVPixelFormat>(f->format), width_,
                                   height_, AV_PIX_FMT_RGB8, SWS_POINT, nullptr, nullptr, nullptr);
    if (!c.scale) return false;
    uint8_t* planes[4] = {indexes->data(), nullptr, nullptr, nullptr};
    int pitches[4] = {width_, 0, 0, 0};
    if (sws_scale(c.scale, f->data, f->linesize, 0, height_, planes, pitches) != height_) return false;
    for (int i = 0; i < 256; ++i) {
        (*palette)[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7);
        (*palette)[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
        (*palette)[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>((i & 3) * 255 / 3);
    }
    return true;
}

}  // namespace qorse::platform
