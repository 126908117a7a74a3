#include "library/UDBPending.h"

#include "core/UCommon.h"
#include "library/UAudio.h"
#include "library/UDB.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

const char* const LibraryChangesKeptMessage =
    "The library is in use by another program: your changes are kept and will be written when it is free.";
const char* const LibraryChangesWrittenMessage = "The library is free again: the kept changes were written.";

namespace {
struct TKept {
    bool Remove = false;
    std::unique_ptr<TAudio> Song;
    bool FromFile = false; // read back from the file at the library's opening
};

std::vector<TKept> g_kept; // in the order of each song's first kept change
std::string g_file;        // native path of the file the kept changes are saved in; "" = none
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

// The kept changes are also saved beside the library, so that neither a close while the lock
// is still held nor a killed player loses them: the next opening writes them. One line per
// change, its fields tab-separated; tabs, line ends and backslashes escaped.
constexpr const char* KeptFileHeader = "quelora kept changes 1";
std::string TAudio::*const KeptTexts[] = {
    &TAudio::FileName, &TAudio::Title,   &TAudio::Artist,  &TAudio::Album,    &TAudio::Author,
    &TAudio::Genre,    &TAudio::Channel, &TAudio::Comment, &TAudio::OldAlbum, &TAudio::OldArtist};
int32_t TAudio::*const KeptNumbers[] = {
    &TAudio::ID,      &TAudio::Year,       &TAudio::FileSize,      &TAudio::SongLen, &TAudio::Rating,
    &TAudio::Bitrate, &TAudio::SampleRate, &TAudio::Original,      &TAudio::Track,   &TAudio::MaxSample,
    &TAudio::BPM,     &TAudio::PlayCount,  &TAudio::LastModifyTime};
double TAudio::*const KeptTimes[] = {&TAudio::LastPlayTime, &TAudio::AddTime};

std::string Escaped(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::string KeptLine(const TKept& k) {
    const TAudio& a = *k.Song;
    std::string line = k.Remove ? "remove\t" : "row\t";
    for (bool c : a.Changes)
        line += c ? '1' : '0';
    for (auto f : KeptNumbers)
        line += "\t" + std::to_string(a.*f);
    char buf[40];
    for (auto f : KeptTimes) {
        // Shortest exact form, whatever the user's locale.
        const auto r = std::to_chars(buf, buf + sizeof buf, a.*f);
        line += '\t';
        line.append(buf, r.ptr);
    }
    line += a.VBR ? "\t1" : "\t0";
    for (auto f : KeptTexts)
        line += "\t" + Escaped(a.*f);
    return line;
}

bool ParseKept(const std::string& line, TKept& k) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, '\t');)
        f.push_back(part);
    if (line.empty() || line.back() == '\t') f.emplace_back(); // a last empty text
    const size_t want = 2 + std::size(KeptNumbers) + std::size(KeptTimes) + 1 + std::size(KeptTexts);
    if (f.size() != want || (f[0] != "row" && f[0] != "remove") || f[1].size() != k.Song->Changes.size())
        return false;
    TAudio& a = *k.Song;
    k.Remove = f[0] == "remove";
    for (size_t i = 0; i < a.Changes.size(); ++i)
        a.Changes[i] = f[1][i] == '1';
    size_t at = 2;
    try {
        for (auto m : KeptNumbers)
            a.*m = static_cast<int32_t>(std::stol(f[at++]));
        for (auto m : KeptTimes) {
            const std::string& t = f[at++];
            if (std::from_chars(t.data(), t.data() + t.size(), a.*m).ec != std::errc()) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    a.VBR = f[at++] == "1";
    for (auto m : KeptTexts)
        a.*m = Unescaped(f[at++]);
    return true;
}

// Writes the kept changes to their file (whole, through a temporary file), or removes it when
// none are kept.
void SaveKept() {
    if (g_file.empty()) return;
    if (g_kept.empty()) {
        std::remove(g_file.c_str());
        return;
    }
    const std::string tmp = g_file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << KeptFileHeader << '\n';
        for (const TKept& k : g_kept)
            out << KeptLine(k) << '\n';
        out.flush();
        if (!out) {
            WriteLog("The kept changes could not be saved in " + g_file + ": they are kept in memory only.");
            std::remove(tmp.c_str());
            return;
        }
    }
    if (std::rename(tmp.c_str(), g_file.c_str()) != 0) {
        WriteLog("The kept changes could not be saved in " + g_file + ": they are kept in memory only.");
        std::remove(tmp.c_str());
    }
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

// A change read back from the file is written only to the song it was made on: the library
// file may have been replaced since (a backup put back), its IDs naming other songs.
bool SameSong(const TAudio& kept) {
    TAudio now;
    now.ID = kept.ID;
    return kept.AddTime != 0.0 && DB_GetAudio(now) && std::abs(now.AddTime - kept.AddTime) < 1e-6;
}

// Writes and forgets every kept change; the caller holds the write lock.
void WriteAll() {
    std::vector<TKept> kept = std::move(g_kept);
    g_kept.clear();
    for (TKept& k : kept) {
        try {
            if (k.FromFile && !SameSong(*k.Song)) {
                WriteLog("A kept change of song " + std::to_string(k.Song->ID) + " (" + k.Song->FileName +
                         ") was not written: that song is not in the library as it was.");
                continue;
            }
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
    SaveKept();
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
    // The song's identity for a later run (see SameSong): a removal from the play list carries
    // little more than the ID, so the row is asked; reading is allowed beside another's write lock.
    if (k.Song->AddTime == 0.0) {
        TAudio row;
        row.ID = Audio.ID;
        if (DB_GetAudio(row)) k.Song->AddTime = row.AddTime;
    }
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
    SaveKept();
    if (first) Say(LibraryChangesKeptMessage);
    QueueRetry();
}

void DB_ClosePendingChanges() {
    if (g_kept.empty()) {
        g_file.clear();
        return;
    }
    if (WriteKept(LibraryLockWaitMs)) {
        WriteLog(LibraryChangesWrittenMessage);
    } else {
        for (const TKept& k : g_kept)
            WriteLog("The library stayed locked: the change of song " + std::to_string(k.Song->ID) + " (" +
                     k.Song->FileName + ") was not written; it is kept in " + g_file +
                     (g_file.empty() ? "" : " and written when the library is next opened") + ".");
        g_kept.clear();
    }
    g_file.clear();
}

void DB_OpenKeptChanges(const std::string& nativeLibraryFile) {
    g_file = nativeLibraryFile + "-kept";
    std::ifstream in(g_file, std::ios::binary);
    if (!in) return;
    std::string line;
    if (!std::getline(in, line) || line != KeptFileHeader) {
        WriteLog("The kept changes in " + g_file + " are not in a form this player reads: left as they are.");
        g_file.clear(); // neither overwritten nor removed
        return;
    }
    size_t bad = 0;
    while (std::getline(in, line)) {
        TKept k{false, std::make_unique<TAudio>(), true};
        if (ParseKept(line, k))
            g_kept.push_back(std::move(k));
        else
            ++bad;
    }
    if (bad) WriteLog(std::to_string(bad) + " damaged lines of " + g_file + " were skipped.");
    WriteLog("Found " + std::to_string(g_kept.size()) +
             (g_kept.size() == 1 ? " song change" : " song changes") + " kept from an earlier run in " +
             g_file);
    if (g_kept.empty()) {
        SaveKept();
        return;
    }
    if (!WriteKept(0)) {
        Say(LibraryChangesKeptMessage);
        QueueRetry();
        return;
    }
    WriteLog(LibraryChangesWrittenMessage);
}
