/*
 * Tests TArtist, which reads an artist page's HTML: ParseSummary takes the text between the
 * abstract and read-more markers, strips tags and rewrites a few character references,
 * ParseSimilar collects the links of the similar-artists block as "Name=URL" entries, and Search
 * fetches a page from the configured artist site and calls OnArtist. The page fixture points the
 * application path at a temporary folder so the log file ParseSummary writes can be read back, and
 * restores the old path afterwards.
 */
#include "info/UArtist.h"

#include "core/UCommon.h"
#include "net/Services.h"
#include "platform/CodePage.h"
#include "platform/GuiThread.h"
#include "tests/common/TempDir.h"
#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const std::string kAbstract = "<div id=\"wikiabstract\">";
const std::string kReadMore = R"(<a id="wikireadmore" href="/x">more</a>)";

// Builds a page with both summary markers around `abstract` and a sampleContent block whose strong
// heading comes before `similar`.
std::string page(const std::string& abstract, const std::string& similar) {
    return "<html><body>" + kAbstract + abstract + kReadMore +
           "<small class=\"sampleContent\"><strong>Similar:</strong>" + similar + "</small></body></html>";
}

class ArtistPage : public testing::Test {
  protected:
    void SetUp() override {
        plat::SetAnsiCodePage(plat::CP_UTF8);
        Services().ArtistSite = "artists.test";
        FOldPath = AppPath();
        // The tests read log.txt from FDir, so the application path is pointed there for each
        // test; TearDown puts the old path back.
        SetAppPath(FDir.path());
    }
    void TearDown() override { SetAppPath(FOldPath); }
    std::string Log() { return FDir.read("log.txt"); }

    TempDir FDir;
    std::string FOldPath;
    TArtist FArtist;
};

TEST_F(ArtistPage, SearchUrl) {
    // The scheme stays upper case, spaces become '+', and '/' and '&' are left as they are.
    EXPECT_EQ(TArtist::SearchURL("Blue Sky Band"), "HTTP://artists.test/search/?m=&q=Blue+Sky+Band");
    EXPECT_EQ(TArtist::SearchURL("AC/DC & Co"), "HTTP://artists.test/search/?m=&q=AC/DC+&+Co");
}

// <br> in any letter case becomes CRLF, but <Br/> is removed like any other tag; blanks around the
// result are trimmed; &#8217; becomes an apostrophe and &ndash; in either case a hyphen; named
// entities stay; an unknown numeric reference stays and is logged; both markers are needed,
// read-more after abstract, matched regardless of case; an unclosed tag drops the rest of the
// text.
TEST_F(ArtistPage, Summary) {
    struct Case {
        std::string name, page, summary;
        bool logged;
    } cases[] = {
        {"line breaks in any case", page("  One<br>Two<BR>Three<Br/>Four <b>bold</b>  ", ""),
         "One\r\nTwo\r\nThreeFour bold", false},
        {"the five references", page("&#8216;a&#8217; &#8220;b&#8221; x&ndash;y &NDASH;", ""),
         "\xE2\x80\x98"
         "a' \xE2\x80\x9C"
         "b\xE2\x80\x9D x-y -",
         false},
        {"named entity stays, no log", page("Salt &amp; Pepper", ""), "Salt &amp; Pepper", false},
        {"other numeric reference stays and is logged", page("caf&#233;", ""), "caf&#233;", true},
        {"no read-more marker", "<div id=\"wikiabstract\">Text</div>", "", false},
        {"no abstract marker", "<p>Text</p>" + kReadMore, "", false},
        {"read-more before the abstract", kReadMore + kAbstract + "Text", "", false},
        {"markers in upper case", R"(<DIV ID="WIKIABSTRACT">Up<A ID="WIKIREADMORE">)", "Up", false},
        {"unclosed tag drops the rest", page("Kept <a href=\"x\" dropped", ""), "Kept", false},
        {"stray closing bracket kept", page("a > b", ""), "a > b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied per case so only this case's log entry can match.
        FDir.write("log.txt", "");
        // Preset to "old" so cases expecting an empty summary prove ParseSummary cleared it.
        FArtist.Summary = "old";
        FArtist.Page = c.page;
        FArtist.ParseSummary();
        EXPECT_EQ(FArtist.Summary, c.summary);
        std::string log = Log();
        EXPECT_EQ(log.find("]<invalide char &# in> ") != std::string::npos, c.logged) << log;
    }
}

TEST_F(ArtistPage, SummaryQuotesIn936) {
    // With the GBK code page the three quotes come out as that code page's bytes rather than
    // UTF-8; UTF-8 is set again at the end because the setting outlasts the test.
    plat::SetAnsiCodePage(plat::CP_GBK);
    FArtist.Page = page("&#8216;&#8220;&#8221;", "");
    FArtist.ParseSummary();
    EXPECT_EQ(FArtist.Summary, "\xA1\xAE\xA1\xB0\xA1\xB1");
    plat::SetAnsiCodePage(plat::CP_UTF8);
}

TEST_F(ArtistPage, StripTags) {
    // A tag runs from a '<' to the next '>', so "<a<b>c" leaves "c"; a '<' with no later '>' drops
    // the rest; a lone '>' stays.
    struct Case {
        std::string in, out;
    } cases[] = {{"a<b>c</b>d", "acd"}, {"<>x", "x"},    {"x>y", "x>y"},
                 {"x<y", "x"},          {"<a<b>c", "c"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TArtist::StripTags(c.in), c.out);
    }
}

// Entries are "Name=URL", the site's HTTP prefix followed by the link's href, in page order; the
// block marker is matched with its letter case, and a block without </strong>, a link without
// </a>, or a </small> before the marker yields nothing.
TEST_F(ArtistPage, SimilarArtists) {
    struct Case {
        std::string name, page;
        std::vector<std::string> entries;
    } cases[] = {
        {"three links in page order",
         page("", "<a href=\"/music/One\">One</a>, <a href=\"/music/Two+Two\">Two Two</a>, "
                  "<a href=\"/music/Three\">Three</a>"),
         {"One=HTTP://artists.test/music/One", "Two Two=HTTP://artists.test/music/Two+Two",
          "Three=HTTP://artists.test/music/Three"}},
        {"closing small before the marker",
         R"(</small><small class="sampleContent"><strong>S</strong><a href="/m/A">A</a></small>)",
         {}},
        {"no strong end in the block", R"(<small class="sampleContent"><a href="/m/A">A</a></small>)", {}},
        {"marker letter case matters",
         R"(<small class="SAMPLECONTENT"><strong>S</strong><a href="/m/A">A</a></small>)",
         {}},
        {"link without end tag", page("", "<a href=\"/m/A\">A"), {}},
        {"no marker", "<a href=\"/m/A\">A</a>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FArtist.SimilarArtists.clear();
        FArtist.Page = c.page;
        FArtist.ParseSimilar();
        EXPECT_EQ(FArtist.SimilarArtists, c.entries);
    }
}

// Both pages must give exactly MaxSimilarArtists entries in under 2 s; the timing is skipped under
// thread and address sanitizers, which slow the code.
TEST_F(ArtistPage, HugePagesParseInLinearTimeAndKeepACappedList) {
    // 200 000 links, and a page whose only "\">" stands at the very end after 200 000 "</a>".
    std::string links;
    for (int i = 0; i < 200000; ++i)
        links += "<a href=\"/m/" + std::to_string(i) + "\">N" + std::to_string(i) + "</a>, ";
    std::string ends;
    for (int i = 0; i < 200000; ++i)
        ends += "<a href=\"x</a>";
    struct Case {
        std::string name, page;
        size_t count;
    } cases[] = {{"many links", page("", links), TArtist::MaxSimilarArtists},
                 {"far closing marker", page("", ends + "\">"), TArtist::MaxSimilarArtists}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FArtist.SimilarArtists.clear();
        FArtist.Page = c.page;
        auto t0 = std::chrono::steady_clock::now();
        FArtist.ParseSimilar();
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
#else
        (void)t0;
#endif
        EXPECT_EQ(FArtist.SimilarArtists.size(), c.count);
    }
}

// An entry is split at its first '=', so link text "A=B" gives the name "A" and a URL that starts
// with "B=".
TEST_F(ArtistPage, LinkTextWithEqualsSign) {
    FArtist.Page = page("", "<a href=\"/music/X\">A=B</a>");
    FArtist.ParseSimilar();
    ASSERT_EQ(FArtist.SimilarCount(), 1u);
    EXPECT_EQ(FArtist.SimilarName(0), "A");
    EXPECT_EQ(FArtist.SimilarURL(0), "B=HTTP://artists.test/music/X");
}

TEST(ArtistService, FetchParsesAndNotifies) {
    plat::SetAnsiCodePage(plat::CP_UTF8);
    // Only the encoded search for Blue Sky Band is answered; any other target, such as the search
    // for Nobody, gets 404.
    TTestHttpServer server([](const TTestRequest& r) {
        if (r.Target == "/search/?m=&q=Blue+Sky+Band")
            return TTestReply::Ok(page("About <br>them", "<a href=\"/music/Other\">Other</a>"), "text/html");
        return TTestReply::Status(404, "Not Found");
    });
    Services().ArtistSite = server.Host();
    TArtist artist;
    int notified = 0;
    artist.OnArtist = [&](TArtist& sender) {
        // OnArtist receives the very object that searched.
        EXPECT_EQ(&sender, &artist);
        ++notified;
    };
    artist.Search("Blue Sky Band");
    auto engine = artist.Engine();
    ASSERT_TRUE(plat::WaitWithSynchronize([&] { return engine->Ended(); }, 10s));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(artist.Summary, "About \r\nthem");
    ASSERT_EQ(artist.SimilarCount(), 1u);
    EXPECT_EQ(artist.SimilarURL(0), "HTTP://" + server.Host() + "/music/Other");

    // A failed fetch notifies nothing; the similar list was emptied when the search began.
    artist.Search("Nobody");
    // Checked before waiting: Search empties the similar list as soon as it is called, before any
    // answer arrives.
    EXPECT_EQ(artist.SimilarCount(), 0u);
    engine = artist.Engine();
    ASSERT_TRUE(plat::WaitWithSynchronize([&] { return engine->Ended(); }, 10s));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(artist.Summary, "About \r\nthem");
}

} // namespace
