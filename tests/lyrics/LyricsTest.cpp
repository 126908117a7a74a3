/*
 * Tests TLyric's search request text, its choice of a download link from a search answer, and
 * whole searches against a local HTTP server. The pure tests call SearchRequest and PickLink
 * directly on built XML strings. The LyricsService fixture points the global Services() settings
 * at a TTestHttpServer, whose Serve routes the search POST to a per-test reply and answers
 * download paths itself. A search sends that POST, then a GET for the chosen link, and hands the
 * text to OnLyric, which the fixture records in FDelivered. Several tests set the process-wide
 * ANSI code page and put it back to CP_UTF8.
 */
#include "lyrics/ULyrics.h"

#include "net/Services.h"
#include "platform/CodePage.h"
#include "platform/GuiThread.h"
#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Every expected search body is kRequestHead, the artist, the literal `" title="`, the title, then
// kRequestTail; only the artist and title vary.
const std::string kRequestHead =
    R"(<?xml version="1.0" encoding='gb2312'?> <search filetype="lyrics" artist=")";
// Written as escape sequences so the byte-for-byte comparisons do not depend on how this source
// file is encoded.
const std::string kRequestTail = "\" ProtoVer=\"0.9\" ClientVer=\"3.7.1815\" "
                                 "ClientName=\"\xC3\xD4\xC4\xE3\xB8\xE8\xB4\xCA for Winamp5\" />";

// Builds a search answer: the declaration, a newline, then a return element whose result attribute
// holds `result`, wrapped around the given fileinfo children; answer("") yields an OK return with
// no children.
std::string answer(const std::string& files, const std::string& result = "OK",
                   const std::string& decl = R"(<?xml version="1.0" encoding="UTF-8"?>)") {
    return decl + "\n<return result=\"" + result + "\">" + files + "</return>";
}

// Each attribute passed empty is left out entirely, so cases can model a missing title, artist,
// link or download count; file("Rain", "", "/a", "") gives <fileinfo title="Rain" link="/a"/>.
std::string file(const std::string& title, const std::string& artist, const std::string& link,
                 const std::string& downloads) {
    std::string f = "<fileinfo";
    if (!title.empty()) f += " title=\"" + title + "\"";
    if (!artist.empty()) f += " artist=\"" + artist + "\"";
    if (!link.empty()) f += " link=\"" + link + "\"";
    if (!downloads.empty()) f += " downloads=\"" + downloads + "\"";
    return f + "/>";
}

// SearchRequest takes the artist first, keeps surrounding spaces, writes quote, ampersand and
// angle brackets as XML entities, and re-encodes the text from the ANSI code page: the UTF-8 pair
// under CP_UTF8 must give the same bytes that the CP_GBK case passes through unchanged.
TEST(Lyrics, SearchRequestBody) {
    struct Case {
        int codePage;
        std::string artist, title, expected;
    } cases[] = {
        {plat::CP_UTF8, "Blue Sky", "Rain", kRequestHead + "Blue Sky\" title=\"Rain" + kRequestTail},
        {plat::CP_UTF8, " padded ", "", kRequestHead + " padded \" title=\"" + kRequestTail},
        {plat::CP_UTF8, "A \"B\" & <C>", "x",
         kRequestHead + "A &quot;B&quot; &amp; &lt;C&gt;\" title=\"x" + kRequestTail},
        {plat::CP_UTF8, "\xE4\xBD\xA0", "\xE5\xA5\xBD",
         kRequestHead + "\xC4\xE3\" title=\"\xBA\xC3" + kRequestTail},
        {plat::CP_GBK, "\xC4\xE3", "\xBA\xC3", kRequestHead + "\xC4\xE3\" title=\"\xBA\xC3" + kRequestTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artist);
        // The code page is process-wide. The reset after the loop runs even when a case fails,
        // because EXPECT_EQ does not leave the test.
        plat::SetAnsiCodePage(c.codePage);
        EXPECT_EQ(TLyric::SearchRequest(c.artist, c.title), c.expected);
    }
    plat::SetAnsiCodePage(plat::CP_UTF8);
}

// The case names give the pass order: pass 1 wants title, artist and an .lrc link, pass 3 a title
// only, pass 4 an .lrc link only, pass 5 any child. Within a pass the most downloaded child wins,
// and ties go to the earlier one. A result attribute other than OK (trimmed, any letter case)
// gives an empty link. In the last case the more downloaded child wins although it has no link, so
// the result is empty rather than the other child's /x.
TEST(Lyrics, PickLinkPasses) {
    struct Case {
        std::string name, title, artist, answer, expected;
    } cases[] = {
        {"pass 2 when no child meets all three", "Rain", "Blue Sky",
         answer(file("rain", "sky", "http://h/a.LRC", "5") +
                file("Rain", "Blue Sky Band", "http://h/b.txt", "90")),
         "http://h/a.LRC"},
        {"pass 1 prefers the most downloaded", "Rain", "blue sky",
         answer(file("Rain", "The Blue Sky", "/1.lrc", "3") + file("RAIN", " blue sky ", "/2.lrc", "7") +
                file("Rain", "Blue Sky", "/3.txt", "99")),
         "/2.lrc"},
        {"equal downloads: the earlier", "Rain", "Blue Sky",
         answer(file("Rain", "Blue Sky", "/first.lrc", "4") + file("Rain", "Blue Sky", "/second.lrc", "4")),
         "/first.lrc"},
        {"zero downloads and no count can win", "Rain", "", answer(file("Rain", "", "/zero.lrc", "")),
         "/zero.lrc"},
        {"empty artist: passes 1 and 2 alike", "Rain", "",
         answer(file("Rain", "Someone", "/x.txt", "50") + file("Rain", "Other", "/y.lrc", "1")), "/y.lrc"},
        {"pass 3: title only, any link", "Rain", "Nobody",
         answer(file("Rain", "X", "/t.txt", "1") + file("Snow", "X", "/s.lrc", "9")), "/t.txt"},
        {"pass 4: lrc link, any title", "Rain", "",
         answer(file("Snow", "X", "/s.txt", "9") + file("Hail", "X", "/h.lrc", "1")), "/h.lrc"},
        {"pass 5: anything", "Rain", "", answer(file("Snow", "X", "/s.txt", "9")), "/s.txt"},
        {"title compared untrimmed", "Rain", "", answer(file(" Rain", "", "/a.txt", "")), "/a.txt"},
        {"short link is not lrc", "Rain", "",
         answer(file("Rain", "", "rc", "9") + file("Rain", "", "a.lrc", "1")), "a.lrc"},
        {"result OK with blanks", "Rain", "", answer(file("Rain", "", "/ok.lrc", "1"), "  Ok "), "/ok.lrc"},
        {"result not ok", "Rain", "", answer(file("Rain", "", "/no.lrc", "1"), "fail"), ""},
        {"no children", "Rain", "", answer(""), ""},
        {"winner without link", "Rain", "", answer(file("Rain", "", "", "9") + file("Rain", "", "/x", "1")),
         ""},
    };
    // Edge cases traced: " Rain" does not match Rain, so pass 5 takes the only child. Link "rc"
    // does not count as .lrc, so a.lrc wins with fewer downloads. A child with no downloads
    // attribute still qualifies.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh TLyric per case keeps one case's Title and Artist from carrying over.
        TLyric lyric;
        lyric.Title = c.title;
        lyric.Artist = c.artist;
        EXPECT_EQ(lyric.PickLink(c.answer), c.expected);
    }
}

// Unlike a non-OK result, which yields an empty link, a non-numeric downloads count or an unclosed
// element makes PickLink throw.
TEST(Lyrics, PickLinkErrors) {
    TLyric lyric;
    lyric.Title = "Rain";
    EXPECT_THROW(lyric.PickLink(answer(file("Rain", "", "/a.lrc", "many"))), std::exception);
    EXPECT_THROW(lyric.PickLink("<return result=\"OK\"><fileinfo></return>"), std::exception);
}

// A lyrics service and download site on 127.0.0.1.
class LyricsService : public testing::Test {
  protected:
    // Runs after the members are built, so FServer already listens and its port can be read. Every
    // search goes to that host and port, and downloads carry LyricsSite in their Referer. OnLyric
    // appends each delivered text, so tests check both how many deliveries came and what they
    // held.
    void SetUp() override {
        plat::SetAnsiCodePage(plat::CP_UTF8);
        Services().LyricsHost = "127.0.0.1";
        Services().LyricsPort = std::to_string(FServer.Port());
        Services().LyricsSite = "lyrics.site.test";
        FLyric.OnLyric = [this](const std::string& s) { FDelivered.push_back(s); };
    }
    // Runs one search and waits for its engine to end.
    void SearchAndWait(const std::string& title, const std::string& artist) {
        // Search takes the title first, the reverse of SearchRequest. The engine is fetched right
        // after, so the wait follows this search and not a later one. An ASSERT failure here only
        // returns from this helper, not from the test.
        FLyric.Search(title, artist);
        auto engine = FLyric.Engine();
        ASSERT_TRUE(plat::WaitWithSynchronize([&] { return engine->Ended(); }, 10s));
    }
    // Routes by request target: /moved.lrc redirects to /song.lrc, and /slow.lrc is never
    // answered, so a download stays open. Any unknown path, such as /gone.lrc, gets 404.
    TTestReply Serve(const TTestRequest& r) {
        if (r.Target == "/searchlyrics.htm") return FSearchReply(r);
        if (r.Target == "/moved.lrc") return TTestReply::Redirect("/song.lrc");
        if (r.Target == "/song.lrc") return TTestReply::Ok("[00:01.00]Hello");
        if (r.Target == "/slow.lrc") return TTestReply::Never();
        if (r.Target == "/gbk.lrc") return TTestReply::Ok("[00:01.00]\xC4\xE3\xBA\xC3");
        return TTestReply::Status(404, "Not Found");
    }
    // Absolute URL on the test server; a bare path does not lead to a delivery, as the "link
    // without host" case shows.
    std::string Link(const std::string& path) { return FServer.Url(path); }

    // Must be set before a search starts: Serve calls it for every search POST, and calling an
    // empty std::function throws.
    std::function<TTestReply(const TTestRequest&)> FSearchReply;
    // Declared after FSearchReply, so that member is constructed before the server whose handler
    // reaches it.
    TTestHttpServer FServer{[this](const TTestRequest& r) { return Serve(r); }};
    TLyric FLyric;
    std::vector<std::string> FDelivered;
};

// One search makes exactly two requests, the POST and the GET of the picked link, and both are
// compared as raw bytes.
TEST_F(LyricsService, SearchAndDownloadRequestsByteForByte) {
    FSearchReply = [this](const TTestRequest&) {
        return TTestReply::Ok(answer(file("Rain", "Blue Sky", Link("/song.lrc"), "3")), "text/xml");
    };
    SearchAndWait("Rain", "Blue Sky");
    EXPECT_EQ(FDelivered, std::vector<std::string>{"[00:01.00]Hello"});
    EXPECT_EQ(FLyric.Link, Link("/song.lrc"));
    auto reqs = FServer.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The same body SearchRequest gives for artist Blue Sky and title Rain; Content-Length is its
    // byte count.
    const std::string body = kRequestHead + "Blue Sky\" title=\"Rain" + kRequestTail;
    EXPECT_EQ(reqs[0].Raw, "POST /searchlyrics.htm HTTP/1.1\r\n"
                           "Host: " +
                               FServer.Host() +
                               "\r\n"
                               "User-Agent: MiniLyrics 3.0\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) +
                               "\r\n"
                               "\r\n" +
                               body);
    // The download has its own User-Agent, a Referer built from LyricsSite, and Connection: close.
    EXPECT_EQ(reqs[1].Raw, "GET /song.lrc HTTP/1.1\r\n"
                           "Host: " +
                               FServer.Host() +
                               "\r\n"
                               "User-Agent: \xC3\xD4\xC4\xE3\xB8\xE8\xB4\xCA 3.7.1815 for Winamp5\r\n"
                               "Accept: */*\r\n"
                               "Referer: http://lyrics.site.test/\r\n"
                               "Connection: close\r\n"
                               "\r\n");
}

// Each case swaps only the search reply. Three outcomes are told apart: a lyric delivered, an
// empty string delivered (an OK answer with no link), or no call to OnLyric at all (every failed
// search, answer or download).
TEST_F(LyricsService, Outcomes) {
    struct Case {
        std::string name;
        std::function<TTestReply()> reply;
        std::optional<std::string> delivered; // nullopt: OnLyric never called
    } cases[] = {
        {"redirected download",
         [&] { return TTestReply::Ok(answer(file("Rain", "", Link("/moved.lrc"), "1"))); },
         "[00:01.00]Hello"},
        {"no link found", [&] { return TTestReply::Ok(answer("")); }, ""},
        {"result not ok",
         [&] { return TTestReply::Ok(answer(file("Rain", "", Link("/song.lrc"), "1"), "error")); },
         std::nullopt},
        {"no return element",
         [&] {
             // Same attribute and child, but the root element is not named return.
             return TTestReply::Ok("<answer result=\"OK\">" + file("Rain", "", Link("/song.lrc"), "1") +
                                   "</answer>");
         },
         std::nullopt},
        {"malformed XML", [&] { return TTestReply::Ok("<return result=\"OK\"><fileinfo"); }, std::nullopt},
        {"non-numeric downloads",
         [&] { return TTestReply::Ok(answer(file("Rain", "", Link("/song.lrc"), "lots"))); }, std::nullopt},
        {"search refused", [&] { return TTestReply::Status(404, "Not Found"); }, std::nullopt},
        {"download missing", [&] { return TTestReply::Ok(answer(file("Rain", "", Link("/gone.lrc"), "1"))); },
         std::nullopt},
        {"link without host", [&] { return TTestReply::Ok(answer(file("Rain", "", "/song.lrc", "1"))); },
         std::nullopt},
        {"GBK answer declared UTF-8, GBK lyrics",
         [&] { return TTestReply::Ok(answer(file("\xD3\xEA", "", Link("/gbk.lrc"), "1"))); },
         "[00:01.00]\xE4\xBD\xA0\xE5\xA5\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture and FLyric live across all cases, so the record is cleared each time.
        FDelivered.clear();
        // c is captured by reference and is only called during this iteration's search.
        FSearchReply = [&](const TTestRequest&) { return c.reply(); };
        // "\xE9\x9B\xA8" is the UTF-8 form of the GBK title D3 EA used above.
        SearchAndWait(c.name.rfind("GBK", 0) == 0 ? "\xE9\x9B\xA8" : "Rain", "");
        // When a delivery is expected, exactly one must arrive, so a second call to OnLyric also
        // fails the case.
        if (c.delivered)
            EXPECT_EQ(FDelivered, std::vector<std::string>{*c.delivered});
        else
            EXPECT_TRUE(FDelivered.empty());
    }
}

// A second search, started while the first waits on a download that never answers, must deliver
// its own lyric. The first must end without delivering anything.
TEST_F(LyricsService, SecondSearchWhileDownloadingWins) {
    FSearchReply = [this](const TTestRequest& r) {
        // The two searches are told apart by the title in the POST body.
        bool first = r.Body.find("title=\"First\"") != std::string::npos;
        return TTestReply::Ok(
            answer(file(first ? "First" : "Second", "", Link(first ? "/slow.lrc" : "/song.lrc"), "1")));
    };
    FLyric.Search("First", "");
    auto first = FLyric.Engine();
    // Wait until the first search is inside its (never answered) download.
    ASSERT_TRUE(plat::WaitWithSynchronize([&] { return FServer.RequestCount() >= 2; }, 10s));
    SearchAndWait("Second", "");
    // The superseded engine must still reach Ended, here within 5 s.
    ASSERT_TRUE(plat::WaitWithSynchronize([&] { return first->Ended(); }, 5s));
    // Exactly one delivery, from the second search's /song.lrc.
    EXPECT_EQ(FDelivered, std::vector<std::string>{"[00:01.00]Hello"});
}

} // namespace
