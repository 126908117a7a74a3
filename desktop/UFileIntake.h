#pragma once
// Adds the files and folders a user hands to the player (command line, a second start,
// a drop, "Add folder...") to the library, through the same record-and-commit path as a
// scan. Folders are walked on a thread of their own; the songs are recorded on the GUI
// thread a slice at a time, so the windows keep answering during a large folder.
//
// Threading: Start, the callbacks and the destructor run on the GUI thread; the walk runs
// on the worker thread and hands its list back through the event loop.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct TIntakeResult {
    std::vector<int32_t> IDs;            // the songs recorded, in the order given
    std::vector<std::string> Unplayable; // native paths of unknown kind, unreadable or missing
    std::vector<std::string> Outside;    // native paths outside every drive of the drive table
    int Found = 0;                       // audio files found by the walk
};

class TFileIntake : public QObject {
    Q_OBJECT
  public:
    // The extensions the player opens, upper case with the dot.
    static bool IsAudioFile(const std::string& nativePath);

    explicit TFileIntake(QObject* parent = nullptr);
    ~TFileIntake() override;

    // Native paths (UTF-8). A call while a batch runs is queued behind it.
    void Start(std::vector<std::string> nativePaths);
    bool Busy() const { return FBusy; }
    // Ends the running batch after the song being recorded (the songs recorded stay) and
    // drops the queued ones; OnDone still runs.
    void Cancel();

    // Walking: total is -1 until the walk has ended; adding: done of total.
    std::function<void(int done, int total, const std::string& current)> OnProgress;
    std::function<void(const TIntakeResult&)> OnDone;
    // Another program holds the library's write lock: the batch waits, trying again every
    // LockedRetryMs, and goes on by itself once the lock is gone (OnProgress follows then).
    std::function<void()> OnLocked;
    static constexpr int LockedRetryMs = 1000;

  private:
    struct TWalk {
        std::vector<std::string> Files;
        std::vector<std::string> Unplayable;
    };
    static TWalk Walk(const std::vector<std::string>& paths, const std::atomic<bool>& stop,
                      const std::function<void(int)>& found);
    void StartNext();
    void Walked(TWalk walk);
    void AddSlice();

    std::thread FWorker;
    std::atomic<bool> FStop{false};   // the object goes away
    std::atomic<bool> FCancel{false}; // the user cancelled
    bool FBusy = false;
    std::deque<std::vector<std::string>> FQueue;
    TIntakeResult FResult;
    std::vector<std::string> FFiles;
    size_t FNext = 0;
    bool FLocked = false; // the last slice found the library locked
};
