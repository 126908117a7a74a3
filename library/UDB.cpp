/*
 * Reads and writes the song library held in one SQLite connection, shared through the LibraryDB()
 * singleton and its three reusable queries. Opening sets up the connection and the store of kept
 * changes. Every later call runs either through the FDB_ActiveSQL and FDB_ExcSQL runners, which
 * log and count failures instead of raising, or through bound TDBStatement objects. Writes for a
 * song go through DB_UpdateAudio and DB_DeleteAudio. These run inside a TDBBatch, or are kept for
 * later when another program holds the lock or changes are already waiting, so that writes reach
 * the file in the order they were made. The module-level statistics count every statement run by
 * the runners.
 */
#include "library/UDB.h"

#include "core/UCommon.h"
#include "library/UAudio.h"
#include "library/UDBPending.h"
#include "library/UDBStatement.h"
#include "library/USongRow.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <charconv>
#include <chrono>

// The state lives in one function-local static, created on first call, so every DB_ function and
// TDBBatch works on the same connection and queries.
TLibraryDB& LibraryDB() {
    static TLibraryDB db;
    return db;
}

// The three shared queries and the kept-changes store are closed before Open, so no statement of a
// previous library outlives its connection. An opened or a newly created file both succeed and
// reopen the kept changes for the native path. Any other result logs the connection's error and
// returns false, leaving the file untouched.
bool DB_OpenLibraryFile(const std::string& fileName) {
    TLibraryDB& db = LibraryDB();
    db.QuerySearch.Close();
    db.QueryModify.Close();
    db.QueryAllSearch.Close();
    std::string native = plat::ToNativePath(fileName);
    db.DBConn.SetBusyTimeout(LibraryLockWaitMs);
    DB_ClosePendingChanges();
    switch (db.DBConn.Open(native)) {
    case TDBConnection::orOpened:
        DB_OpenKeptChanges(native);
        return true;
    case TDBConnection::orCreated:
        WriteLog("Library database " + fileName + " was missing: created an empty library.");
        DB_OpenKeptChanges(native);
        return true;
    default:
        WriteLog("Library database " + fileName + " cannot be used (" + db.DBConn.Error() +
                 "); the file is left as it is and the library is unavailable.");
        return false;
    }
}

// The library is a fixed file name in the application's folder. Only this entry point tells the
// user about a failure; DB_OpenLibraryFile on its own just logs it.
bool DB_OpenLibrary() {
    const std::string file = AppPath() + "Quelora.mdb";
    if (DB_OpenLibraryFile(file)) return true;
    // Said once, at start: without it the player looks as if the library were merely empty.
    plat::MessageBox("The library " + plat::Utf8ToAnsi(plat::DisplayPath(file)) + " cannot be used (" +
                         LibraryDB().DBConn.Error() +
                         "). The file is left as it is; the player runs without its library.",
                     "Quelora", plat::MB_OK | plat::MB_ICONERROR);
    return false;
}

// Pending changes are closed first, then the queries, and the connection last, so nothing still
// refers to it when it closes.
void DB_CloseLibrary() {
    DB_ClosePendingChanges();
    TLibraryDB& db = LibraryDB();
    db.QuerySearch.Close();
    db.QueryModify.Close();
    db.QueryAllSearch.Close();
    db.DBConn.Close();
}

// Stays false after a failed open, so callers can skip library work entirely.
bool DB_Available() {
    return LibraryDB().DBConn.Connected();
}

// Only the outermost batch writes the kept changes; a nested one just joins the running
// transaction. When the transaction cannot begin, FBegan stays false so the destructor commits
// nothing. FLocked records whether the cause was SQLITE_BUSY, which callers read through Locked()
// to keep their change instead of writing it.
TDBBatch::TDBBatch() {
    try {
        TDBConnection& conn = LibraryDB().DBConn;
        const bool outermost = !conn.InBatch();
        conn.BeginBatch();
        // Set right after BeginBatch and before the kept changes are written: if writing them
        // throws, the destructor still ends the transaction that was begun.
        FBegan = true;
        // The lock is ours now: changes kept while another program held it go first, so that
        // nothing written in this batch is later overwritten by an older change.
        if (outermost && conn.Connected()) DB_WriteKeptChangesInBatch();
    } catch (const ESQLiteError& e) {
        FLocked = e.Busy();
        WriteLog(std::string("TDBBatch: cannot begin a transaction: ") + e.what());
    } catch (const std::exception& e) {
        WriteLog(std::string("TDBBatch: cannot begin a transaction: ") + e.what());
    }
}

// Ends only a batch this object began; a commit error is logged, never thrown, since this runs in
// a destructor.
TDBBatch::~TDBBatch() {
    if (!FBegan) return;
    try {
        LibraryDB().DBConn.EndBatch();
    } catch (const std::exception& e) {
        WriteLog(std::string("TDBBatch: cannot commit the transaction: ") + e.what());
    }
}

// ---- runners ----

namespace {
// Shared by both runners and DB_CountStatement; nothing locks them.
TDBStatementStats g_stats;
uint64_t g_failed = 0;

// Adds one statement and its time to the statistics when it goes out of scope.
class TStatementTimer {
  public:
    TStatementTimer() : FStart(std::chrono::steady_clock::now()) {}
    // Counting in the destructor means a statement that throws is timed and counted too.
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
uint64_t DB_FailedStatements() {
    return g_failed;
}
// Lets statements run outside the two runners, or refused without running (zero nanoseconds), add
// to the same counts.
void DB_CountStatement(uint64_t nanoseconds, bool failed) {
    ++g_stats.Count;
    g_stats.Nanoseconds += nanoseconds;
    if (failed) ++g_failed;
}

// Saves the current busy timeout and restores it on destruction, so the new wait applies only
// within this object's scope.
TDBWaitLimit::TDBWaitLimit(int milliseconds) : FSaved(LibraryDB().DBConn.BusyTimeout()) {
    LibraryDB().DBConn.SetBusyTimeout(milliseconds);
}
TDBWaitLimit::~TDBWaitLimit() {
    LibraryDB().DBConn.SetBusyTimeout(FSaved);
}

// Raises the page cache only when it is below kib. FSaved keeps the old raw value for the
// destructor; when nothing was changed it is left as it is, and the destructor restores nothing
// when it reads zero.
TDBCacheSize::TDBCacheSize(int kib) {
    TSQLiteDatabase& db = LibraryDB().DBConn.Database();
    if (!db.IsOpen()) return;
    try {
        TSQLiteStatement q = db.Prepare("PRAGMA cache_size");
        TSQLiteStatement page = db.Prepare("PRAGMA page_size");
        if (!q.Step() || !page.Step()) return;
        const int64_t now = q.Int64(0);
        // Positive values count pages, negative ones KiB.
        const int64_t nowKib = now < 0 ? -now : now * page.Int64(0) / 1024;
        if (nowKib >= kib) return;
        db.Exec("PRAGMA cache_size = -" + std::to_string(kib));
        FSaved = now;
    } catch (const std::exception& e) {
        WriteLog(std::string("TDBCacheSize: ") + e.what());
    }
}

TDBCacheSize::~TDBCacheSize() {
    if (FSaved == 0) return;
    try {
        LibraryDB().DBConn.Database().Exec("PRAGMA cache_size = " + std::to_string(FSaved));
    } catch (const std::exception& e) {
        WriteLog(std::string("TDBCacheSize: ") + e.what());
    }
}

// On failure the query is closed, so a caller that reads it afterwards meets the closed-query
// error. The failure is counted and logged with its SQL, and no exception leaves this function.
void FDB_ActiveSQL(const std::string& SQL, TQuery& Query) {
    TStatementTimer timer;
    try {
        Query.Close();
        Query.SetSQL(SQL);
        Query.Open();
    } catch (const std::exception&) {
        Query.Close();
        ++g_failed;
        WriteLog("FDB_ActiveSQL failed, SQL is: " + SQL);
    }
}

// Same as FDB_ActiveSQL for statements without a result. Here the query is not closed on failure.
void FDB_ExcSQL(const std::string& SQL, TQuery& Query) {
    TStatementTimer timer;
    try {
        Query.Close();
        Query.SetSQL(SQL);
        Query.ExecSQL();
    } catch (const std::exception&) {
        ++g_failed;
        WriteLog("FDB_ExcSQL failed, SQL is: " + SQL);
    }
}

// ---- text helpers ----

std::string DB_QuoteStr(const std::string& s) {
    // Wraps the text in single quotes, doubling each quote byte. A lead byte of a double-byte
    // character takes its next byte along without checking it, so a trail byte equal to a quote is
    // not doubled. Example: O'Neil becomes 'O''Neil'.
    std::string out;
    out.reserve(s.size() + 8);
    out += '\'';
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // A lead byte in the last position has no second byte and falls through to the single-byte
        // path.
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

// DB_SQLValue runs first so that a trailing lone lead byte is completed before the closing quote
// is added.
std::string DB_SQLStr(const std::string& s) {
    return DB_QuoteStr(DB_SQLValue(s));
}

// Walks the text character by character (a lead byte steps two) to find whether the last byte is
// an unpaired lead byte. It returns a copy, never changing the input.
std::string DB_SQLValue(const std::string& s) {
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
    // Each NUL byte becomes a space, so the value carries no embedded NUL into the statement text.
    for (char& c : t)
        if (c == '\0') c = ' ';
    return t;
}

std::string DB_PathWithoutDrive(const std::string& FileName) {
    return FileName.size() > 3 ? FileName.substr(1) : std::string();
}

// std::to_chars ignores the locale, so the decimal point is always '.' in the SQL text. It uses 15
// significant digits, e.g. 45000.5 stays 45000.5.
std::string DB_DayNumberStr(double dayNumber) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, dayNumber, std::chars_format::general, 15);
    return {buf, r.ptr};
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

namespace {
// ID of the first row of a bound lookup, or -1 when it has none. A failed lookup raises, as
// reading the closed query of a failed FDB_ActiveSQL does.
int32_t firstId(TDBStatement& st) {
    if (!st.Open()) throw EDatabaseError("QuerySearch: cannot perform this operation on a closed dataset");
    return st.HasRow() ? static_cast<int32_t>(st.ColInt(0)) : -1;
}

// The ID of the row an insert just made; raises when the insert failed, as the re-read of a
// row that is not there does.
int32_t insertedId(bool inserted) {
    if (!inserted) throw EDatabaseError("QuerySearch: no current record");
    return static_cast<int32_t>(LibraryDB().DBConn.Database().LastInsertRowId());
}
} // namespace

// Media rows are keyed by the drive letter's index, case-insensitive: 'a' or 'A' is 0, 'd' is 3. A
// name not starting with an ASCII letter returns -1 without a query.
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
    TDBStatement st("SELECT ID from Media WHERE Letter = ?");
    return firstId(st.Int(n));
}

// An empty name, or a genre with no row, gives -1; no genre row is ever added here.
int32_t DB_GetGenreID(const std::string& Name) {
    if (Name.empty()) return -1;
    TDBStatement st("SELECT [ID] from [Genre] WHERE [Name] = ?");
    return firstId(st.Text(Name));
}

// Runs on the shared QuerySearch, so the result must be read before anything else reuses that
// query. A failed query raises in firstIdOrMinus1 rather than returning -1.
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
    // Adds the artist only when no row has that name, and returns the new row's ID. A failed
    // insert raises through insertedId.
    TDBStatement find("SELECT TOP 1 [ID] from [Artist] WHERE [Artist] = ?");
    int32_t id = firstId(find.Text(Name));
    if (id != -1) return id;
    TDBStatement add("INSERT INTO [Artist] ([Artist],[Comment]) VALUES ( ?,'')");
    return insertedId(add.Text(Name).Exec());
}

// The fixed name that DB_DeleteArtistIfUnused never removes.
int32_t DB_GetVariousArtistsID() {
    static const std::string name = "Various Artists";
    TDBStatement find("SELECT [ID] FROM [Artist] WHERE [Artist] = ?");
    int32_t id = firstId(find.Text(name));
    if (id != -1) return id;
    TDBStatement add("INSERT INTO [Artist] ([Artist],[Comment]) VALUES (?, \"\")");
    return insertedId(add.Text(name).Exec());
}

// Albums are matched by name alone, whatever their artist. A new album belongs to ArtistID. An
// existing album owned by another artist is moved to Various Artists unless it is already there,
// and Owner reports the resulting owner. Example: an album owned by 5, found for artist 7 with
// Various Artists as 2, is updated to 2 and Owner becomes 2.
int32_t DB_FindOrAddAlbum(const std::string& Album, int32_t ArtistID, int32_t& Owner) {
    TDBStatement find("SELECT TOP 1 [ID], [IDArtist] FROM [Album] WHERE [Album] = ?");
    if (!find.Text(Album).Open())
        throw EDatabaseError("QuerySearch: cannot perform this operation on a closed dataset");
    if (!find.HasRow()) {
        TDBStatement add("INSERT INTO Album ([IDArtist],[Album],[Year],[Comment]) VALUES ( ?,?,-1,'')");
        Owner = ArtistID;
        return insertedId(add.Int(ArtistID).Text(Album).Exec());
    }
    auto albumId = static_cast<int32_t>(find.ColInt(0));
    Owner = static_cast<int32_t>(find.ColInt(1));
    if (Owner != ArtistID) {
        int32_t va = DB_GetVariousArtistsID();
        if (Owner != va) {
            TDBStatement("UPDATE [Album] SET [IDArtist] = ? WHERE [ID] = ?").Int(va).Int(albumId).Exec();
            Owner = va;
        }
    }
    return albumId;
}

// Both outputs are -1 before the lookups. If the artist lookup throws they stay -1; if the album
// lookup throws, ArtistID is already set. The album's owner is discarded here.
void DB_GetAlbumID(const std::string& Album, const std::string& Artist, int32_t& AlbumID, int32_t& ArtistID) {
    AlbumID = -1;
    ArtistID = -1;
    ArtistID = DB_GetArtistID(Artist);
    int32_t owner = -1;
    AlbumID = DB_FindOrAddAlbum(Album, ArtistID, owner);
}

void DB_SetAlbumOwner(int32_t AlbumID, int32_t ArtistID) {
    TDBStatement("UPDATE [Album] SET [IDArtist] = ? WHERE [ID] = ?").Int(ArtistID).Int(AlbumID).Exec();
}

// ---- per-song operations ----

bool DB_GetAudio(TAudio& Audio) {
    // Looks the song up by ID when it has one, otherwise by drive letter plus driveless path. Any
    // exception, including reading the closed query after a failed FDB_ActiveSQL, is logged and
    // reported as no row.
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

bool DB_InsertSong(const TAudio& Audio, int32_t ArtistID, int32_t AlbumID, int32_t MediaID, int32_t GenreID,
                   int32_t LastWrite, double AddTime, int32_t& ID) {
    const std::string storedPath = DB_PathWithoutDrive(Audio.FileName);
    TDBStatement add("INSERT INTO [Song] "
                     "([IDArtist],[IDAlbum],[IDMedia],[Title],[Path],[Author],[Year],[Genre],[FileSize],"
                     "[SongLen],[Rating],[Bitrate],[SampleRate],[Channel],[CopyRight], [Original], "
                     "[Track],[VBR],[MaxSample],"
                     "[BPM],[PlayCount],[LastPlayTime],[LastModifyTime],[AddTime], [Exist]) VALUES "
                     "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,-1,?,?,?,?,?,?,?,?,?,1)");
    add.Int(ArtistID).Int(AlbumID).Int(MediaID).Text(Audio.Title).Text(storedPath).Text(Audio.Author);
    add.Int(Audio.Year).Int(GenreID).Int(Audio.FileSize).Int(Audio.SongLen).Int(Audio.Rating);
    add.Int(Audio.Bitrate).Int(Audio.SampleRate).Text(Audio.Channel).Int(Audio.Original).Int(Audio.Track);
    add.Int(Audio.VBR ? -1 : 0).Int(Audio.MaxSample).Int(Audio.BPM).Int(Audio.PlayCount);
    add.Day(Audio.LastPlayTime).Int(LastWrite).Day(AddTime);
    if (!add.Exec()) return false;
    ID = static_cast<int32_t>(LibraryDB().DBConn.Database().LastInsertRowId());
    return true;
}

// The artist and album rows are found or created before the file's age is read. AddTime is set on
// the record whether or not the insert succeeds.
bool DB_AddAudio(TAudio& Audio) {
    double t = plat::Now();
    int32_t mediaId = DB_GetMediaID(Audio.FileName);
    int32_t albumId = -1, artistId = -1;
    DB_GetAlbumID(Audio.Album, Audio.Artist, albumId, artistId);
    int32_t age = plat::FileAge(Audio.FileName);
    if (age == -1) {
        WriteLog("DB_AddAudio: " + Audio.FileName + "is not exist.");
        return false;
    }
    int32_t id = -1;
    bool inserted = DB_InsertSong(Audio, artistId, albumId, mediaId, DB_GetGenreID(Audio.Genre), age, t, id);
    Audio.SetAddTime(t);
    if (!inserted) {
        // The insert failed (and was logged): no row, so nothing new to announce.
        Audio.DBState = asUnchanged;
        return false;
    }
    Audio.DBState = asNew;
    Audio.SetID(id);
    return true;
}

// When changes are already kept and no batch is running, this change is kept behind them instead
// of being written, so the file gets the changes in the order they were made.
void DB_UpdateAudio(TAudio& Audio) {
    // Behind changes already kept: in their order, and without waiting on the lock again.
    if (DB_PendingChanges() > 0 && !LibraryDB().DBConn.InBatch()) return DB_KeepChange(Audio, false);
    TDBBatch batch; // one wait for the lock, then the row's few statements in one go
    if (batch.Locked()) return DB_KeepChange(Audio, false);
    DB_WriteAudioRow(Audio);
}

// Reads Audio.Changes to decide on removing the old album and artist, so it must run before the
// flags are cleared, as Commit does. Text values go through DB_SQLStr because they are spliced
// into the statement.
void DB_WriteAudioRow(TAudio& Audio) {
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

// An ID of -1 means there is no row and nothing happens. Otherwise DBState becomes asDeleted
// whether the delete was written or kept.
void DB_DeleteAudio(TAudio& Audio) {
    if (Audio.ID == -1) return;
    if (DB_PendingChanges() > 0 && !LibraryDB().DBConn.InBatch()) {
        DB_KeepChange(Audio, true);
    } else {
        TDBBatch batch;
        if (batch.Locked())
            DB_KeepChange(Audio, true);
        else
            DB_DeleteAudioRow(Audio);
    }
    Audio.DBState = asDeleted;
}

// Cleanup uses the record's current artist and album names, not the Old ones.
void DB_DeleteAudioRow(TAudio& Audio) {
    if (Audio.ID == -1) return;
    FDB_ExcSQL("DELETE FROM [Song] WHERE [ID] = " + str(Audio.ID), LibraryDB().QueryModify);
    DB_DeleteArtistIfUnused(Audio.Artist);
    DB_DeleteAlbumIfUnused(Audio.Album);
    Audio.DBState = asDeleted;
}

// Any value other than 0 or 1 is ignored.
void DB_SetExist(int32_t ID, int32_t Value) {
    if (Value != 0 && Value != 1) return;
    // Changes are kept because another program holds the lock: fail at once rather than wait for it
    // again (a refresh then stops, as after any failed write).
    if (DB_PendingChanges() > 0 && !LibraryDB().DBConn.InBatch()) return DB_CountStatement(0, true);
    TDBStatement("UPDATE [Song] SET [Exist] = ? WHERE [ID] = ?").Int(Value).Int(ID).Exec();
}

void DB_DeleteArtistIfUnused(const std::string& Name) {
    // Never removed, since DB_FindOrAddAlbum moves albums to this artist.
    if (Name == "Various Artists") return;
    int32_t id = DB_FindArtistID(Name);
    if (id == -1) return;
    TLibraryDB& db = LibraryDB();
    // Any song still pointing at the artist keeps it. The ID from DB_FindArtistID was read before
    // this reuses QuerySearch.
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

// Returns -1 when the count cannot be read, so the caller can tell it apart from an empty library.
int32_t DB_SongCount() {
    TDBStatement st("SELECT count(*) FROM [Song]");
    return st.Open() && st.HasRow() ? static_cast<int32_t>(st.ColInt(0)) : -1;
}
