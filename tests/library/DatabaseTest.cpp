// The library database on a real SQLite file: the connection, the per-song
// operations and the quoting round trip, through the public operations.
#include "AudioFiles.h"
#include "LibraryFixture.h"
#include "library/UAudio.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <random>

namespace {
// A record of a file on drive C: with the given tag texts, inserted with DB_AddAudio.
std::unique_ptr<TAudio> AddSong(const TempDir& tmp, const std::string& name, const std::string& title,
                                const std::string& artist, const std::string& album,
                                const std::string& genre = "") {
    tmp.write("C/" + name, WavBytes(10));
    auto a = std::make_unique<TAudio>();
    a->FileName = "C:\\" + name;
    a->ID = -1;
    a->Title = title;
    a->Artist = artist;
    a->Album = album;
    a->Genre = genre;
    a->Year = 1999;
    a->SongLen = 12345;
    a->LastPlayTime = -1.0;
    EXPECT_TRUE(DB_AddAudio(*a));
    return a;
}

std::unique_ptr<TAudio> FindByPath(const std::string& fileName) {
    auto a = std::make_unique<TAudio>();
    a->ID = -1;
    a->FileName = fileName;
    return DB_GetAudio(*a) ? std::move(a) : nullptr;
}

int32_t AlbumOwner(const std::string& album) {
    TQuery& q = LibraryDB().QueryAllSearch;
    FDB_ActiveSQL("SELECT IDArtist FROM Album WHERE Album = " + DB_SQLStr(album), q);
    return q.AsInteger(0);
}
} // namespace

TEST_F(LibraryTest, NewLibraryHasTheGenresIncludingTheEmptyOne) {
    EXPECT_EQ(Count("Genre"), 149);
    EXPECT_EQ(DB_GetGenreID("Blues"), 0);
    EXPECT_EQ(DB_GetGenreID("synthpop"), 147); // without regard to case
    EXPECT_EQ(Column("SELECT [ID] FROM [Genre] WHERE [Name] = ''"), std::vector<std::string>{"-1"});
    EXPECT_EQ(Column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    // The file was created at the program's folder and survives a reopen as it is.
    DB_CloseLibrary();
    ASSERT_TRUE(DB_OpenLibrary());
    EXPECT_EQ(Count("Genre"), 149);
    EXPECT_EQ(Count("Media"), 1);
}

TEST_F(LibraryTest, AFileThatIsNoLibraryIsNeverTouched) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string plainSqlite;
    {
        // A real SQLite database without the library's tables.
        TSQLiteDatabase other;
        other.Open(Tmp / "other.db", TSQLiteDatabase::omCreate);
        other.Exec("CREATE TABLE Notes (x TEXT); INSERT INTO Notes VALUES ('keep me')");
        other.Close();
        plainSqlite = Tmp.read("other.db");
    }
    const Case cases[] = {
        {"text", "Standard Jet DB\n this is not a SQLite file, but the user's data"},
        {"other database", plainSqlite},
        {"truncated header", std::string("SQLite format 3\0", 16) + std::string(50, '\x01')},
    };
    // Said on screen once per opening, whatever the statements that fail afterwards.
    std::vector<std::string> boxes;
    plat::SetMessageBoxHandler([&](const std::string& text, const std::string&, int) {
        boxes.push_back(text);
        return plat::IDOK;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        DB_CloseLibrary();
        std::filesystem::remove(Tmp / "app/log.txt");
        std::filesystem::remove(Tmp / "app/Quelora.mdb-wal");
        std::filesystem::remove(Tmp / "app/Quelora.mdb-shm");
        Tmp.write("app/Quelora.mdb", c.bytes);
        EXPECT_FALSE(DB_OpenLibrary());
        EXPECT_FALSE(DB_Available());
        EXPECT_NE(Log().find("the library is unavailable"), std::string::npos) << Log();
        // Statements fail and are logged; lookups end with an error, DB_GetAudio with false.
        auto a = std::make_unique<TAudio>();
        a->ID = 1;
        EXPECT_FALSE(DB_GetAudio(*a));
        EXPECT_THROW(DB_GetArtistID("x"), EDatabaseError);
        EXPECT_NE(Log().find("DB_GetAudio failed, sql = [SELECT TOP 1 [Song].*"), std::string::npos);
        EXPECT_NE(
            Log().find("FDB_ActiveSQL failed, SQL is: SELECT TOP 1 [ID] from [Artist] WHERE [Artist] = 'x'"),
            std::string::npos);
        EXPECT_EQ(Tmp.read("app/Quelora.mdb"), c.bytes);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(Tmp / "app/Quelora.mdb"), std::string::npos) << boxes[0];
    }
    plat::SetMessageBoxHandler(nullptr);
}

TEST_F(LibraryTest, AddFindUpdateDelete) {
    auto a = AddSong(Tmp, "a.wav", "Title", "Artist", "Album", "Rock");
    EXPECT_EQ(a->DBState, asNew);
    EXPECT_GT(a->ID, 0);
    EXPECT_NEAR(a->AddTime, plat::Now(), 1.0 / 24);

    // By ID, by drive and path, and with the drive letter in lower case.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        std::unique_ptr<TAudio> b;
        if (way == 0) {
            b = std::make_unique<TAudio>();
            b->ID = a->ID;
            ASSERT_TRUE(DB_GetAudio(*b));
        } else {
            b = FindByPath(way == 1 ? "C:\\a.wav" : "c:\\A.WAV");
            ASSERT_TRUE(b);
        }
        EXPECT_EQ(b->ID, a->ID);
        EXPECT_EQ(b->FileName, "C:\\a.wav");
        EXPECT_EQ(b->Title, "Title");
        EXPECT_EQ(b->Artist, "Artist");
        EXPECT_EQ(b->Album, "Album");
        EXPECT_EQ(b->Genre, "Rock");
        EXPECT_EQ(b->Year, 1999);
        EXPECT_EQ(b->SongLen, 12345);
        EXPECT_EQ(b->LastPlayTime, -1.0);
        EXPECT_EQ(b->LastModifyTime, plat::FileAge("C:\\a.wav"));
        EXPECT_NEAR(b->AddTime, a->AddTime, 1e-9); // stored with 15 significant digits
    }

    // An update that moves the song to another artist and album drops the unused old rows.
    a->SetArtist("Other");
    a->SetAlbum("Second");
    a->SetTitle("New title");
    DB_UpdateAudio(*a);
    auto c = FindByPath("C:\\a.wav");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Title, "New title");
    EXPECT_EQ(c->Artist, "Other");
    EXPECT_EQ(Column("SELECT Artist FROM Artist"), std::vector<std::string>{"Other"});
    EXPECT_EQ(Column("SELECT Album FROM Album"), std::vector<std::string>{"Second"});

    c->Delete();
    EXPECT_EQ(c->DBState, asDeleted);
    EXPECT_FALSE(FindByPath("C:\\a.wav"));
    EXPECT_EQ(Count("Artist"), 0);
    EXPECT_EQ(Count("Album"), 0);
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}

TEST_F(LibraryTest, SongsWithoutAKnownGenreStayVisibleAndAreNotAddedTwice) {
    auto a = AddSong(Tmp, "a.wav", "A", "X", "Y", "");
    auto b = AddSong(Tmp, "b.wav", "B", "X", "Y", "No Such Genre");
    EXPECT_EQ(Column("SELECT Genre FROM Song ORDER BY ID"), (std::vector<std::string>{"-1", "-1"}));
    auto fa = FindByPath("C:\\a.wav");
    ASSERT_TRUE(fa);
    EXPECT_EQ(fa->Genre, "");
    // The refresh finds the row again instead of inserting the file once more.
    TAudio again("C:\\a.wav");
    EXPECT_EQ(again.ID, a->ID);
    EXPECT_EQ(Count("Song"), 2);
}

TEST_F(LibraryTest, InnerJoinsHideSongsWhoseRowsAreMissing) {
    const char* removals[] = {"DELETE FROM Artist", "DELETE FROM Album", "DELETE FROM Media",
                              "UPDATE Song SET Genre = 5000"};
    for (const char* removal : removals) {
        SCOPED_TRACE(removal);
        FDB_ExcSQL("DELETE FROM Song", LibraryDB().QueryModify);
        DB_RegisterMedia();
        AddSong(Tmp, "a.wav", "A", "X", "Y", "Pop");
        ASSERT_TRUE(FindByPath("C:\\a.wav"));
        FDB_ExcSQL(removal, LibraryDB().QueryModify);
        EXPECT_FALSE(FindByPath("C:\\a.wav"));
    }
}

TEST_F(LibraryTest, AlbumOfSeveralArtistsBelongsToVariousArtists) {
    auto a = AddSong(Tmp, "a.wav", "A", "First", "Shared");
    int32_t first = DB_FindArtistID("First");
    EXPECT_EQ(AlbumOwner("Shared"), first);
    EXPECT_EQ(DB_FindArtistID("Various Artists"), -1);

    auto b = AddSong(Tmp, "b.wav", "B", "Second", "Shared");
    int32_t va = DB_FindArtistID("Various Artists");
    ASSERT_NE(va, -1);
    EXPECT_EQ(AlbumOwner("Shared"), va);
    EXPECT_EQ(Column("SELECT Comment FROM Artist WHERE ID = " + std::to_string(va)),
              std::vector<std::string>{""});

    AddSong(Tmp, "c.wav", "C", "Third", "shared"); // album names compare without case
    EXPECT_EQ(AlbumOwner("Shared"), va);
    EXPECT_EQ(Count("Album"), 1);
    EXPECT_EQ(Column("SELECT count(*) FROM Artist WHERE Artist = 'Various Artists'"),
              std::vector<std::string>{"1"});

    // Deleting songs removes their artists, never Various Artists, and the album with its last song.
    a->Delete();
    EXPECT_EQ(DB_FindArtistID("First"), -1);
    DB_DeleteArtistIfUnused("Various Artists");
    EXPECT_EQ(DB_FindArtistID("Various Artists"), va);
    b->Delete();
    EXPECT_NE(DB_FindAlbumID("Shared"), -1);
    FindByPath("C:\\c.wav")->Delete();
    EXPECT_EQ(DB_FindAlbumID("Shared"), -1);
}

TEST_F(LibraryTest, ShortPathsAndMissingFiles) {
    auto root = std::make_unique<TAudio>();
    root->ID = -1;
    root->FileName = "C:\\";
    root->LastPlayTime = -1;
    // A folder has no last-write time as a file: nothing is inserted.
    EXPECT_FALSE(DB_AddAudio(*root));
    EXPECT_NE(Log().find("DB_AddAudio: C:\\is not exist."), std::string::npos) << Log();
    EXPECT_EQ(Count("Song"), 0);

    // A name of three bytes keeps no path at all.
    Tmp.write("C/x", "x");
    auto shortName = std::make_unique<TAudio>();
    shortName->ID = -1;
    shortName->FileName = "C:x";
    shortName->LastPlayTime = -1;
    EXPECT_TRUE(DB_AddAudio(*shortName));
    EXPECT_EQ(Column("SELECT Path FROM Song"), std::vector<std::string>{""});

    // Nothing to look for: the statement ends in "WHERE ", fails, and both lines are logged.
    auto none = std::make_unique<TAudio>();
    none->ID = -1;
    EXPECT_FALSE(DB_GetAudio(*none));
    EXPECT_NE(Log().find("FDB_ActiveSQL failed, SQL is: SELECT TOP 1 [Song].*"), std::string::npos);
    EXPECT_NE(Log().find("[Media].[ID]) WHERE ]"), std::string::npos) << Log();
}

namespace {
std::string RandomBytes(std::mt19937& rng, bool gbk) {
    static const std::string specials = {'\'', '"', '\\', '\0', '%', '_', '[', ']', ' ', ':'};
    std::uniform_int_distribution<int> len(0, 40), pick(0, 9), byte(0, 255);
    std::string s;
    int n = len(rng);
    for (int i = 0; i < n; ++i) {
        int p = pick(rng);
        if (p < 3) {
            s += specials[static_cast<size_t>(byte(rng)) % specials.size()];
        } else if (p < 6 || !gbk) {
            s += static_cast<char>(gbk ? byte(rng) % 0x80 : byte(rng));
        } else {
            // A GB2312 hanzi of the rows that are full: lead 0xB0-0xD6, second byte 0xA1-0xFE.
            s += static_cast<char>(0xB0 + byte(rng) % 0x27);
            s += static_cast<char>(0xA1 + byte(rng) % 0x5E);
        }
    }
    return s;
}

std::string NulAsSpace(std::string s) {
    for (char& c : s)
        if (c == '\0') c = ' ';
    return s;
}
} // namespace

TEST_F(LibraryTest, QuotingRoundTrip) {
    for (int cp : {plat::CP_UTF8, plat::CP_GBK}) {
        SCOPED_TRACE(cp);
        plat::SetAnsiCodePage(cp);
        std::mt19937 rng(cp);
        for (int i = 0; i < 150; ++i) {
            std::string title = RandomBytes(rng, cp == plat::CP_GBK);
            std::string artist = RandomBytes(rng, cp == plat::CP_GBK);
            std::string album = RandomBytes(rng, cp == plat::CP_GBK);
            std::string name = std::to_string(cp) + "-" + std::to_string(i) + ".wav";
            auto a = AddSong(Tmp, name, title, artist, album);
            auto b = std::make_unique<TAudio>();
            b->ID = a->ID;
            ASSERT_TRUE(DB_GetAudio(*b)) << i;
            EXPECT_EQ(b->Title, NulAsSpace(title)) << i;
            // Artists and albums are one row per name compared without regard to case,
            // so an earlier name differing only in case may be the one found.
            EXPECT_EQ(plat::LowerAscii(b->Artist), plat::LowerAscii(NulAsSpace(artist))) << i;
            EXPECT_EQ(plat::LowerAscii(b->Album), plat::LowerAscii(NulAsSpace(album))) << i;
            EXPECT_EQ(b->FileName, "C:\\" + name);
        }
    }
    plat::SetAnsiCodePage(plat::CP_UTF8);
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}

TEST_F(LibraryTest, DoubleByteEdgesIn936) {
    plat::SetAnsiCodePage(plat::CP_GBK);
    struct Case {
        std::string title;
        std::string stored;
    };
    const Case cases[] = {
        {"\xB0\xA1'", "\xB0\xA1'"},
        // The lone lead byte is completed with 0xA1 and stored as that character.
        {"abc\xB0", "abc\xB0\xA1"},
        // A quote taken as a second byte: the pair is no character, it becomes one '?',
        // and the literal stays whole (no failing statement).
        {"x\x81'y", "x?y"},
        {std::string("\xB0\xA1\0z", 4), "\xB0\xA1 z"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.title));
        auto a = AddSong(Tmp, "g" + std::to_string(i++) + ".wav", c.title, c.title, c.title);
        auto b = std::make_unique<TAudio>();
        b->ID = a->ID;
        ASSERT_TRUE(DB_GetAudio(*b));
        EXPECT_EQ(b->Title, c.stored);
        EXPECT_EQ(b->Artist, c.stored);
    }
    plat::SetAnsiCodePage(plat::CP_UTF8);
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}
