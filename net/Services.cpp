#include "net/Services.h"

#include "core/UCommon.h"
#include "platform/IniFile.h"

namespace {
TServices readServices() {
    const std::string section = "Services";
    plat::TIniFile ini(AppPath() + "Quelora.ini");
    TServices s;
    s.LyricsHost = ini.ReadString(section, "LyricsHost", "search.crintsoft.com");
    s.LyricsPort = ini.ReadString(section, "LyricsPort", "1212");
    s.LyricsSite = ini.ReadString(section, "LyricsSite", "www.crintsoft.com");
    s.AlbumHost = ini.ReadString(section, "AlbumHost", "ecs.amazonaws.com");
    s.ArtistSite = ini.ReadString(section, "ArtistSite", "www.last.fm");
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
