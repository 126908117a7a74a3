#include "desktop/UFileIntake.h"

#include "core/UCommon.h"
#include "library/UAudio.h"
#include "library/UDB.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Files.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Time spent recording songs per turn of the event loop: well under a frame.
constexpr qint64 kSliceMs = 15;

bool Readable(const fs::path& p) {
    return ::access(p.c_str(), R_OK) == 0;
}
} // namespace

bool TFileIntake::IsAudioFile(const std::string& nativePath) {
    const size_t dot = nativePath.find_last_of('.');
    const size_t slash = nativePath.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = plat::UpperAscii(nativePath.substr(dot));
    return ext == ".MP3" || ext == ".WAV" || ext == ".WMA" || ext == ".APE";
}

TFileIntake::TFileIntake(QObject* parent) : QObject(parent) {}

TFileIntake::~TFileIntake() {
    FStop = true;
    FCancel = true;
    if (FWorker.joinable()) FWorker.join();
}

void TFileIntake::Cancel() {
    FCancel = true;
    FQueue.clear();
}

void TFileIntake::Start(std::vector<std::string> nativePaths) {
    FQueue.push_back(std::move(nativePaths));
    if (!FBusy) StartNext();
}

TFileIntake::TWalk TFileIntake::Walk(const std::vector<std::string>& paths, const std::atomic<bool>& stop,
                                     const std::function<void(int)>& found) {
    TWalk w;
    for (const std::string& p : paths) {
        std::error_code ec;
        const fs::path path(p);
        const fs::file_status st = fs::status(path, ec);
        if (!ec && fs::is_directory(st)) {
            // Unreadable subfolders are passed over; what the walk can see is added.
            std::vector<std::string> files;
            for (auto it = fs::recursive_directory_iterator(
                     path, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (stop) return w;
                std::error_code e2;
                // Only regular files: a pipe named like a song would block the reader.
                if (!it->is_regular_file(e2) || !IsAudioFile(it->path().string())) continue;
                if (!Readable(it->path())) {
                    w.Unplayable.push_back(it->path().string());
                    continue;
                }
                files.push_back(it->path().string());
                if (files.size() % 100 == 0) found(int(w.Files.size() + files.size()));
            }
            // A folder's songs in name order, as a user reading the folder would expect them.
            std::sort(files.begin(), files.end());
            w.Files.insert(w.Files.end(), files.begin(), files.end());
        } else if (!ec && fs::is_regular_file(st) && IsAudioFile(p) && Readable(path)) {
            w.Files.push_back(p);
        } else {
            w.Unplayable.push_back(p);
        }
    }
    return w;
}

void TFileIntake::StartNext() {
    if (FQueue.empty()) {
        FBusy = false;
        return;
    }
    FBusy = true;
    FCancel = false;
    FResult = TIntakeResult();
    FFiles.clear();
    FNext = 0;
    if (FWorker.joinable()) FWorker.join();
    std::vector<std::string> paths = std::move(FQueue.front());
    FQueue.pop_front();
    FWorker = std::thread([this, paths = std::move(paths)] {
        TWalk w = Walk(paths, FCancel, [this](int n) {
            QMetaObject::invokeMethod(
                this,
                [this, n] {
                    if (OnProgress) OnProgress(n, -1, "");
                },
                Qt::QueuedConnection);
        });
        if (FStop) return;
        // A cancelled walk still hands back what it found: nothing of it is recorded.
        // The object outlives the worker (its destructor joins), so the queued call is safe;
        // Qt drops it if the object is already on its way out.
        QMetaObject::invokeMethod(
            this, [this, w = std::move(w)]() mutable { Walked(std::move(w)); }, Qt::QueuedConnection);
    });
}

void TFileIntake::Walked(TWalk walk) {
    FFiles = std::move(walk.Files);
    FResult.Unplayable = std::move(walk.Unplayable);
    FResult.Found = int(FFiles.size());
    FNext = 0;
    AddSlice();
}

void TFileIntake::AddSlice() {
    QElapsedTimer clock;
    clock.start();
    {
        // Once locked, the next tries do not wait for the lock at all: the window stalls once, briefly.
        TDBWaitLimit wait(FLocked ? 0 : LibraryLockWaitMs);
        TDBBatch batch;
        if (batch.Locked() && !FCancel) {
            // Nothing of this slice is recorded; the songs stay in the list and are tried again.
            if (!FLocked && OnLocked) OnLocked();
            FLocked = true;
            QTimer::singleShot(LockedRetryMs, this, [this] { AddSlice(); });
            return;
        }
        FLocked = false;
        for (; FNext < FFiles.size() && !FCancel && clock.elapsed() < kSliceMs; ++FNext) {
            const std::string& native = FFiles[FNext];
            if (plat::DriveOfNativePath(native) == 0) {
                FResult.Outside.push_back(native);
                continue;
            }
            const std::string path = plat::ToProgramPath(native);
            try {
                TAudio audio(path);
                audio.Commit();
                if (audio.ID <= 0) throw std::runtime_error("no library row");
                if (audio.DBState == asNew) AudioEvents->Notify(audio.ID, 0);
                if (audio.DBState == asUpdated) AudioEvents->Notify(audio.ID, 2);
                FResult.IDs.push_back(audio.ID);
            } catch (const std::exception& e) {
                WriteLog("Error while adding audio to db, filename: " + path + " (" + e.what() + ")");
                FResult.Unplayable.push_back(native);
            }
        }
    }
    if (OnProgress && !FFiles.empty())
        OnProgress(int(FNext), int(FFiles.size()), FNext ? FFiles[FNext - 1] : "");
    if (FNext < FFiles.size() && !FCancel) {
        QTimer::singleShot(0, this, [this] { AddSlice(); });
        return;
    }
    const TIntakeResult result = std::move(FResult);
    FResult = TIntakeResult();
    if (OnDone) OnDone(result);
    StartNext();
}
