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

#include <chrono>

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

bool TFirstScanAdder::Add(const std::string& FileName) {
    // What TAudio(FileName) does for a file the library does not hold, without the lookup.
    TAudio audio;
    audio.Reset();
    audio.FileName = FileName;
    auto tag = TFactory::CreatTag(audio);
    audio.Tag = std::unique_ptr<TTag>(std::move(tag));
    const int32_t age = plat::FileAge(FileName);
    if (age == -1) return false;
    audio.DBState = asNew;
    if (audio.Tag) audio.Tag->Read(audio);
    audio.LastModifyTime = age;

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
    return DB_InsertSong(audio, artist, album, media, g->second, age, now, id);
}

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
        for (size_t i = 0; i < n && !failed; ++i) {
            const std::string& f = FFoundFiles[i];
            FHost.Adding(f, i, n);
            const uint64_t before = DB_FailedStatements();
            try {
                if (adder.Add(f)) ++FAdded;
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
