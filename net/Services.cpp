/*
 * Keeps one process-wide settings record for the network services, read from the [Services]
 * section of an INI file on the first call to Services() and kept until ReloadServices replaces
 * it. readServices gives every field a built-in default when its key is missing. It derives the
 * three Configured flags from the host keys, and it passes each provider list through
 * ParseProviders so that every known provider is named exactly once. SaveServices writes back the
 * open-service URLs, the provider lists (through FormatProviders), CacheMB and SaveLyrics; the
 * host keys are never written here. SetServicesFile changes the file for later reads and writes
 * but does not reload by itself.
 */
#include "net/Services.h"

#include "core/UCommon.h"
#include "platform/IniFile.h"

#include <algorithm>

// The order of each array is the default order, and its length is the count that readServices
// passes to ParseProviders.
const char* const LyricsProviderNames[5] = {"file", "embedded", "cache", "lrclib", "legacy"};
const char* const AlbumProviderNames[5] = {"embedded", "folder", "cache", "musicbrainz", "legacy"};
const char* const ArtistProviderNames[3] = {"cache", "wikipedia", "legacy"};

namespace {
const char* const kSection = "Services";

// Lower-cases ASCII letters only; bytes outside A to Z, including non-ASCII bytes, pass through
// unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A host the user named; the built-in placeholders (".invalid") and an empty value name none.
bool configured(const std::string& host) {
    const std::string h = lower(host);
    const std::string suffix = ".invalid";
    // This is a case-insensitive suffix test: "Host.INVALID", ".invalid" and "" give false, while
    // "myhost.lan" gives true.
    return !h.empty() &&
           !(h.size() >= suffix.size() && h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// Every name is enabled, in array order; this is used when the setting is blank.
std::vector<TProviderSetting> defaults(const char* const* names, size_t count) {
    std::vector<TProviderSetting> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back({names[i], true});
    return out;
}

// The older services are outside the program; the built-in names are placeholders that fail at
// once, and those providers are skipped until [Services] names a host.
std::string& servicesFile() {
    // An empty value means the default file in the program folder, as iniName shows.
    static std::string file;
    return file;
}

std::string iniName() {
    return servicesFile().empty() ? AppPath() + "Quelora.ini" : servicesFile();
}

TServices readServices() {
    plat::TIniFile ini(iniName());
    TServices s;
    s.LyricsHost = ini.ReadString(kSection, "LyricsHost", "lyrics.quelora.invalid");
    s.LyricsPort = ini.ReadString(kSection, "LyricsPort", "1212");
    s.LyricsSite = ini.ReadString(kSection, "LyricsSite", "lyrics-site.quelora.invalid");
    s.AlbumHost = ini.ReadString(kSection, "AlbumHost", "catalogue.quelora.invalid");
    s.ArtistSite = ini.ReadString(kSection, "ArtistSite", "artists.quelora.invalid");
    // These flags are computed from the values just read, so a blank or placeholder host leaves
    // that provider unconfigured; they are never stored in the file.
    s.LyricsConfigured = configured(s.LyricsHost);
    s.AlbumConfigured = configured(s.AlbumHost);
    s.ArtistConfigured = configured(s.ArtistSite);
    s.LrclibURL = ini.ReadString(kSection, "LrclibURL", "https://lrclib.net");
    s.MusicBrainzURL = ini.ReadString(kSection, "MusicBrainzURL", "https://musicbrainz.org");
    s.CoverArtURL = ini.ReadString(kSection, "CoverArtURL", "https://coverartarchive.org");
    s.WikipediaURL = ini.ReadString(kSection, "WikipediaURL", "https://{lang}.wikipedia.org");
    s.SimilarArtistsURL = ini.ReadString(kSection, "SimilarArtistsURL", "https://labs.api.listenbrainz.org");
    // A missing or blank key yields the full default list through ParseProviders.
    s.LyricsProviders =
        ParseProviders(ini.ReadString(kSection, "LyricsProviders", ""), LyricsProviderNames, 5);
    s.AlbumProviders = ParseProviders(ini.ReadString(kSection, "AlbumProviders", ""), AlbumProviderNames, 5);
    s.ArtistProviders =
        ParseProviders(ini.ReadString(kSection, "ArtistProviders", ""), ArtistProviderNames, 3);
    // The value is clamped to 0..100000 MB. A value of 0 makes the cache keep nothing, and the
    // upper bound keeps the byte cap that TLookupCache::Program derives from it well inside
    // int64_t.
    s.CacheMB = std::clamp(ini.ReadInteger(kSection, "CacheMB", 200), 0, 100000);
    s.SaveLyrics = ini.ReadBool(kSection, "SaveLyrics", false);
    return s;
}

TServices& instance() {
    // The file is read once, on the first call, so a later SetServicesFile has no effect until
    // ReloadServices.
    static TServices s = readServices();
    return s;
}
} // namespace

std::vector<std::string> TServices::Enabled(const std::vector<TProviderSetting>& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        if (p.Enabled) out.push_back(p.Name);
    return out;
}

std::string TServices::WikipediaFor(const std::string& lang) const {
    std::string url = WikipediaURL;
    size_t at = url.find("{lang}");
    if (at != std::string::npos) url.replace(at, 6, lang);
    return url;
}

std::vector<TProviderSetting> ParseProviders(const std::string& text, const char* const* names,
                                             size_t count) {
    // A blank text (empty, or only spaces and tabs) means no preference: every provider, enabled,
    // in default order.
    if (text.find_first_not_of(" \t") == std::string::npos) return defaults(names, count);
    std::vector<TProviderSetting> out;
    size_t pos = 0;
    // Each pass takes the text up to the next comma. After the last item pos moves past the end,
    // so a trailing comma yields one empty item, which is then dropped as unknown.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        item.erase(0, item.find_first_not_of(" \t"));
        // For an all-blank item find_last_not_of gives npos, and npos + 1 wraps to 0, which
        // empties the item.
        item.erase(item.find_last_not_of(" \t") + 1);
        bool enabled = true;
        if (!item.empty() && item[0] == '-') {
            enabled = false;
            item.erase(0, 1);
        }
        item = lower(item);
        // With the lyrics names, "Cache, -LRCLIB,foo,cache" gives cache and then lrclib disabled.
        // foo is unknown and the second cache is a duplicate, so both are dropped.
        bool known = std::any_of(names, names + count, [&](const char* n) { return item == n; });
        bool seen =
            std::any_of(out.begin(), out.end(), [&](const TProviderSetting& p) { return p.Name == item; });
        if (known && !seen) out.push_back({item, enabled});
    }
    // Providers the text left out are appended, enabled, in default order, so the example ends as
    // cache, -lrclib, file, embedded, legacy.
    for (size_t i = 0; i < count; ++i)
        if (std::none_of(out.begin(), out.end(),
                         [&](const TProviderSetting& p) { return p.Name == names[i]; }))
            out.push_back({names[i], true});
    return out;
}

// This is the inverse of ParseProviders: the example list formats to
// "cache,-lrclib,file,embedded,legacy", which parses back to the same list.
std::string FormatProviders(const std::vector<TProviderSetting>& list) {
    std::string out;
    for (const auto& p : list) {
        if (!out.empty()) out += ',';
        if (!p.Enabled) out += '-';
        out += p.Name;
    }
    return out;
}

TServices& Services() {
    return instance();
}

void SetServicesFile(const std::string& fileName) {
    servicesFile() = fileName;
}

void ReloadServices() {
    // Replaces the whole record, so changes made through Services() are lost. References returned
    // by Services() stay valid because the same static object is assigned to.
    instance() = readServices();
}

void SaveServices() {
    const TServices& s = instance();
    plat::TIniFile ini(iniName());
    ini.BeginUpdate();
    ini.WriteString(kSection, "LrclibURL", s.LrclibURL);
    ini.WriteString(kSection, "MusicBrainzURL", s.MusicBrainzURL);
    ini.WriteString(kSection, "CoverArtURL", s.CoverArtURL);
    ini.WriteString(kSection, "WikipediaURL", s.WikipediaURL);
    ini.WriteString(kSection, "SimilarArtistsURL", s.SimilarArtistsURL);
    ini.WriteString(kSection, "LyricsProviders", FormatProviders(s.LyricsProviders));
    ini.WriteString(kSection, "AlbumProviders", FormatProviders(s.AlbumProviders));
    ini.WriteString(kSection, "ArtistProviders", FormatProviders(s.ArtistProviders));
    ini.WriteInteger(kSection, "CacheMB", s.CacheMB);
    ini.WriteBool(kSection, "SaveLyrics", s.SaveLyrics);
    ini.UpdateFile();
}

std::string ServiceUserAgent() {
    return "Quelora/2.0.1 ( https://quelora.example.org/ )";
}
