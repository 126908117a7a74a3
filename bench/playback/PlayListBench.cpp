// Memory of the play list: a fresh library of N songs (500 artists and albums, paths and
// titles of ordinary length), then TPlayList::Load. Prints the peak and the settled resident
// memory above the baseline taken just before loading, per entry, beside the bytes an
// entry's own texts hold (title and file name: the floor any in-memory list pays; the
// artist and album names are shared).
//
// Usage: bench_playlist APP_FOLDER [N]
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UDB.h"
#include "platform/Drives.h"
#include "playback/UPlayList.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Scans /proc/self/status for the line starting with `field` and parses the number after it;
// "VmRSS:\t 51234 kB" gives 51234, and -1 means the field is absent.
long StatusKB(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Writing 5 to clear_refs resets the process's peak resident size (VmHWM) to its current size, so
// the later peak covers only the load.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_playlist APP_FOLDER [N]\n");
        return 2;
    }
    // The trailing slash lets the drive folder and database name be appended directly.
    const std::string app = std::filesystem::absolute(argv[1]).string() + "/";
    const int n = argc > 2 ? std::atoi(argv[2]) : 100000;
    std::filesystem::create_directories(app + "C");
    std::filesystem::remove(app + "Quelora.mdb");
    SetAppPath(app);
    plat::TDrive c;
    c.Letter = 'C';
    c.NativeRoot = app + "C";
    c.Type = plat::DRIVE_FIXED;
    c.Configured = true;
    plat::SetDriveTable({c});
    // Config points at this stack object and is cleared before main returns, while the object is
    // still alive.
    TConfig config(app + "Quelora.ini");
    Config = &config;
    Config->AudioLen = 10;
    Config->Extensions = {"MP3", "WAV", "WMA"};
    Config->ExcludedPaths = {"\\Podcasts\\"};
    if (!DB_OpenLibrary()) return 1;
    {
        TQuery& q = LibraryDB().QueryModify;
        TDBBatch batch;
        FDB_ExcSQL("INSERT INTO [Media] ([SN], [Type], [Label], [Letter]) VALUES ( '1',3,'Music',2 )", q);
        for (int i = 0; i < 500; ++i) {
            FDB_ExcSQL("INSERT INTO [Artist] ([Artist],[Comment]) VALUES ( 'Artist " + std::to_string(i) +
                           "','')",
                       q);
            FDB_ExcSQL("INSERT INTO Album ([IDArtist],[Album],[Year],[Comment]) VALUES ( " +
                           std::to_string(i + 1) + ",'Album " + std::to_string(i) + "',-1,'')",
                       q);
        }
        for (int i = 0; i < n; ++i) {
            const std::string id = std::to_string(i % 500 + 1);
            FDB_ExcSQL("INSERT INTO [Song] ([IDArtist],[IDAlbum],[IDMedia],[Title],[Path],[Genre],[SongLen],"
                       "[Bitrate],[SampleRate],[Channel],[PlayCount],[LastPlayTime],[AddTime]) VALUES (" +
                           id + "," + id + ",1,'Song title number " + std::to_string(i) +
                           "',':\\Music\\Artist " + id + "\\Album " + id + "\\Song " + std::to_string(i) +
                           ".mp3'," + std::to_string(i % 148) + "," + std::to_string(180000 + i % 1000) +
                           ",192,44100,'Joint Stereo',0,-1,46000.5)",
                       q);
        }
    }
    // Freed heap is returned to the system before the baseline is taken, so memory left over from
    // the inserts does not hide in it.
    LibraryDB().QueryModify.Close();
    malloc_trim(0);
    const long base = StatusKB("VmRSS:");
    ResetPeak();
    auto t0 = std::chrono::steady_clock::now();
    TPlayList list(-1);
    list.Load();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long peak = StatusKB("VmHWM:");
    malloc_trim(0);
    const long settled = StatusKB("VmRSS:");
    size_t textBytes = 0;
    for (int i = 0; i < list.Count(); ++i)
        textBytes += list.Entry(i).Title().size() + list.Entry(i).FileName().size();
    const double entries = static_cast<double>(list.Count());
    std::fprintf(stderr, "kB: base %ld peak %ld settled %ld\n", base, peak, settled);
    // Per-entry figures are kB differences scaled to bytes; for example, peak 90 000 kB over a
    // base of 50 000 kB with 100 000 entries prints 410.
    std::printf(
        "entries %zu load_s %.3f peak_per_entry %.0f settled_per_entry %.0f text_bytes_per_entry %.0f "
        "sizeof_entry %zu\n",
        static_cast<size_t>(list.Count()), seconds, (peak - base) * 1024.0 / entries,
        (settled - base) * 1024.0 / entries, static_cast<double>(textBytes) / entries,
        sizeof(TPlayListEntry));
    DB_CloseLibrary();
    Config = nullptr;
    // Exits with 0 only when every inserted song came back as an entry.
    return list.Count() == n ? 0 : 1;
}
