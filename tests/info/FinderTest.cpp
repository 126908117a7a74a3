/*
 * Tests the album and artist finders against one local server that answers for every service: the
 * JSON parsers over recorded answers, the order in which album sources are tried (song tags, album
 * folder, cache, MusicBrainz), the memory of empty answers, the pacing of MusicBrainz requests
 * across finders, and the fallback to the older TAmazonAWS and TArtist clients. Each test makes a
 * LookupFolder with the server's URL, sets replies by path prefix, starts a Find whose OnResult
 * stores into an optional, and waits until that optional is filled. Server records every target
 * with its arrival time so tests can count requests and measure their spacing.
 */
#include "info/UAlbum.h"
#include "info/UAlbumFinder.h"
#include "info/UArtist.h"
#include "info/UArtistFinder.h"
#include "info/UOpenData.h"

#include "platform/CodePage.h"
#include "tests/info/Pictures.h"
#include "tests/net/LookupFixture.h"
#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Recorded MusicBrainz answers, trimmed to the fields read (plus a few that are not).
const std::string kReleaseSearch = R"J({"created":"2024-01-01T00:00:00.000Z","count":3,"offset":0,"releases":[
  {"id":"11111111-aaaa","score":100,"title":"Sky Album (Deluxe)","status":"Official",
   "artist-credit":[{"name":"Blue Sky","artist":{"id":"a1","name":"Blue Sky"}}],"date":"2001"},
  {"id":"22222222-bbbb","score":98,"title":" sky album ","status":"Official",
   "artist-credit":[{"name":"Blue Sky","joinphrase":" & ","artist":{"id":"a1","name":"Blue Sky"}},
                    {"name":"Friends","artist":{"id":"a2","name":"Friends"}}],
   "date":"1999-05-01","label-info":[{"catalog-number":"X1","label":{"id":"l1","name":"Sky Records"}}]},
  {"id":"33333333-cccc","score":90,"title":"Sky Album","status":"Bootleg"}]})J";
const std::string kRelease = R"J({"id":"22222222-bbbb","title":"Sky Album","date":"1999-05-01",
  "artist-credit":[{"name":"Blue Sky","joinphrase":" & "},{"name":"Friends"}],
  "label-info":[{"label":{"name":"Sky Records"}}],
  "media":[{"position":1,"format":"CD","tracks":[{"number":"1","title":"Rain","length":233000},
                                                  {"number":"2","title":"Snow"}]},
           {"position":2,"tracks":[{"number":"1","title":"","recording":{"title":"Wind"}}]}]})J";
const std::string kArtistSearch = R"J({"count":2,"artists":[
  {"id":"other-id","name":"Blue Skies","score":100},{"id":"blue-sky-id","name":"blue sky","score":95}]})J";
const std::string kSimilar = R"J([{"artist_mbid":"m1","name":"Band One","score":100},
  {"artist_mbid":"m3","name":"Band Three","score":400},{"artist_mbid":"m2","name":"Band Two","score":200},
  {"artist_mbid":"m4","name":"  ","score":900}])J";
const std::string kSummaryDe =
    R"J({"type":"standard","title":"Blue Sky","extract":"Blue Sky ist eine Band."})J";
const std::string kSummaryEn = R"J({"type":"standard","title":"Blue Sky","extract":"Blue Sky is a band."})J";
const std::string kDisambiguation =
    R"J({"type":"disambiguation","title":"Blue Sky","extract":"Blue Sky may refer to:"})J";

// One local server for every service; replies chosen by the longest matching path prefix.
class Server {
  public:
    // Replaces the whole reply table under the lock, so a case never sees the previous case's
    // replies.
    void Set(std::map<std::string, TTestReply> r) {
        std::lock_guard<std::mutex> g(FLock);
        FReplies = std::move(r);
    }
    // Returns a copy taken under the lock, since Answer can append while a test is reading.
    std::vector<std::pair<std::string, TClock::time_point>> Seen() {
        std::lock_guard<std::mutex> g(FLock);
        return FSeen;
    }
    // Counts recorded targets that start with `prefix`; "/" counts them all.
    int Count(const std::string& prefix) {
        int n = 0;
        for (auto& s : Seen())
            if (s.first.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    std::string Url(const std::string& p) const { return FServer.Url(p); }
    std::string Host() const { return FServer.Host(); }

  private:
    // Records the request before choosing a reply, so a 404 is counted too. Of the prefixes the
    // target starts with, the longest wins: with "/" and "/ws/" set, "/ws/2/artist?..." gets the
    // "/ws/" reply; no match gives 404.
    TTestReply Answer(const TTestRequest& r) {
        std::lock_guard<std::mutex> g(FLock);
        FSeen.emplace_back(r.Target, TClock::now());
        const TTestReply* best = nullptr;
        size_t len = 0;
        for (auto& [prefix, reply] : FReplies)
            if (r.Target.rfind(prefix, 0) == 0 && prefix.size() >= len) {
                best = &reply;
                len = prefix.size();
            }
        return best ? *best : TTestReply::Status(404, "Not Found");
    }
    std::mutex FLock;
    std::map<std::string, TTestReply> FReplies;
    std::vector<std::pair<std::string, TClock::time_point>> FSeen;
    // Declared last, so it is built after the lock and tables that Answer uses and destroyed
    // before them.
    TTestHttpServer FServer{[this](const TTestRequest& r) { return Answer(r); }};
};

class Finders : public testing::Test {
  protected:
    void SetUp() override { plat::SetAnsiCodePage(plat::CP_UTF8); }
    // Clears the last result and sets OnResult before Find, so the wait ends only on this
    // look-up's answer; returns whether WaitUntil saw it.
    bool FindAlbum(const TSongRef& song, bool online = true) {
        album.reset();
        albumFinder.OnResult = [this](const TAlbumResult& r) { album = r; };
        albumFinder.Find(song, online);
        return WaitUntil([&] { return album.has_value(); });
    }
    bool FindArtist(const std::string& name, const std::string& lang) {
        artist.reset();
        artistFinder.OnResult = [this](const TArtistResult& r) { artist = r; };
        artistFinder.Find(name, lang);
        return WaitUntil([&] { return artist.has_value(); });
    }

    Server server;
    TAmazonAWS legacyAlbum;
    TAlbumInfo legacyInfo;
    TArtist legacyArtist;
    // Members are built in declaration order and destroyed in reverse, so the legacy clients and
    // info the finders hold exist before the finders and outlive them.
    TAlbumFinder albumFinder{legacyAlbum, legacyInfo};
    TArtistFinder artistFinder{legacyArtist};
    std::optional<TAlbumResult> album;
    std::optional<TArtistResult> artist;
    TSongRef song{"Rain", "Blue Sky", "Sky Album", "", 233};
    // 60 pixels wide, so a PictureWidth of 60 shows this cover was used rather than one of the
    // local pictures of 20 to 50.
    const std::string cover = MakeJpeg(60, 30);
};

TEST_F(Finders, ParsersOverRecordedAnswers) {
    TReleaseInfo r;
    // The second release's " sky album " equals the album once trimmed and compared without case,
    // so it wins over the higher-scoring first; its two credits are joined with the joinphrase and
    // its label comes from label-info.
    ASSERT_TRUE(PickRelease(kReleaseSearch, "Sky Album", r));
    EXPECT_EQ(r.Id, "22222222-bbbb") << "the first title equal to the album, not the first result";
    EXPECT_EQ(r.Artist, "Blue Sky & Friends");
    EXPECT_EQ(r.Label, "Sky Records");
    ASSERT_TRUE(PickRelease(kReleaseSearch, "Unknown", r));
    EXPECT_EQ(r.Id, "11111111-aaaa") << "no equal title: the first result";
    // An empty releases list and truncated JSON both give false.
    EXPECT_FALSE(PickRelease(R"J({"releases":[]})J", "Sky Album", r));
    EXPECT_FALSE(PickRelease("{\"releases\": [", "Sky Album", r));
    ASSERT_TRUE(ParseRelease(kRelease, r));
    // Tracks of both media in order; the empty third title falls back to its recording's title.
    EXPECT_EQ(r.Tracks, (std::vector<std::string>{"Rain", "Snow", "Wind"}));
    // Names are compared without case and with runs of blanks collapsed, so "Blue  Sky" picks
    // blue-sky-id though it scores lower; with no equal name the first result is used, yet a lone
    // result scoring 40 with no equal name gives none.
    EXPECT_EQ(PickArtistId(kArtistSearch, "Blue  Sky"), "blue-sky-id");
    EXPECT_EQ(PickArtistId(kArtistSearch, "Nobody"), "other-id");
    EXPECT_EQ(PickArtistId(R"J({"artists":[{"id":"x","name":"y","score":40}]})J", "z"), "");
    // Ordered by score, highest first, with the blank-named m4 left out despite its 900, then cut
    // to 2: Band Three (400), Band Two (200).
    auto similar = ParseSimilarArtists(kSimilar, 2);
    EXPECT_EQ(similar, (std::vector<TSimilarArtist>{{"Band Three", "m3"}, {"Band Two", "m2"}}));
    // The list is also read from an object's similar_artists, or from the data of an entry in an
    // array of typed entries.
    EXPECT_EQ(ParseSimilarArtists(R"J({"similar_artists":[{"name":"A","artist_mbid":"a"}]})J", 5).size(), 1u);
    EXPECT_EQ(
        ParseSimilarArtists(R"J([{"type":"x"},{"type":"y","data":[{"name":"A","artist_mbid":"a"}]}])J", 5),
        (std::vector<TSimilarArtist>{{"A", "a"}}));
    std::string extract;
    EXPECT_EQ(ParseSummary(kSummaryEn, extract), TSummaryKind::Standard);
    EXPECT_EQ(extract, "Blue Sky is a band.");
    EXPECT_EQ(ParseSummary(kDisambiguation, extract), TSummaryKind::Disambiguation);
    // Text that is not JSON gives Missing rather than an error.
    EXPECT_EQ(ParseSummary("<html>", extract), TSummaryKind::Missing);
    int w = 0, h = 0;
    std::string ext;
    // Width, height and extension come from the image header; a JPEG cut to 40 bytes gives false.
    EXPECT_TRUE(PictureSize(PngHeader(640, 480), w, h, &ext));
    EXPECT_EQ(std::make_tuple(w, h, ext), std::make_tuple(640, 480, std::string("png")));
    EXPECT_TRUE(PictureSize(cover, w, h, &ext));
    EXPECT_EQ(std::make_tuple(w, h, ext), std::make_tuple(60, 30, std::string("jpg")));
    EXPECT_FALSE(PictureSize(cover.substr(0, 40), w, h));
    // Quotes in the title are backslash-escaped inside the quoted release term, the whole query is
    // then percent-encoded, and JSON with ten results is asked for.
    EXPECT_EQ(
        MusicBrainzReleaseSearchURL("http://mb/", "Sky \"Album\"", "A&B"),
        "http://mb/ws/2/release?query=release%3A%22Sky%20%5C%22Album%5C%22%22%20AND%20artist%3A%22A%26B%22"
        "&fmt=json&limit=10");
    // Spaces become underscores and '/' is escaped, so the title stays one path segment.
    EXPECT_EQ(WikipediaSummaryURL("http://w", "Blue Sky/Band"),
              "http://w/api/rest_v1/page/summary/Blue_Sky%2FBand");
}

TEST_F(Finders, AlbumFromRecordedAnswers) {
    // A found release carries 3 tracks, and only a cover that decodes sets PictureWidth; malformed
    // JSON, 429, 503 and a 5 MiB body (5u << 20 bytes) count as failures, while an empty release
    // list is a clean "not found".
    struct Case {
        std::string name;
        std::map<std::string, TTestReply> replies;
        bool found, failed;
        std::string source;
        size_t tracks;
        int width;
    } cases[] = {
        {"found with its cover",
         {{"/ws/2/release?", TTestReply::Ok(kReleaseSearch)},
          {"/ws/2/release/22222222-bbbb", TTestReply::Ok(kRelease)},
          {"/caa/release/22222222-bbbb/front-500", TTestReply::Ok(cover, "image/jpeg")}},
         true,
         false,
         "Album from MusicBrainz, cover from the Cover Art Archive",
         3,
         60},
        {"found without a cover",
         {{"/ws/2/release?", TTestReply::Ok(kReleaseSearch)},
          {"/ws/2/release/22222222-bbbb", TTestReply::Ok(kRelease)}},
         true,
         false,
         "Album from MusicBrainz",
         3,
         0},
        {"a damaged cover counts as none",
         {{"/ws/2/release?", TTestReply::Ok(kReleaseSearch)},
          {"/ws/2/release/22222222-bbbb", TTestReply::Ok(kRelease)},
          {"/caa/", TTestReply::Ok(cover.substr(0, 50), "image/jpeg")}},
         true,
         false,
         "Album from MusicBrainz",
         3,
         0},
        {"not found",
         {{"/ws/2/release?", TTestReply::Ok(R"J({"count":0,"releases":[]})J")}},
         false,
         false,
         "No album found",
         0,
         0},
        {"malformed",
         {{"/ws/2/release?", TTestReply::Ok(R"({"releases":[{"id":)")}},
         false,
         true,
         "No album found",
         0,
         0},
        {"429",
         {{"/ws/", TTestReply::Status(429, "Too Many Requests")}},
         false,
         true,
         "No album found",
         0,
         0},
        {"503",
         {{"/ws/", TTestReply::Status(503, "Service Unavailable", "Retry-After: 5\r\n")}},
         false,
         true,
         "No album found",
         0,
         0},
        {"huge",
         {{"/ws/2/release?", TTestReply::Ok(std::string(5u << 20, ' ') + "{}")}},
         false,
         true,
         "No album found",
         0,
         0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new LookupFolder per case, so the cache files counted below belong to this case alone.
        LookupFolder folder(server.Url(""));
        server.Set(c.replies);
        ASSERT_TRUE(FindAlbum(song));
        EXPECT_EQ(album->Found, c.found);
        EXPECT_EQ(album->Failed, c.failed);
        EXPECT_EQ(album->Source, c.source);
        EXPECT_EQ(album->Tracks.size(), c.tracks);
        EXPECT_EQ(album->PictureWidth, c.width);
        if (c.found) {
            EXPECT_EQ(album->Title, "Sky Album");
            EXPECT_EQ(album->Artist, "Blue Sky & Friends");
            EXPECT_EQ(album->Date, "1999-05-01");
            EXPECT_EQ(album->Label, "Sky Records");
        }
        // Only the clean not-found leaves a .none file; failures leave none.
        EXPECT_EQ(folder.CacheFiles(".none"), c.name == "not found" ? 1 : 0);
    }
}

// The album look-up makes two MusicBrainz requests and the artist look-up one; sorting the three
// arrival times and requiring 950 ms between neighbours shows the two finders share one pace
// instead of each keeping its own.
TEST_F(Finders, MusicBrainzIsAskedAtMostOnceASecondAcrossLookUps) {
    LookupFolder folder(server.Url(""));
    server.Set({{"/ws/2/release?", TTestReply::Ok(kReleaseSearch)},
                {"/ws/2/release/22222222-bbbb", TTestReply::Ok(kRelease)},
                {"/ws/2/artist?", TTestReply::Ok(kArtistSearch)},
                {"/en/api/rest_v1/page/summary/", TTestReply::Ok(kSummaryEn)},
                {"/lb/similar-artists/json", TTestReply::Ok(kSimilar)}});
    // The album (two MusicBrainz requests) and the artist (one) at the same time.
    album.reset();
    artist.reset();
    albumFinder.OnResult = [this](const TAlbumResult& r) { album = r; };
    artistFinder.OnResult = [this](const TArtistResult& r) { artist = r; };
    albumFinder.Find(song);
    artistFinder.Find("Blue Sky", "en");
    ASSERT_TRUE(WaitUntil([&] { return album && artist; }));
    std::vector<TClock::time_point> mb;
    for (auto& [target, when] : server.Seen())
        if (target.rfind("/ws/2/", 0) == 0) mb.push_back(when);
    ASSERT_EQ(mb.size(), 3u);
    std::sort(mb.begin(), mb.end());
    for (size_t i = 1; i < mb.size(); ++i)
        EXPECT_GE(mb[i] - mb[i - 1], 950ms) << i;
}

TEST_F(Finders, LocalCoversComeFirstAndTheCacheAnswersNext) {
    LookupFolder folder(server.Url(""));
    server.Set({{"/ws/2/release?", TTestReply::Ok(kReleaseSearch)},
                {"/ws/2/release/22222222-bbbb", TTestReply::Ok(kRelease)},
                {"/caa/", TTestReply::Ok(cover, "image/jpeg")}});
    // Folder a holds a cover in the song's tags (20 wide) and Folder.JPG (30); b has no embedded
    // cover, front.png (40) and Cover.jpeg (50); c has no local picture.
    folder.dir.write("music/a/Rain.mp3", id3::Mp3(id3::Apic("image/jpeg", MakeJpeg(20, 10))));
    folder.dir.write("music/a/Folder.JPG", MakeJpeg(30, 10));
    folder.dir.write("music/b/Rain.mp3", id3::Mp3(""));
    folder.dir.write("music/b/front.png", PngHeader(40, 10));
    folder.dir.write("music/b/Cover.jpeg", MakeJpeg(50, 10));
    folder.dir.write("music/c/Rain.mp3", id3::Mp3(""));
    struct Case {
        std::string name, file, providers, source;
        int width;
    } cases[] = {
        {"embedded cover first", "a/Rain.mp3", "", "Cover from the song's tags", 20},
        {"folder picture without embedded", "a/Rain.mp3", "-embedded", "Cover from the album folder", 30},
        {"cover before front", "b/Rain.mp3", "", "Cover from the album folder", 50},
        {"nothing local: MusicBrainz", "c/Rain.mp3", "",
         "Album from MusicBrainz, cover from the Cover Art Archive", 60},
        {"then the cache", "c/Rain.mp3", "", "Album from the cache", 60},
    };
    // The cases run in order and share the cache: the last one is answered by what the MusicBrainz
    // case stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A name with a leading '-' turns that provider off; the empty list leaves every provider
        // on.
        Services().AlbumProviders = ParseProviders(c.providers, AlbumProviderNames, 5);
        TSongRef s = song;
        s.FileName = folder.Music(c.file);
        ASSERT_TRUE(FindAlbum(s));
        EXPECT_EQ(album->Source, c.source);
        EXPECT_EQ(album->PictureWidth, c.width);
    }
    EXPECT_EQ(album->Tracks.size(), 3u);
    // Requests so far; the offline look-up below must add none and the refetch exactly three:
    // search, release and cover.
    const int asked = server.Count("/");
    // Offline the local cover still shows, and nobody is asked.
    TSongRef s = song;
    s.FileName = folder.Music("b/Rain.mp3");
    ASSERT_TRUE(FindAlbum(s, false));
    EXPECT_EQ(album->Source, "Cover from the album folder");
    // A damaged cached album is deleted and fetched again.
    for (auto& e : std::filesystem::directory_iterator(folder.dir / "Cache"))
        if (e.path().extension() == ".json")
            folder.dir.write("Cache/" + e.path().filename().string(), "{\"tracks\":");
    // Each cached .json was just overwritten with truncated JSON, so this look-up drops it and
    // asks MusicBrainz again.
    s.FileName = folder.Music("c/Rain.mp3");
    ASSERT_TRUE(FindAlbum(s));
    EXPECT_EQ(album->Source, "Album from MusicBrainz, cover from the Cover Art Archive");
    EXPECT_EQ(server.Count("/"), asked + 3);
}

// The summary comes from the locale's wiki, then the English one, and disambiguation pages count
// as none; similar artists need an artist id from MusicBrainz; the artist counts as found when
// either part is found, and a malformed answer or a 503 is a failure.
TEST_F(Finders, ArtistFromRecordedAnswers) {
    const std::string mb = server.Url("");
    struct Case {
        std::string name, lang;
        std::map<std::string, TTestReply> replies;
        bool found, failed;
        std::string source, summary;
        size_t similar;
    } cases[] = {
        {"the locale's wiki",
         "de",
         {{"/de/api/rest_v1/page/summary/Blue_Sky", TTestReply::Ok(kSummaryDe)},
          {"/ws/2/artist?", TTestReply::Ok(kArtistSearch)},
          {"/lb/similar-artists/json?artist_mbids=blue-sky-id", TTestReply::Ok(kSimilar)}},
         true,
         false,
         "Artist from Wikipedia, similar artists from ListenBrainz",
         "Blue Sky ist eine Band.",
         3},
        {"English when the locale's wiki has no page",
         "de",
         {{"/en/api/rest_v1/page/summary/Blue_Sky", TTestReply::Ok(kSummaryEn)}},
         true,
         false,
         "Artist from Wikipedia",
         "Blue Sky is a band.",
         0},
        {"disambiguation pages skipped",
         "en",
         {{"/en/api/", TTestReply::Ok(kDisambiguation)},
          {"/ws/2/artist?", TTestReply::Ok(kArtistSearch)},
          {"/lb/", TTestReply::Ok(kSimilar)}},
         true,
         false,
         "Similar artists from ListenBrainz",
         "",
         3},
        {"not found",
         "en",
         {{"/ws/2/artist?", TTestReply::Ok(R"J({"artists":[]})J")}},
         false,
         false,
         "No artist page found",
         "",
         0},
        {"malformed",
         "en",
         {{"/en/api/", TTestReply::Ok("{\"type\":")}, {"/ws/", TTestReply::Ok("[")}},
         false,
         true,
         "No artist page found",
         "",
         0},
        {"503",
         "en",
         {{"/", TTestReply::Status(503, "Service Unavailable")}},
         false,
         true,
         "No artist page found",
         "",
         0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookupFolder folder(mb);
        server.Set(c.replies);
        ASSERT_TRUE(FindArtist("Blue Sky", c.lang));
        EXPECT_EQ(artist->Found, c.found);
        EXPECT_EQ(artist->Failed, c.failed);
        EXPECT_EQ(artist->Source, c.source);
        EXPECT_EQ(artist->Summary, c.summary);
        ASSERT_EQ(artist->Similar.size(), c.similar);
        if (c.similar) {
            // The highest-scoring artist comes first, and its link is the MusicBrainz base URL
            // followed by /artist/ and its id.
            EXPECT_EQ(artist->Similar[0].Name, "Band Three");
            EXPECT_EQ(artist->Similar[0].URL, mb + "/artist/m3");
        }
    }
    // A found page is cached: the next look-up asks nobody.
    LookupFolder folder(mb);
    server.Set(cases[0].replies);
    ASSERT_TRUE(FindArtist("Blue Sky", "de"));
    const int asked = server.Count("/");
    ASSERT_TRUE(FindArtist("blue  SKY", "de"));
    EXPECT_EQ(artist->Source, "Artist from the cache");
    EXPECT_EQ(artist->Similar.size(), 3u);
    EXPECT_EQ(server.Count("/"), asked);
}

// The empty answers of both finders are stored, so the second round is answered from them without
// a single request.
TEST_F(Finders, NothingFoundIsRememberedAndAsksNobodyNextTime) {
    LookupFolder folder(server.Url(""));
    server.Set({{"/ws/2/release?", TTestReply::Ok(R"J({"count":0,"releases":[]})J")},
                {"/ws/2/artist?", TTestReply::Ok(R"J({"artists":[]})J")}});
    ASSERT_TRUE(FindAlbum(song));
    EXPECT_EQ(album->Source, "No album found");
    ASSERT_TRUE(FindArtist("Nobody", "en"));
    EXPECT_EQ(artist->Source, "No artist page found");
    const int asked = server.Count("/");
    ASSERT_TRUE(FindAlbum(song));
    EXPECT_FALSE(album->Found);
    EXPECT_EQ(album->Source, "No album found (remembered for a day)");
    ASSERT_TRUE(FindArtist("Nobody", "en"));
    EXPECT_FALSE(artist->Found);
    EXPECT_EQ(artist->Source, "No artist page found (remembered for a day)");
    EXPECT_EQ(server.Count("/"), asked);
}

TEST_F(Finders, OlderServicesAnswerThroughTheirOwnClients) {
    // One item whose large picture is on this server, so the older album client fetches the cover
    // too.
    const std::string catalogue =
        "<?xml version=\"1.0\"?><ItemSearchResponse><Items><Request/><TotalResults>1</TotalResults>"
        "<TotalPages>1</TotalPages>"
        "<Item><ASIN>A1</ASIN><LargeImage><URL>" +
        server.Url("/cover.jpg") +
        "</URL></LargeImage><ItemAttributes><Title>Sky Album</Title></ItemAttributes></Item>"
        "</Items></ItemSearchResponse>";
    const std::string artistPage = "<html><body><div id=\"wikiabstract\">About them<a id=\"wikireadmore\" "
                                   "href=\"/x\">more</a><small class=\"sampleContent\"><strong>Similar:"
                                   "</strong><a href=\"/music/Other\">Other</a></small></body></html>";
    // Extra settings for LookupFolder that point both older clients at the server and turn off
    // every newer provider, so only the older clients can answer.
    const std::string only = "AlbumHost=" + server.Host() + "\nArtistSite=" + server.Host() +
                             "\nAlbumProviders=-embedded,-folder,-cache,-musicbrainz"
                             "\nArtistProviders=-cache,-wikipedia\n";
    struct Case {
        std::string name;
        std::map<std::string, TTestReply> replies;
        bool found, failed;
        std::string albumSource, artistSource;
    } cases[] = {
        {"both answer",
         {{"/onca/xml?", TTestReply::Ok(catalogue, "text/xml")},
          {"/cover.jpg", TTestReply::Ok(cover, "image/jpeg")},
          {"/search/", TTestReply::Ok(artistPage, "text/html")}},
         true,
         false,
         "Album from the catalogue service",
         "Artist from the artist site"},
        {"both unreachable",
         {{"/", TTestReply::Status(503, "Service Unavailable")}},
         false,
         true,
         "No album found",
         "No artist page found"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookupFolder folder(server.Url(""), only);
        server.Set(c.replies);
        ASSERT_TRUE(FindAlbum(song));
        EXPECT_EQ(album->Found, c.found);
        EXPECT_EQ(album->Failed, c.failed);
        EXPECT_EQ(album->Source, c.albumSource);
        EXPECT_EQ(album->PictureWidth, c.found ? 60 : 0);
        ASSERT_TRUE(FindArtist("Blue Sky", "en"));
        EXPECT_EQ(artist->Found, c.found);
        EXPECT_EQ(artist->Failed, c.failed);
        EXPECT_EQ(artist->Source, c.artistSource);
        EXPECT_EQ(artist->Summary, c.found ? "About them" : "");
        EXPECT_EQ(artist->Similar.size(), c.found ? 1u : 0u);
        EXPECT_EQ(folder.CacheFiles(".none"), 0) << "a service that failed proves nothing";
    }

    // A look-up abandoned while the older client runs gets no result from it.
    LookupFolder folder(server.Url(""), only);
    server.Set(cases[0].replies);
    album.reset();
    albumFinder.OnResult = [this](const TAlbumResult& r) { album = r; };
    albumFinder.Find(song);
    // Cancelled right after Find; the older client carries on, so the test waits for its engine to
    // end and the picture bytes to arrive, then runs queued events so any result it posted would
    // be delivered.
    albumFinder.Cancel();
    auto engine = legacyAlbum.Engine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(WaitUntil([&] { return engine->Ended(); }));
    ASSERT_TRUE(WaitUntil([&] { return !legacyAlbum.PictureBytes.empty(); }));
    QCoreApplication::processEvents();
    // The cancelled finder must not pass that result on.
    EXPECT_FALSE(album.has_value());

    // A finder gone lets go of the clients' callbacks, which would otherwise reach a dead object.
    TAmazonAWS otherAlbum;
    TArtist otherArtist;
    {
        // While alive, the finders set all four callbacks of the clients they wrap; leaving the
        // block must clear them.
        TAlbumFinder a(otherAlbum, legacyInfo);
        TArtistFinder b(otherArtist);
        EXPECT_TRUE(otherAlbum.OnAlbum && otherAlbum.OnNoAnswer && otherArtist.OnArtist &&
                    otherArtist.OnNoAnswer);
    }
    EXPECT_FALSE(otherAlbum.OnAlbum || otherAlbum.OnNoAnswer || otherArtist.OnArtist ||
                 otherArtist.OnNoAnswer);
}

} // namespace
