/*
 * Tests the plat file layer through program paths such as C:\..., which DriveC maps onto a fresh
 * temporary folder. Covered are path mapping both ways, GBK names stored as UTF-8 on disk, folder
 * listings with attributes, attribute, rename and delete calls, TFileStream, atomic writes and the
 * packed date formats. Each test builds its own DriveC, so the drive table a test relies on is set
 * at its start.
 */
#include "platform/Files.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"

#include "tests/common/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace plat;

namespace {
// Maps C: to a fresh temporary folder for one test.
struct DriveC {
    TempDir dir;
    // Replaces the whole drive table with this one configured C drive, so program paths resolve
    // inside the temporary folder for this test.
    DriveC() {
        TDrive d;
        d.Letter = 'C';
        d.NativeRoot = dir.path();
        d.Type = DRIVE_FIXED;
        d.Configured = true;
        SetDriveTable({d});
    }
};

// Returns nullptr when no entry has that name, so a test can assert that an entry is absent.
const TSearchRec* find(const std::vector<TSearchRec>& v, const std::string& name) {
    auto it = std::find_if(v.begin(), v.end(), [&](const TSearchRec& r) { return r.Name == name; });
    return it == v.end() ? nullptr : &*it;
}
} // namespace

TEST(Files, ProgramAndNativePaths) {
    DriveC c;
    const std::string root = c.dir.path();
    struct Case {
        std::string program, native;
    } cases[] = {{"C:\\Music\\a.mp3", root + "/Music/a.mp3"},
                 {"c:\\x", root + "/x"},
                 {"C:\\", root + "/"},
                 {"/home/ann/a.mp3", "/home/ann/a.mp3"},
                 {"Z:\\x", "/nonexistent-drive-Z/x"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.program);
        EXPECT_EQ(ToNativePath(k.program), k.native);
    }
    EXPECT_EQ(ToProgramPath(root + "/Music/a.mp3"), "C:\\Music\\a.mp3");
    EXPECT_EQ(ToProgramPath(root), "C:\\");
    // A native path outside every drive keeps its folders but gets backslashes and no drive
    // letter.
    EXPECT_EQ(ToProgramPath("/elsewhere/b.mp3"), "\\elsewhere\\b.mp3");
}

TEST(Files, GbkNamesMapToUtf8OnDisk) {
    DriveC c;
    SetAnsiCodePage(CP_GBK);
    // In CP_GBK mode the program name carries GBK bytes and the disk name the matching UTF-8
    // bytes; ListFolder converts back, so the listing shows the GBK form.
    EXPECT_EQ(ToNativePath("C:\\\xC4\xE3.mp3"), c.dir.path() + "/\xE4\xBD\xA0.mp3");
    c.dir.write("\xE4\xBD\xA0.mp3", "x");
    std::vector<TSearchRec> list;
    ASSERT_TRUE(ListFolder("C:\\", list));
    EXPECT_NE(find(list, "\xC4\xE3.mp3"), nullptr);
    SetAnsiCodePage(CP_UTF8);
}

TEST(Files, ListingWithAttributes) {
    DriveC c;
    c.dir.write("Music/song.mp3", "12345");
    c.dir.write("Music/.hidden", "");
    std::filesystem::create_directory(c.dir / "Music/sub");
    std::filesystem::create_directory_symlink(c.dir / "Music", c.dir / "Music/sub/loop");
    std::filesystem::create_symlink(c.dir / "Music/song.mp3", c.dir / "Music/link.mp3");
    std::filesystem::create_symlink(c.dir / "nowhere", c.dir / "Music/dangling");
    chmod((c.dir / "Music/song.mp3").c_str(), 0444);

    std::vector<TSearchRec> list;
    // The listing starts with "." and "..". Read-only comes from mode 0444 and hidden from a
    // leading dot. A symlink to a file lists as a plain file, a dangling symlink is left out, and
    // a directory reports size 0.
    ASSERT_TRUE(ListFolder("C:\\Music\\", list));
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].Name, ".");
    EXPECT_EQ(list[1].Name, "..");
    const TSearchRec* song = find(list, "song.mp3");
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->Size, 5);
    EXPECT_TRUE(song->Attr & faArchive);
    EXPECT_TRUE(song->Attr & faReadOnly);
    EXPECT_EQ(song->Time, FileAge("C:\\Music\\song.mp3"));
    EXPECT_TRUE(find(list, ".hidden")->Attr & faHidden);
    const TSearchRec* sub = find(list, "sub");
    EXPECT_EQ(sub->Attr & (faDirectory | faReparsePoint), faDirectory);
    EXPECT_EQ(sub->Size, 0);
    EXPECT_EQ(find(list, "link.mp3")->Attr & faReparsePoint, 0u);
    EXPECT_EQ(find(list, "dangling"), nullptr);

    ASSERT_TRUE(ListFolder("C:\\Music\\sub", list));
    // A symlink to a folder is listed as a directory that also carries faReparsePoint.
    EXPECT_EQ(find(list, "loop")->Attr & (faDirectory | faReparsePoint), faDirectory | faReparsePoint);
    EXPECT_FALSE(ListFolder("C:\\nope", list));
}

TEST(Files, AttributesRenameDelete) {
    DriveC c;
    c.dir.write("a.mp3", "abc");
    chmod((c.dir / "a.mp3").c_str(), 0444);
    EXPECT_TRUE(FileGetAttr("C:\\a.mp3") & faReadOnly);
    EXPECT_TRUE(FileSetAttr("C:\\a.mp3", 0));
    EXPECT_FALSE(FileGetAttr("C:\\a.mp3") & faReadOnly);
    // Failure is all ones, so a caller must test for 0xFFFFFFFF before it reads any attribute bit.
    EXPECT_EQ(FileGetAttr("C:\\missing"), 0xFFFFFFFFLL);
    EXPECT_TRUE(FileExists("C:\\a.mp3"));
    // FileExists is true only for files, FileAge is -1 for folders as well as for missing paths,
    // and DeleteFile refuses a folder.
    EXPECT_FALSE(FileExists("C:\\"));
    EXPECT_TRUE(DirectoryExists("C:\\"));
    EXPECT_EQ(FileAge("C:\\"), -1);
    EXPECT_EQ(FileAge("C:\\missing"), -1);
    EXPECT_TRUE(RenameFile("C:\\a.mp3", "C:\\b.mp3"));
    EXPECT_FALSE(FileExists("C:\\a.mp3"));
    EXPECT_EQ(FileSizeOf("C:\\b.mp3"), 3);
    EXPECT_FALSE(DeleteFile("C:\\"));
    EXPECT_TRUE(DeleteFile("C:\\b.mp3"));
    EXPECT_FALSE(DeleteFile("C:\\b.mp3"));
    EXPECT_TRUE(ForceDirectories("C:\\x\\y\\z"));
    EXPECT_TRUE(DirectoryExists("C:\\x\\y\\z"));
}

TEST(Files, StreamReadsWritesAndRefusesFolders) {
    DriveC c;
    TFileStream f;
    EXPECT_FALSE(f.Open("C:\\", TFileStream::fmOpenRead));
    EXPECT_FALSE(f.Open("C:\\missing", TFileStream::fmOpenRead));
    ASSERT_TRUE(f.Open("C:\\s.bin", TFileStream::fmCreate));
    EXPECT_EQ(f.Write("hello world", 11), 11);
    EXPECT_EQ(f.Size(), 11);
    ASSERT_TRUE(f.Seek(6));
    char buf[16] = {};
    // Read returns what is left: at offset 6 of 11 bytes, asking for 16 gives 5.
    EXPECT_EQ(f.Read(buf, 16), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(f.ReadAt(0, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // Returns 0 because the position is still at the end after ReadAt; ReadAt leaves the stream
    // position where it was.
    EXPECT_EQ(f.Read(buf, 4), 0);
    // The size an open saw, kept for readers; a closed or moved-from stream has none.
    EXPECT_EQ(f.SizeAtOpen(), 0);
    ASSERT_TRUE(f.Open("C:\\s.bin", TFileStream::fmOpenRead));
    EXPECT_EQ(f.SizeAtOpen(), 11);
    TFileStream moved(std::move(f));
    EXPECT_EQ(moved.SizeAtOpen(), 11);
    EXPECT_EQ(f.SizeAtOpen(), -1); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    moved.Close();
    EXPECT_EQ(moved.SizeAtOpen(), -1);
}

TEST(Files, OnlyRegularFilesOpenAndNothingBlocks) {
    DriveC c;
    ASSERT_EQ(mkfifo((c.dir / "pipe.mp3").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", c.dir / "zero.mp3");
    c.dir.write("real.mp3", "ID3");
    std::filesystem::create_symlink(c.dir / "real.mp3", c.dir / "link.mp3");
    // A pipe nobody writes to would hold a blocking open() for ever: run the opens on a
    // thread and give them a few seconds.
    std::promise<std::vector<bool>> done;
    auto result = done.get_future();
    // The thread is detached, so an open that blocks cannot hold up the test past the five-second
    // wait.
    std::thread([&done] {
        std::vector<bool> opened;
        for (const char* name : {"C:\\pipe.mp3", "C:\\zero.mp3", "C:\\real.mp3", "C:\\link.mp3"}) {
            TFileStream f;
            opened.push_back(f.Open(name, TFileStream::fmOpenRead));
        }
        done.set_value(opened);
    }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "an open blocked";
    // The FIFO and the symlink to /dev/zero are refused, while a regular file opens whether it is
    // reached directly or through a symlink.
    EXPECT_EQ(result.get(), (std::vector<bool>{false, false, true, true}));
    // A regular file opened this way reads as usual.
    TFileStream f;
    ASSERT_TRUE(f.Open("C:\\real.mp3", TFileStream::fmOpenRead));
    char buf[4] = {};
    EXPECT_EQ(f.Read(buf, 4), 3);
}

TEST(Files, AtomicWriteKeepsPermissions) {
    DriveC c;
    c.dir.write("a.ini", "old");
    chmod((c.dir / "a.ini").c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomic("C:\\a.ini", "new"));
    EXPECT_EQ(c.dir.read("a.ini"), "new");
    struct stat st {};
    stat((c.dir / "a.ini").c_str(), &st);
    // Replacing the file keeps its 0640 mode; a target in a missing folder fails.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(WriteFileAtomic("C:\\no\\such\\folder\\a", "x"));
}

TEST(Files, PackedDateTimes) {
    // TZ is fixed to UTC so that the local-time fields of the packed value are predictable.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2007-06-15 13:45:58 UTC
    int32_t packed = UnixToFileDate(1181915158);
    auto p = static_cast<uint32_t>(packed);
    // The layout is year minus 1980 from bit 25, month in bits 21 to 24, day in 16 to 20, hour in
    // 11 to 15, minute in 5 to 10, and seconds halved in 0 to 4, so 58 s is stored as 29.
    EXPECT_EQ((p >> 25) + 1980, 2007u);
    EXPECT_EQ((p >> 21) & 0xF, 6u);
    EXPECT_EQ((p >> 16) & 0x1F, 15u);
    EXPECT_EQ((p >> 11) & 0x1F, 13u);
    EXPECT_EQ((p >> 5) & 0x3F, 45u);
    EXPECT_EQ(p & 0x1F, 29u);
    // The round trip is exact only because the second count is even; an odd second would lose one
    // second.
    EXPECT_EQ(FileDateToUnix(packed), 1181915158);
    EXPECT_EQ(UnixToFileDate(0), -1); // before 1980
    // Day numbers: 1970-01-01 is day 25569.
    EXPECT_DOUBLE_EQ(UnixToDateTime(0), 25569.0);
    // Day numbers count from day 25569 at 1970-01-01, and 43200 s is half a day, giving 25569.5.
    EXPECT_DOUBLE_EQ(UnixToDateTime(43200), 25569.5);
    EXPECT_GT(Now(), 46000.0);
}
