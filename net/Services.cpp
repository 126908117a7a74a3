#include "net/Services.h"

#include "core/UCommon.h"
#include "platform/IniFile.h"

namespace {
// The services are outside the program; the built-in names are placeholders that fail at once
// until [Services] in Quelora.ini names real ones.
TServices readServices() {
    const std::string section = "Services";
    plat::TIniFile ini(AppPath() + "Quelora.ini");
    TServices s;
    s.LyricsHost = ini.ReadString(section, "LyricsHost", "lyrics.quelora.invalid");
    s.LyricsPort = ini.ReadString(section, "LyricsPort", "1212");
    s.LyricsSite = ini.ReadString(section, "LyricsSite", "lyrics-site.quelora.invalid");
    s.AlbumHost = ini.ReadString(section, "AlbumHost", "catalogue.quelora.invalid");
    s.ArtistSite = ini.ReadString(section, "ArtistSite", "artists.quelora.invalid");
    return s;
}

TServices& instance() {
    static TServices s = readServices();
    return s;
}
} // namespace

TServices& Services() {
    return instance();
}

void ReloadServices() {
    instance() = readServices();
}
