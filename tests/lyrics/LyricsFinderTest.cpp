#include "lyrics/ULyricsFinder.h"

#include "lyrics/ULrclib.h"
#include "lyrics/ULyrics.h"
#include "net/HttpClient.h"
#include "platform/CodePage.h"
#include "tests/net/LookupFixture.h"
#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Recorded LRCLIB answers (shapes as the service sends them).
const std::string kRecord =
    R"({"id":3396226,"name":"Rain","trackName":"Rain","artistName":"Blue Sky","albumName":"Sky Album",)"
    R"("duration":233.0,"instrumental":false,"plainLyrics":"Hello\nWorld",)"
    R"("syncedLyrics":"[00:12.34] Hello\n[00:15.00] World"})";
const std::string kInstrumental =
    R"({"id":7,"trackName":"Rain","artistName":"Blue Sky","albumName":"Sky Album","duration":233,)"
    R"("instrumental":true,"plainLyrics":null,"syncedLyrics":null})";
const std::string kNotFound =
    R"({"code":404,"name":"TrackNotFound","message":"Failed to find specified track"})";
// Several candidates: another song, another artist, plain only, and the synced one nearest in length.
const std::string kAmbiguous =
    R"([{"id":1,"trackName":"Rainy","artistName":"Blue Sky","duration":233,"plainLyrics":"no","syncedLyrics":"[00:01.00]no"},)"
    R"({"id":2,"trackName":"Rain","artistName":"Red Moon","duration":233,"plainLyrics":"no","syncedLyrics":"[00:01.00]no"},)"
    R"({"id":3,"trackName":"rain ","artistName":"Blue Sky","duration":233,"plainLyrics":"plain only","syncedLyrics":null},)"
    R"({"id":4,"trackName":"Rain","artistName":"The Blue Sky Band","duration":300,"plainLyrics":"x","syncedLyrics":"[00:01.00]far"},)"
    R"({"id":5,"trackName":"RAIN","artistName":"Blue Sky","duration":232,"plainLyrics":"x","syncedLyrics":"[00:01.00]near"}])";

TTestReply NotFoundJson() {
    TTestReply r;
    r.Bytes = "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(kNotFound.size()) + "\r\nConnection: close\r\n\r\n" + kNotFound;
    return r;
}

class LyricsFinderTest : public testing::Test {
  protected:
    void SetUp() override { plat::SetAnsiCodePage(plat::CP_UTF8); }

    // Runs one look-up; false when no result came.
    bool Find(const TSongRef& song, bool online = true) {
        got.reset();
        finder.OnResult = [this](const TLyricsResult& r) { got = r; };
        finder.Find(song, online);
        return WaitUntil([&] { return got.has_value(); });
    }

    std::mutex lock;
    std::map<std::string, TTestReply> replies; // path prefix -> reply
    std::vector<std::string> targets;
    TTestHttpServer server{[this](const TTestRequest& r) {
        std::lock_guard<std::mutex> g(lock);
        targets.push_back(r.Target);
        for (auto it = replies.rbegin(); it != replies.rend(); ++it)
            if (r.Target.rfind(it->first, 0) == 0) return it->second;
        return TTestReply::Status(404, "Not Found");
    }};
    TLyric legacy;
    TLyricsFinder finder{legacy};
    std::optional<TLyricsResult> got;
    TSongRef song{"Rain", "Blue Sky", "Sky Album", "", 233};
};

TEST_F(LyricsFinderTest, RequestAddresses) {
    EXPECT_EQ(LrclibGetURL("http://h/", "Rain & Snow", "Blue Sky", "Sky/Album", 233),
              "http://h/api/"
              "get?track_name=Rain%20%26%20Snow&artist_name=Blue%20Sky&album_name=Sky%2FAlbum&duration=233");
    EXPECT_EQ(LrclibGetURL("http://h", "Rain", "Blue Sky", "", 233), "") << "get needs all four";
    EXPECT_EQ(LrclibSearchURL("http://h", "Über", ""), "http://h/api/search?track_name=%C3%9Cber");
}

TEST_F(LyricsFinderTest, RecordedAnswers) {
    struct Case {
        std::string name;
        std::map<std::string, TTestReply> replies;
        bool found, failed, instrumental;
        std::string text, source;
        int negatives; // remembered "not found" files afterwards
    } cases[] = {
        {"found by get",
         {{"/api/get", TTestReply::Ok(kRecord, "application/json")}},
         true,
         false,
         false,
         "[00:12.34] Hello\n[00:15.00] World",
         "Lyrics from LRCLIB",
         0},
        {"instrumental",
         {{"/api/get", TTestReply::Ok(kInstrumental, "application/json")}},
         true,
         false,
         true,
         "",
         "Lyrics from LRCLIB (not synchronised)",
         0},
        {"ambiguous search after a 404",
         {{"/api/get", TTestReply::Status(404, "Not Found")}, {"/api/search", TTestReply::Ok(kAmbiguous)}},
         true,
         false,
         false,
         "[00:01.00]near",
         "Lyrics from LRCLIB",
         0},
        {"not found",
         {{"/api/get", NotFoundJson()}, {"/api/search", TTestReply::Ok("[]")}},
         false,
         false,
         false,
         "",
         "No lyrics found",
         1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookupFolder folder(server.Url(""));
        {
            std::lock_guard<std::mutex> g(lock);
            replies = c.replies;
        }
        ASSERT_TRUE(Find(song));
        EXPECT_EQ(got->Found, c.found);
        EXPECT_EQ(got->Failed, c.failed);
        EXPECT_EQ(got->Instrumental, c.instrumental);
        EXPECT_EQ(got->Text, c.text);
        EXPECT_EQ(got->Source, c.source);
        EXPECT_EQ(folder.CacheFiles(".none"), c.negatives);
    }
}

TEST_F(LyricsFinderTest, AServiceThatCannotAnswerFailsAndIsNotRemembered) {
    const struct {
        std::string name;
        std::map<std::string, TTestReply> replies;
    } cases[] = {
        {"malformed JSON",
         {{"/api/get", TTestReply::Ok("{\"trackName\": ")}, {"/api/search", TTestReply::Ok("[{")}}},
        {"429", {{"/api/", TTestReply::Status(429, "Too Many Requests", "Retry-After: 30\r\n")}}},
        {"503", {{"/api/", TTestReply::Status(503, "Service Unavailable")}}},
        {"huge", {{"/api/get", TTestReply::Ok(R"({"x":")" + std::string(3u << 20, 'a') + R"("})")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookupFolder folder(server.Url(""));
        {
            std::lock_guard<std::mutex> g(lock);
            replies = c.replies;
        }
        ASSERT_TRUE(Find(song));
        EXPECT_FALSE(got->Found);
        EXPECT_TRUE(got->Failed);
        EXPECT_FALSE(got->Instrumental);
        EXPECT_EQ(got->Text, "");
        EXPECT_EQ(got->Source, "No lyrics found");
        EXPECT_EQ(folder.CacheFiles(".none"), 0) << "a service that failed proves nothing";
    }
}

TEST_F(LyricsFinderTest, SlowServerIsAbandonedAtTheDeadline) {
    LookupFolder folder(server.Url(""));
    replies = {{"/api/", TTestReply::Dripping(kRecord, 100)}};
    const long saved = THttpClient::DefaultDeadlineMs;
    THttpClient::DefaultDeadlineMs = 800;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(Find(song));
    THttpClient::DefaultDeadlineMs = saved;
    EXPECT_FALSE(got->Found);
    EXPECT_TRUE(got->Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

TEST_F(LyricsFinderTest, CacheHitNegativeAnswerAndDamagedFile) {
    LookupFolder folder(server.Url(""));
    replies = {{"/api/get", TTestReply::Ok(kRecord)}};
    ASSERT_TRUE(Find(song));
    ASSERT_EQ(got->Source, "Lyrics from LRCLIB");
    const size_t asked = targets.size();
    ASSERT_TRUE(Find(song));
    EXPECT_EQ(got->Source, "Lyrics from the cache");
    EXPECT_EQ(got->Text, "[00:12.34] Hello\n[00:15.00] World");
    EXPECT_EQ(targets.size(), asked) << "a cached answer asks nobody";

    // A damaged cache file is dropped and the lyrics fetched again.
    for (auto& e : std::filesystem::directory_iterator(folder.dir / "Cache"))
        folder.dir.write("Cache/" + e.path().filename().string(), "\xFF\xFE\xFF broken");
    ASSERT_TRUE(Find(song));
    EXPECT_EQ(got->Source, "Lyrics from LRCLIB");
    EXPECT_EQ(targets.size(), asked + 1);

    // "Nothing" is remembered: the next look-up of that song asks nobody.
    TSongRef other{"Unknown", "Nobody", "", "", 0};
    replies = {{"/api/search", TTestReply::Ok("[]")}};
    ASSERT_TRUE(Find(other));
    EXPECT_EQ(got->Source, "No lyrics found");
    const size_t before = targets.size();
    ASSERT_TRUE(Find(other));
    EXPECT_EQ(got->Source, "No lyrics found (remembered for a day)");
    EXPECT_EQ(targets.size(), before);
}

TEST_F(LyricsFinderTest, ProviderOrderLocalFilesFirst) {
    LookupFolder folder(server.Url(""));
    replies = {{"/api/get", TTestReply::Ok(kRecord)}};
    folder.dir.write("music/Rain.mp3", id3::Mp3(id3::Uslt("Embedded words")));
    folder.dir.write("music/Rain.LRC", "\xEF\xBB\xBF[00:01.00]Beside \xC3\xBC");
    folder.dir.write("music/Snow.mp3", id3::Mp3(id3::Sylt({{"One", 1000}, {"Two", 2500}})));
    struct Case {
        std::string name, providers, file, source, text;
    } cases[] = {
        {"the file beside the song first", "", "Rain.mp3", "Lyrics from the file beside the song",
         "[00:01.00]Beside \xC3\xBC"},
        {"embedded lyrics next", "-file", "Rain.mp3", "Lyrics from the song's tags (not synchronised)",
         "Embedded words"},
        {"timed embedded lyrics as LRC", "-file", "Snow.mp3", "Lyrics from the song's tags",
         "[00:01.00]One\n[00:02.50]Two\n"},
        {"LRCLIB when local sources are off", "-file,-embedded", "Rain.mp3", "Lyrics from LRCLIB", ""},
        {"LRCLIB before the cache when so ordered", "lrclib,cache,-file,-embedded", "Rain.mp3",
         "Lyrics from LRCLIB", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Services().LyricsProviders = ParseProviders(c.providers, LyricsProviderNames, 5);
        TSongRef s = song;
        s.FileName = folder.Music(c.file);
        ASSERT_TRUE(Find(s));
        EXPECT_EQ(got->Source, c.source);
        if (!c.text.empty()) {
            EXPECT_EQ(got->Text, c.text);
        }
    }

    // Offline: the local sources still answer at once, the services are not asked.
    const size_t asked = targets.size();
    Services().LyricsProviders = ParseProviders("", LyricsProviderNames, 5);
    TSongRef s = song;
    s.FileName = folder.Music("Rain.mp3");
    ASSERT_TRUE(Find(s, false));
    EXPECT_EQ(got->Source, "Lyrics from the file beside the song");
    EXPECT_EQ(targets.size(), asked);
}

TEST_F(LyricsFinderTest, SaveLyricsWritesBesideTheSongButNeverReplaces) {
    LookupFolder folder(server.Url(""), "SaveLyrics=1\nLyricsProviders=-file,-embedded,-cache\n");
    replies = {{"/api/get", TTestReply::Ok(kRecord)}};
    folder.dir.write("music/Rain.mp3", id3::Mp3(""));
    folder.dir.write("music/Kept.mp3", id3::Mp3(""));
    folder.dir.write("music/kept.lrc", "mine"); // another base name: not this song's file
    folder.dir.write("music/Kept.Lrc", "mine too");
    TSongRef s = song;
    s.FileName = folder.Music("Rain.mp3");
    ASSERT_TRUE(Find(s));
    EXPECT_EQ(folder.dir.read("music/Rain.lrc"), "[00:12.34] Hello\n[00:15.00] World");
    s.FileName = folder.Music("Kept.mp3");
    ASSERT_TRUE(Find(s));
    EXPECT_EQ(folder.dir.read("music/Kept.Lrc"), "mine too");
    EXPECT_FALSE(std::filesystem::exists(folder.Music("Kept.lrc"))) << "the song had its own file already";
    EXPECT_EQ(folder.dir.read("music/kept.lrc"), "mine");
}

TEST_F(LyricsFinderTest, ANewLookUpAbandonsTheRunningOne) {
    LookupFolder folder(server.Url(""));
    replies = {{"/api/get?track_name=Slow", TTestReply::Dripping(kRecord, 30)},
               {"/api/get?track_name=Rain", TTestReply::Ok(kRecord)}};
    std::vector<std::string> sources;
    finder.OnResult = [&](const TLyricsResult& r) { sources.push_back(r.Source); };
    finder.Find({"Slow", "Blue Sky", "Sky Album", "", 233});
    finder.Find(song);
    ASSERT_TRUE(WaitUntil([&] { return !sources.empty(); }));
    std::this_thread::sleep_for(200ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(sources, std::vector<std::string>{"Lyrics from LRCLIB"});
}

} // namespace
