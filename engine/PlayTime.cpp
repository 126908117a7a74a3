#include "engine/PlayTime.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <memory>

namespace engine {

int32_t GetPlayTimeMs(const std::string& nativePath) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, nativePath.c_str(), nullptr, nullptr) < 0) return 0;
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> ctx(&raw, avformat_close_input);
    if (raw->duration == AV_NOPTS_VALUE || raw->duration <= 0) {
        if (avformat_find_stream_info(raw, nullptr) < 0) return 0;
    }
    if (raw->duration == AV_NOPTS_VALUE || raw->duration <= 0) return 0;
    int64_t ms = av_rescale(raw->duration, 1000, AV_TIME_BASE);
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

} // namespace engine
