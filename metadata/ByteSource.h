#pragma once
// Where the format readers take their bytes from: a file or a buffer in memory.
// The readers work on offsets, so tests and fuzz targets parse plain buffers and
// the MP3 reader lets its three readers share one open file.
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {
class TFileStream;
}

namespace meta {

class TByteSource {
  public:
    virtual ~TByteSource() = default;
    // Size in bytes, -1 when unknown.
    virtual int64_t Size() const = 0;
    // Copies up to `count` bytes from `offset`; returns the number copied (short at the
    // end, 0 beyond it), -1 on a read error or a negative offset.
    virtual int64_t ReadAt(int64_t offset, void* buf, int64_t count) = 0;
    // The `count` bytes from `offset` where the source already holds them all in memory,
    // without a copy or a read; null otherwise (then ReadAt is the way). The bytes stay
    // valid as long as the source does: a source never overwrites what it handed out.
    virtual const unsigned char* Held(int64_t offset, int64_t count) { return nullptr; }
    // Held, after reading the bytes into the source's own memory where it keeps them (the
    // file source's block); null where it does not, or past the end.
    virtual const unsigned char* Load(int64_t offset, int64_t count) { return Held(offset, count); }
};

// A buffer the caller keeps alive.
class TMemorySource : public TByteSource {
  public:
    explicit TMemorySource(std::string_view bytes) : FBytes(bytes) {}
    int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
    int64_t ReadAt(int64_t offset, void* buf, int64_t count) override;
    const unsigned char* Held(int64_t offset, int64_t count) override;

  private:
    std::string_view FBytes;
};

// A file just opened (its size is the one the open saw). The first read takes one page
// from where it starts (the tag header, its frames and, after a short tag, the MP3 frame
// window); a read that runs on past the block's end grows the block by the bytes missing
// (the window after a padded tag) rather than reading it again; small reads in the last
// 160 bytes (ID3v1 and an APEv2 footer before it) share one more. Bytes are read where
// they are asked for and no more: on a warm cache the cost of a read is mostly the
// bytes copied, each a cache line the CPU has not seen yet. The block is never refilled,
// so what Held hands out stays valid.
class TFileSource : public TByteSource {
  public:
    explicit TFileSource(plat::TFileStream& file);
    int64_t Size() const override { return FSize; }
    int64_t ReadAt(int64_t offset, void* buf, int64_t count) override;
    const unsigned char* Held(int64_t offset, int64_t count) override;
    const unsigned char* Load(int64_t offset, int64_t count) override;

  private:
    static constexpr int64_t FirstRead = 4096;
    static constexpr int64_t BlockSize = 8192; // the window after a tag padded to 4096
    static constexpr int64_t SmallRead = 512;  // the least a read that grows the block takes
    static constexpr int64_t TailSize = 160;
    // Reads what the block lacks of [offset, offset + count) where the block can hold it all:
    // 1 when it does (or ends at the end of the file), 0 when it cannot, -1 on a read error.
    int Grow(int64_t offset, int64_t count);
    plat::TFileStream& FFile;
    int64_t FSize;
    int64_t FBlockLen = 0;
    int64_t FBlockStart = -1;
    bool FBlockAtEof = false; // the last read of the block came back short
    int64_t FTailLen = -1;    // -1: not read
    char FBlock[BlockSize];
    char FTail[TailSize];
};

} // namespace meta
