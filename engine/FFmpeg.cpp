#include "engine/FFmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace engine {

std::string AVErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

void TFormatCloser::operator()(AVFormatContext* p) const {
    avformat_close_input(&p);
}
void TCodecFree::operator()(AVCodecContext* p) const {
    avcodec_free_context(&p);
}
void TFrameFree::operator()(AVFrame* p) const {
    av_frame_free(&p);
}
void TPacketFree::operator()(AVPacket* p) const {
    av_packet_free(&p);
}
void TSwrFree::operator()(SwrContext* p) const {
    swr_free(&p);
}

TDecoder::TDecoder() = default;
TDecoder::~TDecoder() = default;

bool TDecoder::Open(const std::string& nativePath, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, nativePath.c_str(), nullptr, nullptr);
    if (rc < 0) {
        error = AVErrorText(rc);
        return false;
    }
    FFormat.reset(raw);
    if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) {
        error = AVErrorText(rc);
        return false;
    }
    const AVCodec* codec = nullptr;
    FStream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (FStream < 0 || !codec) {
        error = "no audio stream";
        return false;
    }
    AVStream* st = raw->streams[FStream];
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != FStream) raw->streams[i]->discard = AVDISCARD_ALL;
    FCodec.reset(avcodec_alloc_context3(codec));
    if (!FCodec || avcodec_parameters_to_context(FCodec.get(), st->codecpar) < 0) {
        error = "cannot set up the decoder";
        return false;
    }
    FCodec->pkt_timebase = st->time_base; // lets the decoder move time stamps past dropped start samples
    if ((rc = avcodec_open2(FCodec.get(), codec, nullptr)) < 0) {
        error = AVErrorText(rc);
        return false;
    }
    FFrame.reset(av_frame_alloc());
    FPacket.reset(av_packet_alloc());
    if (!FFrame || !FPacket) {
        error = "out of memory";
        return false;
    }
    FStartPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
        FLengthFrames = av_rescale(raw->duration, kOutputRate, AV_TIME_BASE);
        // An MP3's start time is the encoder delay the decoder drops; the container's duration
        // still counts it, so without this the song would end before its length.
        if (st->start_time != AV_NOPTS_VALUE && st->start_time > 0)
            FLengthFrames -= av_rescale_q(st->start_time, st->time_base, AVRational{1, kOutputRate});
        if (FLengthFrames < 0) FLengthFrames = 0;
    } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        FLengthFrames = av_rescale_q(st->duration, st->time_base, AVRational{1, kOutputRate});
    FOriginPts = FStartPts;
    DecodeMore(); // learns the time stamp of the first output; its samples wait in FPending
    return true;
}

std::string TDecoder::FormatName() const {
    return FFormat && FFormat->iformat && FFormat->iformat->name ? FFormat->iformat->name : "";
}

bool TDecoder::SetupResampler(const AVFrame* frame) {
    uint64_t layoutKey = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask
                                                                           : frame->ch_layout.nb_channels;
    if (FSwr && frame->sample_rate == FSwrRate && frame->format == FSwrFormat && layoutKey == FSwrLayoutKey)
        return true;
    AVChannelLayout in{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&in, &frame->ch_layout);
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    int rc = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, kOutputRate, &in,
                                 static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || !swr) return false;
    TSwrHandle handle(swr);
    if (swr_init(swr) < 0) return false;
    FSwr = std::move(handle);
    FSwrRate = frame->sample_rate;
    FSwrFormat = frame->format;
    FSwrLayoutKey = layoutKey;
    return true;
}

bool TDecoder::ConvertFrame(AVFrame* frame) {
    if (!SetupResampler(frame)) return false;
    int outMax = swr_get_out_samples(FSwr.get(), frame->nb_samples);
    if (outMax <= 0) return true;
    // Keep the unread tail, then append.
    if (FPendingPos > 0) {
        FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(FPendingPos));
        FPendingPos = 0;
    }
    size_t old = FPending.size();
    FPending.resize(old + static_cast<size_t>(outMax) * kOutputChannels);
    auto* dst = reinterpret_cast<uint8_t*>(FPending.data() + old);
    int got = swr_convert(FSwr.get(), &dst, outMax, const_cast<const uint8_t**>(frame->extended_data),
                          frame->nb_samples);
    if (got < 0) got = 0;
    FPending.resize(old + static_cast<size_t>(got) * kOutputChannels);

    if (!FOriginKnown) {
        // Codecs with a start-up delay label their first output later than 0; a seek maps time
        // stamps through this origin so it lands where decoding from the start would be.
        FOriginKnown = true;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) FOriginPts = frame->best_effort_timestamp;
    }
    if (FSkipTo >= 0) {
        // The first frame after a seek tells where the decoder really is; later frames of the
        // same packet may repeat its time stamp, so from there on the output is counted.
        if (FSkipAt < 0) {
            int64_t ts = frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) {
                FSkipTo = -1;
                return true;
            }
            AVRational tb = FFormat->streams[FStream]->time_base;
            FSkipAt = av_rescale_q(ts - FOriginPts, tb, AVRational{1, kOutputRate});
        }
        int64_t drop = FSkipTo - FSkipAt;
        int64_t added = static_cast<int64_t>(FPending.size() - old) / kOutputChannels;
        if (drop >= added) {
            FPending.resize(old); // wholly before the target
            FSkipAt += added;
        } else {
            if (drop > 0)
                FPending.erase(FPending.begin() + static_cast<std::ptrdiff_t>(old),
                               FPending.begin() + static_cast<std::ptrdiff_t>(
                                                      old + static_cast<size_t>(drop) * kOutputChannels));
            FSkipTo = -1;
        }
    }
    return true;
}

bool TDecoder::DecodeMore() {
    if (FEnded || !FCodec) return false;
    for (;;) {
        int rc = avcodec_receive_frame(FCodec.get(), FFrame.get());
        if (rc == 0) {
            bool ok = ConvertFrame(FFrame.get());
            av_frame_unref(FFrame.get());
            if (!ok) {
                FEnded = true;
                return false;
            }
            return true;
        }
        if (rc == AVERROR_EOF) {
            // Whatever the resampler still holds comes last.
            if (FSwr) {
                int outMax = swr_get_out_samples(FSwr.get(), 0);
                if (outMax > 0) {
                    size_t old = FPending.size();
                    FPending.resize(old + static_cast<size_t>(outMax) * kOutputChannels);
                    auto* dst = reinterpret_cast<uint8_t*>(FPending.data() + old);
                    int got = swr_convert(FSwr.get(), &dst, outMax, nullptr, 0);
                    FPending.resize(old + static_cast<size_t>(std::max(got, 0)) * kOutputChannels);
                }
            }
            FEnded = true;
            return FPendingPos < FPending.size();
        }
        if (rc != AVERROR(EAGAIN)) {
            FEnded = true;
            return false;
        }
        if (FDrained) {
            FEnded = true;
            return false;
        }
        rc = av_read_frame(FFormat.get(), FPacket.get());
        if (rc < 0) {
            avcodec_send_packet(FCodec.get(), nullptr);
            FDrained = true;
            continue;
        }
        if (FPacket->stream_index == FStream) {
            // A damaged packet is skipped, as players do; the stream goes on.
            avcodec_send_packet(FCodec.get(), FPacket.get());
        }
        av_packet_unref(FPacket.get());
    }
}

int TDecoder::Read(float* out, int frames) {
    int done = 0;
    while (done < frames) {
        size_t avail = (FPending.size() - FPendingPos) / kOutputChannels;
        if (avail == 0) {
            FPending.clear();
            FPendingPos = 0;
            if (!DecodeMore()) break;
            continue;
        }
        size_t n = std::min(avail, static_cast<size_t>(frames - done));
        std::memcpy(out + static_cast<size_t>(done) * kOutputChannels, FPending.data() + FPendingPos,
                    n * kOutputChannels * sizeof(float));
        FPendingPos += n * kOutputChannels;
        done += static_cast<int>(n);
    }
    return done;
}

bool TDecoder::Seek(int64_t frame) {
    if (!FFormat || frame < 0) return false;
    AVStream* st = FFormat->streams[FStream];
    // Start a little early: MP3's bit reservoir and the overlap of transform codecs need the
    // packets before the target, or the first samples after the jump come out wrong or silent.
    const int64_t preroll = kOutputRate / 4;
    int64_t from = frame > preroll ? frame - preroll : 0;
    int64_t ts = FStartPts + av_rescale_q(from, AVRational{1, kOutputRate}, st->time_base);
    int rc = av_seek_frame(FFormat.get(), FStream, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) rc = avformat_seek_file(FFormat.get(), FStream, INT64_MIN, ts, ts, 0);
    if (rc < 0) return false;
    avcodec_flush_buffers(FCodec.get());
    FSwr.reset(); // its delay line holds samples from before the jump
    FPending.clear();
    FPendingPos = 0;
    FDrained = false;
    FEnded = false;
    FSkipTo = frame;
    FSkipAt = -1;
    return true;
}

} // namespace engine
