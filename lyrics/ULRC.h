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

class TLRC {
  public:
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
    // and calls OnLoaded.
    void LoadText(const std::string& content);

    // A tag's time in milliseconds, or -1 (identification tags are stored as a side effect).
    int64_t ReadTag(const std::string& tag);
    static int64_t ParseTime(const std::string& tag);

    TLyric& Lyric() { return *FLyric; }

  private:
    // Index k such that entry k is current at `position`, or -1.
    long CurrentIndex(uint32_t position) const;
    std::unique_ptr<TLyric> FLyric;
};
