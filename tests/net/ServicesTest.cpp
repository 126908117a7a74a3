/*
 * Checks ReloadServices, which reads the services section of the ini under AppPath into the global
 * Services(), and SaveServices, which writes it back. Each test points AppPath at a temporary
 * folder and restores the old path at the end.
 */
#include "net/Services.h"

#include "core/UCommon.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(Services, ReadFromIniWithDefaultsForMissingKeys) {
    TempDir dir;
    // Section and key names match without regard to letter case, and keys not given keep their
    // defaults. An emptied file brings every default back.
    dir.write("Quelora.ini", "[CONFIG]\nVolume=3\n[services]\nlyricshost=127.0.0.1\nLyricsPort=8080\n"
                             "ArtistSite=artists.test\n");
    std::string oldPath = AppPath();
    SetAppPath(dir.path());
    ReloadServices();
    EXPECT_EQ(Services().LyricsHost, "127.0.0.1");
    EXPECT_EQ(Services().LyricsPort, "8080");
    EXPECT_EQ(Services().ArtistSite, "artists.test");
    EXPECT_EQ(Services().LyricsSite, "lyrics-site.quelora.invalid");
    EXPECT_EQ(Services().AlbumHost, "catalogue.quelora.invalid");

    dir.write("Quelora.ini", "");
    ReloadServices();
    EXPECT_EQ(Services().LyricsHost, "lyrics.quelora.invalid");
    EXPECT_EQ(Services().LyricsPort, "1212");
    EXPECT_EQ(Services().ArtistSite, "artists.quelora.invalid");
    SetAppPath(oldPath);
}

// ParseProviders keeps the listed order and matches names without case. It drops unknown names and
// repeats and keeps a leading minus as a switch-off. Missing names are appended in default order.
TEST(Services, ProviderListsKeepOrderAndSwitches) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"", "file,embedded,cache,lrclib,legacy"},
        {"lrclib, -file ,cache", "lrclib,-file,cache,embedded,legacy"},
        {"LRCLIB,bogus,lrclib,-legacy", "lrclib,-legacy,file,embedded,cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatProviders(ParseProviders(c.text, LyricsProviderNames, 5)), c.expected);
    }
    auto list = ParseProviders("-cache,wikipedia", ArtistProviderNames, 3);
    // Enabled leaves out names switched off with a minus and keeps the rest in list order.
    EXPECT_EQ(TServices::Enabled(list), (std::vector<std::string>{"wikipedia", "legacy"}));
}

TEST(Services, OpenServicesAndSavingKeepsOtherLines) {
    TempDir dir;
    dir.write("Quelora.ini", "[CONFIG]\nVolume=3\n[Services]\nWikipediaURL=http://127.0.0.1:9/{lang}/x\n");
    std::string oldPath = AppPath();
    SetAppPath(dir.path());
    ReloadServices();
    // {lang} in WikipediaURL is replaced by the language code; a URL without it comes back
    // unchanged, as plain shows below.
    EXPECT_EQ(Services().WikipediaFor("de"), "http://127.0.0.1:9/de/x");
    EXPECT_EQ(Services().LrclibURL, "https://lrclib.net");
    EXPECT_EQ(Services().CacheMB, 200);
    EXPECT_FALSE(Services().SaveLyrics);
    EXPECT_FALSE(Services().LyricsConfigured);
    Services().SaveLyrics = true;
    Services().CacheMB = 5;
    Services().AlbumProviders[0].Enabled = false;
    SaveServices();
    ReloadServices();
    EXPECT_TRUE(Services().SaveLyrics);
    EXPECT_EQ(Services().CacheMB, 5);
    EXPECT_FALSE(Services().AlbumProviders[0].Enabled);
    // Saving keeps lines outside the services settings, such as Volume in [CONFIG].
    EXPECT_NE(dir.read("Quelora.ini").find("Volume=3"), std::string::npos);
    TServices plain;
    plain.WikipediaURL = "http://wiki.test";
    EXPECT_EQ(plain.WikipediaFor("fr"), "http://wiki.test");
    SetAppPath(oldPath);
    // Reloads after the path is restored so later tests see that folder's settings.
    ReloadServices();
}

} // namespace
