/*
 * Checks how TID3v2::SaveToFile writes a tag into an MPEG file and what it leaves on disk. When
 * the old tag has room, the tag is rewritten in place; otherwise the tag is rebuilt at a fixed
 * minimum size, or at the exact frame size when the frames are larger. The tests also cover
 * skipped empty fields, the text encoding chosen for each code page, refused writes that leave
 * file and mode unchanged, and temporary names that must never take an existing file. framesOf
 * parses a written tag back into frames so that the tests can compare them one by one.
 */
#include "metadata/ID3v2.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bytes;

namespace {

// Each test gets a fresh TempDir, and `audio` is the part after the tag that every save must leave
// byte-identical.
class ID3v2Write : public ::testing::Test {
  protected:
    // The UTF-8 code page makes the encoding choices predictable, and TearDown restores the
    // detected page so that a test which switches to GBK does not affect later tests.
    void SetUp() override { plat::SetAnsiCodePage(plat::CP_UTF8); }
    void TearDown() override { plat::DetectAnsiCodePage(); }

    // The title has surrounding blanks and a tab, and the tests expect "New Title" back, so the
    // writer trims values.
    static TID3v2 filled() {
        TID3v2 t;
        t.SetTitle("  New Title \t");
        t.SetArtist("New Artist");
        t.SetAlbum("New Album");
        t.SetTrack(5);
        t.SetYear("2001");
        t.SetGenre("Jazz");
        t.SetComment("Saved comment");
        t.SetComposer("Composer");
        return t;
    }
    TempDir dir;
    // Four MPEG frames followed by an ID3v1 block, so the writer must leave a trailing ID3v1 tag
    // alone.
    const std::string audio = mpegFrames(4) + id3v1("v1", "", "", "", "", 1);
};

// Frames of a tag as ID -> payload, in order.
std::vector<std::pair<std::string, std::string>> framesOf(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> out;
    // The header is 10 bytes, and bytes 6 to 9 hold the tag size as four 7-bit groups: bytes
    // 0,0,15,118 give 15*128+118 = 2038, so end is 2048.
    size_t pos = 10;
    const size_t end = 10 + ((uint8_t(file[6]) << 21) | (uint8_t(file[7]) << 14) | (uint8_t(file[8]) << 7) |
                             uint8_t(file[9]));
    // The loop stops at padding, whose zero byte is not an uppercase ID, or when less than a frame
    // header is left before end.
    while (pos + 10 <= end && file[pos] >= 'A' && file[pos] <= 'Z') {
        // Frame sizes are read as plain big-endian 32-bit values, not as 7-bit groups, which
        // matches the version-3 tags these tests expect.
        const uint32_t n = (uint8_t(file[pos + 4]) << 24) | (uint8_t(file[pos + 5]) << 16) |
                           (uint8_t(file[pos + 6]) << 8) | uint8_t(file[pos + 7]);
        out.emplace_back(file.substr(pos, 4), file.substr(pos + 10, n));
        pos += 10 + n;
    }
    return out;
}

TEST_F(ID3v2Write, InPlaceWhenTheOldTagHasRoom) {
    const std::string oldFrames = frame("TIT2", latin1("Old")) + frame("APIC", std::string(50, 'p'));
    // The padding makes the old tag exactly 2048 bytes: 10 header bytes plus the frames plus the
    // padding.
    const std::string old = id3Tag(3, oldFrames, 2048 - 10 - oldFrames.size());
    ASSERT_EQ(old.size(), 2048u);
    dir.write("a.mp3", old + audio);
    TID3v2 t = filled();
    ASSERT_TRUE(t.SaveToFile(dir / "a.mp3"));
    const std::string after = dir.read("a.mp3");
    ASSERT_EQ(after.size(), old.size() + audio.size()); // length unchanged
    EXPECT_EQ(after.substr(2048), audio);               // audio untouched
    // Version 3 with zero flags, and a size of 2038, which is the total of 2048 without the
    // header.
    EXPECT_EQ(after.substr(0, 10), std::string("ID3\x03\x00\x00", 6) + syncsafe(2038));
    const auto frames = framesOf(after);
    std::vector<std::string> ids;
    ids.reserve(frames.size());
    for (const auto& f : frames)
        ids.push_back(f.first);
    // The written fields come first in a fixed order, and frames the fields did not replace, such
    // as APIC, follow them.
    EXPECT_EQ(ids, (std::vector<std::string>{"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOM",
                                             "APIC"}));
    EXPECT_EQ(frames[8].second, std::string(50, 'p')); // the picture is kept
    EXPECT_EQ(frames[0].second, latin1("New Title"));
    EXPECT_EQ(frames[3].second, latin1("5"));
    // The comment frame carries the language "eng" and an empty description ended by a zero byte
    // before the text.
    EXPECT_EQ(frames[6].second, latin1(std::string("eng") + '\0' + "Saved comment"));
    // An in-place write leaves no "a.mp3~" file behind.
    EXPECT_FALSE(plat::FileExists(dir / "a.mp3~"));

    TID3v2 back;
    ASSERT_TRUE(back.ReadFromFile(dir / "a.mp3"));
    EXPECT_EQ(back.Title, "New Title");
    EXPECT_EQ(back.Track, 5);
    EXPECT_EQ(back.Comment, "Saved comment");
    EXPECT_EQ(back.Composer, "Composer");
    // Size counts the whole tag, header included.
    EXPECT_EQ(back.Size, 2048);
}

TEST_F(ID3v2Write, SizeOfTheNewTag) {
    struct Case {
        const char* name;
        std::string tag; // old tag (or nothing)
        size_t newTagSize;
    } cases[] = {
        {"no tag", "", 4096},
        {"tag too small", id3Tag(3, frame("TIT2", latin1("x"))), 4096},
        {"tag larger than 4096", id3Tag(3, frame("TIT2", latin1("x")), 5000), 4096},
        {"version 2.4 tag with room is rewritten in place as 2.3", id3Tag(4, "", 1000), 1010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("r.mp3", c.tag + audio);
        TID3v2 t = filled();
        ASSERT_TRUE(t.SaveToFile(dir / "r.mp3"));
        const std::string after = dir.read("r.mp3");
        EXPECT_EQ(after.size(), c.newTagSize + audio.size());
        EXPECT_EQ(after.substr(c.newTagSize), audio);
        // Byte 3 is the major version, and every case must come out as 3.
        EXPECT_EQ(after[3], '\x03');
        EXPECT_FALSE(plat::FileExists(dir / "r.mp3~"));
        TID3v2 back;
        ASSERT_TRUE(back.ReadFromFile(dir / "r.mp3"));
        EXPECT_EQ(back.Artist, "New Artist");
        EXPECT_EQ(back.Size, int32_t(c.newTagSize));
    }
}

TEST_F(ID3v2Write, FramesBeyond4096AreNotPadded) {
    dir.write("big.mp3", audio);
    TID3v2 t;
    t.SetTitle(std::string(3000, 'T'));
    t.SetAlbum(std::string(3000, 'A'));
    ASSERT_TRUE(t.SaveToFile(dir / "big.mp3"));
    const std::string after = dir.read("big.mp3");
    // Each frame is 10 header bytes, one byte before the text, and 3000 text bytes, so 3011 per
    // frame; no padding is added above 4096.
    EXPECT_EQ(after.size(), 10 + 2 * (3000 + 11) + audio.size());
}

TEST_F(ID3v2Write, EmptyValuesWriteNoFrames) {
    dir.write("e.mp3", audio);
    TID3v2 t;
    t.SetTitle("Only");
    // A track of 0 and a comment of only blanks both count as empty, so TIT2 is the only frame
    // written.
    t.SetTrack(0);
    t.SetComment("   ");
    ASSERT_TRUE(t.SaveToFile(dir / "e.mp3"));
    const auto frames = framesOf(dir.read("e.mp3"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, "TIT2");
}

TEST_F(ID3v2Write, TextBeyondLatin1GoesOutAsUtf16InUtf8Mode) {
    dir.write("u.mp3", audio);
    TID3v2 t;
    t.SetTitle("标题");
    t.SetArtist("Café");
    t.SetComment("评论");
    ASSERT_TRUE(t.SaveToFile(dir / "u.mp3"));
    const auto frames = framesOf(dir.read("u.mp3"));
    EXPECT_EQ(frames[0].second, utf16(u"标题"));
    // "Café" fits Latin-1 and is stored with é as the single byte E9, while the CJK title cannot
    // and goes out as UTF-16.
    EXPECT_EQ(frames[1].second, latin1("Caf\xE9"));
    TID3v2 back;
    ASSERT_TRUE(back.ReadFromFile(dir / "u.mp3"));
    EXPECT_EQ(back.Title, "标题");
    EXPECT_EQ(back.Artist, "Café");
    EXPECT_EQ(back.Comment, "评论");
}

TEST_F(ID3v2Write, Cp936TextIsWrittenByteForByte) {
    // In the GBK code page the title bytes pass through unchanged in a Latin-1 frame, and they
    // read back unchanged.
    plat::SetAnsiCodePage(plat::CP_GBK);
    dir.write("g.mp3", audio);
    TID3v2 t;
    t.SetTitle("\xD6\xD0\xCE\xC4");
    ASSERT_TRUE(t.SaveToFile(dir / "g.mp3"));
    EXPECT_EQ(framesOf(dir.read("g.mp3"))[0].second, latin1("\xD6\xD0\xCE\xC4"));
    TID3v2 back;
    ASSERT_TRUE(back.ReadFromFile(dir / "g.mp3"));
    EXPECT_EQ(back.Title, "\xD6\xD0\xCE\xC4");
}

TEST_F(ID3v2Write, ReadOnlyOrForeignFileIsRefused) {
    const std::string original = id3Tag(3, frame("TIT2", latin1("Old")), 100) + audio;
    dir.write("ro.mp3", original);
    ::chmod((dir / "ro.mp3").c_str(), 0444);
    TID3v2 t = filled();
    EXPECT_FALSE(t.SaveToFile(dir / "ro.mp3"));
    EXPECT_NE(t.WriteError.find("read-only"), std::string::npos) << t.WriteError;
    EXPECT_EQ(dir.read("ro.mp3"), original);
    struct stat st {};
    ::stat((dir / "ro.mp3").c_str(), &st);
    // The file mode is still 0444 afterwards, so the writer did not change permissions to get its
    // way.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // Another user's file in a folder everyone may write: not replaceable by a rename.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ::chmod(dir.path().c_str(), 0777);
    // The folder is world-writable, so a rename could replace this root-owned file; the writer
    // must still refuse.
    dir.write("theirs.mp3", original);
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit code 2 means switching user failed, 1 means the save gave the wrong result, and 0
        // means it was refused for the expected reason.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        TID3v2 n = filled();
        const bool ok = n.SaveToFile(dir / "theirs.mp3");
        ::_exit(!ok && n.WriteError.find("no permission") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(dir.read("theirs.mp3"), original);
}

TEST_F(ID3v2Write, FailuresLeaveTheSongAsItWas) {
    TID3v2 t = filled();
    EXPECT_FALSE(t.SaveToFile(dir / "missing.mp3"));
    EXPECT_FALSE(plat::FileExists(dir / "missing.mp3"));
    // A directory path is refused like a missing file.
    EXPECT_FALSE(t.SaveToFile(dir.path()));

    // A file shorter than a tag header cannot be rebuilt.
    dir.write("tiny.mp3", "abc");
    EXPECT_FALSE(t.SaveToFile(dir / "tiny.mp3"));
    EXPECT_EQ(dir.read("tiny.mp3"), "abc");
}

TEST_F(ID3v2Write, FolderRefusingTheTemporaryFile) {
    // The folder refuses the temporary file: nothing changes, nothing is left
    // behind, and the error says why. Root ignores folder permissions, so as root
    // the write runs as another user who owns the song but not the folder.
    const std::string original = id3Tag(3, frame("TIT2", latin1("x"))) + audio;
    dir.write("locked/song.mp3", original);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((dir / "locked").c_str(), 0555);
    const bool root = ::geteuid() == 0;
    if (root) {
        // The song becomes owned by the user the child switches to, so only the folder's
        // permissions stand in the way.
        ASSERT_EQ(::chown((dir / "locked/song.mp3").c_str(), 65534, 65534), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        TID3v2 t = filled();
        const bool ok = t.SaveToFile(dir / "locked/song.mp3");
        ::_exit(!ok && t.WriteError.find("cannot create a temporary file") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::chmod((dir / "locked").c_str(), 0755);
    EXPECT_EQ(dir.read("locked/song.mp3"), original);
    // Only the song remains in the folder, so no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "locked"), {}), 1);
}

TEST_F(ID3v2Write, TemporaryNamesNeverTakeAnExistingFile) {
    // "s.mp3~" is the user's, and the folder ends with only the user's files.
    dir.write("s.mp3", audio);
    dir.write("s.mp3~", "keep me");
    // A directory takes the ".tmp" name, so the writer must pass over both "s.mp3~" and
    // "s.mp3.tmp" and pick another free name.
    std::filesystem::create_directory(dir / "s.mp3.tmp");
    TID3v2 t = filled();
    ASSERT_TRUE(t.SaveToFile(dir / "s.mp3"));
    EXPECT_EQ(dir.read("s.mp3~"), "keep me");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The listing has exactly these three names, so the temporary file was removed after the save.
    EXPECT_EQ(names, (std::vector<std::string>{"s.mp3", "s.mp3.tmp", "s.mp3~"}));
}

} // namespace
