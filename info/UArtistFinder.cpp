/*
 * Finds an artist's summary and similar artists through a provider chain built from the enabled
 * ArtistProviders: the look-up cache, a Wikipedia-plus-MusicBrainz engine, and the legacy TArtist
 * scraper, whose OnArtist the constructor rewires. The engine asks for a summary in the requested
 * language, falls back to English, then searches MusicBrainz for the artist id and fetches similar
 * artists for it. One shared state object decides the outcome in OnEnded. Results are cached as
 * JSON keyed by the artist with an empty album.
 */
#include "info/UArtistFinder.h"

#include "core/UCommon.h"
#include "info/UArtist.h"
#include "net/Services.h"
#include "net/ULookupCache.h"
#include "net/UWebText.h"

#include <QLocale>

namespace {

const char* const kKind = "artist";

// The summary, source and similar list are written, but artistFromJson reads back only the summary
// and the list; FromCache sets Source itself.
std::string artistJson(const TArtistResult& r) {
    QJsonObject o;
    o["summary"] = net::ToJson(r.Summary);
    o["source"] = net::ToJson(r.Source);
    QJsonArray similar;
    for (const auto& s : r.Similar)
        similar.append(QJsonObject{{"name", net::ToJson(s.Name)}, {"url", net::ToJson(s.URL)}});
    o["similar"] = similar;
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

bool artistFromJson(const std::string& json, TArtistResult& r) {
    QJsonDocument doc;
    if (!net::ParseJson(json, doc) || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    // A missing string "summary" or array "similar" makes the entry count as damaged in FromCache.
    if (!o.value("summary").isString() || !o.value("similar").isArray()) return false;
    r.Summary = net::JsonText(o.value("summary"));
    for (const auto& v : o.value("similar").toArray())
        r.Similar.push_back(
            {net::JsonText(v.toObject().value("name")), net::JsonText(v.toObject().value("url"))});
    return true;
}

} // namespace

TArtistFinder::TArtistFinder(TArtist& legacy)
    : TFinderBase(legacy.OnArtist, legacy.OnNoAnswer), FLegacy(legacy) {
    FLegacy.OnArtist = [this](TArtist& a) {
        auto answer = TakeLegacyAnswer();
        if (!answer) return;
        TArtistResult r;
        r.Found = true;
        r.Source = "Artist from the artist site";
        r.Summary = a.Summary;
        // The legacy list is capped at MaxSimilar entries, like the other sources.
        for (size_t i = 0; i < a.SimilarCount() && r.Similar.size() < MaxSimilar; ++i)
            r.Similar.push_back({a.SimilarName(i), a.SimilarURL(i)});
        if (OnResult) OnResult(r);
        answer(true);
    };
}

TArtistFinder::~TArtistFinder() = default;

std::string TArtistFinder::LocaleLanguage() {
    // A locale name such as "de_DE" gives "de"; an empty name or the "C" locale gives "en".
    QString lang = QLocale::system().name().section('_', 0, 0).toLower();
    if (lang.isEmpty() || lang == "c") return "en";
    return lang.toStdString();
}

void TArtistFinder::Find(const std::string& artist, const std::string& language, bool online) {
    Restart();
    FArtist = artist;
    // An empty language falls back to "en", which also decides whether the English fallback step
    // runs.
    FLanguage = language.empty() ? "en" : language;
    const TServices& services = Services();
    std::vector<TProviderChain::TSource> sources;
    for (const std::string& name : TServices::Enabled(services.ArtistProviders)) {
        if (name == "cache")
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromCache(a); });
        else if (name == "wikipedia" && online)
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromWikipedia(a); });
        else if (name == "legacy" && online && services.ArtistConfigured)
            sources.emplace_back([this](const TProviderChain::TAnswer& a) { FromLegacy(a); });
    }
    FChain.Run(std::move(sources), [this] { NothingFound(); });
}

void TArtistFinder::NothingFound() {
    // The key uses an empty album, matching FromCache and the engine's cache write.
    if (!IsBlank(FArtist)) RememberNotFound(kKind, TLookupCache::Key(FArtist, ""));
    TArtistResult r;
    r.Failed = FRemoteFailed;
    r.Source = FNegativeHit ? "No artist page found (remembered for a day)" : "No artist page found";
    if (OnResult) OnResult(r);
}

void TArtistFinder::FromCache(const TProviderChain::TAnswer& answer) {
    if (IsBlank(FArtist)) return answer(false);
    TLookupCache& cache = TLookupCache::Program();
    const std::string key = TLookupCache::Key(FArtist, "");
    std::string json;
    if (!ReadCache(kKind, key, json, answer)) return;
    TArtistResult r;
    // A damaged entry is removed and the chain continues, so a remote source can replace it.
    if (!artistFromJson(json, r)) {
        WriteLog("Cache: damaged artist page " + FArtist + ", fetched again");
        cache.Remove(kKind, key);
        return answer(false);
    }
    // Found is set here because the cached JSON does not carry it.
    r.Found = true;
    r.Source = "Artist from the cache";
    if (OnResult) OnResult(r);
    answer(true);
}

void TArtistFinder::FromWikipedia(const TProviderChain::TAnswer& answer) {
    if (IsBlank(FArtist)) return answer(false);
    StopEngine();
    const TServices& services = Services();
    struct TState {
        TArtistResult Result;
        bool Delivered = false;
        bool SummaryAnswered = false; // a wiki said "no such page" or gave one
        bool SimilarAnswered = false;
    };
    auto state = std::make_shared<TState>();
    auto json = [](THttpStep&, THttpClient& client) { AskForJson(client, 0); };
    auto summaryDone = [state](THttpStep& s) {
        std::string extract;
        QJsonDocument doc;
        // A 404 says "no such page"; a JSON answer is an answer; anything else failed.
        if (s.Status == 404 || net::ParseJson(s.Response, doc)) state->SummaryAnswered = true;
        if (s.Status == 200 && ParseSummary(s.Response, extract) == TSummaryKind::Standard)
            state->Result.Summary = extract;
    };
    FEngine = THttpStepManager::Create();
    THttpStepManager* engine = FEngine.get();
    const bool english = FLanguage == "en";
    const std::string mb = services.MusicBrainzURL, lb = services.SimilarArtistsURL;
    auto local = std::make_unique<THttpStep>(
        "summary", nullptr,
        [engine, state, summaryDone, english](THttpStep& s) {
            summaryDone(s);
            // Only a non-English request with no usable summary tries English Wikipedia; every
            // other case goes straight to the MusicBrainz artist search.
            engine->SetNextStep(state->Result.Summary.empty() && !english ? "summary-en" : "mbartist");
        },
        json, THttpStep::MethodGet, WikipediaSummaryURL(services.WikipediaFor(FLanguage), FArtist));
    local->NotFoundIsAnswer = true;
    FEngine->AddStep(std::move(local));
    auto en = std::make_unique<THttpStep>(
        "summary-en", nullptr,
        [engine, summaryDone](THttpStep& s) {
            summaryDone(s);
            engine->SetNextStep("mbartist");
        },
        json, THttpStep::MethodGet, WikipediaSummaryURL(services.WikipediaFor("en"), FArtist));
    en->NotFoundIsAnswer = true;
    FEngine->AddStep(std::move(en));
    auto mbid = std::make_shared<std::string>();
    FEngine->AddStep(std::make_unique<THttpStep>(
        "mbartist", nullptr,
        [engine, mbid, state, this](THttpStep& s) {
            *mbid = PickArtistId(s.Response, FArtist);
            QJsonDocument doc;
            if (!mbid->empty())
                engine->SetNextStep("similar");
            else if (net::ParseJson(s.Response, doc) && doc.isObject())
                state->SimilarAnswered = true;
        },
        [](THttpStep&, THttpClient& c) { AskForJson(c, kMusicBrainzSpacingMs); }, THttpStep::MethodGet,
        MusicBrainzArtistSearchURL(mb, FArtist)));
    FEngine->AddStep(std::make_unique<THttpStep>(
        "similar", nullptr,
        [state, mb](THttpStep& s) {
            QJsonDocument doc;
            // The similar part counts as answered only when the response parses as JSON. Entries
            // are capped at MaxSimilar and linked to their MusicBrainz artist pages.
            state->SimilarAnswered = net::ParseJson(s.Response, doc);
            for (const auto& a : ParseSimilarArtists(s.Response, MaxSimilar))
                state->Result.Similar.push_back({a.Name, MusicBrainzArtistPage(mb, a.Id)});
        },
        [json, mbid, lb](THttpStep& s, THttpClient& c) {
            json(s, c);
            // The URL is built at prepare time from `mbid`, which the "mbartist" step fills in
            // through the shared pointer.
            s.URL = SimilarArtistsURL(lb, *mbid);
        },
        THttpStep::MethodGet, ""));
    FEngine->OnEnded = [this, state, answer] {
        TArtistResult& r = state->Result;
        // With nothing gathered, the result counts as not-found only if both parts answered;
        // otherwise it is a failure, and the chain moves on either way.
        if (r.Summary.empty() && r.Similar.empty()) {
            if (state->SummaryAnswered && state->SimilarAnswered)
                FRemoteNotFound = true;
            else
                FRemoteFailed = true;
            return answer(false);
        }
        r.Found = true;
        if (!r.Summary.empty() && !r.Similar.empty())
            r.Source = "Artist from Wikipedia, similar artists from ListenBrainz";
        else if (!r.Summary.empty())
            r.Source = "Artist from Wikipedia";
        else
            r.Source = "Similar artists from ListenBrainz";
        // Cached only when both parts answered, so a part that failed is asked again later.
        if (state->SummaryAnswered && state->SimilarAnswered)
            TLookupCache::Program().Put(kKind, TLookupCache::Key(FArtist, ""), "json", artistJson(r));
        if (OnResult) OnResult(r);
        answer(true);
    };
    FEngine->Start();
}

void TArtistFinder::FromLegacy(const TProviderChain::TAnswer& answer) {
    if (IsBlank(FArtist)) return answer(false);
    // The answer is registered before Search starts, so the rewired OnArtist can take it.
    AwaitLegacy(answer);
    FLegacy.Search(FArtist);
}
