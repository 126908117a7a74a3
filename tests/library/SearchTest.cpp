// The disk searcher over fixture folders given as drives, with a QCoreApplication
// on the main thread; and the refresh cycle (mark, walk, sweep) over real files.
#include "AudioFiles.h"
#include "LibraryFixture.h"
#include "core/AudioTypes.h"
#include "library/UAudio.h"
#include "library/USearch.h"
#include "platform/Drives.h"
#include "platform/GuiThread.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {
struct Report {
    std::string Path;
    bool IsFile;
    int32_t Percent;
};

struct SearchRun {
    std::vector<Report> Reports;
    bool Completed = false;
    bool Terminated = false; // OnTerminate ran
    bool AllOnGuiThread = true;

    std::vector<std::string> Files() const {
        std::vector<std::string> f;
        for (const Report& r : Reports)
            if (r.IsFile) f.push_back(r.Path);
        return f;
    }
};

// Runs a search thread to its end. `onFile`, when set, runs for each reported file and
// may terminate the thread or throw.
SearchRun RunSearch(uint8_t mode, const std::function<void(TSearchThread&, const std::string&)>& onFile = {},
                    const std::function<void()>& beforeResume = {}) {
    SearchRun run;
    const auto gui = std::this_thread::get_id();
    TSearchThread* self = nullptr;
    auto thread =
        CreateSearchThread(mode, [&](const std::string& Path, bool IsFile, bool& Stop, int32_t Percent) {
            run.AllOnGuiThread = run.AllOnGuiThread && std::this_thread::get_id() == gui;
            run.Reports.push_back({Path, IsFile, Percent});
            if (IsFile && onFile) onFile(*self, Path);
        });
    self = thread.get();
    thread->OnTerminate = [&] {
        run.Terminated = true;
        run.Completed = self->Completed();
    };
    if (beforeResume) beforeResume();
    thread->Resume();
    EXPECT_TRUE(plat::WaitWithSynchronize([&] { return run.Terminated; }, std::chrono::seconds(30)));
    thread->WaitFor();
    return run;
}

plat::TDrive Drive(char letter, const std::string& root, int type = plat::DRIVE_FIXED) {
    plat::TDrive d;
    d.Letter = letter;
    d.NativeRoot = root;
    d.Type = type;
    d.Configured = type == plat::DRIVE_FIXED;
    return d;
}

class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetAppPath(Tmp / "app");
        std::filesystem::create_directories(Tmp / "app");
        Tmp.write("C/a.Mp3", "x");
        Tmp.write("C/b.wav", "x");
        Tmp.write("C/noext", "x");
        Tmp.write("C/readme.txt", "x");
        Tmp.write("C/x.mp3/c.WMA", "x"); // a folder whose name ends in .mp3
        Tmp.write("C/deep/deeper/d.mp3", "x");
        Tmp.write("C/inner/e.mp3", "x"); // drive D: mounted inside C:
        // Named like songs, but a pipe and a device: reading them would block or never end.
        mkfifo((Tmp / "C/pipe.mp3").c_str(), 0644);
        std::filesystem::create_symlink("/dev/zero", Tmp / "C/zero.wav");
        std::filesystem::create_directory_symlink(Tmp / "C", Tmp / "C/deep/loop");
        plat::SetDriveTable({Drive('C', Tmp / "C"), Drive('D', Tmp / "C/inner")});
    }
    void TearDown() override { plat::SetDriveTable({}); }
    TempDir Tmp;
};
} // namespace

TEST_F(SearchTest, ReportsAudioFilesOfEveryFixedDriveOnce) {
    SearchRun run = RunSearch(0);
    EXPECT_TRUE(run.Terminated);
    EXPECT_TRUE(run.Completed);
    EXPECT_TRUE(run.AllOnGuiThread);
    std::vector<std::string> files = run.Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"C:\\a.Mp3", "C:\\b.wav", "C:\\deep\\deeper\\d.mp3",
                                               "C:\\x.mp3\\c.WMA", "D:\\e.mp3"}));
    // Every entry of a listed folder is reported with that folder, "." and ".." included.
    std::set<std::string> folders;
    for (const Report& r : run.Reports)
        if (!r.IsFile) folders.insert(r.Path);
    EXPECT_EQ(folders,
              (std::set<std::string>{"C:\\", "C:\\x.mp3\\", "C:\\deep\\", "C:\\deep\\deeper\\", "D:\\"}));
    EXPECT_EQ(std::count_if(run.Reports.begin(), run.Reports.end(),
                            [](const Report& r) { return !r.IsFile && r.Path == "C:\\x.mp3\\"; }),
              3); // ".", "..", c.WMA
    // Progress only grows.
    for (size_t i = 1; i < run.Reports.size(); ++i)
        EXPECT_GE(run.Reports[i].Percent, run.Reports[i - 1].Percent);
}

TEST_F(SearchTest, ReportsEveryAudioTypeThePlayerReads) {
    for (const char* name : {"f.flac", "g.OGG", "h.Opus", "i.m4a", "j.APE", "k.mid", "l.flac.txt", "m.m4v"})
        Tmp.write(std::string("C/types/") + name, "x");
    std::vector<std::string> files;
    for (const std::string& f : RunSearch(0).Files())
        if (f.rfind("C:\\types\\", 0) == 0) files.push_back(f);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"C:\\types\\f.flac", "C:\\types\\g.OGG", "C:\\types\\h.Opus",
                                               "C:\\types\\i.m4a", "C:\\types\\j.APE"}));
}

TEST_F(SearchTest, ReportsReachTheGuiThreadInBatches) {
    for (int i = 0; i < 300; ++i)
        Tmp.write("C/many/" + std::to_string(i) + ".mp3", "x");
    size_t reports = 0;
    bool done = false;
    auto thread = CreateSearchThread(0, [&](const std::string&, bool, bool&, int32_t) { ++reports; });
    thread->OnTerminate = [&] { done = true; };
    const auto start = std::chrono::steady_clock::now();
    thread->Resume();
    ASSERT_TRUE(plat::WaitWithSynchronize([&] { return done; }, std::chrono::seconds(30)));
    thread->WaitFor();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(reports, 600u); // a folder report per entry and a file report per song
    // A batch is handed over when full or when it has waited its interval, and at the end;
    // a round trip per report would make as many hand-overs as reports.
    const auto allowed =
        reports / TSearchThread::BatchSize + static_cast<size_t>(took / TSearchThread::BatchInterval) + 2;
    EXPECT_LE(thread->HandOvers(), allowed)
        << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_LT(thread->HandOvers(), reports);
    EXPECT_TRUE(thread->Completed());
}

TEST_F(SearchTest, ADriveGivenAsAFolderIsMeasuredByWhatTheWalkFinds) {
    // Its used space is the size of what the walk goes through (not what other drives
    // mounted inside it hold), so the walk ends at 100 % exactly; the files are each
    // reported once though the folder is listed before the walk starts.
    Tmp.write("C/big.bin", std::string(1 << 20, 'x'));
    Tmp.write("C/inner/big.bin", std::string(3 << 20, 'x'));
    SearchRun run = RunSearch(0);
    ASSERT_FALSE(run.Reports.empty());
    int32_t lastOfC = -1;
    for (const Report& r : run.Reports)
        if (r.Path.rfind("C:", 0) == 0) lastOfC = r.Percent;
    EXPECT_EQ(lastOfC, 25) << "C: holds a quarter of the bytes, D: the rest";
    EXPECT_EQ(run.Reports.back().Percent, 100);
    std::vector<std::string> files = run.Files();
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size());
}

TEST_F(SearchTest, UsedSpaceIsMeasuredByTheWalkNotItsMaker) {
    // Measuring a drive configured as a folder walks all of it: that is the search
    // thread's work, not the GUI thread's, which only makes the searcher.
    THDSearcher searcher(AudioExtensionsWithDot());
    EXPECT_EQ(searcher.TotalUsed(), 0);
    searcher.Search();
    EXPECT_GT(searcher.TotalUsed(), 0);
}

TEST_F(SearchTest, NoFixedDriveReportsNothingAndCompletes) {
    plat::SetDriveTable({Drive('E', Tmp / "C", plat::DRIVE_REMOVABLE)});
    SearchRun run = RunSearch(0);
    EXPECT_TRUE(run.Terminated);
    EXPECT_TRUE(run.Completed);
    EXPECT_TRUE(run.Reports.empty());
}

TEST_F(SearchTest, TerminateEndsTheWalkAfterTheCurrentReport) {
    SearchRun run = RunSearch(0, [](TSearchThread& t, const std::string&) { t.Terminate(); });
    EXPECT_TRUE(run.Terminated);
    EXPECT_FALSE(run.Completed);
    EXPECT_EQ(run.Files().size(), 1u);
    // The request is seen at the next report, which is the last one.
    EXPECT_LE(run.Reports.size() - 1,
              static_cast<size_t>(std::find_if(run.Reports.begin(), run.Reports.end(),
                                               [](const Report& r) { return r.IsFile; }) -
                                  run.Reports.begin()) +
                  1);
}

TEST_F(SearchTest, AnErrorInTheHandlerEndsTheWalkNotCompleted) {
    SearchRun run =
        RunSearch(0, [](TSearchThread&, const std::string&) { throw std::runtime_error("disk gone"); });
    EXPECT_TRUE(run.Terminated);
    EXPECT_FALSE(run.Completed);
    EXPECT_EQ(run.Files().size(), 1u);
    EXPECT_TRUE(run.Reports.back().IsFile);
    EXPECT_NE(Tmp.read("app/log.txt").find("disk gone"), std::string::npos);
}

TEST_F(SearchTest, ModeOnePausesAfterEverySecondFile) {
    auto start = std::chrono::steady_clock::now();
    SearchRun run = RunSearch(1);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(run.Completed);
    EXPECT_EQ(run.Files().size(), 5u);
    EXPECT_GE(took, std::chrono::milliseconds(200)); // at least two pauses for five files
}

TEST_F(SearchTest, DestroyingARunningThreadStopsIt) {
    int reports = 0;
    {
        auto thread = CreateSearchThread(0, [&](const std::string&, bool, bool&, int32_t) { ++reports; });
        thread->Resume();
        plat::WaitWithSynchronize([&] { return reports > 0; }, std::chrono::seconds(10));
    }
    int after = reports;
    plat::CheckSynchronize();
    EXPECT_EQ(reports, after);
}

// The refresh cycle over real files: mark every song missing, walk, make a record per
// file, and sweep only after a complete walk.
TEST_F(LibraryTest, MarkAndSweepCycleWithRealFiles) {
    auto cycle = [&](bool stopAtFirstFile) {
        std::map<std::string, TAudioDBState> states;
        DB_RegisterMedia();
        DB_ClearExistFlags();
        SearchRun run = RunSearch(0, [&](TSearchThread& t, const std::string& path) {
            TAudio audio(path);
            states[path] = audio.DBState;
            if (stopAtFirstFile) t.Terminate();
        });
        if (run.Completed) DB_RemoveMissingAudios();
        return states;
    };
    Tmp.write("C/a.wav", WavBytes(100));
    Tmp.write("C/b.wav", WavBytes(100));
    Tmp.write("C/sub/s.mp3", Mp3Bytes(20, "Old", "Band", "LP"));
    auto first = cycle(false);
    EXPECT_EQ(first.size(), 3u);
    for (auto& [path, state] : first)
        EXPECT_EQ(state, asNew) << path;
    int32_t idB = TAudio("C:\\b.wav").ID;
    int32_t idS = TAudio("C:\\sub\\s.mp3").ID;

    Tmp.write("C/sub/s.mp3", Mp3Bytes(20, "New", "Band", "LP"));
    auto t = std::filesystem::last_write_time(Tmp / "C/sub/s.mp3");
    std::filesystem::last_write_time(Tmp / "C/sub/s.mp3", t + std::chrono::seconds(10));
    std::filesystem::remove(Tmp / "C/b.wav");
    Tmp.write("C/c.wav", WavBytes(100));
    Received.clear();
    auto second = cycle(false);
    EXPECT_EQ(second, (std::map<std::string, TAudioDBState>{
                          {"C:\\a.wav", asUnchanged}, {"C:\\sub\\s.mp3", asUpdated}, {"C:\\c.wav", asNew}}));
    EXPECT_EQ(Received, (std::vector<std::pair<int32_t, uint8_t>>{{idB, 1}}));
    EXPECT_EQ(Count("Song"), 3);
    EXPECT_EQ(TAudio(idS).Title, "New");

    // A walk stopped early sweeps nothing: unvisited songs stay although marked missing.
    std::filesystem::remove(Tmp / "C/a.wav");
    Received.clear();
    auto third = cycle(true);
    EXPECT_EQ(third.size(), 1u);
    EXPECT_TRUE(Received.empty());
    EXPECT_EQ(Count("Song"), 3);
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}
