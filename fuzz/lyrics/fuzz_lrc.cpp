// The LRC parser on arbitrary content: the span invariants must hold and the
// position lookup must stay inside the document.
#include "lyrics/ULRC.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TLRC lrc;
    lrc.LoadText(std::string(reinterpret_cast<const char*>(data), size));
    uint32_t last = 0;
    for (const auto& e : lrc.Lines) {
        if (e->Start < 0 || e->Length < 0 || size_t(e->Start) + size_t(e->Length) > lrc.Text.size())
            std::abort();
        if (e->Time < last) std::abort();
        last = e->Time;
    }
    const uint32_t probes[] = {0, 1, 999, 1000, 60000, last, last + 1, UINT32_MAX};
    for (uint32_t p : probes) {
        const TLRCOffset* cur = lrc.LineAt(p);
        const TLRCOffset* next = lrc.NextLineAt(p);
        if ((cur == nullptr) != (next == nullptr)) std::abort();
        if (cur &&
            (int64_t(cur->Time) + lrc.Offset > int64_t(p) || int64_t(next->Time) + lrc.Offset <= int64_t(p)))
            std::abort();
    }
    return 0;
}
