#pragma once
// Finds the lyrics of a song by asking its sources in the order of [Services]
// LyricsProviders: the .lrc file beside the song, the song's embedded lyrics, the
// look-up cache, LRCLIB, the older lyrics service (when its host is configured).
// The first answer wins; a downloaded answer goes into the cache (and beside the
// song with SaveLyrics), "nothing found" by every service is remembered for a day.
//
// Threading: GUI thread only; transfers run on step engines, whose handlers come back here.
#include "net/UHttpStep.h"
#include "net/UProviderChain.h"

#include <functional>
#include <memory>
#include <string>

class TLyric;

// The song a look-up is for. FileName: program or native path ("" when unknown).
struct TSongRef {
    std::string Title, Artist, Album, FileName;
    int DurationSec = 0;
};

struct TLyricsResult {
    bool Found = false;
    bool Failed = false; // nothing found because a service could not answer
    bool Instrumental = false;
    std::string Text;   // LRC or plain text, program code page
    std::string Source; // the status line: "Lyrics from ..." or "No lyrics found"
};

class TLyricsFinder {
  public:
    // `legacy` is the older service's client (its OnLyric and OnNoAnswer are taken over).
    explicit TLyricsFinder(TLyric& legacy);
    ~TLyricsFinder();
    TLyricsFinder(const TLyricsFinder&) = delete;
    TLyricsFinder& operator=(const TLyricsFinder&) = delete;

    // Abandons the running look-up and starts one. `online` false: local sources only.
    // OnResult runs once per Find (possibly before Find returns), unless abandoned.
    void Find(const TSongRef& song, bool online = true);
    void Cancel();
    std::function<void(const TLyricsResult&)> OnResult;

    // The running LRCLIB engine (tests wait for it).
    std::shared_ptr<THttpStepManager> Engine() const { return FEngine; }

    // The lyrics file beside `fileName` with its base name and an .lrc extension of any case; "" when none.
    static std::string LyricsFileBeside(const std::string& fileName);
    // Bytes of a lyrics file as program text (UTF-8 or UTF-16 marks, else UTF-8, else GBK).
    static std::string LyricsFileText(const std::string& bytes);

  private:
    void FromFile(const TProviderChain::TAnswer& answer);
    void FromEmbedded(const TProviderChain::TAnswer& answer);
    void FromCache(const TProviderChain::TAnswer& answer);
    void FromLrclib(const TProviderChain::TAnswer& answer);
    void FromLegacy(const TProviderChain::TAnswer& answer);
    void Deliver(const std::string& text, bool instrumental, const std::string& source);
    void Downloaded(const std::string& text, bool synced, bool instrumental, const std::string& source);
    void NothingFound();
    void StopEngine();

    TLyric& FLegacy;
    TSongRef FSong;
    TProviderChain FChain;
    std::shared_ptr<THttpStepManager> FEngine;
    bool FRemoteNotFound = false; // a service said it has nothing for the song
    bool FRemoteFailed = false;   // a service could not be asked or gave no answer
    bool FNegativeHit = false;
    TProviderChain::TAnswer FLegacyAnswer;
};
