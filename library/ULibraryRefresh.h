#pragma once
// The start-up library refresh the main window runs every SyncExpect-th start:
// the songs of the drives it walks are marked missing, the drives are searched,
// each file found is looked up (added or re-read when needed) and announced through
// AudioEvents, and when the walk has run to its end the songs still missing are
// removed. Songs it cannot judge are never removed: those of drives that are not
// there or not walked keep their marks, those of folders that cannot be listed are
// kept, and nothing is removed once one of its writes has failed (another program
// holding the library's lock: the refresh then stops and says so).
//
// Threading: GUI thread only. The search thread's reports (OnRefreshFile) and its
// end (OnRefreshDone) are handed to the GUI thread while it waits.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TSearchThread;

class TLibraryRefresh {
  public:
    static constexpr const char* StatusStarted = "Now refreshing information of audios on disk...";
    static constexpr const char* StatusNewAudio = "New Audio:";
    static constexpr const char* StatusFinished = "Refreshing audio is successful finished!";
    static constexpr const char* StatusLocked =
        "The library cannot be written now (another program may be using it): refreshing stopped, no song "
        "removed.";

    TLibraryRefresh() = default;
    // Stops a walk still going on and waits for it (nothing is removed then).
    ~TLibraryRefresh();
    TLibraryRefresh(const TLibraryRefresh&) = delete;
    TLibraryRefresh& operator=(const TLibraryRefresh&) = delete;

    // The caption of the main window's status label (slStatus).
    std::function<void(const std::string&)> OnStatus;

    // StartLibraryRefresh: registers the media, marks the songs of the drives to walk missing
    // and starts the walk.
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
    // True when a write failed and the refresh stopped without removing anything.
    bool GaveUp() const { return FGaveUp; }

  private:
    void OnRefreshFile(const std::string& Path, bool IsFile, bool& Stop, int32_t Percent);
    void OnRefreshDone();
    // Finds or makes the file's row as TAudio(FileName) does; the state and ID it ends with.
    uint8_t Refresh(const std::string& Path, int32_t& ID);
    void GiveUp(const std::string& why);
    void Status(const std::string& text) const;

    std::unique_ptr<TSearchThread> FRefreshThread;
    std::map<char, int32_t> FMedia;
    std::vector<int32_t> FWalkedMedia; // media rows of the drives this refresh walks
    bool FStopping = false;
    bool FCompleted = false;
    bool FGaveUp = false;
};
