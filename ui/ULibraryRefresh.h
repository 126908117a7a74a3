#pragma once
// The start-up library refresh the main window runs every SyncExpect-th start:
// every song is marked missing, the disks are searched, each file found is
// looked up (added or re-read when needed) and announced through AudioEvents,
// and when the walk has run to its end the songs still missing are removed.
//
// Threading: GUI thread only. The search thread's reports (OnRefreshFile) and
// its end (OnRefreshDone) are handed to the GUI thread while it waits.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TSearchThread;

class TLibraryRefresh {
  public:
    static constexpr const char* StatusStarted = "Now refreshing information of audios on disk...";
    static constexpr const char* StatusNewAudio = "New Audio:";
    static constexpr const char* StatusFinished = "Refreshing audio is successful finished!";

    TLibraryRefresh() = default;
    // Stops a walk still going on and waits for it (nothing is removed then).
    ~TLibraryRefresh();
    TLibraryRefresh(const TLibraryRefresh&) = delete;
    TLibraryRefresh& operator=(const TLibraryRefresh&) = delete;

    // The caption of the main window's status label (slStatus).
    std::function<void(const std::string&)> OnStatus;

    // StartLibraryRefresh: registers the media, marks every song missing and starts the walk.
    void StartLibraryRefresh();
    // A refresh asked for by the user: runs again once the last one has ended; false
    // (with a status text) while one is still walking.
    bool Rescan();
    // Asks the walk to stop and waits for it. From then on reports change nothing:
    // call it when the program starts to close, before the other windows go.
    void Stop();

    TSearchThread* RefreshThread() const { return FRefreshThread.get(); }
    bool Started() const { return FRefreshThread != nullptr; }
    // True once the walk ran to its end and the missing songs were removed.
    bool Completed() const { return FCompleted; }

  private:
    void OnRefreshFile(const std::string& Path, bool IsFile, bool& Stop, int32_t Percent);
    void OnRefreshDone();
    void Status(const std::string& text) const;

    std::unique_ptr<TSearchThread> FRefreshThread;
    bool FStopping = false;
    bool FCompleted = false;
};
