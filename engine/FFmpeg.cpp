#include "engine/FFmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libavutil/tx.h>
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
void TTxFree::operator()(AVTXContext* p) const {
    av_tx_uninit(&p);
}

std::string CheckInputFormat(int rate, int channels) {
    if (rate < kMinInputRate || rate > kMaxInputRate)
        return "the file claims a sample rate of " + std::to_string(rate) + " Hz; only " +
               std::to_string(kMinInputRate) + " to " + std::to_string(kMaxInputRate) + " Hz can be played";
    if (channels < 1 || channels > kMaxInputChannels)
        return "the file claims " + std::to_string(channels) + " channels; 1 to " +
               std::to_string(kMaxInputChannels) + " can be played";
    return {};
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
    error = CheckInputFormat(st->codecpar->sample_rate, st->codecpar->ch_layout.nb_channels);
    if (!error.empty()) return false;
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
    FPending.assign(static_cast<size_t>(kChunkFrames) * kOutputChannels, 0.0f);
    FStartPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
        FLengthFrames = av_rescale(raw->duration, kOutputRate, AV_TIME_BASE);
        // An MP3's start time is the encoder delay the decoder drops; the container's duration
        // still counts it, so without this the song would end before its length.
        if (st->start_time != AV_NOPTS_VALUE && st->start_time > 0)
            FLengthFrames -= av_rescale_q(st->start_time, st->time_base, AVRational{1, kOutputRate});
    } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        FLengthFrames = av_rescale_q(st->duration, st->time_base, AVRational{1, kOutputRate});
    // The Ogg demuxer takes an Opus stream's duration from the last granule position, which
    // still counts the pre-skip the decoder drops; other containers (MP4's edit list) leave it out.
    if (FLengthFrames > 0 && FormatName() == "ogg" && st->codecpar->codec_id == AV_CODEC_ID_OPUS &&
        st->codecpar->initial_padding > 0 && st->codecpar->sample_rate > 0)
        FLengthFrames -= av_rescale_q(st->codecpar->initial_padding, AVRational{1, st->codecpar->sample_rate},
                                      AVRational{1, kOutputRate});
    if (FLengthFrames < 0) FLengthFrames = 0;
    FOriginPts = FStartPts;
    Refill(); // learns the time stamp of the first output; its samples wait in FPending
    if (FFailed) {
        error = "the stream's format changed to one that cannot be played";
        return false;
    }
    return true;
}

std::string TDecoder::FormatName() const {
    return FFormat && FFormat->iformat && FFormat->iformat->name ? FFormat->iformat->name : "";
}

bool TDecoder::SetupResampler(const AVFrame* frame) {
    // A frame may change the format midway; it gets the same scrutiny as the header.
    if (!CheckInputFormat(frame->sample_rate, frame->ch_layout.nb_channels).empty()) return false;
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
    FSwrFlushed = false;
    return true;
}

// Next decoded frame into FFrame; false at the end of the input or on an unplayable frame.
bool TDecoder::DecodeFrame() {
    for (;;) {
        int rc = avcodec_receive_frame(FCodec.get(), FFrame.get());
        if (rc == 0) {
            if (!SetupResampler(FFrame.get())) {
                av_frame_unref(FFrame.get());
                FFailed = true;
                return false;
            }
            if (!FOriginKnown) {
                // Codecs with a start-up delay label their first output later than 0; a seek maps time
                // stamps through this origin so it lands where decoding from the start would be.
                FOriginKnown = true;
                if (FFrame->best_effort_timestamp != AV_NOPTS_VALUE)
                    FOriginPts = FFrame->best_effort_timestamp;
            }
            if (FSkipTo >= 0 && !FSkipAt) {
                // The first frame after a seek tells where the decoder really is; from there on the
                // output is counted. That can be before the origin: a demuxer that restarts at the
                // first page does not ask the decoder to drop the start-up samples again, so they
                // come out labelled before 0 and are dropped here with the rest.
                const int64_t ts = FFrame->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE)
                    FSkipTo = -1;
                else
                    FSkipAt = av_rescale_q(ts - FOriginPts, FFormat->streams[FStream]->time_base,
                                           AVRational{1, kOutputRate});
            }
            FHaveFrame = true;
            FFed = 0;
            return true;
        }
        if (rc == AVERROR_EOF) return false;
        if (rc != AVERROR(EAGAIN) || FDrained) return false;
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

// Converts the next piece of input into at most `cap` frames at `dst`. 0 when nothing is left.
int TDecoder::ConvertInto(float* dst, int cap) {
    auto* out = reinterpret_cast<uint8_t*>(dst);
    while (!FFailed) {
        if (FHaveFrame) {
            const int total = FFrame->nb_samples;
            int n = total - FFed;
            // As much of the frame as fits: upsampling from a low rate multiplies the count.
            while (n > 1 && swr_get_out_samples(FSwr.get(), n) > cap)
                n = (n + 1) / 2;
            const uint8_t* in[AV_NUM_DATA_POINTERS] = {};
            const auto fmt = static_cast<AVSampleFormat>(FFrame->format);
            const int bytes = av_get_bytes_per_sample(fmt);
            if (av_sample_fmt_is_planar(fmt)) {
                const int planes = std::min(FFrame->ch_layout.nb_channels, AV_NUM_DATA_POINTERS);
                for (int p = 0; p < planes; ++p)
                    in[p] = FFrame->extended_data[p] + static_cast<size_t>(FFed) * bytes;
            } else {
                in[0] = FFrame->extended_data[0] + static_cast<size_t>(FFed) * bytes *
                                                       static_cast<size_t>(FFrame->ch_layout.nb_channels);
            }
            int got = n > 0 ? swr_convert(FSwr.get(), &out, cap, in, n) : 0;
            FFed += n;
            if (FFed >= total) {
                av_frame_unref(FFrame.get());
                FHaveFrame = false;
            }
            if (got < 0) {
                FFailed = true;
                return 0;
            }
            if (got > 0) return got;
            continue;
        }
        if (!FInputEnded) {
            if (!DecodeFrame()) FInputEnded = true;
            continue;
        }
        // Whatever the resampler still holds comes last.
        if (FSwr && !FSwrFlushed) {
            int got = swr_convert(FSwr.get(), &out, cap, nullptr, 0);
            if (got > 0) return got;
            FSwrFlushed = true;
        }
        return 0;
    }
    return 0;
}

// Next chunk into FPending, with what precedes a seek's target dropped. False at the end.
bool TDecoder::Refill() {
    FPendingPos = FPendingLen = 0;
    for (;;) {
        int got = ConvertInto(FPending.data(), kChunkFrames);
        if (got <= 0) return false;
        if (FSkipTo >= 0 && FSkipAt) {
            const int64_t drop = FSkipTo - *FSkipAt;
            if (drop >= got) { // wholly before the target
                *FSkipAt += got;
                continue;
            }
            if (drop > 0) FPendingPos = static_cast<int>(drop);
            FSkipTo = -1;
        }
        FPendingLen = got;
        return true;
    }
}

int TDecoder::Read(float* out, int frames) {
    int done = 0;
    while (done < frames) {
        if (FPendingPos < FPendingLen) {
            const int n = std::min(FPendingLen - FPendingPos, frames - done);
            std::memcpy(out + static_cast<size_t>(done) * kOutputChannels,
                        FPending.data() + static_cast<size_t>(FPendingPos) * kOutputChannels,
                        static_cast<size_t>(n) * kOutputChannels * sizeof(float));
            FPendingPos += n;
            done += n;
            continue;
        }
        if (!FCodec) break;
        if (FSkipTo < 0) {
            // The common case converts straight into the caller's buffer, saving a copy.
            const int got = ConvertInto(out + static_cast<size_t>(done) * kOutputChannels, frames - done);
            if (got <= 0) break;
            done += got;
            continue;
        }
        if (!Refill()) break;
    }
    return done;
}

bool TDecoder::Seek(int64_t frame) {
    if (!FFormat || !FCodec || frame < 0) return false;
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
    if (FHaveFrame) av_frame_unref(FFrame.get());
    FHaveFrame = false;
    FFed = 0;
    FPendingPos = FPendingLen = 0;
    FDrained = false;
    FInputEnded = false;
    FSwrFlushed = false;
    FFailed = false;
    FSkipTo = frame;
    FSkipAt.reset();
    return true;
}

TRealDFT::TRealDFT(int size) {
    AVTXContext* ctx = nullptr;
    const float scale = 1.0f;
    av_tx_fn fn = nullptr;
    if (av_tx_init(&ctx, &fn, AV_TX_FLOAT_RDFT, 0, size, &scale, 0) < 0) return;
    FCtx.reset(ctx);
    FFn = fn;
}

void TRealDFT::Run(float* in, float* out) {
    FFn(FCtx.get(), out, in, sizeof(float));
}

} // namespace engine
