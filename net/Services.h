#pragma once
// The [Services] section of Quelora.ini (read on first use, on the GUI thread), with
// built-in defaults for every key that is missing:
//   LyricsHost, LyricsPort  where the lyrics search request is posted
//   LyricsSite              host of the lyrics web site named in the download's Referer
//   AlbumHost               host of the album catalogue web service
//   ArtistSite              host of the artist web site
//   LrclibURL, MusicBrainzURL, CoverArtURL, WikipediaURL, SimilarArtistsURL
//                           base addresses of the open services ({lang} in WikipediaURL
//                           stands for the language code)
//   LyricsProviders, AlbumProviders, ArtistProviders
//                           the sources tried in order, comma-separated; a name written
//                           with a leading "-" is switched off
//   CacheMB                 size cap of the look-up cache folder
//   SaveLyrics              1: a downloaded LRC is also written beside the song
// The three older services count as configured once their host names a real host.
#include <string>
#include <vector>

struct TProviderSetting {
    std::string Name;
    bool Enabled = true;
    bool operator==(const TProviderSetting&) const = default;
};

struct TServices {
    std::string LyricsHost;
    std::string LyricsPort;
    std::string LyricsSite;
    std::string AlbumHost;
    std::string ArtistSite;
    bool LyricsConfigured = false;
    bool AlbumConfigured = false;
    bool ArtistConfigured = false;

    std::string LrclibURL;
    std::string MusicBrainzURL;
    std::string CoverArtURL;
    std::string WikipediaURL;
    std::string SimilarArtistsURL;

    std::vector<TProviderSetting> LyricsProviders;
    std::vector<TProviderSetting> AlbumProviders;
    std::vector<TProviderSetting> ArtistProviders;

    int CacheMB = 200;
    bool SaveLyrics = false;

    // The names of the enabled providers, in order.
    static std::vector<std::string> Enabled(const std::vector<TProviderSetting>& list);
    // WikipediaURL for a language code ("en", "de", ...).
    std::string WikipediaFor(const std::string& lang) const;
};

// Every provider name of each kind, in the default order.
extern const char* const LyricsProviderNames[5]; // file, embedded, cache, lrclib, legacy
extern const char* const AlbumProviderNames[5];  // embedded, folder, cache, musicbrainz, legacy
extern const char* const ArtistProviderNames[3]; // cache, wikipedia, legacy

// "a,-b,c" <-> the list; unknown names are dropped, names missing from the text are
// appended (enabled) so a new provider reaches users of an older settings file.
std::vector<TProviderSetting> ParseProviders(const std::string& text, const char* const* names, size_t count);
std::string FormatProviders(const std::vector<TProviderSetting>& list);

// The addresses in use. Tests may change the fields.
TServices& Services();
// Reads the settings file again (tests that write their own file).
void ReloadServices();
// The settings file read and written from now on ("" : AppPath()+"Quelora.ini").
void SetServicesFile(const std::string& fileName);
// Writes the open services' keys, the provider lists, CacheMB and SaveLyrics back.
void SaveServices();

// Sent to every open service (they ask for a name, a version and a way to reach the maker).
std::string ServiceUserAgent();
