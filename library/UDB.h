#pragma once
// The library database: the connection to Quelora.mdb with its three query
// objects, the two statement runners every library statement passes through, the
// rule that turns text into an SQL literal, the per-song operations and the
// library-wide maintenance passes.
//
// Every statement is plain text built by concatenation and stands alone; the log
// shows each failing statement as it was written (before dialect translation).
//
// Threading: GUI thread only. The connection is opened without SQLite's per-call mutex,
// since nothing else touches it: the play-list loader reads through its own read-only
// connection (UPlayListQuery.h). The query objects are shared by all operations: an
// operation that walks a result must not run another statement on the same object.
#include "library/UDBQuery.h"

#include <cstdint>
#include <string>
#include <vector>

class TAudio;

// How long a library statement on the GUI thread waits for another program's write lock (a backup
// tool, the sqlite3 shell, a second copy of the player) before it gives up: the window must not
// stall on it. The connection is opened with this wait.
constexpr int LibraryLockWaitMs = 250;

// The connection and its query objects. The app's database module opens and closes it.
struct TLibraryDB {
    TDBConnection DBConn;
    TQuery QuerySearch{DBConn, "QuerySearch"}; // lookups
    TQuery QueryModify{DBConn,
                       "QueryModify"}; // modifying statements, and lookups that must not disturb QuerySearch
    TQuery QueryAllSearch{DBConn, "QueryAllSearch"}; // the play-list query only
};
TLibraryDB& LibraryDB();

// Opens AppPath() + "Quelora.mdb"; a missing file is created from the schema. A file that
// is not a usable library is logged, said in a message box and left untouched, and the
// library stays unavailable (every statement then fails and is logged). Returns whether
// the library is available.
bool DB_OpenLibrary();
// The same for any file (program or native path).
bool DB_OpenLibraryFile(const std::string& fileName);
void DB_CloseLibrary();
bool DB_Available();

// Runs many standalone statements inside one transaction (the first scan): nothing
// changes in what each statement does, only fewer commits. Nests; no-op without a library.
class TDBBatch {
  public:
    TDBBatch();
    ~TDBBatch();
    TDBBatch(const TDBBatch&) = delete;
    TDBBatch& operator=(const TDBBatch&) = delete;
    // False when the transaction could not start (another program holds the library's write lock).
    bool Began() const { return FBegan; }
    // True when it could not start because another connection holds the write lock.
    bool Locked() const { return FLocked; }

  private:
    bool FBegan = false;
    bool FLocked = false;
};

// Statement runners. A failure is caught and logged; FDB_ActiveSQL then leaves Query closed,
// so the caller's next access to its result raises EDatabaseError.
void FDB_ActiveSQL(const std::string& SQL, TQuery& Query);
void FDB_ExcSQL(const std::string& SQL, TQuery& Query);

// Statements run through the runners since the last reset, and the time they took
// (including dialect translation and reading the results): for diagnostics and benchmarks.
struct TDBStatementStats {
    uint64_t Count = 0;
    uint64_t Nanoseconds = 0;
};
TDBStatementStats DB_StatementStats();
void DB_ResetStatementStats();
// Statements that failed since the program started (each one was logged). A pass that must
// know whether every one of its writes reached the library compares it before and after.
uint64_t DB_FailedStatements();
// Counts one statement run outside the two runners (the bound statements), with its time.
void DB_CountStatement(uint64_t nanoseconds, bool failed);

// Sets how long the library's statements wait for another program's lock while it lives
// (the retries of kept changes do not wait at all).
class TDBWaitLimit {
  public:
    explicit TDBWaitLimit(int milliseconds);
    ~TDBWaitLimit();
    TDBWaitLimit(const TDBWaitLimit&) = delete;
    TDBWaitLimit& operator=(const TDBWaitLimit&) = delete;

  private:
    int FSaved;
};

// Lets the library's page cache grow to `kib` KiB while it lives (never shrinks it): the first
// scan writes a whole library in one transaction, and with the default cache the pages it
// changes would be written to the journal and read back before the commit. Only memory
// changes, not what is written or when it is durable.
class TDBCacheSize {
  public:
    explicit TDBCacheSize(int kib);
    ~TDBCacheSize();
    TDBCacheSize(const TDBCacheSize&) = delete;
    TDBCacheSize& operator=(const TDBCacheSize&) = delete;

  private:
    int64_t FSaved = 0; // the setting as PRAGMA cache_size gives it; 0: unchanged
};

// Text helpers.
std::string DB_QuoteStr(const std::string& s);
std::string DB_SQLStr(const std::string& s);
// The text DB_SQLStr puts between the quotes: a lone lead byte completed, NUL bytes as spaces.
std::string DB_SQLValue(const std::string& s);
std::string DB_PathWithoutDrive(const std::string& FileName);
// A day number in general form, up to 15 significant digits, '.' as separator (-1.0 -> "-1").
std::string DB_DayNumberStr(double dayNumber);

// Lookups (QuerySearch); -1 = not found.
int32_t DB_GetMediaID(const std::string& FileName);
int32_t DB_GetGenreID(const std::string& Name);
int32_t DB_FindArtistID(const std::string& Name);
int32_t DB_FindAlbumID(const std::string& Name);

// Find-or-create.
int32_t DB_GetArtistID(const std::string& Name);
int32_t DB_GetVariousArtistsID();
void DB_GetAlbumID(const std::string& Album, const std::string& Artist, int32_t& AlbumID, int32_t& ArtistID);
// The album half of DB_GetAlbumID for a known artist: the album's ID, and in Owner the
// album's artist after the Various Artists rule.
int32_t DB_FindOrAddAlbum(const std::string& Album, int32_t ArtistID, int32_t& Owner);
void DB_SetAlbumOwner(int32_t AlbumID, int32_t ArtistID);

// Per-song operations.
bool DB_GetAudio(TAudio& Audio);
bool DB_AddAudio(TAudio& Audio);
// The insert of DB_AddAudio with its IDs already known; the new row's ID comes from the insert.
// False when the insert failed (logged).
bool DB_InsertSong(const TAudio& Audio, int32_t ArtistID, int32_t AlbumID, int32_t MediaID, int32_t GenreID,
                   int32_t LastWrite, double AddTime, int32_t& ID);
// A song's row update and delete. When another program holds the write lock longer than
// LibraryLockWaitMs (or changes are already kept for that reason), the change is kept in memory
// and written later (UDBPending.h) instead of stalling the window or being lost.
void DB_UpdateAudio(TAudio& Audio);
void DB_DeleteAudio(TAudio& Audio);
// The same statements run at once, whatever the lock: for the kept changes themselves.
void DB_WriteAudioRow(TAudio& Audio);
void DB_DeleteAudioRow(TAudio& Audio);
void DB_SetExist(int32_t ID, int32_t Value);
void DB_DeleteArtistIfUnused(const std::string& Name);
void DB_DeleteAlbumIfUnused(const std::string& Name);

// Songs in the library, or -1 when it cannot be read.
int32_t DB_SongCount();

// Library-wide maintenance.
void DB_RegisterMedia();
void DB_ClearExistFlags();
// `only`, when given, narrows the songs judged: " AND " and a condition on [Song]'s columns.
void DB_RemoveMissingAudios(const std::string& only = "");
void DB_DeleteUnusedRows(const std::string& Table);
void DB_ClearLibrary();
