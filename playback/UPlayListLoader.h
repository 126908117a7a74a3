#pragma once
// The play-list loader: reads the play list's rows on a thread of its own, through its
// own read-only connection to the library file, and hands them to the GUI thread as
// batches of compact entries, so that the windows paint and respond while a large
// library loads.
//
// Threading: Start, Stop and the destructor run on the GUI thread. The thread touches
// only its connection, its batch builder and the hand-over state below (under its
// mutex). OnBatch and OnDone run on the GUI thread (queued there; a QCoreApplication
// must exist) and never after Stop or the destructor returned. At most one batch waits
// for the GUI at a time: the thread reads on meanwhile and hands over what it gathered,
// up to MaxBatch rows, once the GUI took the previous one, so no merge takes long.
#include "playback/UPlayList.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class TPlayListLoader {
  public:
    static constexpr size_t FirstBatch = 512;
    static constexpr size_t MaxBatch = 8192;

    TPlayListLoader() = default;
    ~TPlayListLoader();
    TPlayListLoader(const TPlayListLoader&) = delete;
    TPlayListLoader& operator=(const TPlayListLoader&) = delete;

    // The row at the start offset, read by itself before the rest (see Start); before any batch.
    std::function<void(const TPlayListRow& Row, int Index)> OnStartRow;
    // Batches in the list's order.
    std::function<void(TPlayListBatch&& Batch)> OnBatch;
    // After the last batch; false when the library could not be read (logged).
    std::function<void(bool Ok)> OnDone;

    // Reads the list Filter selects from the library file (native path) once. With a
    // StartOffset of 0 or more, first the row at that offset by itself (row 0 when the list is
    // shorter): it is the row's index only when Filter excludes no folder.
    void Start(const std::string& DatabaseFile, const TPlayListFilter& Filter, int StartOffset = -1);
    // Stops the thread and waits for it; nothing is reported after this.
    void Stop();
    bool Started() const { return FThread.joinable(); }

  private:
    struct TShared;
    static void Run(std::shared_ptr<TShared> Shared, const std::string& DatabaseFile,
                    const TPlayListFilter& Filter, int StartOffset);
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};
