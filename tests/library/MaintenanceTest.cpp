// Library-wide passes: volumes, the sweep of missing songs, unused rows, clearing.
#include "AudioFiles.h"
#include "LibraryFixture.h"
#include "library/UAudio.h"

namespace {
// Writes a small WAV under C/, adds it as C:\name with the given artist and album, and returns the
// ID the audio holds after DB_AddAudio, which later checks use as the Song row ID.
int32_t Add(const TempDir& tmp, const std::string& name, const std::string& artist,
            const std::string& album) {
    tmp.write("C/" + name, WavBytes(10));
    TAudio a;
    a.FileName = "C:\\" + name;
    a.ID = -1;
    a.Artist = artist;
    a.Album = album;
    a.LastPlayTime = -1;
    EXPECT_TRUE(DB_AddAudio(a));
    return a.ID;
}

// Builds a ready, configured fixed-drive entry for plat::SetDriveTable, mirroring the C: entry in
// the fixture.
plat::TDrive FixedDrive(char letter, const std::string& root) {
    plat::TDrive d;
    d.Letter = letter;
    d.NativeRoot = root;
    d.Type = plat::DRIVE_FIXED;
    d.Configured = true;
    return d;
}
} // namespace

// Letter is stored as a number counted from A: C: is 2, D: is 3, E: is 4; in both cases here the
// label equals the root folder's name.
TEST_F(LibraryTest, RegisterMediaKeepsAVolumeByItsSerialNumber) {
    TQuery& q = LibraryDB().QueryAllSearch;
    FDB_ActiveSQL("SELECT ID, SN, Type, Label, Letter FROM Media", q);
    ASSERT_EQ(q.RecordCount(), 1);
    int32_t id = q.AsInteger(0);
    std::string sn = q.AsString(1);
    EXPECT_EQ(q.AsInteger(2), plat::DRIVE_FIXED);
    EXPECT_EQ(q.AsString(3), "C");
    EXPECT_EQ(q.AsInteger(4), 2);
    int32_t song = Add(Tmp, "a.wav", "X", "Y");

    // The same volume under E:, and a new one with a quote in its label under D:.
    std::filesystem::create_directories(Tmp / "Bob's");
    // E: points at the same folder as C:, so it is the same volume: its row keeps ID and SN and
    // only Letter moves from 2 to 4, while D: gets a second row.
    plat::SetDriveTable({FixedDrive('D', Tmp / "Bob's"), FixedDrive('E', Tmp / "C")});
    DB_RegisterMedia();
    FDB_ActiveSQL("SELECT ID, SN, Label, Letter FROM Media ORDER BY ID", q);
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.AsInteger(0), id);
    EXPECT_EQ(q.AsString(1), sn);
    EXPECT_EQ(q.AsInteger(3), 4);
    q.Next();
    EXPECT_EQ(q.AsString(2), "Bob's");
    EXPECT_EQ(q.AsInteger(3), 3);
    // Its songs are found under the new letter.
    TAudio a(song);
    // The stored path has no drive letter, so loading the song rebuilds it from the volume's
    // current Letter.
    EXPECT_EQ(a.FileName, "E:\\a.wav");

    // A volume that is gone keeps its row as it was.
    plat::SetDriveTable({FixedDrive('D', Tmp / "Bob's")});
    DB_RegisterMedia();
    EXPECT_EQ(Column("SELECT Letter FROM Media ORDER BY ID"), (std::vector<std::string>{"4", "3"}));
    // Any failed statement would be logged; the quote in "Bob's" must reach SQL doubled.
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}

// C: is left out of the new drive table, so after clearing only D: (Letter 3) is registered again.
TEST_F(LibraryTest, ClearLibraryKeepsGenresAndRegistersReadyVolumes) {
    Add(Tmp, "a.wav", "X", "Y");
    std::filesystem::create_directories(Tmp / "D");
    plat::SetDriveTable({FixedDrive('D', Tmp / "D")});
    DB_RegisterMedia();
    EXPECT_EQ(Count("Media"), 2);
    DB_ClearLibrary();
    EXPECT_EQ(Count("Song"), 0);
    EXPECT_EQ(Count("Artist"), 0);
    EXPECT_EQ(Count("Album"), 0);
    EXPECT_EQ(Column("SELECT Letter FROM Media"), std::vector<std::string>{"3"});
    EXPECT_EQ(Count("Genre"), 149);
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}

// Two artists on one album add a Various Artists row; with Nobody that makes four artists, and
// Album row 'Empty' has no songs.
TEST_F(LibraryTest, DeleteUnusedRowsRemovesEveryUnusedRowIncludingVariousArtists) {
    Add(Tmp, "a.wav", "A", "Shared");
    Add(Tmp, "b.wav", "B", "Shared"); // makes Various Artists
    DB_GetArtistID("Nobody");
    FDB_ExcSQL("INSERT INTO Album (IDArtist, Album) VALUES (1, 'Empty')", LibraryDB().QueryModify);
    DB_DeleteUnusedRows("Song"); // not a table this pass handles
    DB_DeleteUnusedRows("artist");
    // Neither "Song" nor lower-case "artist" removed anything: only the exact table names are
    // handled.
    EXPECT_EQ(Count("Artist"), 4);
    DB_DeleteUnusedRows("Artist");
    EXPECT_EQ(Column("SELECT Artist FROM Artist ORDER BY ID"), (std::vector<std::string>{"A", "B"}));
    DB_DeleteUnusedRows("Album");
    EXPECT_EQ(Column("SELECT Album FROM Album"), std::vector<std::string>{"Shared"});
}

// Every song is marked missing, then only keep is marked present again; the value 7 leaves its
// mark unchanged.
TEST_F(LibraryTest, RemoveMissingAudiosAnnouncesEachOnceThenDeletes) {
    int32_t keep = Add(Tmp, "keep.wav", "Keep", "Kept");
    int32_t gone1 = Add(Tmp, "gone1.wav", "Gone", "Lost");
    int32_t gone2 = Add(Tmp, "gone2.wav", "Gone", "Lost");
    DB_ClearExistFlags();
    DB_SetExist(keep, 1);
    DB_SetExist(keep, 7); // not 0 or 1: nothing
    // A receiver that runs statements of its own, as the play list does.
    std::vector<std::string> seenTitles;
    // The handler deletes the song and reads it while the sweep is running, so the sweep must stay
    // correct when a listener runs its own statements.
    Events.Add([&](int32_t id, uint8_t) {
        TAudio a(id);
        a.Delete();
        seenTitles.push_back(a.FileName);
    });
    DB_RemoveMissingAudios();
    std::vector<std::pair<int32_t, uint8_t>> expected{{gone1, 1}, {gone2, 1}};
    EXPECT_EQ(Received, expected);
    EXPECT_EQ(seenTitles, (std::vector<std::string>{"C:\\gone1.wav", "C:\\gone2.wav"}));
    EXPECT_EQ(Column("SELECT ID FROM Song"), std::vector<std::string>{std::to_string(keep)});
    EXPECT_EQ(Column("SELECT Artist FROM Artist"), std::vector<std::string>{"Keep"});
    EXPECT_EQ(Column("SELECT Album FROM Album"), std::vector<std::string>{"Kept"});

    // Nothing missing: no events, and unused rows still go.
    Received.clear();
    // An artist with no songs, to show the sweep also removes unused rows when no song is missing.
    DB_GetArtistID("Unused");
    DB_RemoveMissingAudios();
    EXPECT_TRUE(Received.empty());
    EXPECT_EQ(DB_FindArtistID("Unused"), -1);
    EXPECT_EQ(Count("Song"), 1);
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}
