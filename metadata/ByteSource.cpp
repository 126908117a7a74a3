#include "metadata/ByteSource.h"

#include "platform/Files.h"

#include <cstring>

namespace meta {

int64_t TMemorySource::ReadAt(int64_t offset, void* buf, int64_t count) {
    if (offset < 0 || count < 0) return -1;
    const auto size = static_cast<int64_t>(FBytes.size());
    if (offset >= size) return 0;
    int64_t n = size - offset;
    if (count < n) n = count;
    std::memcpy(buf, FBytes.data() + offset, static_cast<size_t>(n));
    return n;
}

const unsigned char* TMemorySource::Held(int64_t offset, int64_t count) {
    const auto size = static_cast<int64_t>(FBytes.size());
    if (offset < 0 || count < 0 || offset > size || count > size - offset) return nullptr;
    return reinterpret_cast<const unsigned char*>(FBytes.data()) + offset;
}

const unsigned char* TFileSource::Held(int64_t offset, int64_t count) {
    if (FBlockStart < 0 || offset < FBlockStart || count < 0 || offset - FBlockStart > FBlockLen ||
        count > FBlockLen - (offset - FBlockStart))
        return nullptr;
    return reinterpret_cast<const unsigned char*>(FBlock) + (offset - FBlockStart);
}

TFileSource::TFileSource(plat::TFileStream& file) : FFile(file), FSize(file.SizeAtOpen()) {}

int64_t TFileSource::ReadAt(int64_t offset, void* buf, int64_t count) {
    if (offset < 0 || count < 0) return -1;
    if (count > BlockSize) return FFile.ReadAt(offset, buf, count);
    const bool inBlock = FBlockStart >= 0 && offset >= FBlockStart && offset - FBlockStart <= FBlockLen &&
                         count <= FBlockLen - (offset - FBlockStart);
    // Small reads elsewhere (the tags at the end, frames of a long tag) go straight to the
    // file, or to the tail once read, and keep the block where the next reads will want it.
    if (!inBlock && FBlockStart >= 0 && count <= SmallRead) {
        const int64_t tailStart = FSize > TailSize ? FSize - TailSize : 0;
        if (FSize < 0 || offset < tailStart) return FFile.ReadAt(offset, buf, count);
        if (FTailLen < 0) {
            const int64_t got = FFile.ReadAt(tailStart, FTail, FSize - tailStart);
            if (got < 0) return -1;
            FTailLen = got;
        }
        const int64_t at = offset - tailStart;
        if (at >= FTailLen) return 0;
        const int64_t n = count < FTailLen - at ? count : FTailLen - at;
        std::memcpy(buf, FTail + at, static_cast<size_t>(n));
        return n;
    }
    if (!inBlock) {
        // Not (wholly) in the block: refill it from this offset.
        const int64_t got = FFile.ReadAt(offset, FBlock, BlockSize);
        if (got < 0) {
            FBlockStart = -1;
            FBlockLen = 0;
            return -1;
        }
        FBlockLen = got;
        FBlockStart = offset;
    }
    const int64_t avail = FBlockLen - (offset - FBlockStart);
    const int64_t n = count < avail ? count : avail;
    std::memcpy(buf, FBlock + (offset - FBlockStart), static_cast<size_t>(n));
    return n;
}

} // namespace meta
