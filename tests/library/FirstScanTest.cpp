// The first scan in the library: the rows it writes (the same as adding each file with
// TAudio(FileName), recorded from that path), what it asks and tells its host, and how it
// gives up when the library cannot be written.
#include "LibraryFixture.h"
#include "ScanRowsFixture.h"
#include "library/UAudio.h"
#include "library/ULibraryScan.h"
#include "library/USearch.h"

#include <cstdlib>
#include <ctime>

namespace {
// The rows TAudio(FileName) + Commit wrote for WriteScanCollection's files (added in that
// order, in one transaction, time zone UTC), before the first scan had a routine of its own.
const char* const RowsOfTheCollection = R"(-- SELECT * FROM Song ORDER BY ID
i:1|i:1|i:1|i:2|s:It's mine|s::\a\01 Song.mp3|s:|i:1999|i:17|i:16808|i:1042|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:2|i:1|i:1|i:2|s:Second "take"|s::\a\02.mp3|s:|i:1999|i:17|i:16808|i:1042|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:3|i:2|i:1|i:2|s:Guest|s::\b\x.mp3|s:|i:2001|i:-1|i:12638|i:782|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:4|i:2|i:2|i:2|s:Solo|s::\b\y.mp3|s:|i:0|i:0|i:12638|i:782|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:5|i:4|i:3|i:2|s:|s::\c\silence.wav|s:|i:-1|i:-1|i:52964|i:300|i:-1|i:16|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:6|i:4|i:3|i:2|s:|s::\c\untagged.mp3|s:|i:-1|i:-1|i:8340|i:521|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:7|i:1|i:4|i:2|s:Upper|s::\d\ANN.mp3|s:|i:2003|i:-1|i:8468|i:521|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:8|i:3|i:1|i:2|s:Third|s::\d\va.mp3|s:|i:2004|i:80|i:8468|i:521|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:9|i:5|i:5|i:2|s:O'Brien's|s::\e\O'Brien.mp3|s:|i:1970|i:13|i:10553|i:652|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:10|i:6|i:4|i:2|s:Zed song|s::\f\z.mp3|s:|i:2010|i:1|i:8468|i:521|i:-1|i:128|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
i:11|i:4|i:3|i:2|s:|s::\f\zz.WAV|s:|i:-1|i:-1|i:26504|i:150|i:-1|i:16|i:44100|s:Stereo|i:-1|i:-1|i:-1|i:0|i:-1|i:-1|i:0|f:-1.0|i:1353798287|i:1|i:0
-- SELECT * FROM Artist ORDER BY ID
i:1|s:Ann|s:
i:2|s:Bob|s:
i:3|s:Various Artists|s:
i:4|s:|s:
i:5|s:O'Brien|s:
i:6|s:Zed|s:
-- SELECT * FROM Album ORDER BY ID
i:1|i:3|s:First|i:-1|s:
i:2|i:2|s:Bob's Album|i:-1|s:
i:3|i:4|s:|i:-1|s:
i:4|i:3|s:Second|i:-1|s:
i:5|i:5|s:It's|i:-1|s:
-- SELECT ID, Type, Label, Letter FROM Media ORDER BY ID
i:2|i:3|s:C|i:2
)";

// Sets the time zone for one test: the packed last-write times are local time.
struct UtcZone {
    std::string saved;
    bool had = false;
    UtcZone() {
        if (const char* tz = std::getenv("TZ")) {
            had = true;
            saved = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

struct RecordingHost : TFirstScanHost {
    bool answer = true;
    std::vector<std::string> calls;
    int32_t maxPercent = -1;
    bool ConfirmEmptyLibrary(int32_t songs) override {
        calls.push_back("confirm " + std::to_string(songs));
        return answer;
    }
    void SearchProgress(int32_t percent) override {
        EXPECT_GT(percent, maxPercent) << "progress only grows";
        maxPercent = percent;
    }
    void Found(const std::string& path, size_t count) override {
        calls.push_back("found " + std::to_string(count) + " " + path);
    }
    void Adding(const std::string& path, size_t index, size_t total) override {
        calls.push_back("adding " + std::to_string(index + 1) + "/" + std::to_string(total));
    }
    void Finished(size_t total, bool completed) override {
        calls.push_back("finished " + std::to_string(total) + (completed ? " completed" : " interrupted"));
    }
    void Failed(const std::string& message) override { calls.push_back("failed " + message); }
};
} // namespace

TEST_F(LibraryTest, FirstScanWritesTheRowsThatAddingEachSongWrote) {
    UtcZone utc;
    DB_ClearLibrary(); // as the scan does before its walk
    std::vector<std::string> files = WriteScanCollection(Tmp, Drive());
    std::filesystem::remove(Drive() + "/c/gone.mp3");
    {
        TDBBatch batch;
        TFirstScanAdder adder;
        for (const std::string& f : files)
            EXPECT_EQ(adder.Add(f), f != "C:\\c\\gone.mp3") << f;
    }
    EXPECT_EQ(DumpScanRows(), RowsOfTheCollection);
    EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}

TEST_F(LibraryTest, TagsReadAheadOnWorkersGiveTheRowsOfReadingOneByOne) {
    // Enough files for the read-ahead workers; the rows must be those of adding the files
    // one after the other in the order the walk found them.
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        Tmp.write("C/d" + std::to_string(i % 7) + "/" + n + (i % 3 ? ".mp3" : ".wav"),
                  i % 3 ? Mp3Bytes(5 + i % 11, ("T" + n).c_str(), "A" + std::to_string(i % 13),
                                   "L" + std::to_string(i % 17), "2001", static_cast<uint8_t>(i % 20), 1)
                        : WavBytes(20 + i));
    }
    struct Quiet : TFirstScanHost {
        bool ConfirmEmptyLibrary(int32_t) override { return true; }
    } host;
    TFirstScan scan(host);
    ASSERT_EQ(scan.Start(), TFirstScan::fsStarted);
    scan.WaitFor();
    ASSERT_TRUE(scan.Completed());
    ASSERT_EQ(scan.AddedCount(), 150u);
    const std::string pipelined = DumpScanRows();

    ASSERT_TRUE(DB_OpenLibraryFile(Tmp / "app/one-by-one.mdb"));
    DB_RegisterMedia(); // as the fixture did, so that the media rows get the same IDs
    DB_ClearLibrary();
    {
        TDBBatch batch;
        TFirstScanAdder adder;
        for (const std::string& f : scan.FoundFiles())
            EXPECT_TRUE(adder.Add(f)) << f;
    }
    std::string oneByOne = DumpScanRows();
    EXPECT_EQ(pipelined.size(), oneByOne.size());
    // Only AddTime differs, and the dump leaves it out.
    EXPECT_EQ(pipelined, oneByOne);
}

TEST_F(LibraryTest, AWalkStoppedWhileTagsAreReadAheadAddsNothing) {
    // Tags are read from the first file found on; a walk stopped part-way leaves the
    // library empty and its readers stopped.
    for (int i = 0; i < 400; ++i)
        Tmp.write("C/d" + std::to_string(i % 9) + "/" + std::to_string(i) + ".mp3",
                  Mp3Bytes(5, ("T" + std::to_string(i)).c_str(), "A", "L", "2001", 1, 1));
    struct StopEarly : TFirstScanHost {
        TFirstScan* Scan = nullptr;
        size_t Seen = 0;
        bool ConfirmEmptyLibrary(int32_t) override { return true; }
        void Found(const std::string&, size_t count) override {
            Seen = count;
            if (count == 100) Scan->SearchThread()->Terminate();
        }
    } host;
    TFirstScan scan(host);
    host.Scan = &scan;
    ASSERT_EQ(scan.Start(), TFirstScan::fsStarted);
    scan.WaitFor();
    EXPECT_TRUE(scan.Ended());
    EXPECT_FALSE(scan.Completed());
    EXPECT_EQ(host.Seen, 100u);
    EXPECT_EQ(scan.AddedCount(), 0u);
    EXPECT_EQ(DB_SongCount(), 0);
}

TEST_F(LibraryTest, FirstScanAsksBeforeEmptyingALibraryThatHasSongs) {
    Tmp.write("C/old.wav", WavBytes(100));
    Tmp.write("C/sub/new.mp3", Mp3Bytes(20, "New", "Band", "LP"));
    { TAudio("C:\\old.wav").Commit(); }
    ASSERT_EQ(Count("Song"), 1);

    // Declined: nothing is emptied or searched.
    RecordingHost no;
    no.answer = false;
    {
        TFirstScan scan(no);
        EXPECT_EQ(scan.Start(), TFirstScan::fsDeclined);
        EXPECT_EQ(scan.SearchThread(), nullptr);
    }
    EXPECT_EQ(no.calls, std::vector<std::string>{"confirm 1"});
    EXPECT_EQ(Count("Song"), 1);

    // Accepted: emptied, walked, every file added, in the order found.
    RecordingHost yes;
    TFirstScan scan(yes);
    ASSERT_EQ(scan.Start(), TFirstScan::fsStarted);
    scan.WaitFor();
    EXPECT_TRUE(scan.Completed());
    EXPECT_EQ(scan.AddedCount(), 2u);
    ASSERT_EQ(yes.calls.size(), 6u);
    EXPECT_EQ(yes.calls[0], "confirm 1");
    EXPECT_EQ(yes.calls[1].substr(0, 8), "found 1 ");
    EXPECT_EQ(yes.calls[2].substr(0, 8), "found 2 ");
    EXPECT_EQ(std::vector<std::string>(yes.calls.begin() + 3, yes.calls.end()),
              (std::vector<std::string>{"adding 1/2", "adding 2/2", "finished 2 completed"}));
    EXPECT_EQ(Column("SELECT Title FROM Song WHERE Path = ':\\sub\\new.mp3'"),
              std::vector<std::string>{"New"});
    EXPECT_EQ(Count("Song"), 2);
    EXPECT_NE(Log().find("Normally stop the first searching! Found the songs total:2"), std::string::npos);

    // An empty library is scanned without a question.
    DB_ClearLibrary();
    RecordingHost quiet;
    TFirstScan again(quiet);
    ASSERT_EQ(again.Start(), TFirstScan::fsStarted);
    again.WaitFor();
    EXPECT_EQ(quiet.calls.front().substr(0, 6), "found ");
}

TEST_F(LibraryTest, FirstScanGivesUpAtOnceWhenAnotherProgramLocksTheLibrary) {
    Tmp.write("C/a.wav", WavBytes(100));
    { TAudio("C:\\a.wav").Commit(); }
    TSQLiteDatabase other;
    other.Open(Tmp / "app/Quelora.mdb", TSQLiteDatabase::omOpenExisting);
    other.Exec("BEGIN IMMEDIATE");
    RecordingHost host;
    auto start = std::chrono::steady_clock::now();
    TFirstScan scan(host);
    EXPECT_EQ(scan.Start(), TFirstScan::fsFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1], std::string("failed ") + LibraryLockedMessage);
    other.Exec("ROLLBACK");
    EXPECT_EQ(Count("Song"), 1) << "nothing was emptied";
}
