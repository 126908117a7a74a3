/*
 * Runs a queue of HTTP steps on one detached worker thread, while each step's OnPrepare and OnDone
 * handlers run on the GUI thread through plat::Synchronize. Execute copies a queued step into
 * FCurrent, lets OnPrepare adjust it and the client, and performs the GET or POST. OnDone then
 * reads the result and may pick the next step by name through SetNextStep; without a pick the run
 * ends. Stop empties the slots and clears the handlers under FLock, so the worker finds nothing to
 * run at its next check and a handler still queued is skipped. OnEnded is queued to the GUI thread
 * once the worker leaves, unless the engine was stopped first.
 */
#include "net/UHttpStep.h"

#include "platform/CodePage.h"
#include "platform/GuiThread.h"

#include <thread>

namespace {
// Marks the worker as waiting for the GUI thread for the duration of one hand-off.
struct THandOff {
    // The flag is set for one Synchronize call and cleared by the destructor even if that call
    // throws, so WaitingForHandler cannot stay true after a hand-off.
    explicit THandOff(std::atomic<bool>& flag) : Flag(flag) { Flag = true; }
    ~THandOff() { Flag = false; }
    std::atomic<bool>& Flag;
};
} // namespace

THttpStep::THttpStep(std::string name, const std::vector<std::string>* params, TStepDoneEvent onDone,
                     TStepPrepareEvent onPrepare, uint8_t method, std::string url)
    : Name(std::move(name)), URL(std::move(url)), Method(method), OnPrepare(std::move(onPrepare)),
      OnDone(std::move(onDone)) {
    // A null params leaves Params empty.
    if (params) Params = *params;
}

std::string THttpStep::ResponseText() const {
    return ResponseBytesToText(Response);
}

std::string ResponseBytesToText(const std::string& bytes) {
    if (bytes.size() < 2) return {};
    auto b0 = static_cast<unsigned char>(bytes[0]);
    auto b1 = static_cast<unsigned char>(bytes[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
        // Drops the two mark bytes and any last odd byte: a 7-byte body leaves 4 bytes, which is
        // two UTF-16 units.
        std::string units = bytes.substr(2, (bytes.size() - 2) & ~size_t(1));
        if (b0 == 0xFE) // the big-endian mark: swap each unit into low-byte-first order
            for (size_t i = 0; i + 1 < units.size(); i += 2)
                std::swap(units[i], units[i + 1]);
        return plat::Utf16LEBytesToAnsi(units);
    }
    // A body without a mark is returned as it is, unless the ANSI code page is not GBK and the
    // bytes are not valid UTF-8; then it is converted from GB2312. A plain ASCII body is valid
    // UTF-8 and passes through unchanged.
    if (plat::AnsiCodePage() != plat::CP_GBK && !plat::IsValidUtf8(bytes)) return plat::GB2312ToAnsi(bytes);
    return bytes;
}

std::shared_ptr<THttpStepManager> THttpStepManager::Create() {
    // The constructor is private, so std::make_shared cannot reach it. Every engine therefore
    // lives in a shared_ptr, which shared_from_this in Start requires.
    return std::shared_ptr<THttpStepManager>(new THttpStepManager());
}

THttpStepManager::THttpStepManager() : FHttp(std::make_unique<THttpClient>()) {
    FHttp->HandleRedirects = true;
    // Runs on the worker during a transfer: a stopped engine drops its connection at once.
    FHttp->OnWork = [this] {
        // Runs on the worker and reads only the atomic flag; Stop never touches the client itself.
        if (FStopped) FHttp->Disconnect();
    };
}

THttpStepManager::~THttpStepManager() {
    Stop();
}

void THttpStepManager::AddStep(std::unique_ptr<THttpStep> step) {
    std::lock_guard<std::mutex> lock(FLock);
    FSteps.push_back(std::move(step));
}

void THttpStepManager::Start() {
    // Only the first call starts a worker; later calls return at once.
    if (FStarted.exchange(true)) return;
    try {
        // The lambda holds a shared_ptr, which keeps the engine and its client alive until Execute
        // returns, even after every owner has let go.
        std::thread([self = shared_from_this()] {
            try {
                self->Execute();
            } catch (...) {
                // A failed step or handler ends the run silently.
            }
            // Set before the notification is queued, so Ended() is already true when OnEnded runs.
            self->FEnded = true;
            // Weak: an engine its owner let go of is not kept alive by a pending notification.
            plat::Queue([weak = std::weak_ptr<THttpStepManager>(self)] {
                auto self = weak.lock();
                if (!self) return;
                std::function<void()> ended;
                {
                    std::lock_guard<std::mutex> lock(self->FLock);
                    // Moved out under FLock, so OnEnded runs at most once and Stop cannot clear it
                    // mid-read. It is called after the lock is released, so it may call back into
                    // the engine.
                    if (!self->FStopped) ended = std::move(self->OnEnded);
                }
                if (ended) ended();
            });
        }).detach();
    } catch (const std::system_error&) {
        // Thread creation failed: the run counts as ended with no step performed, and OnEnded
        // still follows on the GUI thread.
        FEnded = true;
        plat::Queue([weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && !self->FStopped && self->OnEnded) self->OnEnded();
        });
    }
}

void THttpStepManager::Stop() {
    std::lock_guard<std::mutex> lock(FLock);
    // Clearing FCurrent's handlers under the lock the hand-offs use means a handler queued but not
    // yet run finds nothing to call.
    FCurrent.OnPrepare = nullptr;
    FCurrent.OnDone = nullptr;
    FStopped = true;
    OnEnded = nullptr;
    for (auto& slot : FSteps) {
        if (!slot) continue;
        slot->OnPrepare = nullptr;
        slot->OnDone = nullptr;
        // Slots are emptied, not erased, so an index the worker holds stays in range; Execute
        // returns when it meets an empty slot.
        slot.reset();
    }
}

void THttpStepManager::RunOnPrepare() {
    THandOff handing(FHanding);
    plat::Synchronize([this] {
        TStepPrepareEvent handler;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // The handler is copied under FLock but called outside it, so it may call Stop without
            // deadlocking. FStopped is checked again because Stop may run between the copy and the
            // call.
            handler = FCurrent.OnPrepare;
        }
        if (handler && !FStopped) handler(FCurrent, *FHttp);
    });
}

void THttpStepManager::RunOnDone() {
    THandOff handing(FHanding);
    plat::Synchronize([this] {
        TStepDoneEvent handler;
        {
            std::lock_guard<std::mutex> lock(FLock);
            handler = FCurrent.OnDone;
        }
        if (handler && !FStopped) handler(FCurrent);
    });
}

void THttpStepManager::Execute() {
    // The slot to run next: the first one, then the one the last handler named.
    size_t slot = 0;
    while (!FStopped) {
        bool hasPrepare = false;
        bool hasDone = false;
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (slot >= FSteps.size() || !FSteps[slot]) return; // stopped before it could be taken
            const THttpStep& src = *FSteps[slot];
            // FCurrent is rebuilt from scratch, so the Response and Status of an earlier run never
            // carry over. The queued step is left intact, so chaining back to it runs it again.
            FCurrent = THttpStep();
            FCurrent.Name = src.Name;
            FCurrent.URL = src.URL;
            FCurrent.Params = src.Params;
            FCurrent.Method = src.Method;
            FCurrent.OnPrepare = src.OnPrepare;
            FCurrent.OnDone = src.OnDone;
            FCurrent.NotFoundIsAnswer = src.NotFoundIsAnswer;
            // Recorded under the lock so the worker skips the GUI hand-off entirely when a step
            // has no such handler.
            hasPrepare = static_cast<bool>(FCurrent.OnPrepare);
            hasDone = static_cast<bool>(FCurrent.OnDone);
        }
        if (hasPrepare) RunOnPrepare();
        // Checked after OnPrepare because that handler may have called Stop.
        if (FStopped) return;

        try {
            if (FCurrent.Method == THttpStep::MethodGet)
                FHttp->Get(FCurrent.URL, FCurrent.Response);
            else if (FCurrent.Method == THttpStep::MethodPost)
                FHttp->Post(FCurrent.URL, FCurrent.Params, FCurrent.Response);
            FCurrent.Status = FHttp->ResponseCode();
        } catch (const EHttpError& e) {
            // Any other HTTP error ends the run without OnDone. Exceptions of other types leave
            // Execute and are swallowed in Start.
            if (!(FCurrent.NotFoundIsAnswer && e.Status == 404)) return;
            FCurrent.Status = 404;
        }

        // Cleared before OnDone, so only a SetNextStep made by this step's handler chains; without
        // one the run ends.
        FNextStep.clear();
        if (hasDone) RunOnDone();
        if (FNextStep.empty() || FStopped) return;

        std::lock_guard<std::mutex> lock(FLock);
        size_t found = FSteps.size();
        // There is no break, so the last slot with the name wins: with two steps named "page", the
        // later one runs. An unknown name ends the run.
        for (size_t i = 0; i < FSteps.size(); ++i)
            if (FSteps[i] && FSteps[i]->Name == FNextStep) found = i;
        if (found == FSteps.size()) return;
        slot = found;
    }
}
