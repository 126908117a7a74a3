#pragma once
// Shared by the look-up tests: a program folder whose [Services] point every open
// service at one local server, a wait that serves the GUI thread's queue, and small
// MP3 files whose ID3v2.3 tag carries lyrics or a cover.
#include "core/UCommon.h"
#include "net/Services.h"
#include "net/URateLimit.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Processes queued GUI-thread calls until `done` holds; false after `timeout`.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A temporary program folder (AppPath) with Quelora.ini: every open service at `base`,
// plus `extra` lines of the [Services] section.
class LookupFolder {
  public:
    LookupFolder(const std::string& base, const std::string& extra = "") : FOldPath(AppPath()) {
        dir.write("Quelora.ini", "[Services]\nLrclibURL=" + base + "\nMusicBrainzURL=" + base +
                                     "\nCoverArtURL=" + base + "/caa\nWikipediaURL=" + base +
                                     "/{lang}\nSimilarArtistsURL=" + base + "/lb\n" + extra);
        dir.write("music/.keep", "");
        SetAppPath(dir.path());
        ReloadServices();
        net::TRateLimiter::Instance().Reset();
    }
    ~LookupFolder() {
        SetAppPath(FOldPath);
        ReloadServices();
        net::TRateLimiter::Instance().Reset();
    }
    std::string Music(const std::string& name) const { return dir / ("music/" + name); }
    // Names of the files now in Cache/.
    int CacheFiles(const std::string& suffix = "") const {
        int n = 0;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(dir / "Cache", ec)) {
            const std::string name = e.path().filename().string();
            if (suffix.empty() || (name.size() >= suffix.size() &&
                                   name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
                ++n;
        }
        return n;
    }

    TempDir dir;

  private:
    std::string FOldPath;
};

namespace id3 {

inline std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// One ID3v2.3 frame: id, size (big-endian), no flags, payload.
inline std::string Frame(const std::string& id, const std::string& payload) {
    return id + be32(static_cast<uint32_t>(payload.size())) + std::string(2, '\0') + payload;
}

// USLT: Latin-1, language "eng", empty descriptor, the text.
inline std::string Uslt(const std::string& text) {
    return Frame("USLT", std::string("\0eng\0", 5) + text);
}

// SYLT: Latin-1, "eng", milliseconds, lyrics, empty descriptor, then text NUL time per line.
inline std::string Sylt(const std::vector<std::pair<std::string, uint32_t>>& lines) {
    std::string p = std::string("\0eng\x02\x01\0", 7);
    for (const auto& l : lines)
        p += l.first + std::string(1, '\0') + be32(l.second);
    return Frame("SYLT", p);
}

// APIC: Latin-1, the MIME type, front cover, empty description, the picture.
inline std::string Apic(const std::string& mime, const std::string& picture) {
    return Frame("APIC", std::string(1, '\0') + mime + std::string(1, '\0') + "\x03" + std::string(1, '\0') +
                             picture);
}

// An MP3 file: the tag holding `frames`, then a few MPEG-1 layer III frames of silence.
inline std::string Mp3(const std::string& frames) {
    const auto size = static_cast<uint32_t>(frames.size());
    std::string tag = "ID3\x03";
    tag += std::string(2, '\0');
    tag +=
        {char((size >> 21) & 0x7F), char((size >> 14) & 0x7F), char((size >> 7) & 0x7F), char(size & 0x7F)};
    std::string audio;
    for (int i = 0; i < 8; ++i)
        audio += std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\0');
    return tag + frames + audio;
}

} // namespace id3
