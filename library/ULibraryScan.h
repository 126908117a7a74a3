#pragma once
// The first scan of the library, whatever shows it: with the user's consent it
// empties the library, walks the fixed drives for audio files, and once the walk
// has run to its end adds every file found as a song. The window that shows it
// (or nothing, on a start without windows) implements TFirstScanHost.
//
// Threading: GUI thread only. The walk runs on the search thread; its reports and
// its end reach this object on the GUI thread (in batches, see USearch.h).
#include "library/UAudio.h"
#include "library/UDB.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TSearchThread;
class TScanReadAhead;

// The page cache the first scan's transaction may use: a library of 100 000 songs fits.
constexpr int ScanCacheKib = 64 * 1024;

class TFirstScanHost {
  public:
    virtual ~TFirstScanHost() = default;
    // The library already holds `songs` songs: may the scan empty it? Asked before anything changes.
    virtual bool ConfirmEmptyLibrary(int32_t songs) = 0;
    // The walk's progress; only ever grows.
    virtual void SearchProgress(int32_t percent) {}
    virtual void Found(const std::string& path, size_t count) {}
    // The walk has ended with `total` files found; the adding (if any) follows.
    virtual void WalkEnded(size_t total) {}
    // Before and after adding file `index` (from 0) of `total`; Added also lets a window repaint.
    virtual void Adding(const std::string& path, size_t index, size_t total) {}
    virtual void Added(size_t index, size_t total) {}
    // The walk has ended: the files were added when `completed`, none otherwise.
    virtual void Finished(size_t total, bool completed) {}
    // The library could not be changed; nothing more happens.
    virtual void Failed(const std::string& message) {}
};

// Asks through the system's message box; reports nothing else (a start without windows).
class TSilentScanHost : public TFirstScanHost {
  public:
    bool ConfirmEmptyLibrary(int32_t songs) override;
    void Failed(const std::string& message) override;
};

// The question ConfirmEmptyLibrary asks, and the message of a library that cannot be written.
std::string EmptyLibraryQuestion(int32_t songs);
extern const char* const LibraryLockedMessage;

// Adds files to a library emptied for a first scan: each file's tags are read and its row
// inserted without looking for an existing row of the same file (there is none); the IDs of
// media, genres, artists and albums are kept for the length of the scan, since nothing else
// writes the library meanwhile. The rows are those DB_AddAudio writes.
class TFirstScanAdder {
  public:
    // A file's record with its tags read, or the error that reading raised. Made on any
    // thread (it touches the file only) and handed to the GUI thread whole.
    struct TRead {
        std::unique_ptr<TAudio> Audio;
        int32_t LastWrite = -1; // -1: the file is gone
        std::exception_ptr Error;
    };
    static TRead Read(const std::string& FileName);
    // Inserts what Read made (GUI thread). False when the file was gone or the insert failed
    // (logged); raises the error of the read, or when a lookup fails.
    bool Insert(TRead& read);
    bool Add(const std::string& FileName) {
        TRead r = Read(FileName);
        return Insert(r);
    }

  private:
    struct TAlbum {
        int32_t ID, Owner;
    };
    int32_t ArtistID(const std::string& name);
    int32_t AlbumID(const std::string& album, int32_t artistId);

    std::map<char, int32_t> FMedia;
    std::map<std::string, int32_t> FGenres;
    std::map<std::string, int32_t> FArtists;
    std::map<std::string, TAlbum> FAlbums;
};

class TFirstScan {
  public:
    enum TStart { fsStarted, fsDeclined, fsFailed };

    explicit TFirstScan(TFirstScanHost& host);
    // Stops a walk still going and waits for it.
    ~TFirstScan();
    TFirstScan(const TFirstScan&) = delete;
    TFirstScan& operator=(const TFirstScan&) = delete;

    // Asks before emptying a library that has songs, empties it and starts the walk.
    TStart Start();
    // Asks the walk to stop and waits for it; nothing is added then.
    void Stop();
    // Serves the walk's reports on this (GUI) thread until the scan has ended.
    void WaitFor();

    TSearchThread* SearchThread() const { return FSearchThread.get(); }
    const std::vector<std::string>& FoundFiles() const { return FFoundFiles; }
    bool Ended() const { return FEnded; }
    // The walk ran to its end and every file was handled.
    bool Completed() const { return FCompleted; }
    size_t AddedCount() const { return FAdded; }

  private:
    void OnSearchFound(const std::string& Path, bool IsFile, int32_t Percent);
    void OnSearchDone();

    TFirstScanHost& FHost;
    std::unique_ptr<TScanReadAhead> FAhead; // from Start until the walk has ended
    std::unique_ptr<TSearchThread> FSearchThread;
    std::vector<std::string> FFoundFiles;
    int32_t FMaxPercent = 0;
    bool FEnded = false;
    bool FCompleted = false;
    size_t FAdded = 0;
};

// Records that the first scan is done (FirstScaned) and writes the settings file at once;
// a refused write is logged and the value is written again at shutdown.
void FinishFirstScan();
