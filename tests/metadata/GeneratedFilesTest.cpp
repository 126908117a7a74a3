// Files written by lame, ffmpeg, sox, id3v2 and eyeD3 (tests/fixtures), read by
// the factory's readers and compared with what ffprobe reports for them.
#include "metadata/TagText.h"
#include "metadata/UFactory.h"
#include "platform/CodePage.h"
#include "tests/metadata/ScriptFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

// ffprobe's flat output as key -> value (quotes removed; tag keys lower-cased).
std::map<std::string, std::string> probe(const std::string& path) {
    std::map<std::string, std::string> out;
    std::istringstream in(RunCommand(
        "ffprobe -v error -show_entries "
        "format=duration,bit_rate:format_tags:stream=sample_rate,channels,bit_rate,bits_per_sample "
        "-of flat=s=_ '" +
        path + "'"));
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (key.rfind("format_tags_", 0) == 0) key = "tag_" + plat::LowerAscii(key.substr(12));
        out[key] = value;
    }
    return out;
}

const char kMetadataScript[] = METADATA_FIXTURE_SCRIPT;

class GeneratedFiles : public TScriptFixture<kMetadataScript> {
  protected:
    static std::vector<std::string> files(const std::string& ext) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir->path()))
            if (e.path().extension() == ext) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(GeneratedFiles, Mp3StreamPropertiesAgreeWithFfprobe) {
    const auto names = files(".mp3");
    ASSERT_GE(names.size(), 20u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        TTagItem t = read(name);
        auto p = probe(*dir / name);
        const int rate = std::stoi(p["streams_stream_0_sample_rate"]);
        EXPECT_EQ(t.SampleRate, rate);
        EXPECT_EQ(t.FileSize, int32_t(std::filesystem::file_size(*dir / name)));
        if (p["streams_stream_0_channels"] == "1") {
            EXPECT_EQ(t.Channel, "Mono");
        } else {
            EXPECT_TRUE(t.Channel == "Stereo" || t.Channel == "Joint Stereo" || t.Channel == "Dual Channel")
                << t.Channel;
        }
        if (name.rfind("vbr_", 0) == 0) {
            // Average rate from the Xing counts; ffprobe's includes the header frame.
            const double theirs = std::stod(p["format_bit_rate"]) / 1000;
            EXPECT_NEAR(t.Bitrate, theirs, std::max(2.0, theirs * 0.08));
        } else {
            EXPECT_EQ(t.Bitrate, std::stoi(p["streams_stream_0_bit_rate"]) / 1000);
        }
        // Our length counts the encoder's delay and padding and the Info frame,
        // which ffprobe leaves out: a few frames at most.
        const double frame = (rate >= 32000 ? 1152.0 : 576.0) / rate;
        EXPECT_NEAR(t.SongLen / 1000.0, std::stod(p["format_duration"]), 4 * frame);
    }
}

TEST_F(GeneratedFiles, Mp3ChannelModesAndHeaders) {
    EXPECT_EQ(read("mode_stereo.mp3").Channel, "Stereo");
    EXPECT_EQ(read("mode_joint.mp3").Channel, "Joint Stereo");
    EXPECT_EQ(read("mode_dual.mp3").Channel, "Dual Channel");
    EXPECT_EQ(read("cbr_22050_mono.mp3").Channel, "Mono");
    // A frame after 700 bytes of garbage, with and without an ID3v2 tag before it.
    TTagItem g = read("garbage_front.mp3");
    EXPECT_EQ(g.Bitrate, 160);
    EXPECT_EQ(g.SongLen, read("plain_160.mp3").SongLen);
    TTagItem gt = read("garbage_after_tag.mp3");
    EXPECT_EQ(gt.Title, "Garbage Tag");
    EXPECT_EQ(gt.SongLen, g.SongLen);
}

TEST_F(GeneratedFiles, Mp3TextAgreesWithFfprobe) {
    struct Case {
        const char* name;
        int32_t year; // what the reader gives (2.4 from TDRC)
        const char* genre;
        bool v1only; // the ID3v1 track fills only a track of 0, so the default -1 stays
    } cases[] = {
        {"v22_latin1.mp3", 1988, "Jazz", false},
        {"v23_latin1.mp3", 1999, "Rock", false}, // TCON "(17)" is empty, ID3v1 gives "Rock"
        {"v23_utf16.mp3", 0, "", false},
        {"v24_utf16.mp3", 2004, "", false},
        {"genre_rock.mp3", 0, "Rock", false},
        {"v11_only.mp3", 1987, "Jazz", true},
        {"v10_only.mp3", 1975, "Rock", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTagItem t = read(c.name);
        auto p = probe(*dir / c.name);
        EXPECT_EQ(t.Title, p["tag_title"]);
        EXPECT_EQ(t.Artist, p["tag_artist"]);
        EXPECT_EQ(t.Album, p["tag_album"]);
        EXPECT_EQ(t.Comment, p["tag_comment"]);
        const int32_t track = p.count("tag_track") ? meta::LeadingInt(p["tag_track"]) : 0;
        EXPECT_EQ(t.Track, c.v1only ? -1 : track);
        EXPECT_EQ(t.Year, c.year);
        EXPECT_EQ(t.Genre, c.genre);
        if (!p["tag_genre"].empty()) {
            EXPECT_EQ(t.Genre, p["tag_genre"]);
        }
        EXPECT_TRUE(plat::IsValidUtf8(t.Title + t.Artist + t.Album + t.Comment + t.Genre));
    }
}

TEST_F(GeneratedFiles, Cp936Text) {
    plat::SetAnsiCodePage(plat::CP_GBK);
    TTagItem t = read("v24_utf16.mp3");
    EXPECT_EQ(t.Artist, plat::ConvertCodePage("艺术家", "UTF-8", "GBK"));
    EXPECT_EQ(read("v23_latin1.mp3").Title, "Caf\xE9 Title"); // ISO-8859-1 bytes as they are
}

TEST_F(GeneratedFiles, WavAgreesWithFfprobe) {
    const auto names = files(".wav");
    ASSERT_EQ(names.size(), 4u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        TTagItem t = read(name);
        auto p = probe(*dir / name);
        EXPECT_EQ(t.SampleRate, std::stoi(p["streams_stream_0_sample_rate"]));
        EXPECT_EQ(t.Bitrate, std::stoi(p["streams_stream_0_bits_per_sample"]));
        EXPECT_EQ(t.Channel, p["streams_stream_0_channels"] == "1" ? "Mono" : "Stereo");
        EXPECT_EQ(t.FileSize, int32_t(std::filesystem::file_size(*dir / name)));
        EXPECT_NEAR(t.SongLen / 1000.0, std::stod(p["format_duration"]), 0.001);
    }
}

TEST_F(GeneratedFiles, WmaAgreesWithFfprobe) {
    for (const auto& name : files(".wma")) {
        SCOPED_TRACE(name);
        TTagItem t = read(name);
        auto p = probe(*dir / name);
        EXPECT_EQ(t.SampleRate, std::stoi(p["streams_stream_0_sample_rate"]));
        EXPECT_EQ(t.Bitrate, std::stoi(p["streams_stream_0_bit_rate"]) / 1000);
        EXPECT_EQ(t.Channel, p["streams_stream_0_channels"] == "1" ? "Mono" : "Stereo");
        EXPECT_EQ(t.FileSize, int32_t(std::filesystem::file_size(*dir / name)));
        EXPECT_NEAR(t.SongLen / 1000.0, std::stod(p["format_duration"]), 0.05);
        EXPECT_EQ(t.Title, p["tag_title"]);
        EXPECT_EQ(t.Artist, p["tag_artist"]);
        EXPECT_EQ(t.Album, p["tag_album"]);
        EXPECT_EQ(t.Genre, p["tag_genre"]);
        EXPECT_EQ(t.Comment, p["tag_wm_description"]); // only WM/Description, not "Description"
        EXPECT_EQ(t.Year, p.count("tag_wm_year") ? std::stoi(p["tag_wm_year"]) : 0);
        EXPECT_EQ(t.Track, p.count("tag_wm_track") ? std::stoi(p["tag_wm_track"]) : 0);
    }
    EXPECT_EQ(read("wma_tags.wma").Track, 6);
}

TEST_F(GeneratedFiles, CommandLineReaderPrintsTheRecord) {
    const std::string out =
        RunCommand(std::string(QUELORA_TAGS_EXE) + " '" + (*dir / "v23_latin1.mp3") + "' '" +
                   (*dir / "wav8_mono.wav") + "' '" + (*dir / "x.mid") + "'; echo rc=$?");
    std::istringstream in(out);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    ASSERT_EQ(rows.size(), 4u) << out;
    const TTagItem t = read("v23_latin1.mp3");
    EXPECT_EQ(rows[0], (std::vector<std::string>{t.FileName, "Café Title", "Latin Artist", "Latin Album", "",
                                                 "1999", "Rock", std::to_string(t.FileSize),
                                                 std::to_string(t.SongLen), "-1", "64", "44100",
                                                 "Joint Stereo", "-1", "3", "0", "-1", "-1", "a comment"}));
    EXPECT_EQ(rows[1].size(), 19u);
    EXPECT_EQ(rows[1][10], "8");
    EXPECT_EQ(rows[2], (std::vector<std::string>{*dir / "x.mid", "invalid file type"}));
    EXPECT_EQ(rows[3][0], "rc=1");
}

// The line is tab-separated and one per file: the characters that would break it are
// escaped wherever they stand in a field, at its ends and between others. (A backslash
// is a folder separator in a program path, so those files are not found, and a name not
// ending in ".mp3" is not read; their line is printed all the same.)
TEST_F(GeneratedFiles, CommandLineReaderEscapesTabsNewlinesAndBackslashes) {
    const struct {
        std::string name, printed;
    } cases[] = {
        {"\ta\\b\nc\rd.mp3", R"(\ta\\b\nc\rd.mp3)"},
        {"plain.mp3", "plain.mp3"},
        {"tail\\.mp3\t", R"(tail\\.mp3\t)"},
    };
    for (const auto& c : cases) {
        const std::string path = *dir / c.name;
        std::filesystem::copy_file(*dir / "v23_latin1.mp3", path,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string out = RunCommand(std::string(QUELORA_TAGS_EXE) + " '" + path + "'");
        const std::string expected = *dir / "";
        ASSERT_EQ(out.rfind(expected + c.printed + "\t", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
}

} // namespace
