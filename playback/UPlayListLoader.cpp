/*
 * Reads the filtered play list on its own thread and connection, handing batches to the GUI thread
 * through plat::Queue. The loader, the thread and every queued call share one TShared. InFlight
 * and Stopping, held under Lock, pace the thread against the GUI. Alive, touched on the GUI thread
 * only, keeps queued calls silent once Stop has run.
 */
#include "playback/UPlayListLoader.h"

#include "core/UCommon.h"
#include "library/SQLite.h"
#include "platform/GuiThread.h"

#include <condition_variable>
#include <mutex>

struct TPlayListLoader::TShared {
    std::mutex Lock;
    std::condition_variable Taken;
    bool Stopping = false; // under Lock
    bool InFlight = false; // under Lock: a batch waits for the GUI
    // GUI thread only.
    bool Alive = true;
    std::function<void(const TPlayListRow&, int)> OnStartRow;
    std::function<void(TPlayListBatch&&)> OnBatch;
    std::function<void(bool)> OnDone;
};

TPlayListLoader::~TPlayListLoader() {
    Stop();
}

void TPlayListLoader::Start(const std::string& DatabaseFile, const TPlayListFilter& Filter, int StartOffset) {
    // A running thread is left alone; after Stop has joined it, Start may run again with fresh
    // shared state.
    if (FThread.joinable()) return;
    FShared = std::make_shared<TShared>();
    // The handlers are copied here, so later changes to them miss a running load.
    FShared->OnStartRow = OnStartRow;
    FShared->OnBatch = OnBatch;
    FShared->OnDone = OnDone;
    FThread = std::thread(&TPlayListLoader::Run, FShared, DatabaseFile, Filter, StartOffset);
}

void TPlayListLoader::Stop() {
    if (!FShared) return;
    {
        std::lock_guard<std::mutex> g(FShared->Lock);
        FShared->Stopping = true;
    }
    // Alive is cleared on the GUI thread, where the queued calls run, so none of them reports
    // after Stop returns.
    FShared->Alive = false;
    FShared->Taken.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TPlayListLoader::Run(std::shared_ptr<TShared> Shared, const std::string& DatabaseFile,
                          const TPlayListFilter& Filter, int StartOffset) {
    TPlayListBatchBuilder builder;
    // Hands the rows gathered so far over unless a batch still waits (or, with Force, after it).
    auto handOver = [&](bool Force) {
        std::unique_lock<std::mutex> g(Shared->Lock);
        // While a batch waits, the thread keeps reading until MaxBatch rows. With FirstBatch 512,
        // rows 513 onward gather and the thread blocks only at 8192.
        if (Shared->InFlight && !Force && builder.Count() < MaxBatch) return true;
        Shared->Taken.wait(g, [&] { return !Shared->InFlight || Shared->Stopping; });
        if (Shared->Stopping) return false;
        if (builder.Count() == 0) return true;
        Shared->InFlight = true;
        g.unlock();
        // The batch is move-only; wrapping it in a shared_ptr lets the queued call be copied.
        auto batch = std::make_shared<TPlayListBatch>(builder.Take());
        plat::Queue([Shared, batch] {
            if (Shared->Alive && Shared->OnBatch) Shared->OnBatch(std::move(*batch));
            {
                std::lock_guard<std::mutex> l(Shared->Lock);
                Shared->InFlight = false;
            }
            Shared->Taken.notify_all();
        });
        return true;
    };
    bool ok = false;
    try {
        TSQLiteDatabase db;
        db.Open(DatabaseFile, TSQLiteDatabase::omReadOnly);
        const TExcludedPaths excluded(Filter.ExcludedPaths);
        if (StartOffset >= 0) {
            auto start = std::make_shared<TPlayListRow>();
            int index = -1;
            // Tries StartOffset first, then row 0: offset 50 on a 30-row list yields row 0 with
            // index 0, and offset 0 is tried once.
            for (int offset : {StartOffset, 0}) {
                ReadPlayListRows(db, PlayListRowSQL(Filter, offset), excluded, [&](const TPlayListRow& row) {
                    *start = row;
                    index = offset;
                    return false;
                });
                if (index >= 0 || offset == 0) break;
            }
            if (index >= 0)
                plat::Queue([Shared, start, index] {
                    if (Shared->Alive && Shared->OnStartRow) Shared->OnStartRow(*start, index);
                });
        }
        ok = ReadPlayListRows(db, PlayListSQL(Filter), excluded, [&](const TPlayListRow& row) {
            builder.Add(row);
            if (builder.Count() >= FirstBatch) return handOver(false);
            return true;
        });
    } catch (const std::exception& e) {
        WriteLog(std::string("The play list could not be read: ") + e.what());
    }
    // Flushes the remainder after any waiting batch, even after a read error; a stop skips OnDone.
    if (!handOver(true)) return;
    plat::Queue([Shared, ok] {
        if (Shared->Alive && Shared->OnDone) Shared->OnDone(ok);
    });
}
