#include "library/ULibraryScan.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UAudio.h"
#include "library/UDB.h"
#include "library/USearch.h"
#include "metadata/UFactory.h"
#include "platform/Files.h"
#include "platform/GuiThread.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

const char* const LibraryLockedMessage =
    "The library cannot be written now: another program may be using Quelora.mdb. Nothing was "
    "removed; try again later.";

std::string EmptyLibraryQuestion(int32_t songs) {
    return "The settings say that the first scan has not been done, but the library holds " +
           std::to_string(songs) +
           " songs. A first scan empties the library (their play counts and ratings are lost) and "
           "searches the disks again.\n\nEmpty the library and scan now?";
}

bool TSilentScanHost::ConfirmEmptyLibrary(int32_t songs) {
    return plat::MessageBox(EmptyLibraryQuestion(songs), "Quelora", plat::MB_YESNO | plat::MB_ICONWARNING) ==
           plat::IDYES;
}

void TSilentScanHost::Failed(const std::string& message) {
    plat::MessageBox(message, "Quelora", plat::MB_OK | plat::MB_ICONERROR);
}

// ---- TFirstScanAdder ----

int32_t TFirstScanAdder::ArtistID(const std::string& name) {
    auto it = FArtists.find(name);
    if (it != FArtists.end()) return it->second;
    int32_t id = DB_GetArtistID(name);
    FArtists.emplace(name, id);
    return id;
}

int32_t TFirstScanAdder::AlbumID(const std::string& album, int32_t artistId) {
    auto it = FAlbums.find(album);
    if (it == FAlbums.end()) {
        int32_t owner = -1;
        int32_t id = DB_FindOrAddAlbum(album, artistId, owner);
        FAlbums.emplace(album, TAlbum{id, owner});
        return id;
    }
    // The rule of DB_GetAlbumID: an album whose songs come from more than one artist
    // belongs to Various Artists.
    TAlbum& a = it->second;
    if (a.Owner != artistId) {
        int32_t va = ArtistID("Various Artists");
        if (a.Owner != va) {
            DB_SetAlbumOwner(a.ID, va);
            a.Owner = va;
        }
    }
    return a.ID;
}

TFirstScanAdder::TRead TFirstScanAdder::Read(const std::string& FileName) {
    // What TAudio(FileName) does for a file the library does not hold, without the lookup.
    TRead r;
    try {
        r.Audio = std::make_unique<TAudio>();
        TAudio& audio = *r.Audio;
        audio.Reset();
        audio.FileName = FileName;
        auto tag = TFactory::CreatTag(audio);
        audio.Tag = std::unique_ptr<TTag>(tag);
        r.LastWrite = plat::FileAge(FileName);
        if (r.LastWrite == -1) return r;
        audio.DBState = asNew;
        if (audio.Tag) audio.Tag->Read(audio);
        audio.LastModifyTime = r.LastWrite;
    } catch (...) {
        r.Error = std::current_exception();
    }
    return r;
}

bool TFirstScanAdder::Insert(TRead& read) {
    if (read.Error) std::rethrow_exception(read.Error);
    if (read.LastWrite == -1 || !read.Audio) return false;
    const TAudio& audio = *read.Audio;
    const std::string& FileName = audio.FileName;
    const double now = plat::Now();
    int32_t media = -1;
    if (!FileName.empty()) {
        auto m = FMedia.find(FileName[0]);
        if (m == FMedia.end()) m = FMedia.emplace(FileName[0], DB_GetMediaID(FileName)).first;
        media = m->second;
    }
    const int32_t artist = ArtistID(audio.Artist);
    const int32_t album = AlbumID(audio.Album, artist);
    auto g = FGenres.find(audio.Genre);
    if (g == FGenres.end()) g = FGenres.emplace(audio.Genre, DB_GetGenreID(audio.Genre)).first;
    int32_t id = -1;
    return DB_InsertSong(audio, artist, album, media, g->second, read.LastWrite, now, id);
}

// ---- reading ahead ----

namespace {
// Reads the tags of files[0..count) on worker threads, at most Window files ahead of Take.
// Threading: Take on the GUI thread only; the workers touch nothing but their files and
// the slots, under FLock.
class TReadAhead {
  public:
    TReadAhead(const std::vector<std::string>& files, size_t count)
        : FFiles(files), FCount(count), FSlots(count), FReady(count, 0) {
        const unsigned workers = count < 64 ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        for (unsigned k = 0; k < workers && count > 0; ++k)
            FWorkers.emplace_back([this, k, workers] { Work(k, workers); });
    }
    ~TReadAhead() {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FSpace.notify_all();
        for (std::thread& t : FWorkers)
            t.join();
    }
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    TFirstScanAdder::TRead Take(size_t i) {
        std::unique_lock<std::mutex> lock(FLock);
        FFilled.wait(lock, [&] { return FReady[i] != 0; });
        FTaken = i + 1;
        FSpace.notify_all();
        return std::move(FSlots[i]);
    }

  private:
    static constexpr size_t Window = 256;
    void Work(unsigned first, unsigned step) {
        for (size_t i = first; i < FCount; i += step) {
            {
                std::unique_lock<std::mutex> lock(FLock);
                FSpace.wait(lock, [&] { return FStop || i < FTaken + Window; });
                if (FStop) return;
            }
            TFirstScanAdder::TRead r = TFirstScanAdder::Read(FFiles[i]);
            {
                std::lock_guard<std::mutex> lock(FLock);
                FSlots[i] = std::move(r);
                FReady[i] = 1;
            }
            FFilled.notify_all();
        }
    }

    const std::vector<std::string>& FFiles;
    const size_t FCount;
    std::vector<TFirstScanAdder::TRead> FSlots;
    std::vector<char> FReady;
    std::mutex FLock;
    std::condition_variable FFilled, FSpace;
    size_t FTaken = 0;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};
} // namespace

// ---- TFirstScan ----

TFirstScan::TFirstScan(TFirstScanHost& host) : FHost(host) {}

TFirstScan::~TFirstScan() {
    Stop();
}

TFirstScan::TStart TFirstScan::Start() {
    const int32_t songs = DB_SongCount();
    if (songs > 0 && !FHost.ConfirmEmptyLibrary(songs)) {
        WriteLog("The first scan was declined: the library keeps its " + std::to_string(songs) + " songs.");
        FEnded = true;
        return fsDeclined;
    }
    {
        TDBWaitLimit wait(LibraryLockWaitMs);
        const uint64_t failed = DB_FailedStatements();
        TDBBatch batch;
        if (batch.Began()) DB_ClearLibrary();
        if (!batch.Began() || DB_FailedStatements() != failed) {
            WriteLog("The first scan could not empty the library.");
            FEnded = true;
            FHost.Failed(LibraryLockedMessage);
            return fsFailed;
        }
    }
    FSearchThread = CreateSearchThread(0, [this](const std::string& Path, bool IsFile, bool&,
                                                 int32_t Percent) { OnSearchFound(Path, IsFile, Percent); });
    FSearchThread->OnTerminate = [this] { OnSearchDone(); };
    FSearchThread->Resume();
    return fsStarted;
}

void TFirstScan::Stop() {
    if (FSearchThread) {
        FSearchThread->Terminate();
        FSearchThread->WaitFor();
    }
}

void TFirstScan::WaitFor() {
    if (!FSearchThread) return;
    while (!plat::WaitWithSynchronize([this] { return FEnded; }, std::chrono::seconds(60))) {
    }
    FSearchThread->WaitFor();
}

void TFirstScan::OnSearchFound(const std::string& Path, bool IsFile, int32_t Percent) {
    if (Percent > FMaxPercent) {
        FMaxPercent = Percent;
        FHost.SearchProgress(Percent);
    }
    if (IsFile) {
        FFoundFiles.push_back(Path);
        FHost.Found(Path, FFoundFiles.size());
    }
}

void TFirstScan::OnSearchDone() {
    const size_t n = FFoundFiles.size();
    FHost.WalkEnded(n);
    if (!FSearchThread || !FSearchThread->Completed()) {
        WriteLog("Abnormally stop the fast searching!");
        FEnded = true;
        FHost.Finished(n, false);
        return;
    }
    bool failed = false;
    {
        TDBWaitLimit wait(LibraryLockWaitMs);
        // One transaction for the whole list: the same rows, far fewer commits.
        TDBBatch batch;
        TFirstScanAdder adder;
        failed = !batch.Began();
        // Tags are read ahead on worker threads (file reads only); the rows are written
        // here, on the GUI thread, in the order the files were found.
        TReadAhead ahead(FFoundFiles, failed ? 0 : n);
        for (size_t i = 0; i < n && !failed; ++i) {
            const std::string& f = FFoundFiles[i];
            FHost.Adding(f, i, n);
            TFirstScanAdder::TRead read = ahead.Take(i);
            const uint64_t before = DB_FailedStatements();
            try {
                if (adder.Insert(read)) ++FAdded;
            } catch (const std::exception&) {
                WriteLog("Error while adding audio to db, filename: " + f);
            }
            // A write that did not reach the library fails every later one the same way (a
            // lock held by another program): stop rather than wait on each file.
            failed = DB_FailedStatements() != before;
            FHost.Added(i, n);
        }
    }
    if (failed) {
        WriteLog("The first scan stopped: the library cannot be written.");
        FEnded = true;
        FHost.Failed(LibraryLockedMessage);
        return;
    }
    WriteLog("Normally stop the first searching! Found the songs total:" + std::to_string(n));
    FCompleted = true;
    FEnded = true;
    FHost.Finished(n, true);
}

void FinishFirstScan() {
    Config->FirstScaned = true;
    try {
        Config->Save();
    } catch (const std::exception& e) {
        // Kept in memory: the settings file is written again at shutdown.
        WriteLog(std::string("FinishFirstScan: ") + e.what());
    }
}
