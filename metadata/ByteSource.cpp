/*
 * Implements the two byte sources. The memory source copies from its view or points into it. The
 * file source keeps one block that starts at its first read and only grows in place, plus a tail
 * of the last bytes read once, so header reads mostly cost a single file read. Grow decides
 * whether a request fits the block and reads what is missing; ReadAt and Load go through it, and
 * Held checks the block's bounds. Because the block is never refilled, pointers that Held returns
 * stay valid.
 */
#include "metadata/ByteSource.h"

#include "platform/Files.h"

#include <algorithm>
#include <cstring>

namespace meta {

int64_t TMemorySource::ReadAt(int64_t offset, void* buf, int64_t count) {
    if (offset < 0 || count < 0) return -1;
    const auto size = static_cast<int64_t>(FBytes.size());
    // An offset at or past the end copies nothing, as the interface promises.
    if (offset >= size) return 0;
    int64_t n = size - offset;
    if (count < n) n = count;
    std::memcpy(buf, FBytes.data() + offset, static_cast<size_t>(n));
    return n;
}

const unsigned char* TMemorySource::Held(int64_t offset, int64_t count) {
    const auto size = static_cast<int64_t>(FBytes.size());
    // Writing count > size - offset avoids overflowing offset + count.
    if (offset < 0 || count < 0 || offset > size || count > size - offset) return nullptr;
    return reinterpret_cast<const unsigned char*>(FBytes.data()) + offset;
}

const unsigned char* TFileSource::Held(int64_t offset, int64_t count) {
    // The same bounds check, relative to the block; a zero count just past the block's end is
    // still accepted.
    if (FBlockStart < 0 || offset < FBlockStart || count < 0 || offset - FBlockStart > FBlockLen ||
        count > FBlockLen - (offset - FBlockStart))
        return nullptr;
    return reinterpret_cast<const unsigned char*>(FBlock) + (offset - FBlockStart);
}

TFileSource::TFileSource(plat::TFileStream& file) : FFile(file), FSize(file.SizeAtOpen()) {}

int TFileSource::Grow(int64_t offset, int64_t count) {
    if (offset < 0 || count < 0) return 0;
    // The first request fixes FBlockStart for good and reads at least FirstRead bytes: a 10-byte
    // request at 0 reads up to 4096. A request over 8192 bytes is refused, and ReadAt then reads
    // it from the file.
    if (FBlockStart < 0) {
        if (count > BlockSize) return 0;
        const int64_t want = std::max(count, FirstRead);
        const int64_t got = FFile.ReadAt(offset, FBlock, want);
        if (got < 0) return -1;
        FBlockStart = offset;
        FBlockLen = got;
        FBlockAtEof = got < want;
        return 1;
    }
    // From inside the block (or just after it) to no further than its capacity.
    const int64_t at = offset - FBlockStart;
    if (at < 0 || at > FBlockLen || count > BlockSize - at) return 0;
    const int64_t have = FBlockStart + FBlockLen;
    if (offset + count <= have || FBlockAtEof) return 1;
    // A small read that grows the block takes a little more, for the reads after it (the
    // next frame header); a large one (the frame window) exactly what it asks.
    const int64_t end = std::max(offset + count, std::min(offset + SmallRead, FBlockStart + BlockSize));
    const int64_t got = FFile.ReadAt(have, FBlock + FBlockLen, end - have);
    if (got < 0) return -1;
    FBlockLen += got;
    FBlockAtEof = got < end - have;
    return 1;
}

const unsigned char* TFileSource::Load(int64_t offset, int64_t count) {
    return Grow(offset, count) > 0 ? Held(offset, count) : nullptr;
}

int64_t TFileSource::ReadAt(int64_t offset, void* buf, int64_t count) {
    if (offset < 0 || count < 0) return -1;
    const int grown = Grow(offset, count);
    if (grown < 0) return -1;
    if (grown > 0) {
        const int64_t at = offset - FBlockStart;
        const int64_t n = std::max<int64_t>(0, std::min(count, FBlockLen - at));
        std::memcpy(buf, FBlock + at, static_cast<size_t>(n));
        return n;
    }
    // Small reads near the end of the file share the tail; anything else is read as asked.
    const int64_t tailStart = FSize > TailSize ? FSize - TailSize : 0;
    // Grow refused the request: reads over 512 bytes, or reads starting before the last 160 bytes,
    // go straight to the file.
    if (count > SmallRead || FSize < 0 || offset < tailStart) return FFile.ReadAt(offset, buf, count);
    // The tail is read once: in a 1000-byte file it holds bytes 840 to 999.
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

} // namespace meta
