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
#include <deque>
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
        audio.Tag = TFactory::CreatTag(audio);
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

// Reads the tags of the files the walk finds on worker threads, from the first one found:
// the reading goes on beside the walk, and the rows are written afterwards from what was
// read, at most Window files ahead of Take.
// Threading: Add and Take on the GUI thread only; the workers touch nothing but their files
// and the fields below, under FLock.
class TScanReadAhead {
  public:
    TScanReadAhead() = default;
    ~TScanReadAhead() {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FWork.notify_all();
        for (std::thread& t : FWorkers)
            t.join();
    }
    TScanReadAhead(const TScanReadAhead&) = delete;
    TScanReadAhead& operator=(const TScanReadAhead&) = delete;

    // A file found, in the order of the walk.
    void Add(const std::string& file) {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FFiles.push_back(file);
            FSlots.emplace_back();
            FReady.push_back(0);
            // Idle workers wait for work to appear; reports come in batches, so the first
            // file after a pause wakes them and the rest find them busy.
            wake = FFiles.size() == FNext + 1 && FNext < FTaken + Window;
        }
        // One worker for a handful of files; the others once the walk shows a collection.
        const size_t n = FFiles.size();
        if (n == 1 || n == ManyFiles) {
            const unsigned want = n == 1 ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
            while (FWorkers.size() < want)
                FWorkers.emplace_back([this] { Work(); });
        }
        if (wake) FWork.notify_all();
    }

    // Waits for the read of file i (added before); each file is taken once, in order.
    TFirstScanAdder::TRead Take(size_t i) {
        std::unique_lock<std::mutex> lock(FLock);
        FWaitingFor = i;
        FFilled.wait(lock, [&] { return FReady[i] != 0; });
        FWaitingFor = NoOne;
        FTaken = i + 1;
        // Workers held by the window go on once it has moved by a chunk, not for every file.
        if (FTaken % WakeEvery == 0) FWork.notify_all();
        return std::move(FSlots[i]);
    }

  private:
    static constexpr size_t Window = 2048;
    static constexpr size_t WakeEvery = 64;
    static constexpr size_t ManyFiles = 64;
    static constexpr size_t NoOne = static_cast<size_t>(-1);

    void Work() {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            FWork.wait(lock, [&] { return FStop || (FNext < FFiles.size() && FNext < FTaken + Window); });
            if (FStop) return;
            const size_t i = FNext++;
            const std::string file = std::move(FFiles[i]); // read once: its copy is not kept
            lock.unlock();
            TFirstScanAdder::TRead r = TFirstScanAdder::Read(file);
            lock.lock();
            FSlots[i] = std::move(r);
            FReady[i] = 1;
            if (FWaitingFor == i) FFilled.notify_one();
        }
    }

    std::mutex FLock;
    std::condition_variable FFilled, FWork;
    std::deque<std::string> FFiles;
    std::deque<TFirstScanAdder::TRead> FSlots;
    std::deque<char> FReady;
    size_t FNext = 0;  // the next file a worker reads
    size_t FTaken = 0; // files taken so far
    size_t FWaitingFor = NoOne;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};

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
    FAhead = std::make_unique<TScanReadAhead>();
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
        if (FAhead) FAhead->Add(Path);
        FHost.Found(Path, FFoundFiles.size());
    }
}

void TFirstScan::OnSearchDone() {
    const size_t n = FFoundFiles.size();
    FHost.WalkEnded(n);
    // Taken here so that it ends with this call, on every path.
    std::unique_ptr<TScanReadAhead> ahead = std::move(FAhead);
    if (!FSearchThread || !FSearchThread->Completed()) {
        WriteLog("Abnormally stop the fast searching!");
        FEnded = true;
        FHost.Finished(n, false);
        return;
    }
    bool failed = false;
    {
        TDBWaitLimit wait(LibraryLockWaitMs);
        TDBCacheSize cache(ScanCacheKib);
        // One transaction for the whole list: the same rows, far fewer commits.
        TDBBatch batch;
        TFirstScanAdder adder;
        failed = !batch.Began();
        // Tags were read ahead on worker threads (file reads only) while the walk went on;
        // the rows are written here, on the GUI thread, in the order the files were found.
        for (size_t i = 0; i < n && !failed; ++i) {
            const std::string& f = FFoundFiles[i];
            FHost.Adding(f, i, n);
            TFirstScanAdder::TRead read = ahead->Take(i);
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
