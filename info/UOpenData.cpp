/*
 * Builds request addresses for MusicBrainz, the Cover Art Archive, Wikipedia and ListenBrainz from
 * a configurable base, and turns their JSON answers into release info, an artist id, a page
 * summary or a ranked list of similar artists. Each parser runs net::ParseJson over the answer
 * bytes and gives false, an empty result or Missing when the text is not JSON of the expected
 * shape. The release parsers build into a local and move it out only after the id check, so a
 * refused answer leaves the caller's output as it was. PictureSize reads a PNG header directly and
 * otherwise hands the bytes to the JPEG decoder.
 */
#include "info/UOpenData.h"

#include "net/ULookupCache.h"
#include "net/UWebText.h"
#include "platform/CodePage.h"
#include "platform/Jpeg.h"

#include <algorithm>

namespace {

// Strips every trailing slash, so a base set as ".../" or "...//" still joins the path with
// exactly one slash.
std::string base(std::string b) {
    while (!b.empty() && b.back() == '/')
        b.pop_back();
    return b;
}

// Names are compared the way the look-up cache builds its keys: the key for an empty kind, without
// its first character.
std::string norm(const std::string& s) {
    return TLookupCache::Key("", s).substr(1);
}

// A phrase for the search engine of MusicBrainz: quoted, with its own quotes and
// backslashes escaped.
std::string phrase(const std::string& s) {
    std::string out = "\"";
    // Trimmed first, so ' AC"DC ' becomes "AC\"DC" inside the quotes.
    for (char c : plat::Trim(s)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Each credit adds its name and then its joinphrase, falling back to the nested artist's name when
// the credit has none; names A and B with joinphrases " & " and "" give "A & B".
std::string artistCredit(const QJsonValue& credit) {
    std::string out;
    for (const auto& c : credit.toArray()) {
        QJsonObject o = c.toObject();
        std::string name = net::JsonText(o.value("name"));
        if (name.empty()) name = net::JsonText(o.value("artist").toObject().value("name"));
        out += name + net::JsonText(o.value("joinphrase"));
    }
    return out;
}

void fillRelease(const QJsonObject& r, TReleaseInfo& out) {
    out.Id = net::JsonText(r.value("id"));
    out.Title = net::JsonText(r.value("title"));
    out.Artist = artistCredit(r.value("artist-credit"));
    out.Date = net::JsonText(r.value("date"));
    out.Label.clear();
    // The first label-info entry whose label has a non-empty name wins; with no such entry Label
    // stays empty.
    for (const auto& li : r.value("label-info").toArray()) {
        out.Label = net::JsonText(li.toObject().value("label").toObject().value("name"));
        if (!out.Label.empty()) break;
    }
}

} // namespace

std::string MusicBrainzReleaseSearchURL(const std::string& b, const std::string& album,
                                        const std::string& artist) {
    std::string query = "release:" + phrase(album);
    // A blank artist leaves the search on the title alone.
    if (!plat::Trim(artist).empty()) query += " AND artist:" + phrase(artist);
    // The whole query is escaped once, after its phrases are quoted; limit=10 matches the ten
    // releases that PickRelease compares.
    return base(b) + "/ws/2/release?query=" + net::UrlEscape(query) + "&fmt=json&limit=10";
}

std::string MusicBrainzReleaseURL(const std::string& b, const std::string& mbid) {
    return base(b) + "/ws/2/release/" + net::UrlEscape(mbid) +
           "?inc=recordings+labels+artist-credits&fmt=json";
}

std::string MusicBrainzArtistSearchURL(const std::string& b, const std::string& artist) {
    return base(b) + "/ws/2/artist?query=" + net::UrlEscape("artist:" + phrase(artist)) + "&fmt=json&limit=5";
}

std::string CoverArtFrontURL(const std::string& b, const std::string& mbid) {
    return base(b) + "/release/" + net::UrlEscape(mbid) + "/front-500";
}

std::string WikipediaSummaryURL(const std::string& b, const std::string& title) {
    std::string t = plat::Trim(title);
    // Blanks become underscores before escaping, so " Pink Floyd " asks for Pink_Floyd.
    std::replace(t.begin(), t.end(), ' ', '_');
    return base(b) + "/api/rest_v1/page/summary/" + net::UrlEscape(t);
}

std::string SimilarArtistsURL(const std::string& b, const std::string& mbid) {
    return base(b) + "/similar-artists/json?artist_mbids=" + net::UrlEscape(mbid) +
           "&algorithm=session_based_days_7500_session_300_contribution_5_threshold_10_limit_100_filter_True_"
           "skip_30";
}

std::string MusicBrainzArtistPage(const std::string& b, const std::string& mbid) {
    return base(b) + "/artist/" + net::UrlEscape(mbid);
}

bool PickRelease(const std::string& json, const std::string& album, TReleaseInfo& out) {
    QJsonDocument doc;
    if (!net::ParseJson(json, doc) || !doc.isObject()) return false;
    const QJsonArray releases = doc.object().value("releases").toArray();
    if (releases.isEmpty()) return false;
    const std::string wanted = plat::UpperAscii(plat::Trim(album));
    // The first release is the default, so a search with no exact title match still gives a
    // result.
    QJsonObject chosen = releases.at(0).toObject();
    // Only the first ten are compared, whatever the answer holds.
    const qsizetype n = std::min<qsizetype>(releases.size(), 10);
    for (qsizetype i = 0; i < n; ++i) {
        QJsonObject r = releases.at(i).toObject();
        if (plat::UpperAscii(plat::Trim(net::JsonText(r.value("title")))) == wanted) {
            chosen = r;
            break;
        }
    }
    TReleaseInfo info;
    fillRelease(chosen, info);
    // A release without an id is refused, and out keeps its old value.
    if (info.Id.empty()) return false;
    out = std::move(info);
    return true;
}

bool ParseRelease(const std::string& json, TReleaseInfo& out) {
    QJsonDocument doc;
    if (!net::ParseJson(json, doc) || !doc.isObject()) return false;
    const QJsonObject r = doc.object();
    TReleaseInfo info;
    fillRelease(r, info);
    if (info.Id.empty()) return false;
    // Tracks are flattened medium by medium in order; a track without a title takes its
    // recording's title, and an empty title is still kept, so the count matches the media.
    for (const auto& medium : r.value("media").toArray())
        for (const auto& track : medium.toObject().value("tracks").toArray()) {
            QJsonObject t = track.toObject();
            std::string title = net::JsonText(t.value("title"));
            if (title.empty()) title = net::JsonText(t.value("recording").toObject().value("title"));
            info.Tracks.push_back(title);
        }
    out = std::move(info);
    return true;
}

std::string PickArtistId(const std::string& json, const std::string& artist) {
    QJsonDocument doc;
    if (!net::ParseJson(json, doc) || !doc.isObject()) return {};
    const QJsonArray artists = doc.object().value("artists").toArray();
    // An exact match after normalising both sides comes first; only when no name matches does a
    // score of 90 or more decide, and then the first such artist in answer order wins.
    const std::string wanted = norm(artist);
    for (const auto& v : artists) {
        QJsonObject a = v.toObject();
        if (norm(net::JsonText(a.value("name"))) == wanted) return net::JsonText(a.value("id"));
    }
    for (const auto& v : artists) {
        QJsonObject a = v.toObject();
        // toInt(0) gives 0 for a missing or non-integer score, which never passes.
        if (a.value("score").toInt(0) >= 90) return net::JsonText(a.value("id"));
    }
    return {};
}

TSummaryKind ParseSummary(const std::string& json, std::string& extract) {
    QJsonDocument doc;
    extract.clear();
    // An unparseable or non-object answer counts as Missing, the same as a page with an empty
    // extract.
    if (!net::ParseJson(json, doc) || !doc.isObject()) return TSummaryKind::Missing;
    const QJsonObject o = doc.object();
    const std::string type = net::JsonText(o.value("type"));
    // A disambiguation page returns with the extract still empty.
    if (type == "disambiguation") return TSummaryKind::Disambiguation;
    extract = plat::Trim(net::JsonText(o.value("extract")));
    return extract.empty() ? TSummaryKind::Missing : TSummaryKind::Standard;
}

std::vector<TSimilarArtist> ParseSimilarArtists(const std::string& json, size_t limit) {
    QJsonDocument doc;
    std::vector<TSimilarArtist> out;
    if (!net::ParseJson(json, doc)) return out;
    // The list itself, or the first list of objects inside an object.
    QJsonArray list;
    // For an array, the list starts as the array itself, but the last element that is an object
    // with a "data" array replaces it.
    if (doc.isArray()) {
        list = doc.array();
        // An older form wraps the rows: a list of sections, the rows under "data".
        for (const auto& v : doc.array())
            if (v.isObject() && v.toObject().value("data").isArray())
                list = v.toObject().value("data").toArray();
    } else {
        const QJsonObject o = doc.object();
        // For an object, the first array-valued member in the object's iteration order is taken.
        for (const auto& v : o)
            if (v.isArray()) {
                list = v.toArray();
                break;
            }
    }
    struct TScored {
        TSimilarArtist Artist;
        double Score;
    };
    std::vector<TScored> scored;
    for (const auto& v : list) {
        if (!v.isObject()) continue;
        QJsonObject a = v.toObject();
        TSimilarArtist s{net::JsonText(a.value("name")), net::JsonText(a.value("artist_mbid"))};
        // Rows without a name are dropped; a missing score counts as 0.
        if (plat::Trim(s.Name).empty()) continue;
        scored.push_back({std::move(s), a.value("score").toDouble(0)});
    }
    // stable_sort keeps answer order among equal scores: scores 0.5, 0.9, 0.5 give the 0.9 row
    // first, then the two 0.5 rows in the order they came.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const TScored& a, const TScored& b) { return a.Score > b.Score; });
    for (auto& s : scored) {
        // A limit of 0 gives an empty list.
        if (out.size() >= limit) break;
        out.push_back(std::move(s.Artist));
    }
    return out;
}

bool PictureSize(const std::string& bytes, int& width, int& height, std::string* ext) {
    static const char png[] = "\x89PNG\r\n\x1a\n";
    // After the PNG signature, the first 24 bytes hold the IHDR chunk's length and type, then the
    // big-endian width at offset 16 and the height at offset 20.
    if (bytes.size() >= 24 && bytes.compare(0, 8, png, 8) == 0 && bytes.compare(12, 4, "IHDR") == 0) {
        auto be32 = [&](size_t at) {
            return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                   (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
        };
        uint32_t w = be32(16), h = be32(20);
        // A zero size or one above 65535 counts as damaged, not as a picture.
        if (w == 0 || h == 0 || w > 65535 || h > 65535) return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        if (ext) *ext = "png";
        return true;
    }
    // Any bytes not recognised as PNG go to the JPEG decoder; a failed or empty decode gives
    // false.
    plat::TJPEGImage jpeg;
    if (!jpeg.LoadFromBytes(bytes.data(), bytes.size()) || jpeg.Empty()) return false;
    width = jpeg.Width();
    height = jpeg.Height();
    if (ext) *ext = "jpg";
    return true;
}
