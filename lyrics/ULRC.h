#pragma once
// The lyrics of the song that plays: an LRC document split into the display text
// and its time-ordered timed lines, and the lookup of the line current at a play
// position. Positions (Start, Length) count bytes of the program text, with each
// line break a CR LF pair. GUI thread only.
#include "lyrics/ULyrics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TLRCOffset {
    uint32_t Time = 0;
    int32_t Start = -1;
    int32_t Length = -1;
};

// What a parse yields; built off the GUI thread for large documents.
struct TLRCParsed {
    std::string Artist, Title, Album, Author;
    int32_t Offset = 0;
    std::vector<std::unique_ptr<TLRCOffset>> Lines;
    std::string Text;
};

class TLRC {
  public:
    // Lines of a document beyond this are ignored (and the cut is logged).
    static constexpr size_t MaxSourceLines = 20000;
    // Content larger than this is split and parsed on a worker thread.
    static constexpr size_t AsyncParseBytes = size_t{256} * 1024;

    TLRC();
    ~TLRC();
    TLRC(const TLRC&) = delete;
    TLRC& operator=(const TLRC&) = delete;

    std::string Artist;
    std::string Title;
    std::string Album;
    std::string Author;
    int32_t Offset = 0;
    std::vector<std::string> Source;
    std::vector<std::unique_ptr<TLRCOffset>> Lines;
    std::string Text;
    std::function<void()> OnLoaded;

    void Parse();
    bool HasTimeLines() const { return !Lines.empty(); }
    const TLRCOffset* LineAt(uint32_t position) const;
    const TLRCOffset* NextLineAt(uint32_t position) const;

    void Search(const std::string& title, const std::string& artist);
    // Replaces the document by `content` (split into lines; a NUL ends it), parses it
    // and calls OnLoaded. Large content is parsed on a worker: the document then changes,
    // and OnLoaded runs, from the GUI thread's event loop; a later LoadText wins.
    void LoadText(std::string content);
    // True while a worker parse is under way.
    bool Parsing() const { return FPendingParse != 0; }

    // A tag's time in milliseconds, or -1 (identification tags are stored as a side effect).
    int64_t ReadTag(const std::string& tag);
    static int64_t ParseTime(const std::string& tag);

    // Content split into source lines (CR LF, LF or CR; a NUL ends it), at most MaxSourceLines.
    static std::vector<std::string> SplitLines(const std::string& content);
    // The parse of `source`, touching nothing else: linear in the document's size.
    static TLRCParsed ParseSource(const std::vector<std::string>& source);

    TLyric& Lyric() { return *FLyric; }

  private:
    void Apply(TLRCParsed&& parsed);
    // Index k such that entry k is current at `position`, or -1.
    long CurrentIndex(uint32_t position) const;
    std::unique_ptr<TLyric> FLyric;
    uint64_t FGeneration = 0;
    uint64_t FPendingParse = 0;
    // Cleared by the destructor; a worker's result checks it on the GUI thread.
    std::shared_ptr<TLRC*> FAlive;
};
