/*
 * Checks the song information window: lyrics, album and artist looked up over HTTP from Services3,
 * a local server whose maps the tests fill, plus lyrics and a cover read beside and inside a song
 * file. The SongInfoWindow fixture builds the server first, because the program folder's
 * Quelora.ini carries the server's port and URLs; it then builds the folder, calls ReloadServices
 * and shows the window. TearDown undoes these in reverse and clears the online, open-URL and
 * code-page overrides. Settle waits for the lyric, album and artist engines to end, and CharsIn
 * reads back the characters the lyric view paints in a colour, which is how the highlight that
 * SyncLyric moves is checked.
 */
#include "ui/UFrmSongInfo.h"

#include "info/UAlbum.h"
#include "info/UArtist.h"
#include "lyrics/ULRC.h"
#include "net/Services.h"
#include "platform/CodePage.h"
#include "platform/System.h"
#include "tests/net/LookupFixture.h"
#include "tests/net/TestHttpServer.h"
#include "tests/ui/windows/ProgramFolder.h"
#include "toolkit/UPageControl.h"
#include "toolkit/USkinData.h"
#include "toolkit/UStatusBar.h"
#include "ui/ULyricView.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Written into Quelora.ini in SetUp as the default and highlight lyric colours, and passed to
// CharsIn to find what each colour paints.
constexpr uint32_t kDColor = 0xC0C0C0; // silver
constexpr uint32_t kHColor = 0x00FFFF; // yellow

// Encodes one flat colour of size w by h as JPEG in memory. The tests tell the pictures apart by
// pixel size: 80 by 40 for the served cover, 50 by 50 for Images/NoAlbum.jpg and 64 by 32 for the
// embedded one.
std::string JpegBytes(int w, int h, QColor color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes.toStdString();
}

// Returns the text after the first a up to the next b, or empty when a is absent. With no b, the
// rest of s is returned, because npos - p still reaches past the end. For example,
// Between("/lrc/Rain.lrc", "/lrc/", ".lrc") gives "Rain". Callers append "&" so that a last query
// parameter still ends in b.
std::string Between(const std::string& s, const std::string& a, const std::string& b) {
    size_t p = s.find(a);
    if (p == std::string::npos) return {};
    p += a.size();
    return s.substr(p, s.find(b, p) - p);
}

// The three services on one local server: lyrics search and download, the album
// catalogue with its covers, the artist site. Unknown names get a 404.
class Services3 {
  public:
    // Members are built in declaration order, so the maps, Cover and FMutex exist before FServer,
    // whose handler uses them.
    Services3() : FServer([this](const TTestRequest& r) { return Answer(r); }) {}

    std::map<std::string, std::string> Lyrics; // title -> LRC bytes
    std::map<std::string, std::string> Albums; // Keywords value (escaped) -> item XML (without Items wrapper)
    std::map<std::string, std::string> Artists; // q value -> page
    // Served for every /cover/ path.
    std::string Cover = JpegBytes(80, 40, QColor(40, 120, 200));

    // The lyrics service takes its host and port separately. Every URL-based service points at the
    // server root, so all requests land in Answer.
    std::string Ini() const {
        return "[Services]\nLyricsHost=127.0.0.1\nLyricsPort=" + std::to_string(FServer.Port()) +
               "\nLyricsSite=127.0.0.1\nAlbumHost=" + FServer.Host() + "\nArtistSite=" + FServer.Host() +
               "\nLrclibURL=" + Url("") + "\nMusicBrainzURL=" + Url("") + "\nCoverArtURL=" + Url("") +
               "\nWikipediaURL=" + Url("") + "\nSimilarArtistsURL=" + Url("") +
               // These tests follow the older services: the open ones and the cache stay out.
               "\nLyricsProviders=-cache,-lrclib\nAlbumProviders=-cache,-musicbrainz"
               "\nArtistProviders=-cache,-wikipedia\n";
    }
    std::string Url(const std::string& path) const { return FServer.Url(path); }
    std::string Host() const { return FServer.Host(); }
    // Counts all requests received since the server started whose target begins with targetPrefix.
    int Count(const std::string& targetPrefix) const {
        int n = 0;
        for (const auto& r : FServer.Requests())
            if (r.Target.rfind(targetPrefix, 0) == 0) ++n;
        return n;
    }

  private:
    // Routes each request by its target, and the lock keeps two answers from reading the maps at
    // once. A name that a map lacks gets a 404, which the tests use as a failed look-up.
    TTestReply Answer(const TTestRequest& r) {
        std::lock_guard<std::mutex> lock(FMutex);
        // The title comes from the request body's title="..." attribute. The reply links back to
        // /lrc/<title>.lrc on the same server, so the download is answered by the branch below.
        if (r.Target == "/searchlyrics.htm") {
            std::string title = Between(r.Body, "title=\"", "\"");
            if (!Lyrics.count(title)) return TTestReply::Status(404, "Not Found");
            return TTestReply::Ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?><return result=\" OK \">"
                                  "<fileinfo title=\"" +
                                      title + R"(" artist="x" link=")" +
                                      FServer.Url("/lrc/" + title + ".lrc") + R"(" downloads="3"/></return>)",
                                  "text/xml");
        }
        if (r.Target.rfind("/lrc/", 0) == 0) {
            std::string title = Between(r.Target, "/lrc/", ".lrc");
            return Lyrics.count(title) ? TTestReply::Ok(Lyrics[title]) : TTestReply::Status(404, "Not Found");
        }
        if (r.Target.rfind("/onca/xml", 0) == 0) {
            // The key is the Keywords value as sent, still escaped, so "Sky Album" is found under
            // "Sky%20Album".
            std::string kw = Between(r.Target + "&", "Keywords=", "&");
            if (!Albums.count(kw)) return TTestReply::Status(404, "Not Found");
            return TTestReply::Ok(
                "<?xml version=\"1.0\"?><ItemSearchResponse><Items><Request><IsValid>True</IsValid>"
                "</Request><TotalResults>1</TotalResults><TotalPages>1</TotalPages>" +
                    Albums[kw] + "</Items></ItemSearchResponse>",
                "text/xml");
        }
        if (r.Target.rfind("/cover/", 0) == 0) return TTestReply::Ok(Cover, "image/jpeg");
        if (r.Target.rfind("/search/", 0) == 0) {
            // q arrives with spaces as '+', as in "Blue+Sky".
            std::string q = Between(r.Target + "&", "q=", "&");
            return Artists.count(q) ? TTestReply::Ok(Artists[q], "text/html")
                                    : TTestReply::Status(404, "Not Found");
        }
        return TTestReply::Status(404, "Not Found");
    }

    std::mutex FMutex;
    TTestHttpServer FServer;
};

// Two discs, with Rain and Snow on the first and Wind on the second, so a window listing both
// shows three tracks with Wind last. The artist is fixed to Blue Sky, which feeds the cover
// tooltip "Sky Album-Blue Sky".
std::string AlbumItem(const std::string& title, const std::string& coverUrl) {
    return "<Item><ASIN>B0001</ASIN><ItemAttributes><Artist>Blue Sky</Artist><Title>" + title +
           "</Title></ItemAttributes><LargeImage><URL>" + coverUrl +
           "</URL></LargeImage><Tracks><Disc Number=\"1\"><Track Number=\"1\">Rain</Track><Track "
           "Number=\"2\">Snow"
           "</Track></Disc><Disc Number=\"2\"><Track Number=\"1\">Wind</Track></Disc></Tracks></Item>";
}

// The <br> in the abstract becomes the line break of the artist text, and the two links after
// "Similar:" become the similar-artist rows. Their hrefs are relative and are opened on the
// server's host. Both artists are given this page.
const char* kArtistPage =
    "<html><body><div id=\"wikiAbstract\">Blue Sky is a band.<br>Formed in 1999.</div>"
    "<a id=\"wikiReadMore\" href=\"/more\">more</a><small class=\"sampleContent\"><strong>Similar:</strong> "
    "<a href=\"/music/Band+One\">Band One</a>, <a href=\"/music/Band+Two\">Band "
    "Two</a></small></body></html>";

// Thirty timed lines, so the view has to scroll.
std::string LongLrc() {
    std::string s = "[ti:Rain]\r\n[ar:Blue Sky]\r\n[by:me]\r\n";
    for (int i = 0; i < 30; ++i) {
        char tag[16];
        // Line i starts at i * 2 seconds: i = 10 gives [00:20.00] and i = 29 gives [00:58.00].
        std::snprintf(tag, sizeof tag, "[%02d:%02d.00]", (i * 2) / 60, (i * 2) % 60);
        s += std::string(tag) + "Line number " + std::to_string(i) + "\r\n";
    }
    return s;
}

// Characters drawn in `color` (line breaks left out).
QString CharsIn(const TLyricView& view, uint32_t ref) {
    // ref holds red in its low byte, green in the next byte and blue in bits 16 to 23, so 0x0000FF
    // reads as pure red and kHColor as red plus green.
    QColor color(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                 static_cast<int>((ref >> 16) & 0xFF));
    QString out;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().foreground().color() == color) out += it.fragment().text();
    return out;
}

class SongInfoWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts in UTF-8 and online, whatever the previous test left behind.
        plat::SetAnsiCodePage(plat::CP_UTF8);
        plat::SetOnlineOverride(true);
        server = std::make_unique<Services3>();
        server->Lyrics["Rain"] = LongLrc();
        server->Lyrics["Snow"] = "[00:01.00]Snow one\r\n[00:03.00]Snow two\r\n[00:05.00]end\r\n";
        server->Lyrics["Plain"] = "No time tags here\r\nJust words\r\n";
        server->Lyrics["Late"] = "[offset:500]\r\n[00:01.00]A\r\n[00:02.00]B\r\n[00:03.00]C\r\n";
        // The album and artist keys are stored in the escaped forms the requests carry.
        server->Albums["Sky%20Album"] = AlbumItem("Sky Album", server->Url("/cover/sky.jpg"));
        server->Artists["Blue+Sky"] = kArtistPage;
        server->Artists["Red+Moon"] = kArtistPage;
        // NoAlbum.jpg is placed before the run starts and serves as the window's fallback picture.
        folder = std::make_unique<ProgramFolder>(
            "[CONFIG]\nLyricDColor=" + std::to_string(kDColor) + "\nLyricHColor=" + std::to_string(kHColor) +
                "\n" + server->Ini(),
            std::vector<std::pair<std::string, std::string>>{
                {"Images/NoAlbum.jpg", JpegBytes(50, 50, QColor(90, 90, 90))}});
        // Runs once the folder's settings exist, so it sees the [Services] section written into
        // Quelora.ini.
        ReloadServices();
        frm = std::make_unique<TfrmSongInfo>();
        frm->show();
        // Lets the work queued by show run before the test begins.
        QApplication::processEvents();
    }
    // Reversed from SetUp; the overrides are cleared so later tests see the defaults.
    void TearDown() override {
        frm.reset();
        folder.reset();
        server.reset();
        plat::SetOnlineOverride(std::nullopt);
        plat::SetOpenURLHandler(nullptr);
        plat::SetAnsiCodePage(plat::CP_UTF8);
    }

    // Waits until every look-up engine the window started has ended.
    bool Settle() {
        // A null engine means that look-up never started, and it counts as ended.
        auto ended = [](const std::shared_ptr<THttpStepManager>& e) { return !e || e->Ended(); };
        return QTest::qWaitFor(
            [&] {
                return ended(frm->Lrc().Lyric().Engine()) && ended(frm->AlbumClient().Engine()) &&
                       ended(frm->ArtistInfo().Engine());
            },
            10000);
    }
    std::string LyricText() const { return frm->reLyric->toPlainText().toStdString(); }
    QString Type() const { return frm->spLyricType->Text(); }

    std::unique_ptr<Services3> server;
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<TfrmSongInfo> frm;
};

} // namespace

TEST_F(SongInfoWindow, ShowsLyricsAlbumAndArtistOfTheSong) {
    const int imageHeight = frm->AlbumImage->height();
    ASSERT_GT(imageHeight, 0);
    // ShowSong puts the waiting texts up at once, and sync stays suspended until a timed lyric has
    // arrived.
    frm->ShowSong("Rain", "Blue Sky", "Sky Album");
    EXPECT_EQ(LyricText(), "Searching lyric now...");
    EXPECT_EQ(frm->smArtistContext->toPlainText(), "Searching artist now...");
    EXPECT_TRUE(frm->SyncSuspended());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frm->lbTracks->count() == 3 && Type() == "LRC" && frm->lbSimArtist->count() == 2; },
        10000));
    // The info line is built from the [ti], [ar] and [by] tags.
    EXPECT_EQ(frm->spLyricInfo->Text(), "<Title> - Rain <Artist> - Blue Sky <Author> - me");
    EXPECT_EQ(frm->reLyric->AnsiText(), frm->Lrc().Text);
    EXPECT_FALSE(frm->SyncSuspended());
    // Tracks of both discs, in order; the cover keeps its aspect ratio at the image's height.
    EXPECT_EQ(frm->lbTracks->item(0)->text(), "Rain");
    EXPECT_EQ(frm->lbTracks->item(2)->text(), "Wind");
    // The label's width keeps the cover's 80:40 ratio at the label's height, so a height of 60
    // gives 120; the pixmap itself keeps the served 80 by 40.
    EXPECT_EQ(frm->AlbumImage->width(), 80 * imageHeight / 40);
    EXPECT_EQ(frm->AlbumImage->pixmap().size(), QSize(80, 40));
    EXPECT_EQ(frm->AlbumImage->toolTip(), "Sky Album-Blue Sky");
    EXPECT_EQ(frm->smArtistContext->toPlainText(), "Blue Sky is a band.\nFormed in 1999.");
    EXPECT_EQ(frm->lbSimArtist->item(0)->text(), "Band One");
    EXPECT_EQ(frm->lbSimArtist->item(1)->text(), "Band Two");

    // Opening a similar artist's page; a double click with no row selected does nothing.
    std::vector<std::string> opened;
    // Records URLs instead of opening them and reports success.
    plat::SetOpenURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Page 1 holds the similar-artist list, which must be visible to take clicks.
    frm->pcAudioInfo->setCurrentIndex(1);
    QApplication::processEvents();
    frm->lbSimArtist->clearSelection();
    frm->lbSimArtist->setCurrentRow(-1);
    // The click lands near the list's bottom edge while no row is current.
    QTest::mouseDClick(frm->lbSimArtist->viewport(), Qt::LeftButton, {},
                       QPoint(5, frm->lbSimArtist->height() - 8));
    EXPECT_TRUE(opened.empty());
    frm->lbSimArtist->setCurrentRow(1);
    QRect r = frm->lbSimArtist->visualItemRect(frm->lbSimArtist->item(1));
    QTest::mouseDClick(frm->lbSimArtist->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(opened.size(), 1u);
    // The relative href is joined to the artist site's host.
    EXPECT_EQ(opened[0], "HTTP://" + server->Host() + "/music/Band+Two");
    std::string shot = GrabWindow(frm.get(), "songinfo-artist");
    frm->pcAudioInfo->setCurrentIndex(0);
    frm->SyncLyric(20500);
    QApplication::processEvents();
    shot = GrabWindow(frm.get(), "songinfo-album");
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
}

TEST_F(SongInfoWindow, HighlightFollowsThePositionAndTheViewScrollsSmoothly) {
    frm->ShowSong("Rain", "Blue Sky", "Sky Album");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Type() == "LRC"; }, 10000));
    TLyricView* v = frm->reLyric;

    frm->SyncLyric(0); // line 0 starts at 0: current
    EXPECT_EQ(CharsIn(*v, kHColor), "Line number 0");
    frm->SyncLyric(20000); // line 10
    EXPECT_EQ(CharsIn(*v, kHColor), "Line number 10");
    EXPECT_FALSE(CharsIn(*v, kDColor).contains("Line number 10"));
    EXPECT_TRUE(CharsIn(*v, kDColor).contains("Line number 0"));
    EXPECT_FALSE(v->textCursor().hasSelection());
    EXPECT_EQ(v->CaretLine(), 3 + 10);

    // Inside one line the view moves on with the position; the current line stays near the middle.
    const int atStart = v->ScrollPos();
    frm->SyncLyric(21000);
    const int halfWay = v->ScrollPos();
    EXPECT_EQ(CharsIn(*v, kHColor), "Line number 10");
    EXPECT_GT(halfWay, atStart);
    frm->SyncLyric(22000);
    EXPECT_GT(v->ScrollPos(), halfWay);
    const int lineMiddle = v->cursorRect().center().y();
    EXPECT_NEAR(lineMiddle, v->ClientHeight() / 2.0, v->fontMetrics().height() * 2);

    // Past the last timed line the highlight stays on the line before it.
    frm->SyncLyric(57000);
    EXPECT_EQ(CharsIn(*v, kHColor), "Line number 28");
    frm->SyncLyric(59000);
    EXPECT_EQ(CharsIn(*v, kHColor), "Line number 28");
    frm->SyncLyric(120000);
    EXPECT_EQ(CharsIn(*v, kHColor), "Line number 28");

    // The settings window recolours the text; the current line keeps its colour.
    Config->LyricDColor = 0x0000FF;
    frm->SetLyricColor(0x0000FF);
    EXPECT_EQ(CharsIn(*v, kHColor), "Line number 28");
    EXPECT_TRUE(CharsIn(*v, 0x0000FF).contains("Line number 0"));
}

TEST_F(SongInfoWindow, OffsetTagAndDocumentsWithoutTimeTags) {
    frm->ShowSong("Late", "Blue Sky", "Sky Album");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Type() == "LRC"; }, 10000));
    TLyricView* v = frm->reLyric;
    const int scroll = v->ScrollPos();
    frm->SyncLyric(1200); // before the first line once the offset is added: nothing moves
    EXPECT_EQ(CharsIn(*v, kHColor), "");
    EXPECT_EQ(v->ScrollPos(), scroll);
    EXPECT_EQ(frm->Highlighted(), nullptr);
    frm->SyncLyric(1500);
    EXPECT_EQ(CharsIn(*v, kHColor), "A");
    frm->SyncLyric(2600);
    EXPECT_EQ(CharsIn(*v, kHColor), "B");

    frm->ShowSong("Plain", "Blue Sky", "Sky Album");
    // Without time tags the type is TEXT, and SyncLyric leaves the whole text in the default
    // colour.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Type() == "TEXT"; }, 10000));
    EXPECT_EQ(LyricText(), "No time tags here\nJust words\n");
    for (int pos : {0, 1000, 60000})
        frm->SyncLyric(pos);
    EXPECT_EQ(CharsIn(*v, kHColor), "");
    EXPECT_EQ(CharsIn(*v, kDColor), "No time tags hereJust words");
}

TEST_F(SongInfoWindow, HighlightSelectsExactlyTheLineInGbk) {
    // The code page is set before ShowSong so that the downloaded bytes are read as GBK; TearDown
    // restores UTF-8.
    plat::SetAnsiCodePage(plat::CP_GBK);
    // GBK: "你好世界" and "第二行", then an ASCII line.
    server->Lyrics["Snow"] =
        "[00:01.00]\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7\r\n[00:02.00]\xB5\xDA\xB6\xFE\xD0\xD0\r\n"
        "[00:03.00]end\r\n[00:09.00]\r\n";
    frm->ShowSong("Snow", "Blue Sky", "Sky Album");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Type() == "LRC"; }, 10000));
    TLyricView* v = frm->reLyric;
    frm->SyncLyric(1500);
    // The highlight covers exactly the line's characters, with no neighbouring character and no
    // half of a double-byte one.
    EXPECT_EQ(CharsIn(*v, kHColor), QString::fromUtf8("你好世界"));
    frm->SyncLyric(2500);
    EXPECT_EQ(CharsIn(*v, kHColor), QString::fromUtf8("第二行"));
    frm->SyncLyric(3000);
    EXPECT_EQ(CharsIn(*v, kHColor), "end");
    // The empty line tagged 9 s follows "end"; it has no characters, so it appears in neither
    // colour.
    EXPECT_EQ(CharsIn(*v, kDColor), QString::fromUtf8("你好世界第二行"));
}

TEST_F(SongInfoWindow, OnlyWhatChangedIsLookedUpAgain) {
    frm->ShowSong("Rain", "Blue Sky", "Sky Album");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(frm->lbTracks->count(), 3);
    struct Counts {
        int lyrics, album, artist;
    };
    // Counts come from the server's running totals, so each step compares the totals before and
    // after.
    auto counts = [&] {
        return Counts{server->Count("/searchlyrics.htm"), server->Count("/onca/xml"),
                      server->Count("/search/")};
    };
    Counts c0 = counts();
    EXPECT_EQ(c0.lyrics, 1);
    EXPECT_EQ(c0.album, 1);
    EXPECT_EQ(c0.artist, 1);

    struct Step {
        const char* what;
        const char* title;
        const char* artist;
        const char* album;
        int lyrics, album_, artist_; // new requests expected
    } steps[] = {
        {"the same song again", "Rain", "Blue Sky", "Sky Album", 0, 0, 0},
        {"another title", "Snow", "Blue Sky", "Sky Album", 1, 0, 0},
        {"another artist", "Snow", "Red Moon", "Sky Album", 1, 0, 1},
        {"a blank album", "Snow", "Red Moon", "  ", 0, 0, 0},
        {"the album back", "Snow", "Red Moon", "Sky Album", 0, 1, 0},
    };
    // The blank album ("  ") sends no album request but clears the album, which is why "the album
    // back" asks again.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        auto lyricEngine = frm->Lrc().Lyric().Engine();
        Counts before = counts();
        frm->ShowSong(s.title, s.artist, s.album);
        ASSERT_TRUE(Settle());
        Counts after = counts();
        EXPECT_EQ(after.lyrics - before.lyrics, s.lyrics);
        EXPECT_EQ(after.album - before.album, s.album_);
        EXPECT_EQ(after.artist - before.artist, s.artist_);
        // With no new lyric search, the window keeps the very same engine object.
        if (s.lyrics == 0) {
            EXPECT_EQ(frm->Lrc().Lyric().Engine(), lyricEngine);
        }
    }
    // The blank album emptied the tracks and showed the fallback picture; the album's return fetched them
    // again.
    EXPECT_EQ(frm->lbTracks->count(), 3);

    // An empty album clears the tracks and shows the 50 by 50 fallback before ShowSong returns.
    frm->ShowSong("Snow", "Red Moon", "");
    EXPECT_EQ(frm->lbTracks->count(), 0);
    EXPECT_EQ(frm->AlbumImage->pixmap().size(), QSize(50, 50));

    // A blank title: the waiting text, no search, no highlight.
    frm->ShowSong("   ", "Red Moon", "");
    EXPECT_EQ(LyricText(), "Searching lyric now...");
    ASSERT_TRUE(Settle());
    // With no lyric, sync stays suspended and SyncLyric lights nothing.
    EXPECT_TRUE(frm->SyncSuspended());
    frm->SyncLyric(1500);
    EXPECT_EQ(CharsIn(*frm->reLyric, kHColor), "");
}

TEST_F(SongInfoWindow, OfflineAndFailedLookUpsKeepTheirTexts) {
    frm->ShowSong("Snow", "Blue Sky", "Sky Album");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Type(), "LRC");
    const std::string shown = LyricText();

    plat::SetOnlineOverride(false);
    auto lyricEngine = frm->Lrc().Lyric().Engine();
    frm->ShowSong("Rain", "Red Moon", "Other Album");
    // Offline, the type reads Offline and no new lyric engine is made.
    EXPECT_EQ(Type(), "Offline");
    EXPECT_EQ(LyricText(), shown) << "the previous lyrics stay";
    EXPECT_EQ(frm->Lrc().Lyric().Engine(), lyricEngine);
    frm->SyncLyric(3500); // and keep following the position
    // 3.5 s falls in "Snow two", which runs from 3 s to 5 s, in the lyrics kept from before.
    EXPECT_EQ(CharsIn(*frm->reLyric, kHColor), "Snow two");

    // Back online: the services fail (404 for every name), the waiting texts stay.
    plat::SetOnlineOverride(true);
    frm->ShowSong("Missing", "Nobody", "Nowhere");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(LyricText(), "Searching lyric now...");
    EXPECT_EQ(Type(), "");
    EXPECT_EQ(frm->smArtistContext->toPlainText(), "Searching artist now...");
    EXPECT_EQ(frm->lbTracks->count(), 0);
    EXPECT_EQ(frm->AlbumImage->pixmap().size(), QSize(50, 50));
    // Two searches in all, for the first Snow and for Missing; the offline Rain sent none.
    EXPECT_EQ(server->Count("/searchlyrics.htm"), 2);
}

TEST_F(SongInfoWindow, ShowingTheWindowLooksUpThePlayListSelection) {
    frm->hide();
    int asked = 0;
    // Fills the three references and returns true, and is called on every show.
    frm->OnSelectedSong = [&](std::string& t, std::string& ar, std::string& al) {
        ++asked;
        t = "Rain";
        ar = "Blue Sky";
        al = "Sky Album";
        return true;
    };
    frm->show();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Type(), "LRC");
    auto engine = frm->Lrc().Lyric().Engine();
    frm->hide();
    // The selection is asked for again, but the same song starts no new lyric engine.
    frm->show(); // the same song: nothing new
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(frm->Lrc().Lyric().Engine(), engine);
    EXPECT_EQ(Type(), "LRC");
}

// With no network and no [Services], what the song's own folder and tags hold is shown at once.
TEST(SongInfoWithoutNetwork, LyricsBesideTheSongAndTheEmbeddedCover) {
    plat::SetAnsiCodePage(plat::CP_UTF8);
    plat::SetOnlineOverride(false);
    const std::string cover = JpegBytes(64, 32, QColor(200, 40, 40));
    ProgramFolder folder("[CONFIG]\nLyricDColor=" + std::to_string(kDColor) +
                             "\nLyricHColor=" + std::to_string(kHColor) + "\n",
                         {{"Images/NoAlbum.jpg", JpegBytes(50, 50, QColor(90, 90, 90))}});
    // The MP3 carries the cover in an APIC frame, and Rain.lrc shares the song's base name.
    folder.dir.write("music/Rain.mp3", id3::Mp3(id3::Apic("image/jpeg", cover)));
    folder.dir.write("music/Rain.lrc",
                     "[ti:Rain]\n[00:01.00]First line\n[00:03.00]Second line\n[00:05.00]end\n");
    ReloadServices();
    auto frm = std::make_unique<TfrmSongInfo>();
    frm->show();
    QApplication::processEvents();
    // The song's path lets the window look beside the song and inside its tags.
    frm->ShowSong("Rain", "Blue Sky", "Sky Album", folder.Music("Rain.mp3"), 7);
    // Local sources answer before ShowSong returns: no waiting on any service.
    EXPECT_EQ(frm->spLyricType->Text(), "LRC");
    EXPECT_EQ(frm->spLyricSource->Text(), "Lyrics from the file beside the song");
    // The [ti] tag line stays as an empty first line.
    EXPECT_EQ(frm->reLyric->toPlainText().toStdString(), "\nFirst line\nSecond line\nend\n");
    EXPECT_EQ(frm->AlbumImage->pixmap().size(), QSize(64, 32));
    EXPECT_EQ(frm->lAlbumSource->text(), "Cover from the song's tags");
    // A centre pixel with red above 150 tells the embedded picture (red 200) from the grey
    // fallback (90).
    EXPECT_EQ(frm->AlbumImage->pixmap().toImage().pixelColor(32, 16).red() > 150, true);
    // Synchronised and highlighted as the song plays.
    frm->SyncLyric(3500);
    EXPECT_EQ(CharsIn(*frm->reLyric, kHColor), "Second line");
    frm->SyncLyric(1200);
    EXPECT_EQ(CharsIn(*frm->reLyric, kHColor), "First line");
    GrabWindow(frm.get(), "songinfo-offline-local");
    frm.reset();
    // Cleared so later tests see the default online state.
    plat::SetOnlineOverride(std::nullopt);
}

TEST_F(SongInfoWindow, ASongWithoutAlbumOrArtistClearsThePreviousCoverAndSummary) {
    struct Case {
        const char* name;
        bool waitForFirst; // the first song's answers arrived before the next song started
    };
    // In the second case the first song's answers may still arrive after the untagged song has
    // started; the checks require that they bring back none of its cover, tracks or summary.
    for (const Case& c : {Case{"answers in", true}, Case{"answers still on their way", false}}) {
        SCOPED_TRACE(c.name);
        frm->ShowSong("Rain", "Blue Sky", "Sky Album");
        if (c.waitForFirst) {
            ASSERT_TRUE(Settle());
            ASSERT_EQ(frm->lbTracks->count(), 3);
            ASSERT_FALSE(frm->smArtistContext->toPlainText().isEmpty());
        }
        frm->ShowSong("Untagged", "", "");
        // Lets any late answers for the first song land before the checks.
        ASSERT_TRUE(Settle());
        EXPECT_EQ(frm->lbTracks->count(), 0);
        EXPECT_EQ(frm->AlbumImage->pixmap().size(), QSize(50, 50)) << "the fallback picture";
        EXPECT_TRUE(frm->AlbumImage->toolTip().isEmpty());
        EXPECT_TRUE(frm->smArtistContext->toPlainText().isEmpty());
        EXPECT_EQ(frm->lbSimArtist->count(), 0);
    }
}

TEST_F(SongInfoWindow, StatusTextsFitTheSkinsFontOrShowWholeInTheirTooltip) {
    // A skin with font size 15 makes the status texts larger than the default.
    folder->dir.write("big/skin.ini", "[Form]\nFontSize=15\n");
    tk::SkinData().LoadFromFile(folder->dir / "big/skin.ini");
    frm->show();
    frm->ShowSong("Rain", "Blue Sky", "Sky Album");
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(Type().isEmpty());
    const QFontMetrics fm(tk::SkinData().Font());
    // The label, less 8 pixels, must still be wide enough for the type in the skin's font.
    EXPECT_GE(frm->spLyricType->width() - 8, fm.horizontalAdvance(Type())) << "the type shows whole";
    const QString info = frm->spLyricInfo->Text();
    EXPECT_FALSE(info.isEmpty());
    // The info text may be cut short on screen, so the tooltip carries it whole.
    EXPECT_EQ(frm->spLyricInfo->toolTip(), info);
    // Reset so that later tests draw with the default skin.
    tk::SkinData().Reset();
}
