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

class TAudio;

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
// is not a usable library is logged and left untouched, and the library stays unavailable
// (every statement then fails and is logged). Returns whether the library is available.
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

// Text helpers.
std::string DB_QuoteStr(const std::string& s);
std::string DB_SQLStr(const std::string& s);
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

// Per-song operations.
bool DB_GetAudio(TAudio& Audio);
bool DB_AddAudio(TAudio& Audio);
void DB_UpdateAudio(TAudio& Audio);
void DB_DeleteAudio(TAudio& Audio);
void DB_SetExist(int32_t ID, int32_t Value);
void DB_DeleteArtistIfUnused(const std::string& Name);
void DB_DeleteAlbumIfUnused(const std::string& Name);

// Library-wide maintenance.
void DB_RegisterMedia();
void DB_ClearExistFlags();
void DB_RemoveMissingAudios();
void DB_DeleteUnusedRows(const std::string& Table);
void DB_ClearLibrary();
