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
    // without a copy or a read; null otherwise (then ReadAt is the way). Valid until the
    // next call on the source.
    virtual const unsigned char* Held(int64_t offset, int64_t count) { return nullptr; }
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

// A file just opened (its size is the one the open saw). Reads near the start are served
// from one block read ahead, so the tag header, its frames and the first frame window
// usually cost one system call; small reads in the last 512 bytes (the tags at the end)
// share one more.
class TFileSource : public TByteSource {
  public:
    explicit TFileSource(plat::TFileStream& file);
    int64_t Size() const override { return FSize; }
    int64_t ReadAt(int64_t offset, void* buf, int64_t count) override;
    const unsigned char* Held(int64_t offset, int64_t count) override;

  private:
    static constexpr int64_t BlockSize = 8192; // a tag padded to 4096 and the window after it
    static constexpr int64_t SmallRead = 512;
    static constexpr int64_t TailSize = 512; // ID3v1, an APEv2 footer before it, a Lyrics3 end
    plat::TFileStream& FFile;
    int64_t FSize;
    char FBlock[BlockSize];
    int64_t FBlockLen = 0;
    int64_t FBlockStart = -1;
    char FTail[TailSize];
    int64_t FTailLen = -1; // -1: not read
};

} // namespace meta
