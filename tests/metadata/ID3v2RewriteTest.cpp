// What a tag rewrite keeps: every frame no edited field owns, byte for byte;
// 2.4 and 2.2 frames in their 2.3 form; the file's links, mode, owner and attributes.
#include "metadata/ID3v2.h"
#include "platform/CodePage.h"
#include "platform/FileRewrite.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

using namespace bytes;

namespace {

// Shared by the rewrite tests. SetUp switches to the UTF-8 code page so that the UTF-8 literals
// compared below are what the reader returns. TearDown goes back to detection so that later tests
// start from the usual setting.
class ID3v2Rewrite : public ::testing::Test {
  protected:
    void SetUp() override { plat::SetAnsiCodePage(plat::CP_UTF8); }
    void TearDown() override { plat::DetectAnsiCodePage(); }
    TempDir dir;
    // Every test puts this after its ID3v2 tag and then checks the last audio.size() bytes of the
    // saved file. A rewrite must leave the MPEG frames and the ID3v1 tag exactly as they were.
    const std::string audio = mpegFrames(4) + id3v1("v1", "", "", "", "", 1);
};

// The frames of a 2.3 tag: ID -> payloads in order, and each frame's whole bytes.
struct Frames23 {
    // A multimap, because one ID can repeat (the two COMM frames); equal_range gives all of them.
    std::multimap<std::string, std::string> payload;
    // Header plus payload of each frame, so that an old frame can be searched for whole with
    // std::find.
    std::vector<std::string> raw;
    // IDs in file order, used where the order of frames is checked.
    std::vector<std::string> ids;
};
// The tag size in bytes 6..9 is syncsafe, 7 bits per byte: bytes 00 00 02 01 give 2*128+1 = 257,
// so frames end at 267. Frame sizes in 2.3 are plain big-endian, so each frame takes 10 + n bytes.
Frames23 framesOf(const std::string& file) {
    Frames23 out;
    const size_t end = 10 + ((uint8_t(file[6]) << 21) | (uint8_t(file[7]) << 14) | (uint8_t(file[8]) << 7) |
                             uint8_t(file[9]));
    size_t pos = 10;
    // Stops at the first byte outside 'A'..'Z', which is where zero padding begins, or when no
    // full 10-byte header fits before the end.
    while (pos + 10 <= end && file[pos] >= 'A' && file[pos] <= 'Z') {
        const uint32_t n = (uint8_t(file[pos + 4]) << 24) | (uint8_t(file[pos + 5]) << 16) |
                           (uint8_t(file[pos + 6]) << 8) | uint8_t(file[pos + 7]);
        out.payload.emplace(file.substr(pos, 4), file.substr(pos + 10, n));
        out.raw.push_back(file.substr(pos, 10 + n));
        out.ids.push_back(file.substr(pos, 4));
        pos += 10 + n;
    }
    return out;
}

// UTF-16 with a little-endian mark, as the 2.3 conversion writes it.
std::string u16(const std::u16string& s) {
    // Each code unit follows the FF FE mark in little-endian order, so u"B" gives FF FE 42 00.
    std::string out = "\xFF\xFE";
    for (char16_t c : s)
        out += le16(c);
    return out;
}
// The 2.4 header: ID, syncsafe size, a zero status byte, then the format byte the tests pass in
// (0x02 unsynchronised, 0x09 compressed with a data length, 0x05 encrypted with a data length).
std::string frame24(const std::string& id, const std::string& payload, uint8_t format = 0) {
    return id + syncsafe(uint32_t(payload.size())) + '\0' + static_cast<char>(format) + payload;
}
// compressBound sizes the buffer for the worst case; compress writes the real length back into n
// and the resize trims to it.
std::string zlibbed(const std::string& s) {
    uLongf n = compressBound(s.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size());
    out.resize(n);
    return out;
}
// Description and value are joined by one zero byte, the separator of Latin-1 text in these
// frames.
std::string nul(const char* a, const char* b) {
    return std::string(a) + '\0' + b;
}

TEST_F(ID3v2Rewrite, FramesNoEditTouchesAreKeptByteForByte) {
    // The length is given because of the inner zero byte (1+3+4+14 = 22). FF 00 and FF E0 are what
    // unsynchronisation would alter, so finding them unchanged shows the frame was copied and not
    // re-encoded.
    const std::string picture =
        std::string("\x89PNG\xFF\x00\xFF\xE0 picture bytes", 22) + std::string(300, '\xAB');
    // The replaced lists below refer to frames by their position here. Index 7 is the iTunNORM
    // comment and index 8 is the comment with an empty description.
    const std::vector<std::string> old = {
        frame("TIT2", latin1("Old Title")),
        frame("TRCK", latin1("4/9")),
        frame("APIC", std::string("\0image/png\0\x03", 12) + "cover" + '\0' + picture),
        frame("USLT", std::string("\0eng", 4) + nul("", "la la la\nsecond line")),
        frame("SYLT", std::string("\0eng\x02\x01", 6) + nul("", "") + std::string("la\0\0\0\x03\xE8", 7)),
        frame("TXXX", latin1(nul("REPLAYGAIN_TRACK_GAIN", "-6.50 dB"))),
        frame("TSSE", latin1("encoder 3.100")),
        frame("COMM", latin1(nul("engiTunNORM", " 0000021A 00000225"))),
        frame("COMM", latin1(nul("eng", "user comment"))),
        frame("PRIV", std::string("owner\0\x01\x02\x03", 9)),
        "TCOP" + be32(8) + std::string("\x40\x00", 2) + latin1("(c) Who"), // status flag set
    };
    std::string frames;
    for (const auto& f : old)
        frames += f;
    const std::string original = id3Tag(3, frames, 64) + audio;

    // Because of the count check after saving, nothing outside replaced and added may appear or
    // vanish.
    struct Case {
        const char* name;
        void (*edit)(TID3v2&);
        std::vector<size_t> replaced; // indices into `old`
        std::vector<std::pair<std::string, std::string>> added;
    } cases[] = {
        {"nothing differs",
         [](TID3v2& t) {
             // Setting each field to the value it already has must write no frame, so all of old
             // stays and the count is old.size().
             t.SetTitle(t.Title);
             t.SetTrack(t.Track);
             t.SetComment(t.Comment);
         },
         {},
         {}},
        {"title", [](TID3v2& t) { t.SetTitle("New Title"); }, {0}, {{"TIT2", latin1("New Title")}}},
        {"track keeps the total", [](TID3v2& t) { t.SetTrack(5); }, {1}, {{"TRCK", latin1("5/9")}}},
        {"track removed", [](TID3v2& t) { t.SetTrack(0); }, {1}, {}},
        {"comment replaces the one without a description",
         [](TID3v2& t) { t.SetComment("Mine"); },
         {8},
         {{"COMM", latin1(nul("eng", "Mine"))}}},
        {"new artist frame", [](TID3v2& t) { t.SetArtist("Someone"); }, {}, {{"TPE1", latin1("Someone")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("k.mp3", original);
        TID3v2 t;
        ASSERT_TRUE(t.ReadFromFile(dir / "k.mp3"));
        // The reader takes the comment with the empty description, not the iTunNORM one written
        // before it.
        EXPECT_EQ(t.Comment, "user comment");
        c.edit(t);
        ASSERT_TRUE(t.SaveToFile(dir / "k.mp3")) << t.WriteError;
        const std::string after = dir.read("k.mp3");
        const Frames23 got = framesOf(after);
        size_t kept = 0;
        // An old frame must be found byte for byte unless its index is listed as replaced; kept
        // counts the ones found.
        for (size_t i = 0; i < old.size(); ++i) {
            const bool present = std::find(got.raw.begin(), got.raw.end(), old[i]) != got.raw.end();
            const bool replaced = std::find(c.replaced.begin(), c.replaced.end(), i) != c.replaced.end();
            EXPECT_EQ(present, !replaced) << old[i].substr(0, 4);
            kept += present;
        }
        for (const auto& [id, payload] : c.added) {
            auto range = got.payload.equal_range(id);
            EXPECT_TRUE(std::any_of(range.first, range.second, [&want = payload](const auto& p) {
                return p.second == want;
            })) << id;
        }
        // This equality catches any extra or duplicated frame the writer might add.
        EXPECT_EQ(got.raw.size(), kept + c.added.size());
        EXPECT_TRUE(after.size() >= audio.size() &&
                    after.compare(after.size() - audio.size(), audio.size(), audio) == 0);
    }
}

TEST_F(ID3v2Rewrite, Version24FramesTakeTheirVersion23Form) {
    const std::string picture = std::string("\xFF\x00\xFF\xE0", 4) + "jpeg-ish" + std::string("\xFF\xD8", 2);
    const std::string apic = std::string("\x03", 1) + "image/jpeg" + '\0' + '\x03' + "Cövér" + '\0' + picture;
    // A zero is put after each FF. Format flag 0x02 tells the reader to undo this, and the APIC
    // expected after saving holds the plain picture.
    const std::string apicUnsync = [&] {
        std::string u;
        for (char ch : apic) {
            u += ch;
            if (ch == '\xFF') u += '\0';
        }
        return u;
    }();
    // The TSSE payload is the syncsafe length of this text followed by its zlib form, as flags
    // 0x08|0x01 require.
    const std::string tsse = "\x03"
                             "Encodér";
    const std::string frames =
        frame24("TIT2", "\x03"
                        "Tïtle") + // UTF-8
        frame24("TPE1", std::string("\x02\x00\xC4\x00r\x00\x00\x00"
                                    "B",
                                    9)) +                    // UTF-16BE, two values
        frame24("TXXX", std::string("\x03MOOD\0Calm", 10)) + // UTF-8 description and value
        frame24("COMM", std::string("\x03"
                                    "eng\0",
                                    5) +
                            "ünï") +        // UTF-8 comment
        frame24("APIC", apicUnsync, 0x02) + // unsynchronised frame
        frame24("USLT", std::string("\x00"
                                    "eng\0words",
                                    10)) + // ISO-8859-1: kept as it is
        frame24("TDRC", "\x03"
                        "2004-05-06T10:20") +
        frame24("TDOR", std::string("\x00"
                                    "1999",
                                    5)) +
        frame24("TSSE", syncsafe(uint32_t(tsse.size())) + zlibbed(tsse), 0x09) + // compressed, data length
        frame24("PRIV", std::string("\x81", 1) + syncsafe(4) + "\x01\x02\x03\x04", 0x05) + // encrypted
        frame24("TSOP", "\x03"
                        "Sört"); // 2.4 only: kept, re-encoded
    dir.write("v24.mp3", id3Tag(4, frames, 32) + audio);

    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(dir / "v24.mp3"));
    EXPECT_EQ(t.Title, "Tïtle");
    // The two UTF-16 values of TPE1 are joined with "; ".
    EXPECT_EQ(t.Artist, "Är; B");
    EXPECT_EQ(t.Comment, "ünï");
    EXPECT_EQ(t.Year, "2004");
    t.SetAlbum("New Album");
    t.SetArtist(t.Artist); // the same value changes nothing
    ASSERT_TRUE(t.SaveToFile(dir / "v24.mp3")) << t.WriteError;

    const std::string after = dir.read("v24.mp3");
    // The tag is saved as version 3 although it was read as 4.
    ASSERT_EQ(after.substr(0, 4), "ID3\x03");
    EXPECT_EQ(after.compare(after.size() - audio.size(), audio.size(), audio), 0);
    const Frames23 got = framesOf(after);
    // Checks that exactly one frame has the ID and returns its payload, or an empty string so the
    // comparisons after it still run.
    auto one = [&](const std::string& id) {
        EXPECT_EQ(got.payload.count(id), 1u) << id;
        auto it = got.payload.find(id);
        return it == got.payload.end() ? std::string() : it->second;
    };
    EXPECT_EQ(one("TALB"), latin1("New Album"));
    // UTF-8 text becomes encoding 1 (UTF-16 with a mark), the new album is written in Latin-1, and
    // Latin-1 frames such as USLT stay as they were.
    EXPECT_EQ(one("TIT2"), "\x01" + u16(u"Tïtle"));
    // Each value gets its own byte-order mark, with two zero bytes between values.
    EXPECT_EQ(one("TPE1"), "\x01" + u16(u"Är") + zeros(2) + u16(u"B"));
    EXPECT_EQ(one("TXXX"), "\x01" + u16(u"MOOD") + zeros(2) + u16(u"Calm"));
    EXPECT_EQ(one("COMM"), "\x01"
                           "eng" +
                               u16(u"") + zeros(2) + u16(u"ünï"));
    EXPECT_EQ(one("APIC"), std::string("\x01image/jpeg\0\x03", 13) + u16(u"Cövér") + zeros(2) + picture);
    EXPECT_EQ(one("USLT"), std::string("\x00"
                                       "eng\0words",
                                       10));
    // TDRC "2004-05-06T10:20" is split into year 2004, TDAT "0605" (day then month) and TIME
    // "1020" (hours then minutes).
    EXPECT_EQ(one("TYER"), latin1("2004"));
    EXPECT_EQ(one("TDAT"), latin1("0605"));
    EXPECT_EQ(one("TIME"), latin1("1020"));
    EXPECT_EQ(one("TORY"), latin1("1999"));
    EXPECT_EQ(one("TSSE"), "\x01" + u16(u"Encodér"));
    EXPECT_EQ(one("TSOP"), "\x01" + u16(u"Sört"));
    EXPECT_EQ(got.payload.count("TDRC") + got.payload.count("TDOR"), 0u);
    // The encrypted frame in the 2.3 layout: encryption flag, method byte, the data.
    const auto priv = std::find_if(got.raw.begin(), got.raw.end(),
                                   [](const std::string& r) { return r.compare(0, 4, "PRIV") == 0; });
    ASSERT_NE(priv, got.raw.end());
    // substr(8) skips ID and size. Flag bytes 00 40 set the 2.3 encryption bit, and 0x81 is the
    // method byte; the syncsafe length from 2.4 is not written.
    EXPECT_EQ(priv->substr(8), std::string("\x00\x40\x81\x01\x02\x03\x04", 7));

    // Reading the saved file again shows the 2.3 form gives back the same fields.
    TID3v2 back;
    ASSERT_TRUE(back.ReadFromFile(dir / "v24.mp3"));
    EXPECT_EQ(back.VersionID, 3);
    EXPECT_EQ(back.Title, "Tïtle");
    EXPECT_EQ(back.Artist, "Är; B");
    EXPECT_EQ(back.Album, "New Album");
    EXPECT_EQ(back.Comment, "ünï");
    EXPECT_EQ(back.Year, "2004");
}

// The three-letter IDs become their four-letter 2.3 IDs, and the image format "JPG" becomes the
// MIME type "image/jpeg".
TEST_F(ID3v2Rewrite, Version22FramesGetTheirVersion23IDs) {
    const std::string frames = frame22("TT2", latin1("Old")) +
                               frame22("PIC", std::string("\0JPG\x03", 5) + nul("d", "jpegdata")) +
                               frame22("ULT", std::string("\0eng", 4) + nul("", "words")) +
                               frame22("TXX", latin1(nul("KEY", "value"))) + frame22("XYZ", "unknown");
    dir.write("v22.mp3", id3Tag(2, frames) + audio);
    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(dir / "v22.mp3"));
    t.SetArtist("New");
    ASSERT_TRUE(t.SaveToFile(dir / "v22.mp3")) << t.WriteError;
    const Frames23 got = framesOf(dir.read("v22.mp3"));
    // The new TPE1 comes first and the others keep their order. XYZ has no 2.3 ID and does not
    // appear.
    EXPECT_EQ(got.ids, (std::vector<std::string>{"TPE1", "TIT2", "APIC", "USLT", "TXXX"}));
    EXPECT_EQ(got.payload.find("APIC")->second, std::string("\0image/jpeg\0\x03", 13) + nul("d", "jpegdata"));
    EXPECT_EQ(got.payload.find("USLT")->second, std::string("\0eng", 4) + nul("", "words"));
    EXPECT_EQ(got.payload.find("TIT2")->second, latin1("Old"));
}

TEST_F(ID3v2Rewrite, LinksModeAndOwnerSurvive) {
    // A tag too small for the new frames, so the whole file is rebuilt each time.
    const std::string original = id3Tag(3, frame("TIT2", latin1("Old"))) + audio;
    // The 210-character title needs more room than the old tag has.
    auto save = [](const std::string& path) {
        TID3v2 t;
        t.ReadFromFile(path);
        t.SetTitle("Rewritten " + std::string(200, 'x'));
        EXPECT_TRUE(t.SaveToFile(path)) << t.WriteError;
    };
    auto titleOf = [](const std::string& path) {
        TID3v2 t;
        t.ReadFromFile(path);
        return t.Title.substr(0, 9);
    };
    struct stat st {
    }, lst{};

    // A symbolic link: its target is rewritten, the link stays a link.
    dir.write("real/t.mp3", original);
    std::filesystem::create_symlink("real/t.mp3", dir / "link.mp3");
    save(dir / "link.mp3");
    // lstat looks at the link itself; stat would follow it to the target.
    ASSERT_EQ(::lstat((dir / "link.mp3").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(titleOf(dir / "real/t.mp3"), "Rewritten");

    // Hard links: one inode before and after, both names see the new tag.
    dir.write("h1.mp3", original);
    std::filesystem::create_hard_link(dir / "h1.mp3", dir / "h2.mp3");
    ::stat((dir / "h1.mp3").c_str(), &st);
    // The second name must keep this inode and a link count of 2 and show the new title, so the
    // data was changed inside the shared inode.
    const ino_t inode = st.st_ino;
    save(dir / "h1.mp3");
    ::stat((dir / "h2.mp3").c_str(), &st);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(titleOf(dir / "h2.mp3"), "Rewritten");

    // Modes as they were.
    for (mode_t mode : {0600, 0640, 0664, 0755}) {
        SCOPED_TRACE(mode);
        dir.write("m.mp3", original);
        ::chmod((dir / "m.mp3").c_str(), mode);
        save(dir / "m.mp3");
        ::stat((dir / "m.mp3").c_str(), &st);
        // The mask leaves only the permission, setuid, setgid and sticky bits, the ones chmod set.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(titleOf(dir / "m.mp3"), "Rewritten");
    }

    // Another owner (root may write it): the owner stays.
    if (::geteuid() == 0) {
        dir.write("o.mp3", original);
        ASSERT_EQ(::chown((dir / "o.mp3").c_str(), 65534, 65534), 0);
        save(dir / "o.mp3");
        ::stat((dir / "o.mp3").c_str(), &st);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // Extended attributes (here a file manager's tags) stay with the song through the rename.
    dir.write("x.mp3", original);
    const std::string x = dir / "x.mp3";
    // 11 is the length of "road,summer"; setxattr fails where the file system has no user
    // attributes.
    if (::setxattr(x.c_str(), "user.xdg.tags", "road,summer", 11, 0) == 0) {
        save(x);
        // The value comes back with no terminating zero, so the zeroed buffer lets EXPECT_STREQ
        // compare it.
        char v[32] = {};
        EXPECT_EQ(::getxattr(x.c_str(), "user.xdg.tags", v, sizeof v), 11);
        EXPECT_STREQ(v, "road,summer");
        EXPECT_EQ(titleOf(x), "Rewritten");
    } else {
        std::printf("this file system takes no user attributes: their case is not tried\n");
    }
    // Nothing of ours left in any folder.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(plat::TempMarker), std::string::npos) << e.path();
}

} // namespace
