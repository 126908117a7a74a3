#include "engine/PlayTime.h"

#include "engine/FFmpeg.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cctype>

namespace engine {

namespace {
// The container named by the extension spares a probe of the file's first bytes.
const AVInputFormat* formatForExtension(const std::string& path) {
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos) return nullptr;
    std::string ext;
    for (char c : path.substr(dot + 1))
        ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "wma") return av_find_input_format("asf");
    if (ext == "mp3") return av_find_input_format("mp3");
    if (ext == "wav") return av_find_input_format("wav");
    if (ext == "ape") return av_find_input_format("ape");
    return nullptr;
}

int32_t toMs(int64_t value, AVRational base) {
    int64_t ms = av_rescale_q(value, base, AVRational{1, 1000});
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

int32_t durationOf(AVFormatContext* ctx) {
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        return toMs(ctx->duration, AVRational{1, AV_TIME_BASE});
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->duration != AV_NOPTS_VALUE &&
            st->duration > 0)
            return toMs(st->duration, st->time_base);
    }
    return 0;
}

int32_t probe(const std::string& nativePath, const AVInputFormat* format) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, nativePath.c_str(), format, nullptr) < 0) return -1;
    TFormatHandle ctx(raw);
    if (int32_t ms = durationOf(raw)) return ms;
    // Only when the headers do not say: read packets until the streams are known.
    if (avformat_find_stream_info(raw, nullptr) < 0) return 0;
    return durationOf(raw);
}
} // namespace

int32_t GetPlayTimeMs(const std::string& nativePath) {
    av_log_set_level(AV_LOG_QUIET);
    const AVInputFormat* hint = formatForExtension(nativePath);
    int32_t ms = probe(nativePath, hint);
    // A file whose extension lies about its container is probed by content.
    if (ms < 0 && hint) ms = probe(nativePath, nullptr);
    return ms < 0 ? 0 : ms;
}

} // namespace engine
