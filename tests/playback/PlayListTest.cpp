// The play list on a real library database: the statement, the three filters, the
// fields of an entry and of the full record built for it, and the changes that arrive
// by song ID.
#include "../library/LibraryFixture.h"

#include "core/UConfig.h"
#include "playback/UPlayList.h"
#include "playback/UPlayListLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Builds on the library database set-up. A fresh TConfig at a temporary path becomes the global
// Config, with a 10-second minimum and no extension or folder filters. One artist and one album
// exist with ID 1 for songs to join against.
class PlayListTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        FConfig = std::make_unique<TConfig>(Tmp / "app/Quelora.ini");
        Config = FConfig.get();
        Config->AudioLen = 10;
        Config->Extensions.clear();
        Config->ExcludedPaths.clear();
        Run("INSERT INTO Artist (ID, Artist) VALUES (1, 'Ann')");
        Run("INSERT INTO Album (ID, IDArtist, Album) VALUES (1, 1, 'First')");
        // Songs use the media row whose Letter is 2. Entries built from it show "C:" in front of
        // their stored paths.
        FMedia = std::stoi(Column("SELECT ID FROM Media WHERE Letter = 2").at(0));
    }
    void TearDown() override {
        // The global pointer is cleared before the object it points to is destroyed.
        Config = nullptr;
        FConfig.reset();
        LibraryTest::TearDown();
    }
    static void Run(const std::string& sql) { FDB_ExcSQL(sql, LibraryDB().QueryModify); }
    // Adds a song row (path without its drive letter) and returns its ID.
    int32_t AddSong(const std::string& title, const std::string& path, int songLen, int order = 0,
                    int genre = 0, int artist = 1, int album = 1, int media = 0) {
        // Every song gets the same play count, times, bitrate and channel, which the full-record
        // checks expect. A media of 0 picks the drive found in SetUp.
        Run("INSERT INTO Song (IDArtist, IDAlbum, IDMedia, Title, Path, Genre, SongLen, [Order], PlayCount, "
            "LastPlayTime, AddTime, Bitrate, Channel) VALUES (" +
            std::to_string(artist) + ", " + std::to_string(album) + ", " +
            std::to_string(media ? media : FMedia) + ", " + DB_SQLStr(title) + ", " + DB_SQLStr(path) + ", " +
            std::to_string(genre) + ", " + std::to_string(songLen) + ", " + std::to_string(order) +
            ", 3, 45000.25, 44000.5, 128, 'Stereo')");
        return std::stoi(Column("SELECT max(ID) FROM Song").at(0));
    }
    std::vector<std::string> LoadedTitles() {
        // ID -1 is the whole-library list. Its filters are taken from Config when it is built, so
        // Config changes between calls apply to the next call.
        TPlayList list(-1);
        list.Load();
        std::vector<std::string> out;
        out.reserve(static_cast<size_t>(list.Count()));
        for (int i = 0; i < list.Count(); ++i)
            out.emplace_back(list.Entry(i).Title());
        return out;
    }
    std::unique_ptr<TConfig> FConfig;
    int FMedia = 0;
};

using Titles = std::vector<std::string>;

} // namespace

TEST_F(PlayListTest, StatementText) {
    TPlayListFilter filter;
    filter.AudioLen = 10;
    const std::string select =
        "SELECT Song.ID, Song.Title, Song.Path, Song.SongLen, [Song.Order], Song.IDArtist, Song.IDAlbum, "
        "Artist.Artist, Album.Album, Media.Letter FROM ((((Song INNER JOIN Artist ON Song.IDArtist = "
        "Artist.ID) "
        "INNER JOIN Album ON Song.IDAlbum = Album.ID) INNER JOIN Genre ON Song.Genre = Genre.ID) INNER JOIN "
        "Media ON Song.IDMedia = Media.ID)";
    // AudioLen is in seconds and SongLen in milliseconds, so 10 becomes "> 10000". Rows are sorted
    // by the Order column.
    EXPECT_EQ(PlayListSQL(filter), select + " WHERE Song.SongLen > 10000 Order by [Song.Order]");
    filter.Extensions = {"MP3", "WAV"};
    filter.AudioLen = 3;
    // Each extension becomes a LIKE on the path ending, joined with OR. In the WHERE clause the
    // ORs are wrapped in parentheses after an AND.
    EXPECT_EQ(BuildExtFilter(filter.Extensions), " Song.Path LIKE \"%.MP3\" OR Song.Path LIKE \"%.WAV\"");
    EXPECT_EQ(PlayListSQL(filter),
              select + " WHERE Song.SongLen > 3000 AND (  Song.Path LIKE \"%.MP3\" OR Song.Path "
                       "LIKE \"%.WAV\" ) Order by [Song.Order]");
    // The single-song statement adds the ID test and leaves out the ordering.
    EXPECT_EQ(PlayListSongSQL(filter, 7),
              select +
                  " WHERE Song.SongLen > 3000 AND (  Song.Path LIKE \"%.MP3\" OR Song.Path LIKE \"%.WAV\" ) "
                  "AND Song.ID = 7");
    // The list built from the settings uses their values.
    Config->AudioLen = 4;
    Config->Extensions = {"WMA"};
    Config->ExcludedPaths = {"x"};
    TPlayList list(-1);
    EXPECT_EQ(list.Filter().AudioLen, 4);
    EXPECT_EQ(list.Filter().Extensions, std::vector<std::string>{"WMA"});
    EXPECT_EQ(list.Filter().ExcludedPaths, std::vector<std::string>{"x"});
}

TEST_F(PlayListTest, MinimumLengthIsExclusive) {
    AddSong("exactly", ":\\a.mp3", 10000);
    AddSong("longer", ":\\b.mp3", 10001);
    // A length of exactly 10000 ms is dropped, and so is an unknown length of -1.
    AddSong("unknown", ":\\c.mp3", -1);
    EXPECT_EQ(LoadedTitles(), Titles{"longer"});
}

TEST_F(PlayListTest, ExtensionFilterIgnoresCase) {
    AddSong("mp3", ":\\a.mp3", 60000);
    AddSong("MP3", ":\\b.MP3", 60000);
    AddSong("wav", ":\\c.wav", 60000);
    AddSong("wma", ":\\d.wma", 60000);
    AddSong("mp3 inside", ":\\e.mp3.ape", 60000);
    // With no extensions set, every path passes.
    EXPECT_EQ(LoadedTitles().size(), 5u);
    Config->Extensions = {"MP3"};
    // Matching ignores case. "e.mp3.ape" only contains .mp3 without ending in it, so it stays out.
    EXPECT_EQ(LoadedTitles(), (Titles{"mp3", "MP3"}));
    Config->Extensions = {"wav", "WMA"};
    EXPECT_EQ(LoadedTitles(), (Titles{"wav", "wma"}));
}

TEST_F(PlayListTest, ExcludedFoldersMatchAnywhereInAnyCase) {
    AddSong("my music", ":\\My Music\\a.mp3", 60000);
    AddSong("upper", ":\\MUSIC\\b.mp3", 60000);
    AddSong("songs", ":\\Songs\\c.mp3", 60000);
    // The empty entry does not hide every path. "music" then matches "My Music" and "MUSIC"
    // wherever they occur.
    Config->ExcludedPaths = {"", "music"};
    EXPECT_EQ(LoadedTitles(), Titles{"songs"});
    // Excluded text is matched against the whole path with its drive, so "c:\\songs" hides the
    // song under C:\Songs.
    Config->ExcludedPaths = {"c:\\songs"};
    EXPECT_EQ(LoadedTitles(), (Titles{"my music", "upper"}));
    EXPECT_TRUE(IsExcludedPath("D:\\My Music\\a.mp3", {"music"}));
    // A space inside the word breaks the match.
    EXPECT_FALSE(IsExcludedPath("D:\\Mu sic\\a.mp3", {"music"}));
}

TEST_F(PlayListTest, ExcludedTextNeverMatchesInsideADoubleByteCharacter) {
    // The code page is set first, since it decides which bytes start a character.
    plat::SetAnsiCodePage(plat::CP_GBK);
    // 0xB0 0x4D is one character whose second byte reads as 'M'.
    EXPECT_FALSE(IsExcludedPath("C:\\\xB0\x4Dx.mp3", {"mx"}));
    // Here 0xB0 0xA1 is one whole character, so the "Mx" after it stands on its own and matches.
    EXPECT_TRUE(IsExcludedPath("C:\\\xB0\xA1Mx.mp3", {"mx"}));
}

TEST_F(PlayListTest, SongsWithoutTheirJoinedRowsAreNotListed) {
    AddSong("complete", ":\\a.mp3", 60000);
    AddSong("no genre", ":\\b.mp3", 60000, 0, 999);
    AddSong("no artist", ":\\c.mp3", 60000, 0, 0, 77);
    AddSong("no album", ":\\d.mp3", 60000, 0, 0, 1, 77);
    AddSong("no media", ":\\e.mp3", 60000, 0, 0, 1, 1, 77);
    AddSong("unknown genre row", ":\\f.mp3", 60000, 0, -1);
    // The inner joins drop songs whose genre, artist, album or media row is missing. Genre -1 is
    // still listed, so the library holds a genre row with that ID.
    EXPECT_EQ(LoadedTitles(), (Titles{"complete", "unknown genre row"}));
}

TEST_F(PlayListTest, EntriesComeInOrderWithTheirFields) {
    int32_t late = AddSong("late", ":\\Music\\late.mp3", 61000, 5, 17);
    AddSong("early", ":\\Music\\early.wav", 62000, -3);
    AddSong("middle", ":\\Music\\middle.mp3", 63000, 0);
    TPlayList list(-1);
    list.Load();
    ASSERT_EQ(list.Count(), 3);
    // Order values -3, 0 and 5 put early, middle and late in that order.
    EXPECT_EQ(list.Entry(0).Title(), "early");
    EXPECT_EQ(list.Entry(1).Title(), "middle");
    const TPlayListEntry& e = list.Entry(2);
    EXPECT_EQ(e.ID, late);
    // FileName puts the drive letter in front of the stored path.
    EXPECT_EQ(e.FileName(), "C:\\Music\\late.mp3");
    EXPECT_EQ(e.SongLen, 61000);
    EXPECT_EQ(e.Order, 5);
    EXPECT_EQ(list.Artist(2), "Ann");
    EXPECT_EQ(list.Album(2), "First");

    // The full record, built for the song that plays or is shown.
    const TPlayListAudio& a = *list.Audio(2);
    EXPECT_EQ(&a, list.Audio(2)) << "kept while it is the one asked for";
    EXPECT_EQ(a.ID, late);
    EXPECT_EQ(a.FileName, "C:\\Music\\late.mp3");
    EXPECT_EQ(a.Title, "late");
    EXPECT_EQ(a.Artist, "Ann");
    EXPECT_EQ(a.Album, "First");
    // Genre 17 names "Rock" in the library's data.
    EXPECT_EQ(a.Genre, "Rock");
    EXPECT_EQ(a.SongLen, 61000);
    EXPECT_EQ(a.Bitrate, 128);
    EXPECT_EQ(a.Channel, "Stereo");
    EXPECT_EQ(a.PlayCount, 3);
    EXPECT_DOUBLE_EQ(a.LastPlayTime, 45000.25);
    EXPECT_DOUBLE_EQ(a.AddTime, 44000.5);
    EXPECT_EQ(a.Order, 5);
    EXPECT_FALSE(a.HasChanges());
    EXPECT_NE(a.Tag, nullptr);
    EXPECT_FALSE(a.VBR);
    EXPECT_TRUE(a.Comment.empty());

    TPlayListAudio copy;
    copy.Assign(a);
    // Assign carries Order over to the copy.
    EXPECT_EQ(copy.Order, 5);
}

TEST_F(PlayListTest, ArtistAndAlbumNamesAreSharedBetweenEntries) {
    Run("INSERT INTO Artist (ID, Artist) VALUES (2, 'Bob')");
    for (int i = 0; i < 6; ++i)
        AddSong("s" + std::to_string(i), ":\\s" + std::to_string(i) + ".mp3", 60000, i, 0, 1 + i % 2);
    TPlayList list(-1);
    list.Load();
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Artist(0), "Ann");
    EXPECT_EQ(list.Artist(1), "Bob");
    // Equal data() pointers show that equal names are stored once and shared, not copied into each
    // entry.
    EXPECT_EQ(list.Artist(0).data(), list.Artist(4).data());
    EXPECT_EQ(list.Album(1).data(), list.Album(5).data());
    // Batches made apart (as the loader hands them over) still share the names.
    TPlayListBatchBuilder builder;
    TPlayListRow row;
    row.ID = 99;
    row.IDArtist = 7; // another ID, the same name
    row.Artist = "Bob";
    row.Album = "Other";
    row.Title = "late";
    row.FileName = "C:\\late.mp3";
    builder.Add(row);
    // Take hands the finished batch to Append. The list then points the new "Bob" at the name it
    // already held, although the artist ID differs.
    list.Append(builder.Take());
    ASSERT_EQ(list.Count(), 7);
    EXPECT_EQ(list.Artist(6).data(), list.Artist(1).data());
    EXPECT_EQ(list.Album(6), "Other");
    EXPECT_EQ(list.Entry(6).Title(), "late");
    EXPECT_EQ(list.Entry(6).FileName(), "C:\\late.mp3");
}

TEST_F(PlayListTest, OnlyTheWholeLibraryListLoads) {
    AddSong("a", ":\\a.mp3", 60000);
    TPlayList other(3);
    other.Load();
    // A list made with ID 3 loads nothing, even with a matching song in the library.
    EXPECT_EQ(other.Count(), 0);
}

TEST_F(PlayListTest, AFailingStatementIsLoggedAndLeavesTheListEmpty) {
    AddSong("a", ":\\a.mp3", 60000);
    // Dropping a joined table makes the statement fail. The list stays empty and the failing SQL
    // goes to the log.
    Run("DROP TABLE Genre");
    TPlayList list(-1);
    list.Load();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_NE(Log().find("FDB_ActiveSQL failed, SQL is: SELECT Song.ID, Song.Title"), std::string::npos)
        << Log();
}

TEST_F(PlayListTest, AddRemoveAndRefreshByID) {
    int32_t a = AddSong("a", ":\\a.mp3", 60000);
    int32_t b = AddSong("b", ":\\b.mp3", 60000);
    TPlayList list(-1);
    list.Load();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindIndex(b), 1);
    EXPECT_EQ(list.FindIndex(12345), -1);

    TPlayListAudio dup;
    dup.SetID(a);
    // Add refuses an ID the list already holds.
    EXPECT_FALSE(list.Add(dup));
    EXPECT_EQ(list.Count(), 2);
    TPlayListAudio fresh;
    fresh.SetID(999);
    fresh.SetFileName("C:\\new\\song.mp3");
    EXPECT_TRUE(list.Add(fresh));
    // With no title set, the display title is the file name without its folder.
    EXPECT_EQ(list.DisplayTitle(2), "song.mp3"); // the display title
    EXPECT_EQ(list.Entry(2).Order, 0);

    list.Remove(12345);
    // Removing or refreshing an unknown ID changes nothing.
    list.Refresh(12345);
    EXPECT_EQ(list.Count(), 3);

    Run("UPDATE Song SET Title = 'b renamed' WHERE ID = " + std::to_string(b));
    // Refresh reads the row again and updates both the entry and its full record.
    EXPECT_EQ(list.Refresh(b), TPlayList::rrUpdated);
    EXPECT_EQ(list.Entry(1).Title(), "b renamed");
    EXPECT_EQ(list.Audio(1)->Title, "b renamed");

    int songs = Count("Song");
    list.Remove(a);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindIndex(a), -1);
    // Remove also deletes the song row from the library.
    EXPECT_EQ(Count("Song"), songs - 1);
}

// Songs that arrive or change after the start pass the same filters as the list at start.
TEST_F(PlayListTest, LibraryChangesPassTheFiltersOfTheStart) {
    Config->Extensions = {"MP3"};
    Config->ExcludedPaths = {"\\podcasts\\"};
    int32_t kept = AddSong("kept", ":\\a.mp3", 60000);
    TPlayList list(-1);
    list.Load();
    ASSERT_EQ(list.Count(), 1);
    struct Case {
        const char* title;
        const char* path;
        int songLen;
        bool listed;
    } cases[] = {
        {"long mp3", ":\\b.mp3", 60000, true},
        {"too short", ":\\c.mp3", 10000, false},
        {"other extension", ":\\d.wav", 60000, false},
        {"excluded folder", ":\\Podcasts\\e.mp3", 60000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const int32_t id = AddSong(c.title, c.path, c.songLen);
        // AddFromLibrary runs the row through the filters the list started with, lists it only if
        // it passes, and returns whether it did.
        EXPECT_EQ(list.AddFromLibrary(id), c.listed);
        EXPECT_EQ(list.FindIndex(id) >= 0, c.listed);
    }
    EXPECT_FALSE(list.AddFromLibrary(kept)) << "already listed";
    EXPECT_EQ(list.Count(), 2);

    // A change that takes a song below the minimum length drops its entry (the library keeps
    // it); the change back lists it again.
    Run("UPDATE Song SET SongLen = 5000 WHERE ID = " + std::to_string(kept));
    // The row no longer passes, so only the entry goes (rrDropped). Once it passes again, Refresh
    // lists it again (rrAdded).
    EXPECT_EQ(list.Refresh(kept), TPlayList::rrDropped);
    EXPECT_EQ(list.FindIndex(kept), -1);
    EXPECT_EQ(Column("SELECT count(*) FROM Song WHERE ID = " + std::to_string(kept)).at(0), "1");
    Run("UPDATE Song SET SongLen = 50000 WHERE ID = " + std::to_string(kept));
    EXPECT_EQ(list.Refresh(kept), TPlayList::rrAdded);
    EXPECT_GE(list.FindIndex(kept), 0);
}

// The record of a song whose row went keeps what its entry knew, so it plays and shows on.
TEST_F(PlayListTest, TheRecordOfARemovedRowComesFromItsEntry) {
    int32_t id = AddSong("gone soon", ":\\Music\\g.mp3", 60000);
    TPlayList list(-1);
    list.Load();
    Run("DELETE FROM Song WHERE ID = " + std::to_string(id));
    // Audio still returns a record even though the song row is gone.
    TPlayListAudio* a = list.Audio(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ID, id);
    EXPECT_EQ(a->Title, "gone soon");
    EXPECT_EQ(a->FileName, "C:\\Music\\g.mp3");
    EXPECT_EQ(a->Artist, "Ann");
    EXPECT_EQ(a->SongLen, 60000);
}

namespace {

// Waits on the event loop (where the loader's hand-overs run) until `done` holds.
bool WaitEvents(const std::function<bool()>& done, int ms = 20000) {
    // Runs queued events in slices of up to 20 ms, so callbacks the loader posts can run on this
    // thread. Returns whether done held at the end.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class PlayListLoaderTest : public PlayListTest {
  protected:
    // `rows` songs in a scrambled Order, every 7th too short, every 11th in an excluded folder.
    void AddMany(int rows) {
        Run("INSERT INTO Artist (ID, Artist) VALUES (2, 'Bob')");
        // Built in SQL: i % 2 alternates the two artists, and i % 11 == 0 puts a song under
        // \Skip\. i % 7 == 0 gives 5000 ms, below the 10-second minimum. (i * 7919) % 1000
        // scrambles Order, so above 1000 rows some Order values repeat.
        Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) +
            ") INSERT INTO Song (IDArtist, IDAlbum, IDMedia, Title, Path, Genre, SongLen, [Order]) "
            "SELECT 1 + i % 2, 1, " +
            std::to_string(FMedia) +
            ", 'Title ' || i, CASE WHEN i % 11 = 0 THEN ':\\Skip\\' ELSE ':\\Music\\' END || i || '.mp3', 0, "
            "CASE WHEN i % 7 = 0 THEN 5000 ELSE 60000 END, (i * 7919) % 1000 FROM n");
    }
    // The loader is given the library's file name, not the open connection.
    std::string File() const { return LibraryDB().DBConn.Database().FileName(); }
    // One string per entry holding every listed field, so two lists compare equal only if their
    // rows and order match.
    static std::vector<std::string> Rows(const TPlayList& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) {
            const TPlayListEntry& e = list.Entry(i);
            out.push_back(std::to_string(e.ID) + "|" + std::string(e.Title()) + "|" +
                          std::string(e.FileName()) + "|" + std::string(list.Artist(i)) + "|" +
                          std::string(list.Album(i)) + "|" + std::to_string(e.SongLen) + "|" +
                          std::to_string(e.Order));
        }
        return out;
    }
};

TEST_F(PlayListLoaderTest, HandsOverTheSameListInBatches) {
    AddMany(5000);
    Config->ExcludedPaths = {"\\skip\\"};
    TPlayList whole(-1);
    whole.Load();
    ASSERT_GT(whole.Count(), 3000);

    TPlayList batched(-1);
    std::vector<size_t> sizes;
    int done = 0;
    bool ok = false;
    TPlayListLoader loader;
    loader.OnStartRow = [](const TPlayListRow&, int) { ADD_FAILURE() << "no start row was asked for"; };
    loader.OnBatch = [&](TPlayListBatch&& b) {
        EXPECT_EQ(done, 0) << "a batch after the end";
        sizes.push_back(b.Entries.size());
        // Batches are appended as they arrive. The result must equal a single Load, including the
        // order of rows with equal Order values.
        batched.Append(std::move(b));
    };
    loader.OnDone = [&](bool result) {
        ++done;
        ok = result;
    };
    loader.Start(File(), batched.Filter());
    ASSERT_TRUE(WaitEvents([&] { return done > 0; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Rows(batched), Rows(whole));
    EXPECT_GE(sizes.size(), 2u);
    // The first batch has exactly FirstBatch entries, and no batch has more than MaxBatch.
    EXPECT_EQ(sizes.front(), TPlayListLoader::FirstBatch);
    for (size_t n : sizes)
        EXPECT_LE(n, TPlayListLoader::MaxBatch);
}

TEST_F(PlayListLoaderTest, ReadsTheStartRowByItselfBeforeTheRest) {
    AddMany(3000);
    TPlayList whole(-1);
    whole.Load();
    struct Case {
        int offset, index;
    } cases[] = {{1234, 1234}, {0, 0}, {999999, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<std::pair<int32_t, int>> starts;
        int batches = 0, done = 0;
        TPlayListLoader loader;
        loader.OnStartRow = [&](const TPlayListRow& row, int index) {
            // The start row is reported before any batch, together with its index in the whole
            // ordered list.
            EXPECT_EQ(batches, 0);
            starts.emplace_back(row.ID, index);
        };
        loader.OnBatch = [&](TPlayListBatch&&) { ++batches; };
        loader.OnDone = [&](bool) { ++done; };
        loader.Start(File(), whole.Filter(), c.offset);
        ASSERT_TRUE(WaitEvents([&] { return done > 0; }));
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0], std::make_pair(whole.Entry(c.index).ID, c.index));
    }
}

TEST_F(PlayListLoaderTest, NothingIsReportedAfterStopAndAnUnreadableLibraryEndsAtOnce) {
    // Enough rows that loading is still going on when Stop is called.
    AddMany(20000);
    int batches = 0, done = 0;
    {
        TPlayListLoader loader;
        loader.OnBatch = [&](TPlayListBatch&&) { ++batches; };
        loader.OnDone = [&](bool) { ++done; };
        loader.Start(File(), TPlayList(-1).Filter());
        ASSERT_TRUE(WaitEvents([&] { return batches > 0; }));
        // After Stop, callbacks already posted must reach neither OnBatch nor OnDone, and Started
        // is false.
        loader.Stop();
        EXPECT_FALSE(loader.Started());
    }
    const int seen = batches;
    WaitEvents([] { return false; }, 300); // whatever was queued runs now, and must not report
    EXPECT_EQ(batches, seen);
    EXPECT_EQ(done, 0);

    TPlayListLoader broken;
    bool ok = true;
    broken.OnBatch = [&](TPlayListBatch&&) { ADD_FAILURE() << "rows from no library"; };
    broken.OnDone = [&](bool result) {
        ok = result;
        ++done;
    };
    // A missing database file must end with OnDone(false), no batches and a log message.
    broken.Start(Tmp / "app/missing.mdb", TPlayList(-1).Filter());
    ASSERT_TRUE(WaitEvents([&] { return done > 0; }));
    EXPECT_FALSE(ok);
    EXPECT_NE(Log().find("The play list could not be read"), std::string::npos) << Log();
}

} // namespace
