/*
 * Runs a lyrics look-up for one song as a chain of sources built from the enabled provider names.
 * Most sources either deliver a result through OnResult and answer true, or answer false so the
 * chain moves on; a negative cache hit instead ends the chain at once. The file, tag and cache
 * sources answer before returning, while LRCLIB answers later from a step engine's handlers and
 * the older service from the TLyric callbacks set up in the constructor. FRemoteNotFound and
 * FRemoteFailed collect what the services said during one Find and decide whether "nothing found"
 * is stored as a negative cache entry. Downloaded answers are cached and, when synced and
 * SaveLyrics is on, written beside the song.
 */
#include "lyrics/ULyricsFinder.h"

#include "core/UCommon.h"
#include "lyrics/ULrclib.h"
#include "lyrics/ULyrics.h"
#include "metadata/Embedded.h"
#include "net/Services.h"
#include "net/ULookupCache.h"
#include "net/UWebText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The kind under which lyrics entries are kept in the look-up cache; Get, Put, Remove and
// PutNegative all use it.
const char* const kKind = "lyrics";
// JSON answers larger than this are refused (a record is a few kilobytes).
constexpr size_t kMaxJsonBytes = 2u << 20;

std::string lowerAscii(std::string s) {
    return plat::LowerAscii(std::move(s));
}

bool isBlank(const std::string& s) {
    return plat::Trim(s).empty();
}

// The key is built from artist and title only, so every file of the same song shares one cached
// answer.
std::string cacheKey(const TSongRef& song) {
    return TLookupCache::Key(song.Artist, song.Title);
}

} // namespace

// Each callback moves FLegacyAnswer out before using it, so a repeated callback, or one arriving
// after Cancel cleared it, finds it empty.
TLyricsFinder::TLyricsFinder(TLyric& legacy) : FLegacy(legacy) {
    FLegacy.OnLyric = [this](const std::string& content) {
        auto answer = std::move(FLegacyAnswer);
        if (!answer) return;
        // An empty text from the older service counts as a clear "not found", which may later
        // become a negative cache entry.
        if (content.empty()) {
            FRemoteNotFound = true;
            answer(false);
            return;
        }
        // A '[' anywhere in the text is taken as a time stamp, so the text is cached as "lrc" and
        // may be saved beside the song; the answer is never marked instrumental.
        Downloaded(content, content.find('[') != std::string::npos, false, "Lyrics from the lyrics service");
        answer(true);
    };
    FLegacy.OnNoAnswer = [this] {
        auto answer = std::move(FLegacyAnswer);
        FRemoteFailed = true;
        if (answer) answer(false);
    };
}

// The chain and the engine are stopped first; the legacy callbacks are cleared afterwards because
// they capture this.
TLyricsFinder::~TLyricsFinder() {
    Cancel();
    FLegacy.OnLyric = nullptr;
    FLegacy.OnNoAnswer = nullptr;
}

// Resetting drops only this finder's reference; a caller holding Engine() keeps the object alive.
void TLyricsFinder::StopEngine() {
    if (FEngine) FEngine->Stop();
    FEngine.reset();
}

// With FLegacyAnswer cleared, a later OnLyric from the legacy client returns without effect.
void TLyricsFinder::Cancel() {
    FChain.Cancel();
    StopEngine();
    FLegacyAnswer = nullptr;
}

// The flags are reset for each Find so that one song's outcome cannot decide another song's
// negative entry. Sources follow the configured order, and unknown names are skipped; lrclib joins
// only when `online` is true, and legacy also needs LyricsConfigured.
void TLyricsFinder::Find(const TSongRef& song, bool online) {
    Cancel();
    FSong = song;
    FRemoteNotFound = FRemoteFailed = FNegativeHit = false;
    const TServices& services = Services();
    std::vector<TProviderChain::TSource> sources;
    for (const std::string& name : TServices::Enabled(services.LyricsProviders)) {
        if (name == "file")
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromFile(a); });
        else if (name == "embedded")
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromEmbedded(a); });
        else if (name == "cache")
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromCache(a); });
        else if (name == "lrclib" && online)
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromLrclib(a); });
        else if (name == "legacy" && online && services.LyricsConfigured)
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromLegacy(a); });
    }
    FChain.Run(std::move(sources), [this] { NothingFound(); });
}

// Every found result passes through here; OnResult may be unset.
void TLyricsFinder::Deliver(const std::string& text, bool instrumental, const std::string& source) {
    TLyricsResult r;
    r.Found = true;
    r.Instrumental = instrumental;
    r.Text = text;
    r.Source = source;
    if (OnResult) OnResult(r);
}

void TLyricsFinder::NothingFound() {
    // Only a clear "not found" is remembered; a service that failed is asked again next time.
    if (FRemoteNotFound && !FRemoteFailed && !isBlank(FSong.Title))
        TLookupCache::Program().PutNegative(kKind, cacheKey(FSong));
    // Failed tells the caller that a service could not answer, so the miss may be temporary; the
    // status text changes when the miss came from a remembered negative entry.
    TLyricsResult r;
    r.Failed = FRemoteFailed;
    r.Source = FNegativeHit ? "No lyrics found (remembered for a day)" : "No lyrics found";
    if (OnResult) OnResult(r);
}

// The whole directory is scanned rather than one name being built, so "Song.LRC" matches
// "Song.mp3" even on case-sensitive file systems; the stem itself must match exactly. A directory
// error ends the scan with "", and the first match in directory order wins.
std::string TLyricsFinder::LyricsFileBeside(const std::string& fileName) {
    if (fileName.empty()) return {};
    const fs::path song = plat::ToNativePath(fileName);
    const std::string stem = song.stem().string();
    std::error_code ec;
    for (fs::directory_iterator it(song.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.stem().string() == stem && lowerAscii(p.extension().string()) == ".lrc" &&
            it->is_regular_file(ec))
            return p.string();
    }
    return {};
}

// The checks run in order: a UTF-8 mark is stripped and the rest converted; a UTF-16 mark of
// either byte order goes through ResponseBytesToText; unmarked bytes that are valid UTF-8 are
// converted as UTF-8; anything else is taken as GB2312. Plain ASCII is valid UTF-8, so it takes
// the third branch.
std::string TLyricsFinder::LyricsFileText(const std::string& bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return plat::Utf8ToAnsi(bytes.substr(3));
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0))
        return ResponseBytesToText(bytes);
    if (plat::IsValidUtf8(bytes)) return plat::Utf8ToAnsi(bytes);
    return plat::GB2312ToAnsi(bytes);
}

void TLyricsFinder::FromFile(const TProviderChain::TAnswer& answer) {
    const std::string path = LyricsFileBeside(FSong.FileName);
    std::string bytes;
    // A file that cannot be read declines just like a missing one. File text is not re-cached and
    // is never marked instrumental.
    if (path.empty() || !plat::ReadFileBytes(path, bytes)) return answer(false);
    Deliver(LyricsFileText(bytes), false, "Lyrics from the file beside the song");
    answer(true);
}

void TLyricsFinder::FromEmbedded(const TProviderChain::TAnswer& answer) {
    if (FSong.FileName.empty()) return answer(false);
    meta::TEmbeddedLyrics lyrics = meta::ReadEmbeddedLyrics(FSong.FileName);
    // Synced tag lines are preferred and turned into LRC; unsynced text counts only when it is not
    // blank.
    if (!lyrics.Synced.empty()) {
        Deliver(meta::SyncedLinesToLRC(lyrics.Synced), false, "Lyrics from the song's tags");
        return answer(true);
    }
    if (!isBlank(lyrics.Text)) {
        Deliver(lyrics.Text, false, "Lyrics from the song's tags (not synchronised)");
        return answer(true);
    }
    answer(false);
}

void TLyricsFinder::FromCache(const TProviderChain::TAnswer& answer) {
    // A blank title declines, because the key would then hold only the artist.
    if (isBlank(FSong.Title)) return answer(false);
    TLookupCache& cache = TLookupCache::Program();
    std::string bytes, ext;
    switch (cache.Get(kKind, cacheKey(FSong), bytes, &ext)) {
    case TLookupCache::THit::Negative:
        // Asked within the day and nothing was there: the services are not asked again.
        FNegativeHit = true;
        // The chain is cancelled and NothingFound is called directly, without `answer`, so no
        // later source is asked; FNegativeHit changes only the status text.
        FChain.Cancel();
        NothingFound();
        return;
    case TLookupCache::THit::Found:
        // A found entry is used only when it is valid UTF-8 with extension lrc or txt. An empty
        // txt entry is how Downloaded stores an instrumental song.
        if (plat::IsValidUtf8(bytes) && (ext == "lrc" || ext == "txt")) {
            Deliver(plat::Utf8ToAnsi(bytes), ext == "txt" && bytes.empty(), "Lyrics from the cache");
            return answer(true);
        }
        // A damaged entry is logged and removed, so that the following sources can fetch the
        // lyrics and store them afresh.
        WriteLog("Cache: damaged lyrics for " + FSong.Artist + " - " + FSong.Title + ", fetched again");
        cache.Remove(kKind, cacheKey(FSong));
        return answer(false);
    case TLookupCache::THit::Miss:
        return answer(false);
    }
}

void TLyricsFinder::Downloaded(const std::string& text, bool synced, bool instrumental,
                               const std::string& source) {
    // Synced text is cached as "lrc" and everything else as "txt", converted to UTF-8; an
    // instrumental answer is cached as an empty body, which FromCache reads back as instrumental.
    if (!isBlank(FSong.Title))
        TLookupCache::Program().Put(kKind, cacheKey(FSong), synced ? "lrc" : "txt",
                                    instrumental ? std::string() : plat::AnsiToUtf8(text));
    if (synced && !instrumental && Services().SaveLyrics && !FSong.FileName.empty()) {
        // Beside the song, only when nothing is there yet ("x" refuses an existing file).
        const fs::path song = plat::ToNativePath(FSong.FileName);
        const fs::path target = song.parent_path() / (song.stem().string() + ".lrc");
        // The case-insensitive scan runs again, so an existing "Song.LRC" also stops the write.
        if (LyricsFileBeside(FSong.FileName).empty()) {
            const std::string utf8 = plat::AnsiToUtf8(text);
            if (FILE* f = std::fopen(target.c_str(), "wbx")) {
                bool ok = std::fwrite(utf8.data(), 1, utf8.size(), f) == utf8.size();
                ok = std::fclose(f) == 0 && ok;
                // After a short write or a failed close the partial file is removed, so a later
                // FromFile cannot pick up truncated lyrics.
                if (!ok) {
                    std::error_code ec;
                    fs::remove(target, ec);
                    WriteLog("SaveLyrics: cannot write " + target.string());
                }
            }
        }
    }
    // An instrumental result carries no text, even when some was passed in.
    Deliver(instrumental ? std::string() : text, instrumental, source);
}

// Two steps run on a fresh engine: "get" asks for the exact record from title, artist, album and
// duration, and on anything but a usable 200 answer it hands over to "search", which picks among
// the results. The shared flags outlive this call, because the handlers and OnEnded run later.
void TLyricsFinder::FromLrclib(const TProviderChain::TAnswer& answer) {
    if (isBlank(FSong.Title)) return answer(false);
    // Only one LRCLIB engine runs at a time; any engine left from before is stopped here.
    StopEngine();
    const std::string base = Services().LrclibURL;
    const std::string getUrl = LrclibGetURL(base, FSong.Title, FSong.Artist, FSong.Album, FSong.DurationSec);
    const std::string searchUrl = LrclibSearchURL(base, FSong.Title, FSong.Artist);
    auto delivered = std::make_shared<bool>(false);
    auto notFound = std::make_shared<bool>(false);
    auto prepare = [](THttpStep&, THttpClient& client) {
        client.UserAgent = ServiceUserAgent();
        client.Accept = "application/json";
        client.MaxResponseBytes = kMaxJsonBytes;
    };
    // *delivered keeps OnEnded from answering a second time. Instrumental is set only for a record
    // that has neither synced nor plain text.
    auto found = [this, delivered, answer](const TLrclibRecord& r) {
        *delivered = true;
        const bool synced = !r.Synced.empty();
        Downloaded(synced ? r.Synced : r.Plain, synced, r.Instrumental && !synced && r.Plain.empty(),
                   synced ? "Lyrics from LRCLIB" : "Lyrics from LRCLIB (not synchronised)");
        answer(true);
    };
    FEngine = THttpStepManager::Create();
    THttpStepManager* engine = FEngine.get();
    auto get = std::make_unique<THttpStep>(
        "get", nullptr,
        [engine, found](THttpStep& s) {
            TLrclibRecord r;
            if (s.Status == 200 && ParseLrclibRecord(s.Response, r)) return found(r);
            engine->SetNextStep("search");
        },
        prepare, THttpStep::MethodGet, getUrl);
    get->NotFoundIsAnswer = true;
    // When LrclibGetURL returns "", only the search step is added.
    if (!getUrl.empty()) FEngine->AddStep(std::move(get));
    FEngine->AddStep(std::make_unique<THttpStep>(
        "search", nullptr,
        [found, notFound, this](THttpStep& s) {
            TLrclibRecord r;
            if (PickLrclibRecord(s.Response, FSong.Title, FSong.Artist, FSong.DurationSec, r))
                return found(r);
            QJsonDocument doc;
            // A list, empty or without this song, says "not found"; anything else is no answer.
            *notFound = net::ParseJson(s.Response, doc) && doc.isArray();
        },
        prepare, THttpStep::MethodGet, searchUrl));
    // Runs when the engine ends. With nothing delivered, a JSON array from search counts as "not
    // found"; every other outcome counts as failed, including search never having run to a parse.
    FEngine->OnEnded = [this, delivered, notFound, answer] {
        if (*delivered) return;
        if (*notFound)
            FRemoteNotFound = true;
        else
            FRemoteFailed = true;
        answer(false);
    };
    FEngine->Start();
}

void TLyricsFinder::FromLegacy(const TProviderChain::TAnswer& answer) {
    if (isBlank(FSong.Title)) return answer(false);
    // The answer is parked for the TLyric callbacks set in the constructor, which move it out when
    // the search ends.
    FLegacyAnswer = answer;
    FLegacy.Search(FSong.Title, FSong.Artist);
}
