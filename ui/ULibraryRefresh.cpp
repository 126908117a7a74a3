/*
 * Drives the library refresh through one search thread. StartLibraryRefresh registers the media,
 * clears every exist flag and starts the walk; OnRefreshFile turns each reported file into a
 * TAudio record and announces its state. OnRefreshDone removes the missing songs only when the
 * walk completed and no stop was asked. Stop sets FStopping, which nothing clears again, so later
 * reports and Rescan do nothing.
 */
#include "ui/ULibraryRefresh.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UAudio.h"
#include "library/UDB.h"
#include "library/USearch.h"
#include "ui/UWindowsCommon.h"

#include <exception>

TLibraryRefresh::~TLibraryRefresh() {
    Stop();
}

void TLibraryRefresh::Status(const std::string& text) const {
    if (OnStatus) OnStatus(text);
}

void TLibraryRefresh::StartLibraryRefresh() {
    if (FRefreshThread) return; // once per run
    DB_RegisterMedia();
    DB_ClearExistFlags();
    FRefreshThread =
        CreateSearchThread(0, [this](const std::string& Path, bool IsFile, bool& Stop, int32_t Percent) {
            OnRefreshFile(Path, IsFile, Stop, Percent);
        });
    FRefreshThread->OnTerminate = [this] { OnRefreshDone(); };
    FRefreshThread->Resume();
    Status(StatusStarted);
}

bool TLibraryRefresh::Rescan() {
    if (FStopping) return false;
    // A walk still running is not restarted; the started text is shown again.
    if (FRefreshThread && !FRefreshThread->Finished()) {
        Status(StatusStarted);
        return false;
    }
    // Freeing the finished thread lets StartLibraryRefresh's once-guard start a new one.
    FRefreshThread.reset();
    FCompleted = false;
    StartLibraryRefresh();
    return true;
}

void TLibraryRefresh::Stop() {
    FStopping = true;
    if (FRefreshThread) {
        FRefreshThread->Terminate();
        FRefreshThread->WaitFor();
    }
}

void TLibraryRefresh::OnRefreshFile(const std::string& Path, bool IsFile, bool& /*Stop*/,
                                    int32_t /*Percent*/) {
    // Once the program closes, the windows that follow the announcements may be gone.
    if (!IsFile || FStopping) return;
    // An error escaping the record ends the walk (the search marks it not completed).
    TAudio audio(Path);
    // Notify codes: 0 new, 1 deleted, 2 updated; unchanged songs announce nothing.
    switch (audio.DBState) {
    case asNew:
        Status(StatusNewAudio + wnd::ShownPath(Path, 50));
        AudioEvents->Notify(audio.ID, 0);
        break;
    case asDeleted:
        AudioEvents->Notify(audio.ID, 1);
        break;
    case asUpdated:
        AudioEvents->Notify(audio.ID, 2);
        break;
    case asUnchanged:
        break;
    }
}

void TLibraryRefresh::OnRefreshDone() {
    // A stopped or incomplete walk removes nothing, because songs it never reached still carry the
    // missing mark.
    if (FStopping || !FRefreshThread || !FRefreshThread->Completed()) return;
    try {
        DB_RemoveMissingAudios();
    } catch (const std::exception& e) {
        WriteLog(std::string("Refreshing the library failed at its end: ") + e.what());
        return;
    }
    FCompleted = true;
    Status(StatusFinished);
}
