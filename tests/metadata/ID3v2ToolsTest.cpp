// Tags written by other tools (tests/fixtures/make-id3-fixtures.sh: eyeD3,
// mutagen, id3v2, ffmpeg; every version and text encoding, pictures, lyrics,
// user frames) read as mutagen reads them, and rewritten by us so that mutagen
// sees the same frames with only the edited one changed.
#include "metadata/ID3v2.h"
#include "metadata/UTag.h"
#include "platform/CodePage.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// Both paths come from ID3_FIXTURE_DIR; the tool is called with "dump" or "fields" and prints
// tab-separated lines that are split below.
const std::string Script = std::string(ID3_FIXTURE_DIR) + "/make-id3-fixtures.sh";
const std::string Tool = std::string(ID3_FIXTURE_DIR) + "/id3-tool.py";

// Uses /usr/bin/python3 when it exists; otherwise the shell looks python3 up on PATH.
std::string python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

std::string run(const std::string& command) {
    std::string out;
    // The unique_ptr's deleter calls pclose on every return. A failed popen gives an empty string,
    // which callers see as no lines.
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0)
        out.append(buf, n);
    return out;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    size_t b = 0;
    // Running i up to size closes the last field, so a trailing separator gives an empty last
    // field: "a\tb\t" splits to "a", "b", "".
    for (size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == sep) {
            out.push_back(line.substr(b, i - b));
            b = i + 1;
        }
    return out;
}

// mutagen's view of a file: frame key -> its fields.
std::map<std::string, std::string> dump(const std::string& file) {
    // Only lines with exactly three fields count: the middle one is the frame key and the last its
    // fields, and a repeated key keeps its last line.
    std::map<std::string, std::string> out;
    const std::string cmd = python() + " '" + Tool + "' dump '" + file + "'";
    for (const std::string& line : split(run(cmd), '\n')) {
        const auto f = split(line, '\t');
        if (f.size() == 3) out[f[1]] = f[2];
    }
    return out;
}

class ID3v2Tools : public ::testing::Test {
  protected:
    // The script runs once per suite, writing files into "made" and its output into "log". Made is
    // true only on exit status 0, and SetUp skips every test otherwise.
    static void SetUpTestSuite() {
        Dir = new TempDir;
        Made =
            std::system(("bash '" + Script + "' '" + Dir->path() + "/made' >'" + Dir->path() + "/log' 2>&1")
                            .c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override {
        if (!Made) GTEST_SKIP() << "the fixture tools are missing (scripts/install-deps installs them)";
        plat::SetAnsiCodePage(plat::CP_UTF8);
    }
    void TearDown() override { plat::DetectAnsiCodePage(); }

    // Sorted so that files come in the same order on every run.
    static std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(Dir->path() + "/made"))
            out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static TempDir* Dir;
    static bool Made;
};
TempDir* ID3v2Tools::Dir = nullptr;
bool ID3v2Tools::Made = false;

TEST_F(ID3v2Tools, ReadsWhatMutagenReads) {
    const auto all = files();
    ASSERT_GE(all.size(), 13u);
    std::string list;
    for (const auto& f : all)
        list += " '" + f + "'";
    size_t checked = 0;
    // One tool run covers all files. Five-field lines hold path, title, artist, album and year,
    // and an empty year is not compared. checked must reach the file count, so a file with no line
    // fails.
    const std::string cmd = python() + " '" + Tool + "' fields" + list;
    for (const std::string& line : split(run(cmd), '\n')) {
        const auto f = split(line, '\t');
        if (f.size() != 5) continue;
        SCOPED_TRACE(f[0]);
        TID3v2 t;
        ASSERT_TRUE(t.ReadFromFile(f[0]));
        EXPECT_EQ(t.Title, f[1]);
        EXPECT_EQ(t.Artist, f[2]);
        EXPECT_EQ(t.Album, f[3]);
        if (!f[4].empty()) {
            EXPECT_EQ(t.Year, f[4]);
        }
        ++checked;
    }
    EXPECT_EQ(checked, all.size());
}

TEST_F(ID3v2Tools, RewriteChangesOnlyTheEditedFrameAsMutagenSeesIt) {
    for (const std::string& file : files()) {
        SCOPED_TRACE(file);
        // Each fixture is copied over the same edited.mp3, so every pass starts from an unmodified
        // original.
        const std::string copy = Dir->path() + "/edited.mp3";
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        TTagItem item;
        item.FileName = copy;
        TMp3Tag(copy).Read(item);
        item.Title = "Edited Tïtle";
        TMp3Tag(copy).Write(item);

        auto before = dump(file);
        const auto after = dump(copy);
        ASSERT_FALSE(before.empty());
        // Only TIT2 may differ: every other key must keep its fields and no key may be added.
        before["TIT2"] = "text=[Edited Tïtle]";
        for (const auto& [key, fields] : before) {
            auto it = after.find(key);
            if (it == after.end()) {
                ADD_FAILURE() << key << " is gone";
                continue;
            }
            EXPECT_EQ(it->second, fields) << key;
        }
        for (const auto& [key, fields] : after)
            EXPECT_TRUE(before.count(key)) << key << " was added: " << fields;

        TTagItem back;
        back.FileName = copy;
        TMp3Tag(copy).Read(back);
        EXPECT_EQ(back.Title, "Edited Tïtle");
        EXPECT_EQ(back.Artist, item.Artist);
        EXPECT_EQ(back.Year, item.Year);
        EXPECT_EQ(back.Track, item.Track);
        EXPECT_EQ(back.Comment, item.Comment);
        TID3v2 v;
        v.ReadFromFile(copy);
        // The rewrite must give a 2.3 tag, whatever version the fixture had.
        EXPECT_EQ(v.VersionID, 3);
    }
}

} // namespace
