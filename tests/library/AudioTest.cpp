// The song record on real files and a real library: Load's three outcomes,
// Commit, the setters and their flags.
#include "AudioFiles.h"
#include "LibraryFixture.h"
#include "library/UAudio.h"
#include "platform/Files.h"

#include <chrono>
#include <sys/stat.h>

namespace {
// Moves a file's last write by `seconds` (packed date-times count in steps of two seconds).
void Touch(const std::string& native, int seconds) {
    auto t = std::filesystem::last_write_time(native);
    std::filesystem::last_write_time(native, t + std::chrono::seconds(seconds));
}

int32_t ExistOf(int32_t id) {
    TQuery& q = LibraryDB().QueryAllSearch;
    FDB_ActiveSQL("SELECT Exist FROM Song WHERE ID = " + std::to_string(id), q);
    return q.AsInteger(0);
}
} // namespace

TEST_F(LibraryTest, CreateFromFileInsertsFindsAndRereads) {
    Tmp.write("C/s.mp3", Mp3Bytes(40, "Song", "Band", "Record", "1999", 17, 5));
    TAudio a("C:\\s.mp3");
    EXPECT_EQ(a.DBState, asNew);
    EXPECT_GT(a.ID, 0);
    EXPECT_EQ(a.Title, "Song");
    EXPECT_EQ(a.Artist, "Band");
    EXPECT_EQ(a.Album, "Record");
    EXPECT_EQ(a.Genre, "Rock");
    EXPECT_EQ(a.Year, 1999);
    EXPECT_EQ(a.Track, -1); // only an ID3v1 tag: its track fills a 0, never the -1 of a new record
    EXPECT_EQ(a.SampleRate, 44100);
    EXPECT_EQ(a.PlayCount, 0);
    EXPECT_NEAR(a.AddTime, plat::Now(), 1.0 / 24);
    EXPECT_FALSE(a.HasChanges());
    ASSERT_TRUE(a.Tag);

    // Found again, tags not read, only Exist written.
    DB_ClearExistFlags();
    TAudio b("C:\\s.mp3");
    EXPECT_EQ(b.DBState, asUnchanged);
    EXPECT_EQ(b.ID, a.ID);
    EXPECT_EQ(b.Title, "Song");
    EXPECT_EQ(ExistOf(a.ID), 1);
    EXPECT_EQ(Count("Song"), 1);

    // Modified since: re-read and rewritten, then unchanged again.
    Tmp.write("C/s.mp3", Mp3Bytes(40, "Second", "Band", "Record", "2001", 17, 5));
    Touch(Tmp / "C/s.mp3", 10);
    DB_ClearExistFlags();
    TAudio c("C:\\s.mp3");
    EXPECT_EQ(c.DBState, asUpdated);
    EXPECT_EQ(c.ID, a.ID);
    EXPECT_EQ(c.Title, "Second");
    EXPECT_EQ(c.Year, 2001);
    EXPECT_EQ(c.LastModifyTime, plat::FileAge("C:\\s.mp3"));
    EXPECT_EQ(ExistOf(a.ID), 1);
    EXPECT_EQ(TAudio("C:\\s.mp3").DBState, asUnchanged);
    EXPECT_EQ(TAudio(a.ID).Title, "Second");

    // A file whose tag went away loses the old values rather than keeping them.
    Tmp.write("C/s.mp3", Mp3Bytes(40));
    Touch(Tmp / "C/s.mp3", 20);
    TAudio d("C:\\s.mp3");
    EXPECT_EQ(d.DBState, asUpdated);
    EXPECT_EQ(d.Title, "");
    EXPECT_EQ(d.Year, -1);
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}

TEST_F(LibraryTest, RowWhoseFileIsGone) {
    Tmp.write("C/w.wav", WavBytes(1500));
    int32_t id = TAudio("C:\\w.wav").ID;
    std::filesystem::remove(Tmp / "C/w.wav");
    TAudio a(id);
    EXPECT_EQ(a.DBState, asUnchanged);
    EXPECT_EQ(a.FileName, "C:\\w.wav");
    EXPECT_EQ(a.SongLen, 1500);
    EXPECT_EQ(ExistOf(id), 0);
    EXPECT_NE(Log().find("TAudio.FIfLatestDB: C:\\w.wavis not exist."), std::string::npos) << Log();
}

TEST_F(LibraryTest, CreateByUnknownIdKeepsDefaults) {
    TAudio a(4711);
    EXPECT_EQ(a.ID, 4711);
    EXPECT_EQ(a.FileName, "");
    EXPECT_EQ(a.Year, -1);
    EXPECT_EQ(a.DBState, asUnchanged);
    EXPECT_FALSE(a.Tag);
    EXPECT_NE(Log().find("[TFactory.CreatTag] invalid file type: "), std::string::npos) << Log();
    EXPECT_EQ(Count("Song"), 0);
}

TEST_F(LibraryTest, EmptyRecordIsAllZero) {
    TAudio a;
    EXPECT_EQ(a.ID, 0);
    EXPECT_EQ(a.Year, 0);
    EXPECT_EQ(a.LastPlayTime, 0.0);
    EXPECT_EQ(a.DBState, asNew);
    EXPECT_FALSE(a.Tag);
    EXPECT_FALSE(a.HasChanges());
}

TEST_F(LibraryTest, SettersFlagOnlyRealChanges) {
    TAudio a;
    a.Title = "T";
    a.Year = 5;
    a.SetTitle("T");
    a.SetYear(5);
    a.SetID(0);
    a.SetAddTime(3.5);
    EXPECT_FALSE(a.HasChanges());
    EXPECT_EQ(a.AddTime, 3.5);
    a.SetLastModifyTime(0); // equal value, flagged all the same
    EXPECT_TRUE(a.Changes[acLastModifyTime]);
    a.ClearChanges();

    a.SetRating(3);
    EXPECT_TRUE(a.Changes[acRating]);
    EXPECT_FALSE(a.HasChanges());
    a.ClearChanges();
    EXPECT_TRUE(a.Changes[acRating]); // ClearChanges leaves the rating flag

    a.SetTitle("t"); // case matters
    a.SetArtist("New");
    a.SetAlbum("Album");
    a.SetFileName("C:\\x.mp3");
    EXPECT_TRUE(a.Changes[acTitle]);
    EXPECT_EQ(a.OldArtist, "");
    a.SetArtist("Newer");
    EXPECT_EQ(a.OldArtist, "New");
    EXPECT_EQ(a.OldAlbum, "");
    EXPECT_EQ(a.OldFileName, "");
    EXPECT_TRUE(a.HasChanges());
}

TEST_F(LibraryTest, DisplayTitle) {
    struct Case {
        const char* title;
        const char* fileName;
        const char* shown;
    };
    const Case cases[] = {
        {"  Song\t", "C:\\m\\a.mp3", "Song"},
        {" \t\r\n", "C:\\m\\a.mp3", "a.mp3"},
        {"", "C:a.mp3", "a.mp3"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        TAudio a;
        a.Title = c.title;
        a.FileName = c.fileName;
        EXPECT_EQ(a.DisplayTitle(), c.shown);
    }
}

TEST_F(LibraryTest, CommitWritesTagAndRowAndRenamesSafely) {
    Tmp.write("C/s.mp3", Mp3Bytes(40, "Song", "Band", "Record", "1999", 17, 5));
    Tmp.write("C/taken.mp3", "someone else's file");
    {
        TAudio a("C:\\s.mp3");
        a.SetRating(4);
        a.Commit(); // only the rating: nothing happens
        EXPECT_EQ(TAudio(a.ID).Rating, -1);

        a.SetTitle("Edited");
        a.SetArtist("Other");
        a.Commit();
        EXPECT_FALSE(a.HasChanges());
        EXPECT_EQ(a.LastModifyTime, plat::FileAge("C:\\s.mp3"));
    }
    TAudio b("C:\\s.mp3");
    EXPECT_EQ(b.DBState, asUnchanged);
    EXPECT_EQ(b.Title, "Edited");
    EXPECT_EQ(b.Artist, "Other");
    EXPECT_EQ(DB_FindArtistID("Band"), -1); // the old artist had no other song
    // The tag in the file says the same: a fresh read from a new row.
    b.Delete();
    TAudio c("C:\\s.mp3");
    EXPECT_EQ(c.DBState, asNew);
    EXPECT_EQ(c.Title, "Edited");

    // Renaming onto an existing file is refused; onto a free name it moves the file.
    c.SetFileName("C:\\taken.mp3");
    c.Commit();
    EXPECT_EQ(Tmp.read("C/taken.mp3"), "someone else's file");
    EXPECT_TRUE(std::filesystem::exists(Tmp / "C/s.mp3"));
    EXPECT_NE(Log().find("already exists"), std::string::npos);
    TAudio d("C:\\s.mp3");
    d.SetFileName("C:\\moved.mp3");
    d.Commit();
    EXPECT_TRUE(std::filesystem::exists(Tmp / "C/moved.mp3"));
    EXPECT_FALSE(std::filesystem::exists(Tmp / "C/s.mp3"));
    EXPECT_EQ(TAudio(d.ID).FileName, "C:\\moved.mp3");
}

TEST_F(LibraryTest, AFailedTagWriteLeavesTheRowAndReportsTheError) {
    Tmp.write("C/ro.mp3", Mp3Bytes(40, "Song", "Band", "Record", "1999", 17, 5));
    ::chmod((Tmp / "C/ro.mp3").c_str(), 0444);
    const std::string before = Tmp.read("C/ro.mp3");
    TAudio a("C:\\ro.mp3");
    a.SetTitle("Edited");
    a.SetFileName("C:\\renamed.mp3");
    try {
        a.Commit();
        ADD_FAILURE() << "a read-only song was written";
    } catch (const ETagWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(a.HasChanges()); // still to be saved, or given up by the caller
    EXPECT_EQ(Tmp.read("C/ro.mp3"), before);
    EXPECT_FALSE(std::filesystem::exists(Tmp / "C/renamed.mp3"));
    TAudio row(a.ID);
    EXPECT_EQ(row.Title, "Song");
    EXPECT_EQ(row.FileName, "C:\\ro.mp3");
}

TEST_F(LibraryTest, AFailedInsertAnnouncesNothing) {
    // The engine refuses every new song, as a full disk would.
    FDB_ExcSQL("CREATE TRIGGER NoRoom BEFORE INSERT ON Song BEGIN SELECT RAISE(ABORT, 'disk full'); END",
               LibraryDB().QueryModify);
    Tmp.write("C/w.wav", WavBytes(100));
    TAudio a("C:\\w.wav");
    EXPECT_EQ(a.DBState, asUnchanged);
    EXPECT_EQ(a.ID, -1);
    EXPECT_NE(Log().find("FDB_ExcSQL failed, SQL is: INSERT INTO [Song] ([IDArtist]"), std::string::npos)
        << Log();
}

TEST_F(LibraryTest, CommitOnAFormatWithoutTagWritingLogsAndKeepsTheFile) {
    const std::string flac = FlacBytes(12000, "Song", "Band");
    Tmp.write("C/s.flac", flac);
    TAudio a("C:\\s.flac");
    ASSERT_EQ(a.DBState, asNew);
    EXPECT_EQ(a.Title, "Song");
    EXPECT_EQ(a.SongLen, 12000);
    a.SetTitle("Edited");
    a.Commit();
    EXPECT_EQ(Tmp.read("C/s.flac"), flac);
    EXPECT_NE(
        Log().find("[TAudio.Commit] tags of FLAC files are not written; the file keeps its tags: C:\\s.flac"),
        std::string::npos)
        << Log();
    EXPECT_FALSE(a.HasChanges());
}
