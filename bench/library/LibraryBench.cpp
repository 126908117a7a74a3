// Library benchmarks, run by run-library-bench.sh beside their peers:
//   gen <folder> <count> [seconds]  writes <count> tagged MP3 files of silence (default 30 s each)
//   scan <folder> <appFolder>       the first scan (TFirstScan, as the scan window runs it
//                                   without the window): walk the folder as drive C:, then
//                                   add every file found to a fresh library
//   fill <appFolder> <rows>         a fresh library with <rows> songs written directly
//   playlist <appFolder>            the play-list query read back row by row
//   sql                             prints the play-list query as SQLite runs it
#include "core/UCommon.h"
#include "library/SqlDialect.h"
#include "library/UAudio.h"
#include "library/UDB.h"
#include "library/ULibraryScan.h"
#include "library/USearch.h"
#include "platform/Drives.h"
#include "platform/GuiThread.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
// Seconds from a to b as a double; Scan uses it to split the run at host.WalkEnd into the walk and
// the adding of files.
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Builds a file of `frames` frames of 417 bytes each, every one a three-byte header followed by
// zeros, then a 128-byte ID3v1 tag carrying the given title, artist, album and track.
std::string Mp3(int frames, const std::string& title, const std::string& artist, const std::string& album,
                uint8_t track) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
        std::string frame(417, '\0');
        frame[0] = '\xFF';
        frame[1] = '\xFB';
        frame[2] = '\x90';
        out += frame;
    }
    // Cuts a text to n bytes or pads it with NULs to exactly n, so every tag field keeps its fixed
    // width: "Song 7" fills 6 of the title's 30 bytes and 24 NULs follow.
    auto field = [](const std::string& s, size_t n) {
        std::string f = s.substr(0, n);
        f.resize(n, '\0');
        return f;
    };
    // "TAG" plus 30 + 30 + 30 + 4 + 28 bytes makes 125; the zero byte, the track byte and the last
    // byte below bring the tag to 128, the ID3v1.1 layout in which a zero before the final two
    // bytes marks a track number.
    out += "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field("2004", 4) + field("", 28);
    out += '\0';
    out += static_cast<char>(track);
    out += static_cast<char>(17);
    return out;
}

// The frame count is computed in 64 bits before the division; 30 seconds gives 1 323 000 / 1152 =
// 1148 frames, so each file is 1148 × 417 + 128 = 478 844 bytes.
int Gen(const std::string& folder, int count, int seconds) {
    // 128 kbit/s at 44 100 Hz: 1152 samples per frame.
    const int frames = static_cast<int>(static_cast<int64_t>(seconds) * 44100 / 1152);
    for (int i = 0; i < count; ++i) {
        // Albums of twelve tracks, three albums per artist: the shape of a ripped collection.
        int album = i / 12, artist = album / 3;
        std::string dir = folder + "/Artist " + std::to_string(artist) + "/Album " + std::to_string(album);
        std::filesystem::create_directories(dir);
        // File 37, for example, lands in "Artist 1/Album 3/Track 37.mp3" with track number 37 % 20
        // + 1 = 18, so track numbers run from 1 to 20 regardless of the album.
        std::ofstream(dir + "/Track " + std::to_string(i) + ".mp3", std::ios::binary)
            << Mp3(frames, "Song " + std::to_string(i), "Artist " + std::to_string(artist),
                   "Album " + std::to_string(album), static_cast<uint8_t>(i % 20 + 1));
    }
    return 0;
}

// Replaces the whole drive table with one fixed, configured drive C: whose root is the folder made
// absolute and normalised; a trailing slash is dropped unless the root is "/" itself.
void UseFolderAsDriveC(const std::string& folder) {
    plat::TDrive c;
    c.Letter = 'C';
    c.NativeRoot = std::filesystem::absolute(folder).lexically_normal().string();
    if (c.NativeRoot.size() > 1 && c.NativeRoot.back() == '/') c.NativeRoot.pop_back();
    c.Type = plat::DRIVE_FIXED;
    c.Configured = true;
    plat::SetDriveTable({c});
}

// Deletes the library database, its WAL and shared-memory files and the log before opening, so
// DB_OpenLibrary starts on an empty library in the app folder set just before; removing a file
// that is absent is not an error.
bool OpenFresh(const std::string& appFolder) {
    std::filesystem::create_directories(appFolder);
    for (const char* f : {"Quelora.mdb", "Quelora.mdb-wal", "Quelora.mdb-shm", "log.txt"})
        std::filesystem::remove(appFolder + "/" + f);
    SetAppPath(appFolder);
    return DB_OpenLibrary();
}

// What the scan window would show, reduced to the moment the walk ends.
struct BenchHost : TFirstScanHost {
    // Set once, when the walk reports its end; the walk time is measured up to here and the add
    // time from here.
    Clock::time_point WalkEnd;
    // With no window to ask, every confirmation is answered yes.
    bool ConfirmEmptyLibrary(int32_t) override { return true; }
    void WalkEnded(size_t) override { WalkEnd = Clock::now(); }
};

int Scan(const std::string& folder, const std::string& appFolder) {
    UseFolderAsDriveC(folder);
    if (!OpenFresh(appFolder)) return 1;
    // Counters are cleared after the library is opened, so the printed statement figures cover
    // only the scan.
    DB_ResetStatementStats();
    BenchHost host;
    auto t0 = Clock::now();
    TFirstScan scan(host);
    if (scan.Start() != TFirstScan::fsStarted) return 1;
    scan.WaitFor();
    auto t2 = Clock::now();
    const size_t files = scan.FoundFiles().size();
    TDBStatementStats st = DB_StatementStats();
    double total = Seconds(t0, t2);
    // Both ratios print 0 rather than dividing by zero; for example, 6 000 000 ns over 1200
    // statements prints 5.0 microseconds per statement, and 1200 statements for 100 files print
    // 12.00 per song.
    std::printf("files %zu added %zu completed %d walk_s %.3f add_s %.3f total_s %.3f files_per_s %.1f "
                "statements %llu per_song %.2f us_per_statement %.1f\n",
                files, scan.AddedCount(), scan.Completed() ? 1 : 0, Seconds(t0, host.WalkEnd),
                Seconds(host.WalkEnd, t2), total, static_cast<double>(files) / total,
                static_cast<unsigned long long>(st.Count),
                files == 0 ? 0.0 : static_cast<double>(st.Count) / static_cast<double>(files),
                st.Count ? static_cast<double>(st.Nanoseconds) / 1000.0 / static_cast<double>(st.Count)
                         : 0.0);
    // Success requires a completed scan that added exactly as many songs as the walk found.
    const bool ok = scan.Completed() && scan.AddedCount() == files;
    DB_CloseLibrary();
    return ok ? 0 : 1;
}

// The play-list query as the play list builds it: AudioLen 10 s, extensions MP3, WAV, WMA.
std::string PlayListSQL() {
    return "SELECT Song.*, Artist.Artist, Album.Album, Genre.Name, Media.Letter FROM ((((Song INNER JOIN "
           "Artist ON "
           "Song.IDArtist = Artist.ID) INNER JOIN Album ON Song.IDAlbum = Album.ID) INNER JOIN Genre ON "
           "Song.Genre = "
           "Genre.ID) INNER JOIN Media ON Song.IDMedia = Media.ID) WHERE Song.SongLen > 10000 AND (  "
           "Song.Path LIKE "
           "\"%.MP3\" OR Song.Path LIKE \"%.WAV\" OR Song.Path LIKE \"%.WMA\" ) Order by [Song.Order]";
}

// Inserts 1 media row, then 500 artists and 500 albums, then `rows` songs: 1001 + rows statements
// in all, the count checked at the end.
int Fill(const std::string& appFolder, int rows) {
    if (!OpenFresh(appFolder)) return 1;
    TQuery& q = LibraryDB().QueryModify;
    TDBBatch batch;
    FDB_ExcSQL("INSERT INTO [Media] ([SN], [Type], [Label], [Letter]) VALUES ( '1',3,'Music',2 )", q);
    for (int i = 0; i < 500; ++i) {
        FDB_ExcSQL(
            "INSERT INTO [Artist] ([Artist],[Comment]) VALUES ( 'Artist " + std::to_string(i) + "','')", q);
        FDB_ExcSQL("INSERT INTO Album ([IDArtist],[Album],[Year],[Comment]) VALUES ( " +
                       std::to_string(i + 1) + ",'Album " + std::to_string(i) + "',-1,'')",
                   q);
    }
    static const char* exts[] = {"mp3", "wav", "wma", "mp3"};
    // Song i points at artist and album i % 500 + 1 (song 1234 gets 235); extensions cycle mp3,
    // wav, wma, mp3, and SongLen of at least 180 000 ms, so every song passes the play-list
    // query's filters.
    for (int i = 0; i < rows; ++i) {
        std::string id = std::to_string(i % 500 + 1);
        FDB_ExcSQL(
            "INSERT INTO [Song] ([IDArtist],[IDAlbum],[IDMedia],[Title],[Path],[Author],[Year],[Genre],"
            "[FileSize],[SongLen],[Rating],[Bitrate],[SampleRate],[Channel],[CopyRight], [Original], [Track],"
            "[VBR],[MaxSample],[BPM],[PlayCount],[LastPlayTime],[LastModifyTime],[AddTime], [Exist]) VALUES "
            "(" +
                id + "," + id + ",1,'Song title number " + std::to_string(i) + "',':\\Music\\Artist " + id +
                "\\Song " + std::to_string(i) + "." + exts[i % 4] + "','',2004," +
                std::to_string(i % 149 - 1) + ",4000000," + std::to_string(180000 + i % 1000) +
                ",-1,192,44100,'Joint Stereo',-1,-1,1,0,-1,-1,0,-1,1234567890,46000.5,1)",
            q);
    }
    // Returns 0 only when the statement counter matches the inserts issued, e.g. 101 001 for 100
    // 000 rows.
    return DB_StatementStats().Count == static_cast<uint64_t>(rows + 1001) ? 0 : 1;
}

// Opens an existing library without deleting it; t0 to t1 times the query's execution and t1 to t2
// the reading of rows.
int PlayList(const std::string& appFolder) {
    SetAppPath(appFolder);
    if (!DB_OpenLibrary()) return 1;
    TQuery& q = LibraryDB().QueryAllSearch;
    auto t0 = Clock::now();
    FDB_ActiveSQL(PlayListSQL(), q);
    auto t1 = Clock::now();
    // Read every field the play-list loader reads, as it reads them.
    size_t rows = 0, bytes = 0;
    int64_t sum = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        // The integer column is turned into a drive letter as 65 + code, so the media code 2 that
        // Fill stores yields "C" in front of the stored ":\Music\..." path.
        std::string fileName = std::string(1, static_cast<char>(65 + q.AsInteger(30))) + q.AsString(5);
        bytes += fileName.size() + q.AsString(4).size() + q.AsString(27).size() + q.AsString(28).size() +
                 q.AsString(6).size() + q.AsString(29).size() + q.AsString(14).size();
        for (int pos : {0, 7, 9, 10, 11, 12, 13, 16, 17, 20, 21, 23, 26})
            sum += q.AsInteger(pos);
        // The two floats are added first and then truncated into the checksum.
        sum += static_cast<int64_t>(q.AsFloat(22) + q.AsFloat(24));
        ++rows;
    }
    auto t2 = Clock::now();
    std::printf(
        "rows %zu open_s %.3f read_s %.3f total_s %.3f rows_per_s %.0f (checksum %lld, %zu text bytes)\n",
        rows, Seconds(t0, t1), Seconds(t1, t2), Seconds(t0, t2), static_cast<double>(rows) / Seconds(t0, t2),
        static_cast<long long>(sum), bytes);
    return rows > 0 ? 0 : 1;
}
} // namespace

// Arguments are matched in order and the first command whose argument count suffices runs;
// anything else prints usage and exits with 2.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> a(argv + 1, argv + argc);
    // gen defaults to 30 seconds per file when no length is given.
    if (a.size() >= 3 && a[0] == "gen")
        return Gen(a[1], std::stoi(a[2]), a.size() >= 4 ? std::stoi(a[3]) : 30);
    if (a.size() >= 3 && a[0] == "scan") return Scan(a[1], a[2]);
    if (a.size() >= 3 && a[0] == "fill") return Fill(a[1], std::stoi(a[2]));
    if (a.size() >= 2 && a[0] == "playlist") return PlayList(a[1]);
    if (a.size() >= 1 && a[0] == "sql") {
        std::printf("%s;\n", TranslateSQL(PlayListSQL()).c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: bench_library gen|scan|fill|playlist|sql ...\n");
    return 2;
}
