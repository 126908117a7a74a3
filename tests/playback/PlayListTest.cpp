// The play list on a real library database: the statement, the three filters, the
// fields of an entry, and the changes that arrive by song ID.
#include "../library/LibraryFixture.h"

#include "core/UConfig.h"
#include "playback/UPlayList.h"

#include <gtest/gtest.h>

namespace {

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
        FMedia = std::stoi(Column("SELECT ID FROM Media WHERE Letter = 2").at(0));
    }
    void TearDown() override {
        Config = nullptr;
        FConfig.reset();
        LibraryTest::TearDown();
    }
    static void Run(const std::string& sql) { FDB_ExcSQL(sql, LibraryDB().QueryModify); }
    // Adds a song row (path without its drive letter) and returns its ID.
    int32_t AddSong(const std::string& title, const std::string& path, int songLen, int order = 0,
                    int genre = 0, int artist = 1, int album = 1, int media = 0) {
        Run("INSERT INTO Song (IDArtist, IDAlbum, IDMedia, Title, Path, Genre, SongLen, [Order], PlayCount, "
            "LastPlayTime, AddTime, Bitrate, Channel) VALUES (" +
            std::to_string(artist) + ", " + std::to_string(album) + ", " +
            std::to_string(media ? media : FMedia) + ", " + DB_SQLStr(title) + ", " + DB_SQLStr(path) + ", " +
            std::to_string(genre) + ", " + std::to_string(songLen) + ", " + std::to_string(order) +
            ", 3, 45000.25, 44000.5, 128, 'Stereo')");
        return std::stoi(Column("SELECT max(ID) FROM Song").at(0));
    }
    std::vector<std::string> LoadedTitles() {
        TPlayList list(-1);
        list.Load();
        std::vector<std::string> out;
        for (auto& item : list.Items)
            out.push_back(item.Text);
        return out;
    }
    std::unique_ptr<TConfig> FConfig;
    int FMedia = 0;
};

using Titles = std::vector<std::string>;

} // namespace

TEST_F(PlayListTest, StatementText) {
    EXPECT_EQ(
        PlayListSQL(),
        "SELECT Song.*, Artist.Artist, Album.Album, Genre.Name, Media.Letter FROM ((((Song INNER JOIN Artist "
        "ON Song.IDArtist = Artist.ID) INNER JOIN Album ON Song.IDAlbum = Album.ID) INNER JOIN Genre ON "
        "Song.Genre = Genre.ID) INNER JOIN Media ON Song.IDMedia = Media.ID) WHERE Song.SongLen > 10000 "
        "Order "
        "by [Song.Order]");
    Config->Extensions = {"MP3", "WAV"};
    Config->AudioLen = 3;
    EXPECT_EQ(BuildExtFilter(), " Song.Path LIKE \"%.MP3\" OR Song.Path LIKE \"%.WAV\"");
    const std::string sql = PlayListSQL();
    EXPECT_NE(
        sql.find(" WHERE Song.SongLen > 3000 AND (  Song.Path LIKE \"%.MP3\" OR Song.Path LIKE \"%.WAV\" ) "
                 "Order by [Song.Order]"),
        std::string::npos)
        << sql;
}

TEST_F(PlayListTest, MinimumLengthIsExclusive) {
    AddSong("exactly", ":\\a.mp3", 10000);
    AddSong("longer", ":\\b.mp3", 10001);
    AddSong("unknown", ":\\c.mp3", -1);
    EXPECT_EQ(LoadedTitles(), Titles{"longer"});
}

TEST_F(PlayListTest, ExtensionFilterIgnoresCase) {
    AddSong("mp3", ":\\a.mp3", 60000);
    AddSong("MP3", ":\\b.MP3", 60000);
    AddSong("wav", ":\\c.wav", 60000);
    AddSong("wma", ":\\d.wma", 60000);
    AddSong("mp3 inside", ":\\e.mp3.ape", 60000);
    EXPECT_EQ(LoadedTitles().size(), 5u);
    Config->Extensions = {"MP3"};
    EXPECT_EQ(LoadedTitles(), (Titles{"mp3", "MP3"}));
    Config->Extensions = {"wav", "WMA"};
    EXPECT_EQ(LoadedTitles(), (Titles{"wav", "wma"}));
}

TEST_F(PlayListTest, ExcludedFoldersMatchAnywhereInAnyCase) {
    AddSong("my music", ":\\My Music\\a.mp3", 60000);
    AddSong("upper", ":\\MUSIC\\b.mp3", 60000);
    AddSong("songs", ":\\Songs\\c.mp3", 60000);
    Config->ExcludedPaths = {"", "music"};
    EXPECT_EQ(LoadedTitles(), Titles{"songs"});
    Config->ExcludedPaths = {"c:\\songs"};
    EXPECT_EQ(LoadedTitles(), (Titles{"my music", "upper"}));
    Config->ExcludedPaths = {"music"};
    EXPECT_TRUE(IsExcludedPath("D:\\My Music\\a.mp3"));
    EXPECT_FALSE(IsExcludedPath("D:\\Mu sic\\a.mp3"));
}

TEST_F(PlayListTest, ExcludedTextNeverMatchesInsideADoubleByteCharacter) {
    plat::SetAnsiCodePage(plat::CP_GBK);
    Config->ExcludedPaths = {"mx"};
    // 0xB0 0x4D is one character whose second byte reads as 'M'.
    EXPECT_FALSE(IsExcludedPath("C:\\\xB0\x4Dx.mp3"));
    EXPECT_TRUE(IsExcludedPath("C:\\\xB0\xA1Mx.mp3"));
}

TEST_F(PlayListTest, SongsWithoutTheirJoinedRowsAreNotListed) {
    AddSong("complete", ":\\a.mp3", 60000);
    AddSong("no genre", ":\\b.mp3", 60000, 0, 999);
    AddSong("no artist", ":\\c.mp3", 60000, 0, 0, 77);
    AddSong("no album", ":\\d.mp3", 60000, 0, 0, 1, 77);
    AddSong("no media", ":\\e.mp3", 60000, 0, 0, 1, 1, 77);
    AddSong("unknown genre row", ":\\f.mp3", 60000, 0, -1);
    EXPECT_EQ(LoadedTitles(), (Titles{"complete", "unknown genre row"}));
}

TEST_F(PlayListTest, EntriesComeInOrderWithTheirFields) {
    int32_t late = AddSong("late", ":\\Music\\late.mp3", 61000, 5, 17);
    AddSong("early", ":\\Music\\early.wav", 62000, -3);
    AddSong("middle", ":\\Music\\middle.mp3", 63000, 0);
    TPlayList list(-1);
    list.Load();
    ASSERT_EQ(list.Items.size(), 3u);
    EXPECT_EQ(list.Items[0].Text, "early");
    EXPECT_EQ(list.Items[1].Text, "middle");
    const TPlayListAudio& a = *list.Items[2].Audio;
    EXPECT_EQ(a.ID, late);
    EXPECT_EQ(a.FileName, "C:\\Music\\late.mp3");
    EXPECT_EQ(a.Title, "late");
    EXPECT_EQ(a.Artist, "Ann");
    EXPECT_EQ(a.Album, "First");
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
    EXPECT_EQ(copy.Order, 5);
}

TEST_F(PlayListTest, OnlyTheWholeLibraryListLoads) {
    AddSong("a", ":\\a.mp3", 60000);
    TPlayList other(3);
    other.Load();
    EXPECT_TRUE(other.Items.empty());
}

TEST_F(PlayListTest, AFailingStatementIsLoggedAndLeavesTheListEmpty) {
    AddSong("a", ":\\a.mp3", 60000);
    Run("DROP TABLE Genre");
    TPlayList list(-1);
    list.Load();
    EXPECT_TRUE(list.Items.empty());
    EXPECT_NE(Log().find("FDB_ActiveSQL failed, SQL is: SELECT Song.*"), std::string::npos) << Log();
}

TEST_F(PlayListTest, AddRemoveAndRefreshByID) {
    int32_t a = AddSong("a", ":\\a.mp3", 60000);
    int32_t b = AddSong("b", ":\\b.mp3", 60000);
    TPlayList list(-1);
    list.Load();
    ASSERT_EQ(list.Items.size(), 2u);
    EXPECT_EQ(list.FindIndex(b), 1);
    EXPECT_EQ(list.FindIndex(12345), -1);

    auto dup = std::make_unique<TPlayListAudio>();
    dup->SetID(a);
    EXPECT_FALSE(list.Add(std::move(dup)));
    EXPECT_EQ(list.Items.size(), 2u);
    auto fresh = std::make_unique<TPlayListAudio>();
    fresh->SetID(999);
    fresh->SetFileName("C:\\new\\song.mp3");
    EXPECT_TRUE(list.Add(std::move(fresh)));
    EXPECT_EQ(list.Items.back().Text, "song.mp3"); // the display title
    EXPECT_EQ(list.Items.back().Audio->Order, 0);

    list.Remove(12345);
    list.Refresh(12345);
    EXPECT_EQ(list.Items.size(), 3u);

    Run("UPDATE Song SET Title = 'b renamed' WHERE ID = " + std::to_string(b));
    list.Refresh(b);
    EXPECT_EQ(list.Items[1].Audio->Title, "b renamed");

    int songs = Count("Song");
    list.Remove(a);
    EXPECT_EQ(list.Items.size(), 2u);
    EXPECT_EQ(list.FindIndex(a), -1);
    EXPECT_EQ(Count("Song"), songs - 1);
}
