/*
 * Tests the album catalogue client: how request URLs are escaped and built, how an Item element is
 * read into TAlbumInfo, and what a full lookup asks of a local HTTP server and reports. The lookup
 * tests point the client's service host at a TTestHttpServer whose Serve answers searches with
 * FAnswer and two picture paths with a 40×30 JPEG. LookupAndWait starts a lookup, waits for the
 * client's engine to end and returns only the request targets made since it began, so each case
 * sees its own traffic. The client, its info and the server live across cases, so the table-driven
 * test resets them per case.
 */
#include "info/UAlbum.h"

#include "tests/info/Pictures.h"

#include "net/Services.h"
#include "platform/CodePage.h"
#include "platform/GuiThread.h"
#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// An item element; `picture` is "Large:URL", "Medium:URL" or "".
std::string item(const std::string& asin, const std::string& title, const std::string& picture = "",
                 const std::string& extra = "") {
    // Starts empty, so an empty or unrecognised `picture` adds no image element; rfind at position
    // 0 is a starts-with test, and substr(6) or substr(7) drops the "Large:" or "Medium:" prefix.
    std::string pic;
    if (picture.rfind("Large:", 0) == 0)
        pic = "<LargeImage><URL>" + picture.substr(6) + "</URL></LargeImage>";
    if (picture.rfind("Medium:", 0) == 0)
        pic = "<MediumImage><URL>" + picture.substr(7) + "</URL></MediumImage>";
    // The title sits inside ItemAttributes as ParseItem reads it; `extra` is appended after it for
    // any further child elements.
    return "<Item><ASIN>" + asin + "</ASIN>" + pic + "<ItemAttributes><Title>" + title +
           "</Title></ItemAttributes>" + extra + "</Item>";
}

// Wraps items in a one-page ItemSearchResponse; `total` goes into TotalResults unchecked, so cases
// can announce more results than items or a non-number, and `request` can be replaced to carry an
// Errors element.
std::string answer(const std::string& total, const std::string& items,
                   const std::string& request = "<Request/>") {
    return "<?xml version=\"1.0\"?><ItemSearchResponse><OperationRequest/><Items>" + request +
           "<TotalResults>" + total + "</TotalResults><TotalPages>1</TotalPages>" + items +
           "</Items></ItemSearchResponse>";
}

// Spaces, '*', brackets and angle brackets become escapes; port 80 is dropped and 8080 kept; '+'
// is escaped in the path but kept in the query; a '#' fragment is cut up to the next '?' or to the
// end; a '%' not followed by two hex digits becomes %25 while %26 stays; in the second case the
// first two query bytes are escaped while 0x80 and 0x7F pass unchanged, yet 0x80 in a path is
// escaped.
TEST(Album, EncodeRequestURL) {
    struct Case {
        std::string url, expected;
    } cases[] = {
        {"http://h/onca/xml?Keywords=Blue Sky", "http://h/onca/xml?Keywords=Blue%20Sky"},
        {"http://h/onca/xml?k=\xC4\xE3\x80\x7F", "http://h/onca/xml?k=%C4%E3\x80\x7F"},
        {"http://h:80/a b/c*d.htm?x=[1]<2>*", "http://h/a%20b/c%2Ad.htm?x=%5B1%5D%3C2%3E%2A"},
        {"http://h:8080/p+q/\x80?a=b&c=d+e/f:g?h", "http://h:8080/p%2Bq/%80?a=b&c=d+e/f:g?h"},
        {"http://h/x/doc#frag?q=1", "http://h/x/doc?q=1"},
        {"http://h/x/doc?q=1#frag&r=2", "http://h/x/doc?q=1"},
        {"http://h/x?q=100%", "http://h/x?q=100%25"},
        {"http://h/x?q=%26%zz", "http://h/x?q=%26%25zz"},
        {"http://h", "http://h"},
        {"http://h?q", "http://h?q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(EncodeRequestURL(c.url), c.expected);
    }
}

// Services() is shared, and the first expectation shows AlbumHost is used when the request string
// is constructed.
TEST(Album, RequestStrAdd) {
    Services().AlbumHost = "svc.test";
    TAmazonRequestStr r;
    EXPECT_EQ(r.Text, "http://svc.test/onca/xml?Service=AWSECommerceService");
    // Add trims name and value and skips a blank value or an empty name, so of these four calls
    // only Keywords and Q are appended.
    r.Add(" Keywords ", "  Salt & Pepper ");
    r.Add("Artist", "   ");
    r.Add("", "x");
    // Add escapes '=', '#', '+', '?', '&' and '%' in a value but leaves spaces, which
    // EncodeRequestURL turns into %20, as the next check shows.
    r.Add("Q", "a=b#c+d?e 100%");
    EXPECT_EQ(r.Text, "http://svc.test/onca/xml?Service=AWSECommerceService&Keywords=Salt %26 Pepper"
                      "&Q=a%3Db%23c%2Bd%3Fe 100%25");
    EXPECT_EQ(EncodeRequestURL(r.Text), "http://svc.test/onca/xml?Service=AWSECommerceService"
                                        "&Keywords=Salt%20%26%20Pepper&Q=a%3Db%23c%2Bd%3Fe%20100%25");
    EXPECT_EQ(TAmazonAccessKey::KeyId(), "7QUMB1SNF5BDTM7XJ1MD");
}

// ParseItem fills a TAlbumInfo from one Item element and overwrites each field it covers,
// including the ImageURL set to "stale" just below.
TEST(Album, ParseItemFields) {
    TXmlDocument doc;
    doc.LoadXML("<Item><ASIN>B001</ASIN><DetailPageURL>http://d/1</DetailPageURL>"
                "<MediumImage><URL>http://m.jpg</URL></MediumImage>"
                "<ItemAttributes><Artist>A1</Artist><Artist>A2</Artist><OriginalReleaseDate>1999</"
                "OriginalReleaseDate>"
                "<Studio>S</Studio><Title>T</Title></ItemAttributes>"
                "<CustomerReviews><AverageRating>4.5</AverageRating></CustomerReviews>"
                "<SimilarProducts><SimilarProduct><ASIN>X1</ASIN><Title>One</Title></SimilarProduct>"
                "<SimilarProduct><Title>Two</Title></SimilarProduct></SimilarProducts>"
                "<Tracks><Disc Number=\"1\"><Track>a</Track><Track>b</Track><Track>c</Track></Disc>"
                "<Disc Number=\"2\"><Track>d</Track><Track>e</Track></Disc></Tracks></Item>");
    TAlbumInfo info;
    info.ImageURL = "stale";
    ParseItem(info, doc.DocumentElement());
    EXPECT_EQ(info.ASIN, "B001");
    EXPECT_EQ(info.DetailPageURL, "http://d/1");
    // Only the first of the two Artist elements is kept.
    EXPECT_EQ(info.Artist, "A1");
    EXPECT_EQ(info.OriginalReleaseDate, "1999");
    EXPECT_EQ(info.Studio, "S");
    EXPECT_EQ(info.Title, "T");
    EXPECT_FLOAT_EQ(info.AverageRating, 4.5f);
    // With no LargeImage the MediumImage URL is used.
    EXPECT_EQ(info.ImageURL, "http://m.jpg");
    // Each similar product becomes "ASIN:Title"; one without an ASIN keeps the colon before its
    // title.
    EXPECT_EQ(info.SimilarProducts, (std::vector<std::string>{"X1:One", ":Two"}));
    // Tracks of all discs are joined in document order, disc 1 then disc 2.
    EXPECT_EQ(info.Tracks, (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    // A second item without picture, rating or lists resets them all.
    doc.LoadXML("<Item><LargeImage/><ItemAttributes/></Item>");
    ParseItem(info, doc.DocumentElement());
    EXPECT_EQ(info.ImageURL, "");
    EXPECT_EQ(info.ASIN, "");
    // -1 marks a rating that the item does not carry.
    EXPECT_EQ(info.AverageRating, -1.0f);
    EXPECT_TRUE(info.Tracks.empty());

    ParseItem(info, TXmlNode()); // a missing item changes nothing
    doc.LoadXML("<Item><CustomerReviews><AverageRating>good</AverageRating></CustomerReviews></Item>");
    // A rating that is not a number throws instead of being stored.
    EXPECT_THROW(ParseItem(info, doc.DocumentElement()), std::exception);
}

// The album web service and picture host on 127.0.0.1.
class AlbumService : public testing::Test {
  protected:
    // The ANSI code page is process-wide and ArtistTest changes it, so each test here sets UTF-8
    // first; AlbumHost is set to the local server's host and port so the client's searches reach
    // Serve.
    void SetUp() override {
        plat::SetAnsiCodePage(plat::CP_UTF8);
        Services().AlbumHost = FServer.Host();
        FClient.OnAlbum = [this] { ++FAlbums; };
    }
    // Routes by request target: searches under /onca/xml? get FAnswer, /cover.jpg and /medium.jpg
    // get FJpeg, /notjpeg.jpg gets non-JPEG bytes labelled image/jpeg, and anything else, such as
    // /n.jpg, gets 404.
    TTestReply Serve(const TTestRequest& r) {
        if (r.Target.rfind("/onca/xml?", 0) == 0) return TTestReply::Ok(FAnswer, "text/xml");
        if (r.Target == "/cover.jpg" || r.Target == "/medium.jpg") return TTestReply::Ok(FJpeg, "image/jpeg");
        if (r.Target == "/notjpeg.jpg") return TTestReply::Ok("GIF89a not a jpeg", "image/jpeg");
        return TTestReply::Status(404, "Not Found");
    }
    // Builds the "Kind:URL" form that item() reads, with a URL on this server.
    std::string Pic(const std::string& kind, const std::string& path) {
        return kind + ":" + FServer.Url(path);
    }
    // Looks up and waits for the engine; returns the targets requested.
    std::vector<std::string> LookupAndWait(const std::string& album, const std::string& artist) {
        // Taken before Lookup so only this lookup's requests are returned, since the server keeps
        // every request made during the test.
        size_t before = FServer.RequestCount();
        FClient.Lookup(album, artist, &FInfo);
        auto engine = FClient.Engine();
        // Waits up to 10 s for the engine taken after Lookup to report Ended; a failed wait is
        // recorded as a failure, but the targets are still collected and returned.
        EXPECT_TRUE(plat::WaitWithSynchronize([&] { return engine->Ended(); }, 10s));
        std::vector<std::string> targets;
        auto reqs = FServer.Requests();
        for (size_t i = before; i < reqs.size(); ++i)
            targets.push_back(reqs[i].Target);
        return targets;
    }

    std::string FAnswer;
    // 40×30 so ItemChoiceAndPicture can check that the client decoded this very picture.
    std::string FJpeg = MakeJpeg(40, 30);
    // Declared after FAnswer and FJpeg, so both are built before the server can call Serve and are
    // destroyed after it.
    TTestHttpServer FServer{[this](const TTestRequest& r) { return Serve(r); }};
    TAmazonAWS FClient;
    TAlbumInfo FInfo;
    int FAlbums = 0;
};

// Parameter order is fixed and checked byte for byte; album and artist are trimmed, inner spaces
// become %20, and an empty artist adds no Artist parameter.
TEST_F(AlbumService, RequestUrlByteForByte) {
    FAnswer = answer("0", "");
    struct Case {
        std::string album, artist, query;
    } cases[] = {
        {"Blue Sky", "", "&Keywords=Blue%20Sky"},
        {" Blue Sky ", "  The Band ", "&Keywords=Blue%20Sky&Artist=The%20Band"},
        // Byte 128 passes the request escaping; the client escapes it on the wire, where a raw
        // byte above 126 has no place.
        {"\xE4\xBD\xA0\x80", "Salt & Pepper", "&Keywords=%E4%BD%A0%80&Artist=Salt%20%26%20Pepper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.album);
        auto targets = LookupAndWait(c.album, c.artist);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0], "/onca/xml?Service=AWSECommerceService&Operation=ItemSearch"
                              "&AWSAccessKeyId=7QUMB1SNF5BDTM7XJ1MD&SearchIndex=Music&ResponseGroup=Large"
                              "&Sort=salesrank&Format=CD" +
                                  c.query);
    }
    // Everything after the request line must match exactly: the Host header with the server's host
    // and port, then the user agent and Accept headers, ending in a blank line.
    auto raw = FServer.Requests().at(0).Raw;
    EXPECT_EQ(raw.substr(raw.find("\r\n")), "\r\nHost: " + FServer.Host() +
                                                "\r\nUser-Agent: Mozilla/5.0 (compatible; Quelora)"
                                                "\r\nAccept: text/html, */*\r\n\r\n");
}

// A lookup that works shows the server counts this client's requests; then albums that are empty
// or become empty after trimming send nothing and leave FInfo untouched.
TEST_F(AlbumService, BlankAlbumSendsNothing) {
    FInfo.Title = "kept";
    EXPECT_EQ(LookupAndWait("Blue", "x").size(), 1u); // a lookup that works, for comparison
    // Set again because the working lookup may have replaced the title.
    FInfo.Title = "kept";
    size_t before = FServer.RequestCount();
    FClient.Lookup("   ", "Artist", &FInfo);
    FClient.Lookup("", "Artist", &FInfo);
    EXPECT_EQ(FServer.RequestCount(), before);
    EXPECT_EQ(FInfo.Title, "kept");
}

// The search is always the first target, so the targets after it are the picture requests; in
// these cases OnAlbum fires exactly when a picture was fetched and decoded, so a 404 or non-JPEG
// picture counts no album.
TEST_F(AlbumService, ItemChoiceAndPicture) {
    std::string many;
    for (int i = 0; i < 12; ++i)
        many += item("N" + std::to_string(i), "Other " + std::to_string(i), Pic("Large", "/n.jpg"));
    many += item("LATE", "Wanted", Pic("Large", "/late.jpg")); // item 13: beyond the ten compared
    // In the ten-compared case none of the first ten titles matches, so N0, the first item, is
    // chosen and its /n.jpg 404 gives no album.
    struct Case {
        std::string name, answer;
        std::string asin;                // of the chosen item ("" when the lookup fails)
        std::vector<std::string> images; // picture requests
        int albums;                      // OnAlbum calls
    } cases[] = {
        {"title matches ignoring case and blanks",
         answer("2", item("A", "Other", Pic("Large", "/n.jpg")) +
                         item("B", " wanted ", Pic("Large", "/cover.jpg"))),
         "B",
         {"/cover.jpg"},
         1},
        {"no title matches: the first item",
         answer("2",
                item("A", "Other", Pic("Large", "/cover.jpg")) + item("B", "Else", Pic("Large", "/n.jpg"))),
         "A",
         {"/cover.jpg"},
         1},
        {"two matches: the first",
         answer("2", item("A", "Wanted", Pic("Large", "/cover.jpg")) +
                         item("B", "WANTED", Pic("Large", "/n.jpg"))),
         "A",
         {"/cover.jpg"},
         1},
        {"TotalResults 25: only ten compared", answer("25", many), "N0", {"/n.jpg"}, 0},
        {"medium picture when there is no large one",
         answer("1", item("A", "Wanted", Pic("Medium", "/medium.jpg"))),
         "A",
         {"/medium.jpg"},
         1},
        {"chosen item without picture after one with a picture",
         answer("2", item("A", "Other", Pic("Large", "/n.jpg")) + item("B", "Wanted")),
         "B",
         {},
         0},
        {"picture not a JPEG",
         answer("1", item("A", "Wanted", Pic("Large", "/notjpeg.jpg"))),
         "A",
         {"/notjpeg.jpg"},
         0},
        {"service reports errors",
         answer("1", item("A", "Wanted", Pic("Large", "/cover.jpg")), "<Request><Errors/></Request>"),
         "",
         {},
         0},
        {"TotalResults 0", answer("0", ""), "", {}, 0},
        {"TotalResults not a number",
         answer("many", item("A", "Wanted", Pic("Large", "/cover.jpg"))),
         "",
         {},
         0},
        {"fewer items than announced",
         answer("3", item("A", "Other", Pic("Large", "/cover.jpg"))),
         "",
         {},
         0},
        {"no Items", "<ItemSearchResponse/>", "", {}, 0},
        {"malformed XML", "<ItemSearchResponse><Items>", "", {}, 0},
    };
    // Each case resets the answer, FInfo, the OnAlbum count and the client's picture, because
    // FClient and the server persist across cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FAnswer = c.answer;
        FInfo = TAlbumInfo();
        FAlbums = 0;
        FClient.Picture.Clear();
        auto targets = LookupAndWait("Wanted", "");
        ASSERT_GE(targets.size(), 1u);
        EXPECT_EQ(std::vector<std::string>(targets.begin() + 1, targets.end()), c.images);
        // An empty expected ASIN marks a failed lookup, and then FInfo is not checked.
        if (!c.asin.empty()) {
            EXPECT_EQ(FInfo.ASIN, c.asin);
        }
        EXPECT_EQ(FAlbums, c.albums);
        if (c.albums) {
            // The decoded size matches FJpeg's 40×30, showing the picture came from this server.
            EXPECT_EQ(FClient.Picture.Width(), 40);
            EXPECT_EQ(FClient.Picture.Height(), 30);
        }
    }
}

} // namespace
