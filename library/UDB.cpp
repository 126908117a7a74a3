#include "library/UDB.h"

#include "core/UCommon.h"
#include "library/UAudio.h"
#include "library/USongRow.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

#include <charconv>
#include <chrono>

TLibraryDB& LibraryDB() {
    static TLibraryDB db;
    return db;
}

bool DB_OpenLibraryFile(const std::string& fileName) {
    TLibraryDB& db = LibraryDB();
    db.QuerySearch.Close();
    db.QueryModify.Close();
    db.QueryAllSearch.Close();
    std::string native = plat::ToNativePath(fileName);
    switch (db.DBConn.Open(native)) {
    case TDBConnection::orOpened:
        return true;
    case TDBConnection::orCreated:
        WriteLog("Library database " + fileName + " was missing: created an empty library.");
        return true;
    default:
        WriteLog("Library database " + fileName + " cannot be used (" + db.DBConn.Error() +
                 "); the file is left as it is and the library is unavailable.");
        return false;
    }
}

bool DB_OpenLibrary() {
    return DB_OpenLibraryFile(AppPath() + "Quelora.mdb");
}

void DB_CloseLibrary() {
    TLibraryDB& db = LibraryDB();
    db.QuerySearch.Close();
    db.QueryModify.Close();
    db.QueryAllSearch.Close();
    db.DBConn.Close();
}

bool DB_Available() {
    return LibraryDB().DBConn.Connected();
}

TDBBatch::TDBBatch() {
    try {
        LibraryDB().DBConn.BeginBatch();
    } catch (const std::exception& e) {
        WriteLog(std::string("TDBBatch: cannot begin a transaction: ") + e.what());
    }
}

TDBBatch::~TDBBatch() {
    try {
        LibraryDB().DBConn.EndBatch();
    } catch (const std::exception& e) {
        WriteLog(std::string("TDBBatch: cannot commit the transaction: ") + e.what());
    }
}

// ---- runners ----

namespace {
TDBStatementStats g_stats;

// Adds one statement and its time to the statistics when it goes out of scope.
class TStatementTimer {
  public:
    TStatementTimer() : FStart(std::chrono::steady_clock::now()) {}
    ~TStatementTimer() {
        ++g_stats.Count;
        g_stats.Nanoseconds += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - FStart)
                .count());
    }

  private:
    std::chrono::steady_clock::time_point FStart;
};
} // namespace

TDBStatementStats DB_StatementStats() {
    return g_stats;
}
void DB_ResetStatementStats() {
    g_stats = {};
}

void FDB_ActiveSQL(const std::string& SQL, TQuery& Query) {
    TStatementTimer timer;
    try {
        Query.Close();
        Query.SetSQL(SQL);
        Query.Open();
    } catch (const std::exception&) {
        Query.Close();
        WriteLog("FDB_ActiveSQL failed, SQL is: " + SQL);
    }
}

void FDB_ExcSQL(const std::string& SQL, TQuery& Query) {
    TStatementTimer timer;
    try {
        Query.Close();
        Query.SetSQL(SQL);
        Query.ExecSQL();
    } catch (const std::exception&) {
        WriteLog("FDB_ExcSQL failed, SQL is: " + SQL);
    }
}

// ---- text helpers ----

std::string DB_QuoteStr(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    out += '\'';
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (plat::IsDBCSLeadByte(c) && i + 1 < s.size()) {
            // Its second byte is never a quote of its own, whatever its value.
            out += s[i];
            out += s[i + 1];
            i += 2;
            continue;
        }
        if (c == '\'') out += '\'';
        out += s[i++];
    }
    out += '\'';
    return out;
}

std::string DB_SQLStr(const std::string& s) {
    std::string t = s;
    if (!t.empty()) {
        size_t i = 0;
        bool loneLead = false;
        while (i < t.size()) {
            if (plat::IsDBCSLeadByte(static_cast<unsigned char>(t[i]))) {
                if (i + 1 >= t.size()) {
                    loneLead = true;
                    break;
                }
                i += 2;
            } else {
                ++i;
            }
        }
        // Completes the character so that the closing quote cannot be read as its second byte.
        if (loneLead) t += '\xA1';
    }
    for (char& c : t)
        if (c == '\0') c = ' ';
    return DB_QuoteStr(t);
}

std::string DB_PathWithoutDrive(const std::string& FileName) {
    return FileName.size() > 3 ? FileName.substr(1) : std::string();
}

std::string DB_DayNumberStr(double dayNumber) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, dayNumber, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

namespace {
std::string str(int64_t v) {
    return std::to_string(v);
}

// ID of the first row of the query's result, or -1 when it has none; raises when it is closed.
int32_t firstIdOrMinus1(TQuery& q) {
    return q.Eof() ? -1 : q.AsInteger(0);
}
} // namespace

// ---- lookups ----

int32_t DB_GetMediaID(const std::string& FileName) {
    if (FileName.empty()) return -1;
    char c = FileName[0];
    int n;
    if (c >= 'a' && c <= 'z')
        n = c - 'a';
    else if (c >= 'A' && c <= 'Z')
        n = c - 'A';
    else
        return -1;
    TQuery& q = LibraryDB().QuerySearch;
    FDB_ActiveSQL("SELECT ID from Media WHERE Letter = " + str(n), q);
    return firstIdOrMinus1(q);
}

int32_t DB_GetGenreID(const std::string& Name) {
    if (Name.empty()) return -1;
    TQuery& q = LibraryDB().QuerySearch;
    FDB_ActiveSQL("SELECT [ID] from [Genre] WHERE [Name] = " + DB_SQLStr(Name), q);
    return firstIdOrMinus1(q);
}

int32_t DB_FindArtistID(const std::string& Name) {
    TQuery& q = LibraryDB().QuerySearch;
    FDB_ActiveSQL("SELECT TOP 1 [ID] FROM [Artist] WHERE [Artist] = " + DB_SQLStr(Name), q);
    return firstIdOrMinus1(q);
}

int32_t DB_FindAlbumID(const std::string& Name) {
    TQuery& q = LibraryDB().QuerySearch;
    FDB_ActiveSQL("SELECT TOP 1 [ID] FROM [Album] WHERE [Album] = " + DB_SQLStr(Name), q);
    return firstIdOrMinus1(q);
}

// ---- find-or-create ----

int32_t DB_GetArtistID(const std::string& Name) {
    TLibraryDB& db = LibraryDB();
    const std::string select = "SELECT TOP 1 [ID] from [Artist] WHERE [Artist] = " + DB_SQLStr(Name);
    FDB_ActiveSQL(select, db.QuerySearch);
    if (db.QuerySearch.Eof()) {
        FDB_ExcSQL("INSERT INTO [Artist] ([Artist],[Comment]) VALUES ( " + DB_SQLStr(Name) + ",'')",
                   db.QueryModify);
        FDB_ActiveSQL(select, db.QuerySearch);
    }
    return db.QuerySearch.AsInteger(0);
}

int32_t DB_GetVariousArtistsID() {
    TLibraryDB& db = LibraryDB();
    const std::string select = "SELECT [ID] FROM [Artist] WHERE [Artist] = " + DB_SQLStr("Various Artists");
    FDB_ActiveSQL(select, db.QuerySearch);
    if (db.QuerySearch.Eof()) {
        FDB_ExcSQL("INSERT INTO [Artist] ([Artist],[Comment]) VALUES (" + DB_SQLStr("Various Artists") +
                       ", \"\")",
                   db.QueryModify);
        FDB_ActiveSQL(select, db.QuerySearch);
    }
    return db.QuerySearch.AsInteger(0);
}

void DB_GetAlbumID(const std::string& Album, const std::string& Artist, int32_t& AlbumID, int32_t& ArtistID) {
    TLibraryDB& db = LibraryDB();
    AlbumID = -1;
    ArtistID = -1;
    ArtistID = DB_GetArtistID(Artist);
    const std::string s = "SELECT TOP 1 [ID], [IDArtist] FROM [Album] WHERE [Album] = " + DB_SQLStr(Album);
    FDB_ActiveSQL(s, db.QuerySearch);
    if (!db.QuerySearch.Eof()) {
        AlbumID = db.QuerySearch.AsInteger(0);
        int32_t owner = db.QuerySearch.AsInteger(1);
        if (owner != ArtistID) {
            int32_t va = DB_GetVariousArtistsID();
            if (owner != va)
                FDB_ExcSQL("UPDATE [Album] SET [IDArtist] = " + str(va) + " WHERE [ID] = " + str(AlbumID),
                           db.QueryModify);
        }
    } else {
        FDB_ExcSQL("INSERT INTO Album ([IDArtist],[Album],[Year],[Comment]) VALUES ( " + str(ArtistID) + "," +
                       DB_SQLStr(Album) + ",-1,'')",
                   db.QueryModify);
        FDB_ActiveSQL(s, db.QueryModify);
        AlbumID = db.QueryModify.AsInteger(0);
    }
}

// ---- per-song operations ----

bool DB_GetAudio(TAudio& Audio) {
    TLibraryDB& db = LibraryDB();
    TQuery& q = db.QuerySearch;
    std::string sql = SongRowSelect;
    try {
        if (Audio.ID != -1)
            sql += "[Song].[ID] = " + str(Audio.ID);
        else if (!Audio.FileName.empty())
            sql += "[Song].[IDMedia] = " + str(DB_GetMediaID(Audio.FileName)) +
                   " AND [Song].[Path] = " + DB_SQLStr(DB_PathWithoutDrive(Audio.FileName));
        FDB_ActiveSQL(sql, q);
        if (q.Eof()) return false;
        DB_FillAudioFromRow(q, Audio);
        return true;
    } catch (const std::exception&) {
        WriteLog("DB_GetAudio failed, sql = [" + sql + "]");
        return false;
    }
}

bool DB_AddAudio(TAudio& Audio) {
    TLibraryDB& db = LibraryDB();
    double t = plat::Now();
    int32_t mediaId = DB_GetMediaID(Audio.FileName);
    std::string storedPath = DB_PathWithoutDrive(Audio.FileName);
    int32_t albumId = -1, artistId = -1;
    DB_GetAlbumID(Audio.Album, Audio.Artist, albumId, artistId);
    int32_t age = plat::FileAge(Audio.FileName);
    if (age == -1) {
        WriteLog("DB_AddAudio: " + Audio.FileName + "is not exist.");
        return false;
    }
    std::string sql = "INSERT INTO [Song] "
                      "([IDArtist],[IDAlbum],[IDMedia],[Title],[Path],[Author],[Year],[Genre],[FileSize],"
                      "[SongLen],[Rating],[Bitrate],[SampleRate],[Channel],[CopyRight], [Original], "
                      "[Track],[VBR],[MaxSample],"
                      "[BPM],[PlayCount],[LastPlayTime],[LastModifyTime],[AddTime], [Exist]) VALUES (";
    sql += str(artistId) + "," + str(albumId) + "," + str(mediaId) + "," + DB_SQLStr(Audio.Title) + "," +
           DB_SQLStr(storedPath) + "," + DB_SQLStr(Audio.Author) + "," + str(Audio.Year) + "," +
           str(DB_GetGenreID(Audio.Genre)) + "," + str(Audio.FileSize) + "," + str(Audio.SongLen) + "," +
           str(Audio.Rating) + "," + str(Audio.Bitrate) + "," + str(Audio.SampleRate) + "," +
           DB_SQLStr(Audio.Channel) + ",-1," + str(Audio.Original) + "," + str(Audio.Track) + "," +
           (Audio.VBR ? "-1" : "0") + "," + str(Audio.MaxSample) + "," + str(Audio.BPM) + "," +
           str(Audio.PlayCount) + "," + DB_DayNumberStr(Audio.LastPlayTime) + "," + str(age) + "," +
           DB_DayNumberStr(t) + ",1)";
    FDB_ExcSQL(sql, db.QueryModify);
    Audio.SetAddTime(t);
    Audio.DBState = asNew;
    FDB_ActiveSQL("SELECT [ID] FROM [Song] WHERE [IDMedia] = " + str(mediaId) +
                      " AND [Path] = " + DB_SQLStr(storedPath),
                  db.QuerySearch);
    if (db.QuerySearch.Eof()) {
        // The insert failed (and was logged): no row, so nothing new to announce.
        Audio.DBState = asUnchanged;
        return false;
    }
    Audio.SetID(db.QuerySearch.AsInteger(0));
    return true;
}

void DB_UpdateAudio(TAudio& Audio) {
    TLibraryDB& db = LibraryDB();
    int32_t albumId = -1, artistId = -1;
    DB_GetAlbumID(Audio.Album, Audio.Artist, albumId, artistId);
    int32_t mediaId = DB_GetMediaID(Audio.FileName);
    std::string storedPath = DB_PathWithoutDrive(Audio.FileName);
    int32_t genreId = DB_GetGenreID(Audio.Genre);
    std::string sql = "UPDATE [song] SET [IDAlbum] = " + str(albumId) + ", [IDArtist] = " + str(artistId) +
                      ", [IDMedia] = " + str(mediaId) + ", [Title] = " + DB_SQLStr(Audio.Title) +
                      ", [Path] = " + DB_SQLStr(storedPath) + ", [Author] = " + DB_SQLStr(Audio.Author) +
                      ", [Year] = " + str(Audio.Year) + ", [Genre] = " + str(genreId) +
                      ", [FileSize] = " + str(Audio.FileSize) + ", [SongLen] = " + str(Audio.SongLen) +
                      ", [Rating] = " + str(Audio.Rating) + ", [Bitrate] = " + str(Audio.Bitrate) +
                      ", [SampleRate] = " + str(Audio.SampleRate) +
                      ", [Channel] = " + DB_SQLStr(Audio.Channel) + ", [Original] = " + str(Audio.Original) +
                      ", [Track] = " + str(Audio.Track) + ", [VBR] = " + (Audio.VBR ? "-1" : "0") +
                      ", [MaxSample] = " + str(Audio.MaxSample) + ", [BPM] = " + str(Audio.BPM) +
                      ", [PlayCount] = " + str(Audio.PlayCount) +
                      ", [LastPlayTime] =" + DB_DayNumberStr(Audio.LastPlayTime) +
                      ", [LastModifyTime] = " + str(Audio.LastModifyTime) + ", [Exist] = 1 " +
                      " WHERE [ID] = " + str(Audio.ID);
    FDB_ExcSQL(sql, db.QueryModify);
    if (Audio.Changes[acAlbum]) DB_DeleteAlbumIfUnused(Audio.OldAlbum);
    if (Audio.Changes[acArtist]) DB_DeleteArtistIfUnused(Audio.OldArtist);
}

void DB_DeleteAudio(TAudio& Audio) {
    if (Audio.ID == -1) return;
    FDB_ExcSQL("DELETE FROM [Song] WHERE [ID] = " + str(Audio.ID), LibraryDB().QueryModify);
    DB_DeleteArtistIfUnused(Audio.Artist);
    DB_DeleteAlbumIfUnused(Audio.Album);
    Audio.DBState = asDeleted;
}

void DB_SetExist(int32_t ID, int32_t Value) {
    if (Value != 0 && Value != 1) return;
    FDB_ExcSQL("UPDATE [Song] SET [Exist] = " + str(Value) + " WHERE [ID] = " + str(ID),
               LibraryDB().QueryModify);
}

void DB_DeleteArtistIfUnused(const std::string& Name) {
    if (Name == "Various Artists") return;
    int32_t id = DB_FindArtistID(Name);
    if (id == -1) return;
    TLibraryDB& db = LibraryDB();
    FDB_ActiveSQL("SELECT TOP 1 * FROM [Song] where [IDArtist] = " + str(id), db.QuerySearch);
    if (db.QuerySearch.Eof()) FDB_ExcSQL("DELETE FROM Artist WHERE [ID] = " + str(id), db.QueryModify);
}

void DB_DeleteAlbumIfUnused(const std::string& Name) {
    int32_t id = DB_FindAlbumID(Name);
    if (id == -1) return;
    TLibraryDB& db = LibraryDB();
    FDB_ActiveSQL("SELECT TOP 1 * FROM Song where [IDAlbum] = " + str(id), db.QuerySearch);
    if (db.QuerySearch.Eof()) FDB_ExcSQL("DELETE FROM Album WHERE [ID] = " + str(id), db.QueryModify);
}
