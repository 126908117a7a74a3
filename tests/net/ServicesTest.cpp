#include "net/Services.h"

#include "core/UCommon.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(Services, ReadFromIniWithDefaultsForMissingKeys) {
    TempDir dir;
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

} // namespace
