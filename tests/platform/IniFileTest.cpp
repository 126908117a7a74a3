/*
 * Tests TIniFile against real files in a temporary folder. Reads fall back to defaults, and
 * section and key names match in any case. A write changes only the touched line and keeps
 * comments, line endings and unknown lines. A refused write raises EIniFileException and leaves
 * the file as it was. Snapshot freezes reads at the file's content of that moment, and
 * BeginUpdate/UpdateFile gather writes in memory and store them once.
 */
#include "platform/IniFile.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

TEST(IniFile, MissingFileOrKeyGivesDefaultAndFirstWriteCreatesIt) {
    TempDir dir;
    TIniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("S", "k", 7), 7);
    // Reading alone must not create the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.ini"));
    ini.WriteInteger("S", "k", 3);
    EXPECT_EQ(dir.read("a.ini"), "[S]\nk=3\n");
    // Lower-case "s" and upper-case "K" find the entry written as S/k.
    EXPECT_EQ(ini.ReadInteger("s", "K", 7), 3);
    EXPECT_EQ(ini.ReadInteger("S", "other", 7), 7);
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherLine) {
    TempDir dir;
    const std::string original =
        "; my notes\r\n[config]\r\nVolume = 12\r\n; keep me\r\nOdd line without equals\r\n\r\n"
        "[Mine]\r\nx=1\r\n";
    dir.write("a.ini", original);
    TIniFile ini(dir / "a.ini");
    // "volume" matches "Volume = 12" under "[config]". The rewritten line takes this call's
    // spelling and spacing ("volume=200") and keeps the file's CRLF endings.
    ini.WriteInteger("CONFIG", "volume", 200);
    // A new key goes after the section's last non-blank line: here after the odd line and before
    // the blank line ahead of [Mine]. A new section is appended at the end.
    ini.WriteInteger("CONFIG", "RunCount", 4);
    ini.WriteString("New", "k", "v");
    EXPECT_EQ(dir.read("a.ini"),
              "; my notes\r\n[config]\r\nvolume=200\r\n; keep me\r\nOdd line without equals\r\n"
              "RunCount=4\r\n\r\n[Mine]\r\nx=1\r\n[New]\r\nk=v\r\n");
}

TEST(IniFile, ValuesAreCutAt2047Characters) {
    TempDir dir;
    TIniFile ini(dir / "a.ini");
    ini.WriteString("S", "k", std::string(3000, 'x'));
    EXPECT_EQ(ini.ReadString("S", "k", "").size(), 2047u);
}

TEST(IniFile, IntegerSyntax) {
    TempDir dir;
    dir.write("a.ini", "[S]\na=42\nb=0x1F\nc=$ff\nd=12abc\ne=\nf=-5\ng=0xFFFFFFFF\n");
    TIniFile ini(dir / "a.ini");
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"a", 42}, {"b", 31}, {"c", 255}, {"d", -9}, {"e", -9}, {"f", -5}, {"g", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("S", c.key, -9), c.expected);
    }
    // The integer -5 reads as true.
    EXPECT_TRUE(ini.ReadBool("S", "f", false));
}

TEST(IniFile, FloatsUseTheLocaleSeparator) {
    TempDir dir;
    TIniFile ini(dir / "a.ini");
    // Float text follows a process-wide decimal separator: with ',' the value -3.5 is written as
    // "-3,5".
    SetLocaleDecimalSeparator(',');
    ini.WriteFloat("EQ", "0", -3.5);
    ini.WriteFloat("EQ", "1", 0.1f);
    EXPECT_EQ(ini.ReadString("EQ", "0", ""), "-3,5");
    EXPECT_FLOAT_EQ(static_cast<float>(ini.ReadFloat("EQ", "0", 0)), -3.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(ini.ReadFloat("EQ", "1", 0)), 0.1f);
    // Read under a locale with a point: the fractional value does not parse and gives the default.
    SetLocaleDecimalSeparator('.');
    EXPECT_EQ(ini.ReadFloat("EQ", "0", 0.0), 0.0);
    ini.WriteFloat("EQ", "2", 12);
    // A whole number is written without a separator, so it reads back the same under either
    // separator.
    EXPECT_EQ(ini.ReadString("EQ", "2", ""), "12");
}

TEST(IniFile, RefusedWriteRaisesAndKeepsTheFile) {
    // Permission bits do not stop root, so this branch uses a path whose folder does not exist.
    if (geteuid() == 0) {
        // root ignores permissions; a folder that does not exist refuses the write for everyone.
        TempDir dir;
        TIniFile ini(dir / "missing/a.ini");
        EXPECT_THROW(
            {
                try {
                    ini.WriteInteger("S", "k", 1);
                } catch (const EIniFileException& e) {
                    // The message carries the full path of the file that could not be written.
                    EXPECT_EQ(std::string(e.what()), "Unable to write to " + (dir / "missing/a.ini"));
                    throw;
                }
            },
            EIniFileException);
        return;
    }
    TempDir dir;
    dir.write("sub/a.ini", "[S]\nk=1\n");
    // Both the folder and the file are read-only, so neither an in-place write nor a new file next
    // to it can succeed, and the content must stay unchanged.
    chmod((dir / "sub").c_str(), 0555);
    chmod((dir / "sub/a.ini").c_str(), 0444);
    TIniFile ini(dir / "sub/a.ini");
    EXPECT_THROW(ini.WriteInteger("S", "k", 2), EIniFileException);
    EXPECT_EQ(dir.read("sub/a.ini"), "[S]\nk=1\n");
}

TEST(IniFile, ASettingsFileThatIsALinkIsWrittenThroughTheLink) {
    TempDir dir;
    dir.write("real/Quelora.ini", "[S]\nk=1\n");
    std::filesystem::create_symlink("real/Quelora.ini", dir / "Quelora.ini");
    std::filesystem::create_symlink(dir / "Quelora.ini", dir / "again.ini"); // a chain of two
    TIniFile(dir / "again.ini").WriteInteger("S", "k", 2);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Quelora.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "again.ini"));
    // Both links still exist and the change reached the final target, so the write follows the
    // chain of links instead of replacing a link with a plain file.
    EXPECT_EQ(dir.read("real/Quelora.ini"), "[S]\nk=2\n");
}

TEST(IniFile, ReadSectionListsKeys) {
    TempDir dir;
    dir.write("a.ini", "[Drives]\nC=/music\n; comment\nd = /other\n[X]\ny=1\n");
    TIniFile ini(dir / "a.ini");
    // Keys come back in file order with their own casing. The comment line is skipped and spaces
    // around a key are trimmed ("d = /other" gives "d").
    EXPECT_EQ(ini.ReadSection("drives"), (std::vector<std::string>{"C", "d"}));
    EXPECT_TRUE(ini.SectionExists("x"));
    EXPECT_FALSE(ini.SectionExists("none"));
    EXPECT_EQ(ini.ReadString("Drives", "D", ""), "/other");
}

TEST(IniFile, ASnapshotReadsTheFileAsItWasUntilAWriteThroughIt) {
    TempDir dir;
    dir.write("a.ini", "[S]\na=1\n");
    TIniFile ini(dir / "a.ini");
    ini.Snapshot();
    dir.write("a.ini", "[S]\na=2\n[T]\nb=3\n"); // another writer
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 1);
    EXPECT_FALSE(ini.SectionExists("T"));
    EXPECT_EQ(TIniFile(dir / "a.ini").ReadInteger("S", "a", 0), 2) << "other objects read the file";
    // A write through the snapshot merges into the current file and keeps the other writer's a=2
    // and [T]. After it, reads go to the file again.
    ini.WriteInteger("S", "c", 4); // written into the file as it is now, and read from it again
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 2);
    EXPECT_EQ(ini.ReadSection("T"), std::vector<std::string>{"b"});
    // The new key is added at the end of [S], before [T].
    EXPECT_EQ(dir.read("a.ini"), "[S]\na=2\nc=4\n[T]\nb=3\n");

    TIniFile missing(dir / "none.ini");
    missing.Snapshot();
    // A snapshot of a missing file reads like an empty file and returns defaults.
    EXPECT_EQ(missing.ReadString("S", "a", "def"), "def");
}

TEST(IniFile, AnUpdateWritesOnceAndReadsSeeIt) {
    TempDir dir;
    dir.write("a.ini", "; keep\n[S]\na=1\n");
    TIniFile ini(dir / "a.ini");
    ini.BeginUpdate();
    ini.WriteInteger("S", "a", 2);
    ini.WriteString("T", "b", "x");
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 2);
    EXPECT_EQ(dir.read("a.ini"), "; keep\n[S]\na=1\n"); // nothing on disk yet
    ini.UpdateFile();
    EXPECT_EQ(dir.read("a.ini"), "; keep\n[S]\na=2\n[T]\nb=x\n");

    TIniFile refused(dir / "missing/a.ini");
    refused.BeginUpdate();
    refused.WriteInteger("S", "k", 1);
    // During an update the write itself does not touch the disk, so the refusal only surfaces when
    // UpdateFile stores the gathered changes.
    EXPECT_THROW(refused.UpdateFile(), EIniFileException);
}
