#include "library/UDBPending.h"

#include "core/UCommon.h"
#include "library/UAudio.h"
#include "library/UDB.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

const char* const LibraryChangesKeptMessage =
    "The library is in use by another program: your changes are kept and will be written when it is free.";
const char* const LibraryChangesWrittenMessage = "The library is free again: the kept changes were written.";

namespace {
struct TKept {
    bool Remove = false;
    std::unique_ptr<TAudio> Song;
};

std::vector<TKept> g_kept; // in the order of each song's first kept change
std::function<void(const std::string&)> g_notice;
bool g_retryQueued = false;

void Say(const char* text) {
    WriteLog(text);
    if (g_notice) g_notice(text);
}

// What the row statements read from a record: its fields, bookkeeping and change flags.
std::unique_ptr<TAudio> Copy(const TAudio& a) {
    auto c = std::make_unique<TAudio>();
    static_cast<TTagItem&>(*c) = a;
    c->Changes = a.Changes;
    c->PlayCount = a.PlayCount;
    c->LastPlayTime = a.LastPlayTime;
    c->LastModifyTime = a.LastModifyTime;
    c->AddTime = a.AddTime;
    c->ID = a.ID;
    c->OldAlbum = a.OldAlbum;
    c->OldArtist = a.OldArtist;
    return c;
}

void QueueRetry() {
    QCoreApplication* app = QCoreApplication::instance();
    if (g_retryQueued || !app) return;
    g_retryQueued = true;
    QTimer::singleShot(PendingRetryMs, app, [] {
        g_retryQueued = false;
        if (!DB_WritePendingChanges()) QueueRetry();
    });
}

// Writes and forgets every kept change; the caller holds the write lock.
void WriteAll() {
    std::vector<TKept> kept = std::move(g_kept);
    g_kept.clear();
    for (TKept& k : kept) {
        try {
            if (k.Remove) {
                DB_DeleteAudioRow(*k.Song);
                // Names the song left in a kept change that this removal replaced.
                if (k.Song->Changes[acAlbum]) DB_DeleteAlbumIfUnused(k.Song->OldAlbum);
                if (k.Song->Changes[acArtist]) DB_DeleteArtistIfUnused(k.Song->OldArtist);
            } else {
                DB_WriteAudioRow(*k.Song);
            }
        } catch (const std::exception& e) {
            WriteLog("A kept change of song " + std::to_string(k.Song->ID) +
                     " could not be written: " + e.what());
        }
    }
}

// Writes every kept change inside one transaction; false (nothing written) when the write lock
// cannot be had within `waitMs`.
bool WriteKept(int waitMs) {
    if (g_kept.empty()) return true;
    TDBConnection& conn = LibraryDB().DBConn;
    // Not from inside another pass's transaction (a nested event loop): its statements may be
    // walking the shared queries.
    if (!conn.Connected() || conn.InBatch()) return false;
    TDBWaitLimit wait(waitMs);
    try {
        conn.BeginBatch();
    } catch (const std::exception&) {
        return false; // still locked: tried again later, without a log line every time
    }
    WriteAll();
    try {
        conn.EndBatch();
    } catch (const std::exception& e) {
        WriteLog(std::string("The kept changes could not be committed: ") + e.what());
    }
    return true;
}
} // namespace

void DB_SetPendingNotice(std::function<void(const std::string&)> notice) {
    g_notice = std::move(notice);
}

size_t DB_PendingChanges() {
    return g_kept.size();
}

bool DB_WritePendingChanges() {
    if (g_kept.empty()) return true;
    if (!WriteKept(0)) return false;
    Say(LibraryChangesWrittenMessage);
    return true;
}

void DB_WriteKeptChangesInBatch() {
    if (g_kept.empty()) return;
    WriteAll();
    Say(LibraryChangesWrittenMessage);
}

void DB_KeepChange(const TAudio& Audio, bool remove) {
    DB_CountStatement(0, true);
    const bool first = g_kept.empty();
    TKept k{remove, Copy(Audio)};
    WriteLog("The library is locked by another program: the change of song " + std::to_string(Audio.ID) +
             " (" + Audio.FileName + ") is kept and written later.");
    auto same =
        std::find_if(g_kept.begin(), g_kept.end(), [&](const TKept& o) { return o.Song->ID == Audio.ID; });
    if (same == g_kept.end()) {
        g_kept.push_back(std::move(k));
    } else if (same->Remove) {
        // The song leaves the library: a later change of its row would change nothing there.
    } else {
        // The album or artist the song left before the kept change is still in the library, and
        // may now have no song.
        const TAudio& old = *same->Song;
        for (auto [flag, name] :
             {std::pair{acAlbum, &TAudio::OldAlbum}, std::pair{acArtist, &TAudio::OldArtist}}) {
            if (!old.Changes[flag]) continue;
            k.Song->Changes[flag] = true;
            (*k.Song).*name = old.*name;
        }
        *same = std::move(k);
    }
    if (first) Say(LibraryChangesKeptMessage);
    QueueRetry();
}

void DB_ClosePendingChanges() {
    if (g_kept.empty()) return;
    if (WriteKept(LibraryLockWaitMs)) {
        WriteLog(LibraryChangesWrittenMessage);
        return;
    }
    for (const TKept& k : g_kept)
        WriteLog("The library stayed locked: the change of song " + std::to_string(k.Song->ID) + " (" +
                 k.Song->FileName + ") was not written.");
    g_kept.clear();
}
