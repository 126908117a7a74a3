#pragma once
// Addresses of the three web services, from the [Services] section of
// Quelora.ini (read once, on first use, on the GUI thread), with built-in
// defaults for every key that is missing:
//   LyricsHost, LyricsPort  where the lyrics search request is posted
//   LyricsSite              host of the lyrics web site named in the download's Referer
//   AlbumHost               host of the album catalogue web service
//   ArtistSite              host of the artist web site
#include <string>

struct TServices {
    std::string LyricsHost;
    std::string LyricsPort;
    std::string LyricsSite;
    std::string AlbumHost;
    std::string ArtistSite;
};

// The addresses in use. Tests may change the fields.
TServices& Services();
// Reads AppPath()+"Quelora.ini" again (tests that write their own file).
void ReloadServices();
