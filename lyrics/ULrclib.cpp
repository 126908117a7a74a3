/*
 * Builds the LRCLIB request addresses and reads their JSON answers into TLrclibRecord values. Both
 * address builders strip trailing slashes from the base. The search answer is filtered and ranked
 * by comparing titles and artists in the normal form the lookup cache's keys use.
 */
#include "lyrics/ULrclib.h"

#include "net/ULookupCache.h"
#include "net/UWebText.h"

#include <cmath>

namespace {

std::string trimmedBase(std::string base) {
    // A base given as "host/" yields "host/api/get?..." without a doubled slash.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

TLrclibRecord recordOf(const QJsonObject& o) {
    TLrclibRecord r;
    r.Track = net::JsonText(o.value("trackName"));
    r.Artist = net::JsonText(o.value("artistName"));
    r.Album = net::JsonText(o.value("albumName"));
    // A missing or non-numeric duration reads as 0.
    r.Duration = o.value("duration").toDouble(0);
    r.Instrumental = o.value("instrumental").toBool(false);
    r.Plain = net::JsonText(o.value("plainLyrics"));
    r.Synced = net::JsonText(o.value("syncedLyrics"));
    return r;
}

// The cache's normal form: blanks collapsed, ASCII letters lower case.
std::string norm(const std::string& s) {
    return TLookupCache::Key("", s).substr(1);
}

} // namespace

std::string LrclibGetURL(const std::string& base, const std::string& title, const std::string& artist,
                         const std::string& album, int durationSec) {
    // A value of only blanks normalizes to empty, so it counts as missing too.
    if (norm(title).empty() || norm(artist).empty() || norm(album).empty() || durationSec <= 0) return {};
    return trimmedBase(base) + "/api/get?track_name=" + net::UrlEscape(title) +
           "&artist_name=" + net::UrlEscape(artist) + "&album_name=" + net::UrlEscape(album) +
           "&duration=" + std::to_string(durationSec);
}

std::string LrclibSearchURL(const std::string& base, const std::string& title, const std::string& artist) {
    std::string url = trimmedBase(base) + "/api/search?track_name=" + net::UrlEscape(title);
    if (!norm(artist).empty()) url += "&artist_name=" + net::UrlEscape(artist);
    return url;
}

bool ParseLrclibRecord(const std::string& json, TLrclibRecord& out) {
    QJsonDocument doc;
    if (!net::ParseJson(json, doc) || !doc.isObject()) return false;
    TLrclibRecord r = recordOf(doc.object());
    // An instrumental record counts as an answer even without any lyrics text.
    if (!r.HasLyrics()) return false;
    out = std::move(r);
    return true;
}

bool PickLrclibRecord(const std::string& json, const std::string& title, const std::string& artist,
                      int durationSec, TLrclibRecord& out) {
    QJsonDocument doc;
    if (!net::ParseJson(json, doc) || !doc.isArray()) return false;
    const std::string wantTitle = norm(title), wantArtist = norm(artist);
    bool found = false;
    TLrclibRecord best;
    auto rank = [&](const TLrclibRecord& r) {
        // Lower is better: synced lyrics first, then the nearest duration.
        double distance = durationSec > 0 ? std::fabs(r.Duration - durationSec) : 0;
        // A record without synced lyrics ranks 1e9 behind, so any synced record wins whatever its
        // duration. For a 200 s song, synced records of 210 s and 195 s rank 10 and 5, and the 195
        // s one is chosen. With no duration known, only the synced test ranks.
        return (r.Synced.empty() ? 1e9 : 0) + distance;
    };
    const QJsonArray items = doc.array();
    for (const auto& v : items) {
        if (!v.isObject()) continue;
        TLrclibRecord r = recordOf(v.toObject());
        if (!r.HasLyrics() || norm(r.Track) != wantTitle) continue;
        if (!wantArtist.empty() && norm(r.Artist).find(wantArtist) == std::string::npos) continue;
        // Strict less-than keeps the first of equally ranked records.
        if (!found || rank(r) < rank(best)) {
            best = std::move(r);
            found = true;
        }
    }
    // out is left untouched when no record qualifies.
    if (found) out = std::move(best);
    return found;
}
