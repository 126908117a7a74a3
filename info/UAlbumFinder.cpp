/*
 * Looks up an album's details and cover by building a provider chain from the enabled
 * AlbumProviders list and running it until one source answers true. The embedded-tag, folder and
 * cache sources read local data; the MusicBrainz source runs a three-step engine (search, release,
 * cover) whose handlers share one state object. The legacy source hands the work to TAmazonAWS,
 * whose OnAlbum the constructor rewires. Every hit reaches OnResult through DeliverPicture. When
 * every source declines, NothingFound records a negative cache entry and reports an empty result.
 * MusicBrainz hits are written to the cache as a JSON entry plus a separate cover entry under one
 * artist/album key.
 */
#include "info/UAlbumFinder.h"

#include "core/UCommon.h"
#include "info/UAlbum.h"
#include "info/UOpenData.h"
#include "metadata/Embedded.h"
#include "net/Services.h"
#include "net/ULookupCache.h"
#include "net/UWebText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Details and cover are separate cache entries under the same key, so a cached album may have no
// cover entry and either can be removed on its own.
const char* const kAlbumKind = "album";
const char* const kCoverKind = "cover";
// 12u << 20 is 12,582,912 bytes (12 MiB), the response cap for the Cover Art Archive download.
constexpr size_t kMaxPictureBytes = 12u << 20;

// The key uses only artist and album, so every song of one album shares the same cached details,
// cover and negative entry.
std::string cacheKey(const TSongRef& song) {
    return TLookupCache::Key(song.Artist, song.Album);
}

// Neither the picture nor the Found flag is serialised; the cover goes to its own entry in Store,
// and FromCache sets Found and Source again on reading.
std::string albumJson(const TAlbumResult& r) {
    QJsonObject o;
    o["title"] = net::ToJson(r.Title);
    o["artist"] = net::ToJson(r.Artist);
    o["date"] = net::ToJson(r.Date);
    o["label"] = net::ToJson(r.Label);
    QJsonArray tracks;
    for (const auto& t : r.Tracks)
        tracks.append(net::ToJson(t));
    o["tracks"] = tracks;
    o["source"] = net::ToJson(r.Source);
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// A document that is not an object, or lacks a string "title" or an array "tracks", returns false,
// and FromCache then treats the entry as damaged. Tracks are appended, so `r` should arrive with
// an empty track list.
bool albumFromJson(const std::string& json, TAlbumResult& r) {
    QJsonDocument doc;
    if (!net::ParseJson(json, doc) || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    if (!o.value("tracks").isArray() || !o.value("title").isString()) return false;
    r.Title = net::JsonText(o.value("title"));
    r.Artist = net::JsonText(o.value("artist"));
    r.Date = net::JsonText(o.value("date"));
    r.Label = net::JsonText(o.value("label"));
    for (const auto& t : o.value("tracks").toArray())
        r.Tracks.push_back(net::JsonText(t));
    return true;
}

} // namespace

TAlbumFinder::TAlbumFinder(TAmazonAWS& legacy, TAlbumInfo& legacyInfo)
    : TFinderBase(legacy.OnAlbum, legacy.OnNoAnswer), FLegacy(legacy), FLegacyInfo(legacyInfo) {
    // The legacy callback is replaced so a catalogue answer is turned into a TAlbumResult from
    // FLegacyInfo; when TakeLegacyAnswer yields no answer callback, the event is ignored.
    FLegacy.OnAlbum = [this] {
        auto answer = TakeLegacyAnswer();
        if (!answer) return;
        TAlbumResult r;
        r.Found = true;
        r.Source = "Album from the catalogue service";
        r.Title = FLegacyInfo.Title;
        r.Artist = FLegacyInfo.Artist;
        r.Date = FLegacyInfo.OriginalReleaseDate;
        r.Label = FLegacyInfo.Studio;
        r.Tracks = FLegacyInfo.Tracks;
        // A cover that PictureSize cannot read makes this source answer false so the chain moves
        // on; the details alone are not delivered.
        if (!DeliverPicture(r, FLegacy.PictureBytes)) return answer(false);
        answer(true);
    };
}

TAlbumFinder::~TAlbumFinder() = default;

// Restart runs first, so the previous look-up is abandoned before FSong changes. Sources keep the
// order of the enabled list, and unknown names are skipped. With `online` false, "musicbrainz" and
// "legacy" are left out; "legacy" also needs AlbumConfigured.
void TAlbumFinder::Find(const TSongRef& song, bool online) {
    Restart();
    FSong = song;
    const TServices& services = Services();
    std::vector<TProviderChain::TSource> sources;
    for (const std::string& name : TServices::Enabled(services.AlbumProviders)) {
        if (name == "embedded")
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromEmbedded(a); });
        else if (name == "folder")
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromFolder(a); });
        else if (name == "cache")
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromCache(a); });
        else if (name == "musicbrainz" && online)
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromMusicBrainz(a); });
        else if (name == "legacy" && online && services.AlbumConfigured)
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromLegacy(a); });
    }
    FChain.Run(std::move(sources), [this] { NothingFound(); });
}

// `r` is a copy, so the picture and its size are set only on what is handed to OnResult. A
// non-empty picture that PictureSize cannot measure returns false without calling OnResult. An
// empty picture is delivered as "no cover".
bool TAlbumFinder::DeliverPicture(TAlbumResult r, const std::string& picture) {
    if (!picture.empty()) {
        if (!PictureSize(picture, r.PictureWidth, r.PictureHeight)) return false;
        r.Picture = picture;
    }
    r.Found = true;
    if (OnResult) OnResult(r);
    return true;
}

void TAlbumFinder::NothingFound() {
    // A blank album is never remembered as not found, because it yields no meaningful key.
    if (!IsBlank(FSong.Album)) RememberNotFound(kAlbumKind, cacheKey(FSong));
    TAlbumResult r;
    r.Failed = FRemoteFailed;
    r.Source = FNegativeHit ? "No album found (remembered for a day)" : "No album found";
    if (OnResult) OnResult(r);
}

// All regular files are collected first, and the names are then tried in priority order. For
// example, with folder.JPG and Cover.png in one folder, Cover.png wins whatever the directory
// order. Stem and extension are compared in lower case. An iteration error stops collecting, and
// the search continues with whatever was gathered.
std::string TAlbumFinder::CoverFileBeside(const std::string& fileName) {
    if (fileName.empty()) return {};
    const fs::path folder = fs::path(plat::ToNativePath(fileName)).parent_path();
    static const char* const names[] = {"cover", "folder", "front", "album"};
    static const char* const exts[] = {".jpg", ".jpeg", ".png"};
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    for (const char* n : names)
        for (const fs::path& p : files) {
            const std::string ext = plat::LowerAscii(p.extension().string());
            if (plat::LowerAscii(p.stem().string()) != n) continue;
            for (const char* e : exts)
                if (ext == e) return p.string();
        }
    return {};
}

void TAlbumFinder::FromEmbedded(const TProviderChain::TAnswer& answer) {
    meta::TEmbeddedPicture cover;
    // No file name or no readable front cover passes on to the next source.
    if (FSong.FileName.empty() || !meta::ReadFrontCover(FSong.FileName, cover)) return answer(false);
    TAlbumResult r;
    r.Source = "Cover from the song's tags";
    r.Title = FSong.Album;
    r.Artist = FSong.Artist;
    answer(DeliverPicture(r, cover.Data));
}

void TAlbumFinder::FromFolder(const TProviderChain::TAnswer& answer) {
    const std::string path = CoverFileBeside(FSong.FileName);
    std::string bytes;
    if (path.empty() || !plat::ReadFileBytes(path, bytes)) return answer(false);
    TAlbumResult r;
    r.Source = "Cover from the album folder";
    r.Title = FSong.Album;
    r.Artist = FSong.Artist;
    answer(DeliverPicture(r, bytes));
}

void TAlbumFinder::FromCache(const TProviderChain::TAnswer& answer) {
    // A blank album gives no usable cache key, so the cache is not consulted.
    if (IsBlank(FSong.Album)) return answer(false);
    TLookupCache& cache = TLookupCache::Program();
    const std::string key = cacheKey(FSong);
    std::string json, picture, ext;
    // When ReadCache returns false, this method returns without calling `answer` itself.
    if (!ReadCache(kAlbumKind, key, json, answer)) return;
    TAlbumResult r;
    r.Source = "Album from the cache";
    // Only a Found hit counts as a cover; any other outcome is treated as "no cover".
    const bool hasPicture = cache.Get(kCoverKind, key, picture, &ext) == TLookupCache::THit::Found;
    // With a cover, the details are delivered together with it. Without one, the next line
    // delivers them bare. Unparseable JSON or an unmeasurable cover falls through, and both
    // entries are then removed.
    if (albumFromJson(json, r) && (!hasPicture || DeliverPicture(r, picture))) {
        if (!hasPicture) DeliverPicture(r, {});
        return answer(true);
    }
    WriteLog("Cache: damaged album " + FSong.Artist + " - " + FSong.Album + ", fetched again");
    // Removing both entries means a later remote source fetches the album afresh and Store
    // rewrites it consistently.
    cache.Remove(kAlbumKind, key);
    cache.Remove(kCoverKind, key);
    answer(false);
}

void TAlbumFinder::Store(const TAlbumResult& r) {
    TLookupCache& cache = TLookupCache::Program();
    const std::string key = cacheKey(FSong);
    std::string ext;
    int w = 0, h = 0;
    // The cover is stored only when PictureSize succeeds, because that call also supplies the
    // extension the cache entry needs. The JSON is always stored.
    if (!r.Picture.empty() && PictureSize(r.Picture, w, h, &ext)) cache.Put(kCoverKind, key, ext, r.Picture);
    cache.Put(kAlbumKind, key, "json", albumJson(r));
}

void TAlbumFinder::FromMusicBrainz(const TProviderChain::TAnswer& answer) {
    if (IsBlank(FSong.Album)) return answer(false);
    // Any earlier engine is stopped first. `state` is shared by the step handlers and OnEnded,
    // which run after this call returns.
    StopEngine();
    const TServices& services = Services();
    struct TState {
        TReleaseInfo Release;
        bool Delivered = false, NotFound = false;
    };
    auto state = std::make_shared<TState>();
    auto json = [](THttpStep&, THttpClient& client) { AskForJson(client, kMusicBrainzSpacingMs); };
    // `finish` marks the state delivered before storing and delivering, so OnEnded does nothing
    // more afterwards.
    auto finish = [this, state, answer](const std::string& picture) {
        TAlbumResult r;
        int w = 0, h = 0;
        // A cover that does not decode counts as none: the details still stand.
        const bool hasCover = !picture.empty() && PictureSize(picture, w, h);
        r.Source =
            hasCover ? "Album from MusicBrainz, cover from the Cover Art Archive" : "Album from MusicBrainz";
        r.Title = state->Release.Title;
        r.Artist = state->Release.Artist;
        r.Date = state->Release.Date;
        r.Label = state->Release.Label;
        r.Tracks = state->Release.Tracks;
        if (hasCover) r.Picture = picture;
        state->Delivered = true;
        Store(r);
        DeliverPicture(r, r.Picture);
        answer(true);
    };
    FEngine = THttpStepManager::Create();
    THttpStepManager* engine = FEngine.get();
    const std::string mb = services.MusicBrainzURL, caa = services.CoverArtURL;
    FEngine->AddStep(std::make_unique<THttpStep>(
        "search", nullptr,
        [engine, state, this](THttpStep& s) {
            QJsonDocument doc;
            // A matching release jumps to "release". Otherwise NotFound is set only when the
            // response parses as JSON with a "releases" array, meaning the service answered
            // without a match. Any other response counts as a failure in OnEnded.
            if (PickRelease(s.Response, FSong.Album, state->Release)) return engine->SetNextStep("release");
            state->NotFound = net::ParseJson(s.Response, doc) && doc.object().value("releases").isArray();
        },
        json, THttpStep::MethodGet, MusicBrainzReleaseSearchURL(mb, FSong.Album, FSong.Artist)));
    FEngine->AddStep(std::make_unique<THttpStep>(
        "release", nullptr,
        [engine, state](THttpStep& s) {
            TReleaseInfo full;
            // The full release replaces the search summary only when its id matches; otherwise the
            // search data stand. Either way the next step is "cover".
            if (ParseRelease(s.Response, full) && full.Id == state->Release.Id)
                state->Release = std::move(full);
            engine->SetNextStep("cover");
        },
        [state, mb, json](THttpStep& s, THttpClient& c) {
            json(s, c);
            // The URL is set at prepare time because the release id is known only once the search
            // step has run.
            s.URL = MusicBrainzReleaseURL(mb, state->Release.Id);
        },
        THttpStep::MethodGet, ""));
    auto cover = std::make_unique<THttpStep>(
        "cover", nullptr, [finish](THttpStep& s) { finish(s.Status == 200 ? s.Response : std::string()); },
        [state, caa](THttpStep& s, THttpClient& c) {
            c.UserAgent = ServiceUserAgent();
            c.Accept = "image/*";
            c.MaxResponseBytes = kMaxPictureBytes;
            // The image request is capped at kMaxPictureBytes and has no minimum interval, unlike
            // the JSON steps, which use kMusicBrainzSpacingMs.
            c.MinIntervalMs = 0;
            s.URL = CoverArtFrontURL(caa, state->Release.Id);
        },
        THttpStep::MethodGet, "");
    cover->NotFoundIsAnswer = true;
    FEngine->AddStep(std::move(cover));
    // If the engine ends before `finish` has run, a known release id still delivers the details
    // without a cover. Otherwise the outcome is recorded as not-found or failed, and the chain
    // moves on.
    FEngine->OnEnded = [this, state, answer, finish] {
        if (state->Delivered) return;
        // The release was found but its cover could not be fetched: the details still count.
        if (!state->Release.Id.empty()) return finish({});
        if (state->NotFound)
            FRemoteNotFound = true;
        else
            FRemoteFailed = true;
        answer(false);
    };
    FEngine->Start();
}

void TAlbumFinder::FromLegacy(const TProviderChain::TAnswer& answer) {
    if (IsBlank(FSong.Album)) return answer(false);
    // The answer is registered before Lookup starts, so the rewired OnAlbum can take it.
    AwaitLegacy(answer);
    FLegacy.Lookup(FSong.Album, FSong.Artist, &FLegacyInfo);
}
