#include "library/USearch.h"

#include "core/AudioTypes.h"
#include "core/UCommon.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/GuiThread.h"

#include <algorithm>
#include <chrono>

// ---- THDSearcher ----

THDSearcher::THDSearcher(const std::vector<std::string>& exts) {
    for (const std::string& e : exts)
        FSearchExts.push_back(plat::UpperAscii(e));
    std::sort(FSearchExts.begin(), FSearchExts.end());
    GetFixedDrives(FDrives);
    FScanned = 0;
    FStop = false;
}

namespace {
constexpr uint32_t Listed = plat::faReadOnly | plat::faHidden | plat::faSysFile | plat::faVolumeID |
                            plat::faDirectory | plat::faArchive;
} // namespace

void THDSearcher::MeasureUsed() {
    // Done here, on the walk's thread, never on the thread that made the searcher (the GUI
    // thread). A drive the settings give as a folder has no used space to ask the system
    // for: it is what its files take, so it is listed whole first, its sizes added up as the
    // walk will add them, and then walked from that listing rather than listed twice.
    FTotalUsed = 0;
    FListings.clear();
    const std::vector<plat::TDrive> table = plat::DriveTable();
    for (const std::string& d : FDrives) {
        const auto drive =
            std::find_if(table.begin(), table.end(), [&](const plat::TDrive& t) { return t.Letter == d[0]; });
        if (drive != table.end() && drive->Configured) {
            FTotalUsed += ListTree(d + "\\", d[0]);
            continue;
        }
        uint64_t freeBytes = 0, totalBytes = 0;
        if (plat::GetDiskFreeSpace(d + "\\", freeBytes, totalBytes) && totalBytes > freeBytes)
            FTotalUsed += static_cast<int64_t>(totalBytes - freeBytes);
    }
}

bool THDSearcher::WalksInto(const std::string& folder, const plat::TSearchRec& e, char drive) {
    if (!(e.Attr & plat::faDirectory) || e.Name == "." || e.Name == "..") return false;
    // A link or another file system could lead back up the tree or off the drive.
    if (e.Attr & plat::faReparsePoint) return false;
    // Another drive of the table mounted inside this one is walked as that drive.
    return plat::DriveOfNativePath(plat::ToNativePath(folder + e.Name)) == drive;
}

int64_t THDSearcher::ListTree(const std::string& folder, char drive) {
    std::vector<plat::TSearchRec> entries;
    // A folder that cannot be listed is left to the walk, which tries again and says so.
    if (!plat::ListFolder(folder, entries)) return 0;
    int64_t used = 0;
    for (const plat::TSearchRec& e : entries) {
        if (e.Attr & Listed) used += e.Size;
        if (WalksInto(folder, e, drive)) used += ListTree(folder + e.Name + "\\", drive);
    }
    FListings.emplace(folder, std::move(entries));
    return used;
}

int32_t THDSearcher::Percent() const {
    // Nothing used (an empty drive): no measure to progress against.
    if (FTotalUsed <= 0) return 0;
    return static_cast<int32_t>(FScanned * 100 / FTotalUsed);
}

void THDSearcher::Search() {
    MeasureUsed();
    FScanned = 0;
    FUnlisted.clear();
    for (const std::string& d : FDrives)
        SearchFolder(d + "\\", d[0]);
    FListings.clear(); // what a stopped walk did not reach
}

void THDSearcher::SearchFolder(const std::string& folder, char drive) {
    std::vector<plat::TSearchRec> entries;
    const auto listing = FListings.find(folder);
    if (listing != FListings.end()) {
        entries = std::move(listing->second);
        FListings.erase(listing);
    } else if (!plat::ListFolder(folder, entries)) {
        WriteLog("The folder " + plat::DisplayPath(folder) +
                 " cannot be listed: its songs are kept as they are.");
        FUnlisted.push_back(folder);
        return;
    }
    for (const plat::TSearchRec& e : entries) {
        if (FStop) break;
        if (e.Attr & Listed) FScanned += e.Size;
        if (FOnFound) FOnFound(folder, false, FStop, Percent());
        if (e.Attr & plat::faDirectory) {
            if (WalksInto(folder, e, drive)) SearchFolder(folder + e.Name + "\\", drive);
            continue;
        }
        // Only regular files are songs: a pipe or a device named like one would block or never end.
        if (e.Attr & plat::faSysFile) continue;
        auto dot = e.Name.rfind('.');
        if (dot == std::string::npos) continue;
        std::string ext = plat::UpperAscii(e.Name.substr(dot));
        if (std::binary_search(FSearchExts.begin(), FSearchExts.end(), ext) && FOnFound)
            FOnFound(folder + e.Name, true, FStop, Percent());
    }
}

// ---- TSearchThread ----

TSearchThread::TSearchThread(std::unique_ptr<TSearcher> searcher, uint8_t mode)
    : FMode(mode), FSearcher(std::move(searcher)) {
    FOnFound = FSearcher->GetOnFound();
    FSearcher->SetOnFound([this](const std::string& Path, bool IsFile, bool& Stop, int32_t Percent) {
        DoFound(Path, IsFile, Stop, Percent);
    });
    // Mode 0 asks for top priority; an ordinary user may not raise a thread's priority
    // on this system, and the walk waits on the GUI thread for every report anyway.
}

TSearchThread::~TSearchThread() {
    if (FThread.joinable()) {
        Terminate();
        WaitFor();
    }
}

void TSearchThread::Resume() {
    if (FThread.joinable() || FFinished) return;
    FThread = std::thread([this] { Run(); });
}

void TSearchThread::Run() {
    Execute();
    if (OnTerminate) {
        try {
            plat::Synchronize(OnTerminate);
        } catch (const std::exception& e) {
            WriteLog(std::string("TSearchThread: the termination handler failed: ") + e.what());
        } catch (...) {
            WriteLog("TSearchThread: the termination handler failed.");
        }
    }
    FFinished = true;
}

void TSearchThread::WaitFor() {
    if (!FThread.joinable()) return;
    if (plat::IsGuiThread()) {
        // The walk may be waiting for this thread to run a report; keep serving them.
        while (!plat::WaitWithSynchronize([this] { return FFinished.load(); }, std::chrono::seconds(60))) {
        }
    }
    FThread.join();
}

void TSearchThread::Execute() {
    try {
        FLastFlush = std::chrono::steady_clock::now();
        FSearcher->Search();
        Flush();
        FUnlisted = FSearcher->Unlisted();
    } catch (const std::exception& e) {
        FCompleted = false;
        WriteLog(std::string("TSearchThread: the search ended early: ") + e.what());
    } catch (...) {
        FCompleted = false;
        WriteLog("TSearchThread: the search ended early.");
    }
    FSearcher.reset();
}

bool TSearchThread::Flush() {
    if (!FBatch.empty() && FOnFound) {
        ++FHandOvers;
        plat::Synchronize([this] {
            for (TArgs& r : FBatch) {
                // A request made by a report's handler is seen before the next report.
                if (FTerminated) break;
                FOnFound(r.Path, r.IsFile, r.Stop, r.Percent);
            }
        });
    }
    FBatch.clear();
    FLastFlush = std::chrono::steady_clock::now();
    if (FTerminated) FCompleted = false;
    return !FTerminated;
}

void TSearchThread::DoFound(const std::string& Path, bool IsFile, bool& Stop, int32_t Percent) {
    if (FOnFound) {
        Stop = FTerminated;
        if (FMode == 0) {
            FBatch.push_back(TArgs{IsFile, Stop, Path, Percent});
            if (FBatch.size() >= BatchSize || std::chrono::steady_clock::now() - FLastFlush >= BatchInterval)
                Stop = !Flush();
        } else {
            FBatch.assign(1, TArgs{IsFile, Stop, Path, Percent});
            ++FHandOvers;
            plat::Synchronize([this] {
                TArgs& r = FBatch.front();
                FOnFound(r.Path, r.IsFile, r.Stop, r.Percent);
            });
            FBatch.clear();
            if (FTerminated) FCompleted = false;
        }
    }
    ++FCount;
    if (IsFile) ++FFoundCount;
    if (FMode == 1 && (FCount > 50 || FFoundCount > 1)) {
        FCount = 0;
        FFoundCount = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::unique_ptr<TSearchThread> CreateSearchThread(uint8_t mode, TSearchFoundEvent handler) {
    auto searcher = std::make_unique<THDSearcher>(AudioExtensionsWithDot());
    searcher->SetOnFound(std::move(handler));
    return std::make_unique<TSearchThread>(std::move(searcher), mode);
}
