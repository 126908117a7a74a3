#pragma once
// Song changes kept while another program holds the library's write lock.
//
// A change the user asked for (a tag edit's row, a play count, a rating, a song taken out of
// the library) waits at most LibraryLockWaitMs for the lock. When it cannot be had, the change
// is kept here rather than stalling the window or being dropped: the user is told once, and the
// kept changes are tried again every PendingRetryMs on the event loop, without waiting for the
// lock, until they are written (and the user is told so). A change made while others are kept
// joins them at once, so a locked spell stalls the window once, briefly, and never again.
//
// Threading: GUI thread only, like every library statement.
#include <cstddef>
#include <functional>
#include <string>

class TAudio;

extern const char* const LibraryChangesKeptMessage;
extern const char* const LibraryChangesWrittenMessage;

// How long after a failed try the kept changes are tried again.
constexpr int PendingRetryMs = 2000;

// Where the two messages are shown (the main window's status line); they are logged either way.
void DB_SetPendingNotice(std::function<void(const std::string&)> notice);

// Song changes kept now.
size_t DB_PendingChanges();
// Writes the kept changes in one transaction if the lock can be had without waiting. True when
// none are left.
bool DB_WritePendingChanges();

// Keeps a copy of the song's row (or its removal from the library when `remove`); a later change
// of the same song takes the place of the kept one. Counts as a failed statement, since the
// library does not hold the change yet.
void DB_KeepChange(const TAudio& Audio, bool remove);
// Writes the kept changes inside the transaction a TDBBatch has just begun (it holds the lock),
// before any statement of its own.
void DB_WriteKeptChangesInBatch();
// Before the connection closes: one last try with the usual wait; what is still kept then is
// logged song by song and left in the kept-changes file for the next opening.
void DB_ClosePendingChanges();
// After the library file opened: kept changes are saved beside it from now on (its name +
// "-kept"), and those an earlier run left there (closed or killed while the lock was held) are
// written now, or kept and retried like new ones while the lock is still held. A change is
// written only where the song with its ID is still the same song.
void DB_OpenKeptChanges(const std::string& nativeLibraryFile);
