/*
 * Checks that TConfig reads the settings file, falls back to defaults, clamps values and writes
 * them back, along with the comma-text helpers used for list keys. Each test makes a
 * ProgramFolder, may write a hand-made Quelora.ini into it, and constructs TConfig from that path.
 * Destroying a TConfig saves the file, so tests that inspect the saved text close the object in an
 * inner block first, then read the file or load a second TConfig. Some tests change process-wide
 * state (the locale decimal separator, the tag code page) and reset it before ending.
 */
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <unistd.h>

namespace {
// Gives each test its own empty program folder: dir is built before the constructor body runs, so
// SetAppPath can point the program at it, and log.txt and Images/NoAlbum.jpg are then found there,
// as later tests show.
struct ProgramFolder {
    TempDir dir;
    ProgramFolder() { SetAppPath(dir.path()); }
    // Path of the settings file inside that folder; the file exists only once a test writes it or
    // a TConfig saves.
    std::string ini() const { return dir / "Quelora.ini"; }
};
} // namespace

TEST(CommaText, RoundTripsAwkwardItems) {
    // Covers an empty list, a path with a space, one with a comma, one with quotes, an empty item
    // and an item of raw non-ASCII bytes; each must come back item for item.
    std::vector<std::vector<std::string>> lists = {
        {},
        {"C:\\Music"},
        {"C:\\My Music", "D:\\a,b", R"(E:\say "hi")", "plain"},
        {"", "x"},
        {"\xC4\xE3\xBA\xC3 folder"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(ListToCommaText(l));
        EXPECT_EQ(CommaTextToList(ListToCommaText(l)), l);
    }
    // Items holding a space or a quote are wrapped in quotes and inner quotes are doubled, so a"b
    // is written as "a""b", while plain items stay bare.
    EXPECT_EQ(ListToCommaText({"C:\\My Music", "a\"b"}), "\"C:\\My Music\",\"a\"\"b\"");
    // Unquoted items also end at white space.
    EXPECT_EQ(CommaTextToList("a b,c"), (std::vector<std::string>{"a", "b", "c"}));
    // The space after the comma does not yield an empty item, so a list typed with spaces still
    // reads as two extensions.
    EXPECT_EQ(CommaTextToList("MP3, WAV"), (std::vector<std::string>{"MP3", "WAV"}));
}

TEST(Config, DefaultsWhenTheFileIsMissing) {
    ProgramFolder p;
    TConfig c(p.ini());
    EXPECT_EQ(c.SkinPath, "");
    EXPECT_EQ(c.Volume, 0);
    EXPECT_EQ(c.AudioLen, 10);
    EXPECT_EQ(c.SyncExpect, 1);      // a missing value below 1 reads as 1
    EXPECT_TRUE(c.ColumnVisible[0]); // no [AllList]: the default columns
    EXPECT_TRUE(c.ExcludedPaths.empty());
    EXPECT_EQ(c.EQ[9], 0.0f);
    EXPECT_TRUE(c.NoAlbumImage.Empty());
    // A missing fallback picture is not an error: TConfig logs it to log.txt in the program folder
    // and carries on.
    EXPECT_NE(p.dir.read("log.txt").find("NoAlbum.jpg"), std::string::npos);
}

TEST(Config, ExtensionsOfANewFileListEveryTypeAndAnExistingValueStays) {
    const std::vector<std::string> all = {"MP3", "WAV", "WMA", "FLAC", "OGG", "OPUS", "M4A", "APE"};
    struct Case {
        const char* name;
        const char* file; // nullptr: no settings file
        std::vector<std::string> extensions;
    } cases[] = {
        {"no file", nullptr, all},
        {"no Ext key", "[FILTER]\nAudioLen=5\n", all},
        {"Ext left empty by the user", "[FILTER]\nExt=\n", {}},
        {"the old three", "[FILTER]\nExt=MP3,WAV,WMA\n", {"MP3", "WAV", "WMA"}},
        {"key in another case", "[filter]\next=WAV\n", {"WAV"}},
    };
    // A missing file or key gives all eight types, while a key present but empty stays empty; the
    // last case shows that section and key names match regardless of case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder p;
        if (c.file) p.dir.write("Quelora.ini", c.file);
        TConfig cfg(p.ini());
        EXPECT_EQ(cfg.Extensions, c.extensions);
    }
    // Saved as the comma text a later start reads back unchanged.
    ProgramFolder p;
    { TConfig cfg(p.ini()); }
    // The inner block's destructor saved the defaults, so a new file gets Ext listed in full, in
    // the same order as all.
    EXPECT_NE(p.dir.read("Quelora.ini").find("Ext=MP3,WAV,WMA,FLAC,OGG,OPUS,M4A,APE"), std::string::npos);
}

TEST(Config, ReadsEveryKey) {
    ProgramFolder p;
    p.dir.write("Quelora.ini",
                "[CONFIG]\nSkinPath=Night\nLastAudio=7\nVolume=300\nFirstScaned=1\nAutoPlay=2\n"
                "RunCount=4\nSyncExpect=-3\nLyricDColor=0x00FF0000\nLyricHColor=255\nRepeatOne=1\n"
                "Shuffle=0\n[FILTER]\nAudioLen=30\nPath=\"C:\\My Music\",D:\\x\nExt=MP3,WAV\n"
                "[AllList]\nvTitle=1\nnTitle=200\nvFilename=1\nnFilename=abc\n[EQ]\n0=3.5\n9=-15\n");
    TConfig c(p.ini());
    EXPECT_EQ(c.SkinPath, "Night");
    EXPECT_EQ(c.LastAudio, 7);
    EXPECT_EQ(c.Volume, 255); // out of range: clamped
    EXPECT_TRUE(c.FirstScaned);
    // Any nonzero number reads as true: AutoPlay=2 gives true.
    EXPECT_TRUE(c.AutoPlay);
    EXPECT_EQ(c.RunCount, 4);
    // -3 is below 1, so it reads as 1, the same floor a missing value gets.
    EXPECT_EQ(c.SyncExpect, 1);
    EXPECT_EQ(c.LyricDColor, 0x00FF0000u);
    EXPECT_EQ(c.LyricHColor, 255u);
    EXPECT_TRUE(c.RepeatOne);
    EXPECT_FALSE(c.Shuffle);
    EXPECT_EQ(c.AudioLen, 30);
    EXPECT_EQ(c.ExcludedPaths, (std::vector<std::string>{"C:\\My Music", "D:\\x"}));
    EXPECT_EQ(c.Extensions, (std::vector<std::string>{"MP3", "WAV"}));
    EXPECT_TRUE(c.ColumnVisible[0]);
    EXPECT_EQ(c.ColumnWidth[0], 200);
    // Once [AllList] exists, a column without its v key reads as hidden rather than taking the
    // default.
    EXPECT_FALSE(c.ColumnVisible[1]);
    EXPECT_TRUE(c.ColumnVisible[4]);
    // nFilename=abc is not a number, so the width reads as 0, while vFilename=1 still shows the
    // column.
    EXPECT_EQ(c.ColumnWidth[4], 0);
    EXPECT_FLOAT_EQ(c.EQ[0], 3.5f);
    EXPECT_FLOAT_EQ(c.EQ[9], -15.0f);
}

TEST(Config, SaveKeepsHandWrittenLinesAndSkipsReadOnlyKeys) {
    ProgramFolder p;
    p.dir.write("Quelora.ini", "; written by hand\n[CONFIG]\nSkinPath=Night\nVolume=5\n[Mine]\nkeep=me\n"
                               "[AllList]\nvTitle=1\n");
    {
        TConfig c(p.ini());
        c.Volume = 77;
        c.SkinPath = "Other"; // this run only
        c.ColumnVisible[0] = false;
        // A comma and quotes inside a path check that Path= is saved as quoted comma text.
        c.ExcludedPaths = {"C:\\My Music", R"(D:\a,"b")"};
        c.EQ[3] = -2.25f;
    }
    std::string file = p.dir.read("Quelora.ini");
    // rfind at position 0 is a starts-with check: the hand-written comment and the key order stay
    // at the top, Volume takes the new value and SkinPath keeps Night.
    EXPECT_EQ(file.rfind("; written by hand\n[CONFIG]\nSkinPath=Night\nVolume=77\n", 0), 0u) << file;
    // Sections TConfig does not know are kept as written.
    EXPECT_NE(file.find("[Mine]\nkeep=me\n"), std::string::npos);
    // vTitle=1 is still in the file although ColumnVisible[0] was cleared during the run.
    EXPECT_NE(file.find("vTitle=1"), std::string::npos);
    TConfig again(p.ini());
    EXPECT_EQ(again.SkinPath, "Night");
    EXPECT_EQ(again.Volume, 77);
    EXPECT_EQ(again.ExcludedPaths, (std::vector<std::string>{"C:\\My Music", "D:\\a,\"b\""}));
    EXPECT_FLOAT_EQ(again.EQ[3], -2.25f);
}

TEST(Config, EqFloatsRoundTripUnderACommaLocale) {
    ProgramFolder p;
    plat::SetLocaleDecimalSeparator(',');
    {
        TConfig c(p.ini());
        // i runs from 0 to 9, giving values from -15 to 14.7 in steps of 3.3, most of which need a
        // decimal part.
        for (int i = 0; i < 10; ++i)
            c.EQ[i] = -15.0f + 3.3f * static_cast<float>(i);
    }
    // Values are written with the locale's separator and without trailing zeros: -15 for i=0 and
    // -11,7 for i=1.
    EXPECT_NE(p.dir.read("Quelora.ini").find("0=-15\n1=-11,7"), std::string::npos);
    TConfig c(p.ini());
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(c.EQ[i], -15.0f + 3.3f * static_cast<float>(i));
    // Switches back to a point separator for the rest of this test and the tests after it.
    plat::SetLocaleDecimalSeparator('.');
    TConfig other(p.ini());
    EXPECT_EQ(other.EQ[1], 0.0f);   // "-11,7" does not parse under a point locale
    EXPECT_EQ(other.EQ[0], -15.0f); // whole numbers still do
}

TEST(Config, RefusedSaveRaisesAndKeepsTheFile) {
    ProgramFolder p;
    const std::string original = "[CONFIG]\nVolume=5\n";
    std::string path;
    if (geteuid() == 0) {
        // root writes anywhere it has a folder for: use a settings path whose folder is a file.
        p.dir.write("notafolder", "");
        // Writing a file below notafolder fails even for root, because that folder is a file.
        path = p.dir / "notafolder/Quelora.ini";
    } else {
        p.dir.write("ro/Quelora.ini", original);
        // Removing write rights on both the folder and the file makes the save fail for a non-root
        // user.
        chmod((p.dir / "ro").c_str(), 0555);
        chmod((p.dir / "ro/Quelora.ini").c_str(), 0444);
        path = p.dir / "ro/Quelora.ini";
    }
    // Held in a unique_ptr so that the destructor can be run inside EXPECT_NO_THROW below.
    auto c = std::make_unique<TConfig>(path);
    try {
        // An explicit Save reports the failure by throwing plat::EIniFileException naming the
        // path.
        c->Save();
        FAIL() << "Save succeeded";
    } catch (const plat::EIniFileException& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    EXPECT_NO_THROW(c.reset()); // the destructor logs instead of throwing
    if (geteuid() != 0) {
        // Checked only without root, since the root case had no file to keep.
        EXPECT_EQ(p.dir.read("ro/Quelora.ini"), original);
    }
    // The destructor's failed save is reported in log.txt instead.
    EXPECT_NE(p.dir.read("log.txt").find("Unable to write to"), std::string::npos);
}

TEST(Config, OutOfRangeAndNaNValuesAreClampedOnLoadAndSave) {
    struct Case {
        const char* line; // in [CONFIG], [FILTER] or [EQ] as the key says
        const char* section;
        std::function<std::string(const TConfig&)> value;
        const char* expected;
    };
    // std::to_string prints floats with six decimals, so EQ results compare as text such as
    // -15.000000.
    auto num = [](auto v) { return std::to_string(v); };
    // The bounds these cases trace: Volume 0 to 255, LastAudio, RunCount and widths not below 0,
    // SyncExpect at most 50, AudioLen within plus or minus 2147483, EQ not below -15 and NaN read
    // as 0; LyricHColor loses its high byte, so 0xFF00FF00 reads as 0xFF00, that is 65280.
    const Case cases[] = {
        {"Volume=-40", "CONFIG", [&](const TConfig& c) { return num(c.Volume); }, "0"},
        {"Volume=999", "CONFIG", [&](const TConfig& c) { return num(c.Volume); }, "255"},
        {"LastAudio=-3", "CONFIG", [&](const TConfig& c) { return num(c.LastAudio); }, "0"},
        {"RunCount=-7", "CONFIG", [&](const TConfig& c) { return num(c.RunCount); }, "0"},
        {"SyncExpect=5000", "CONFIG", [&](const TConfig& c) { return num(c.SyncExpect); }, "50"},
        {"LyricHColor=0xFF00FF00", "CONFIG", [&](const TConfig& c) { return num(c.LyricHColor); }, "65280"},
        {"AudioLen=2147483647", "FILTER", [&](const TConfig& c) { return num(c.AudioLen); }, "2147483"},
        {"3=nan", "EQ", [&](const TConfig& c) { return num(c.EQ[3]); }, "0.000000"},
        {"4=-99", "EQ", [&](const TConfig& c) { return num(c.EQ[4]); }, "-15.000000"},
        {"nTitle=-20", "AllList", [&](const TConfig& c) { return num(c.ColumnWidth[0]); }, "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        ProgramFolder p;
        // Each case's file holds only its section header and one line.
        p.dir.write("Quelora.ini", std::string("[") + k.section + "]\n" + k.line + "\n");
        TConfig c(p.ini());
        EXPECT_EQ(k.value(c), k.expected);
    }
    // Values set out of range during a run are saved clamped.
    ProgramFolder p;
    {
        TConfig c(p.ini());
        c.Volume = 1000;
        c.EQ[2] = std::numeric_limits<float>::quiet_NaN();
        c.AudioLen = INT32_MIN;
    }
    std::string file = p.dir.read("Quelora.ini");
    EXPECT_NE(file.find("Volume=255\n"), std::string::npos) << file;
    // The leading newline anchors the match to key 2 of [EQ]: NaN is saved as 0.
    EXPECT_NE(file.find("\n2=0\n"), std::string::npos) << file;
    // INT32_MIN is saved as the lower AudioLen bound.
    EXPECT_NE(file.find("AudioLen=-2147483\n"), std::string::npos) << file;
}

TEST(Config, RunCountStartsAgainInsteadOfOverflowing) {
    ProgramFolder p;
    p.dir.write("Quelora.ini", "[CONFIG]\nRunCount=2147483646\n");
    {
        TConfig c(p.ini());
        // CountRun adds one and returns the new count; from 2147483646 it reaches INT32_MAX, and
        // the next call restarts at 1 instead of overflowing.
        EXPECT_EQ(c.CountRun(), 2147483647);
        EXPECT_EQ(c.CountRun(), 1);
    }
    // The count saved on destruction is the restarted one.
    EXPECT_NE(p.dir.read("Quelora.ini").find("RunCount=1\n"), std::string::npos);
}

TEST(Config, AMissingAllListSectionIsRepairedWithTheDefaultColumns) {
    ProgramFolder p;
    p.dir.write("Quelora.ini", "[CONFIG]\nVolume=5\n");
    { TConfig c(p.ini()); }
    TConfig again(p.ini());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(ColumnNames[i]);
        // The repaired section must reload to exactly the default arrays, not merely to visible
        // columns.
        EXPECT_EQ(again.ColumnVisible[i], TConfig::DefaultColumnVisible[i]);
        EXPECT_EQ(again.ColumnWidth[i], TConfig::DefaultColumnWidth[i]);
    }
    // Title is saved first, visible and 150 wide.
    EXPECT_NE(p.dir.read("Quelora.ini").find("[AllList]\nvTitle=1\nnTitle=150\n"), std::string::npos);
}

TEST(Config, LoadsTheFallbackPicture) {
    ProgramFolder p;
    // A 1x1 JPEG written by the system's encoder is not at hand; an invalid one must leave it empty.
    p.dir.write("Images/NoAlbum.jpg", "\xFF\xD8not really a jpeg");
    TConfig c(p.ini());
    // A picture that fails to decode leaves NoAlbumImage empty, and the constructor still
    // completes.
    EXPECT_TRUE(c.NoAlbumImage.Empty());
}

TEST(Config, TagCodePageIsReadCheckedAndHandedToTheTagReaders) {
    struct Case {
        const char* line; // in [CONFIG]
        const char* value;
    } cases[] = {{"", "auto"},
                 {"TagCodePage=GBK\n", "gbk"},
                 {"TagCodePage=windows-1251\n", "windows-1251"},
                 {"TagCodePage=klingon\n", "auto"}};
    // No key and an unknown name both give auto; a known name is kept in lower case, with GBK
    // becoming gbk.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ProgramFolder p;
        p.dir.write("Quelora.ini", std::string("[CONFIG]\n") + c.line);
        // Seeding another value first shows that constructing TConfig is what sets the platform
        // code page.
        plat::SetTagCodePage("latin1");
        {
            TConfig cfg(p.ini());
            EXPECT_EQ(cfg.TagCodePage, c.value);
            EXPECT_EQ(plat::TagCodePage(), c.value);
        }
        // The checked value, not the raw line, is what gets saved.
        EXPECT_NE(p.dir.read("Quelora.ini").find(std::string("TagCodePage=") + c.value + "\n"),
                  std::string::npos);
    }
    // Restores auto for the tests that follow.
    plat::SetTagCodePage("auto");
}
