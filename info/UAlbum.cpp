/*
 * Builds an album search request, escapes it into a URL and parses the XML answer into a
 * TAlbumInfo. Lookup runs two HTTP steps: PrepareAlbum fills the search URL and AlbumDone picks
 * the item whose title matches the album, queuing getImage only when that item has an image URL;
 * PrepareImage and ImageDone then fetch and load the picture. Album, Artist and Info are shared by
 * these callbacks. FDelivered, set only by ImageDone, decides whether OnEnded reports no answer.
 */
#include "info/UAlbum.h"

#include "net/Services.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

#include <charconv>
#include <stdexcept>

namespace {

const char kHex[] = "0123456789ABCDEF";

// Writes one byte as %XX with uppercase hex digits, so '&' (0x26) becomes %26.
void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Printable ASCII passes through except the refused set; control bytes, space and bytes above 127
// become %XX, so "a b" becomes "a%20b".
std::string escapePath(const std::string& s) {
    static const std::string refused = "*#%<>+ []";
    std::string out;
    for (unsigned char c : s) {
        if (c >= 32 && c <= 127 && refused.find(static_cast<char>(c)) == std::string::npos)
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

// Unlike escapePath, '+' is kept, and a '%' already followed by two hex digits is kept so escapes
// written by Add are not escaped twice: "R%26B" stays, while "50%" becomes "50%25".
std::string escapeQuery(const std::string& s) {
    static const std::string refused = "*#%<> []";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]))
            out += '%'; // an escape written by TAmazonRequestStr::Add
        else if (c >= 33 && c <= 128 && refused.find(static_cast<char>(c)) == std::string::npos)
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

// Accepts only a whole number after trimming: " 4.5 " gives 4.5, while "", "4.5 stars" or "n/a"
// throw out of ParseItem.
float readRating(const std::string& text) {
    std::string t = plat::Trim(text);
    float v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw std::runtime_error("'" + text + "' is not a valid floating point value");
    return v;
}

} // namespace

// Every request starts from the album host from Services(), the path /onca/xml and a fixed Service
// parameter; Add appends the rest.
TAmazonRequestStr::TAmazonRequestStr()
    : Text("http://" + Services().AlbumHost + "/onca/xml" + "?" + "Service=" + "AWSECommerceService") {}

// Names or values blank after trimming are dropped. Only the six characters that would split the
// query or read as an escape are escaped here; spaces and non-ASCII bytes are left for
// EncodeRequestURL. Example: ("Artist", " R&B ") appends "&Artist=R%26B".
void TAmazonRequestStr::Add(const std::string& name, const std::string& value) {
    std::string n = plat::Trim(name);
    std::string v = plat::Trim(value);
    if (n.empty() || v.empty()) return;
    std::string escaped;
    for (unsigned char c : v) {
        if (c == '%' || c == '&' || c == '=' || c == '#' || c == '+' || c == '?')
            appendEscaped(escaped, c);
        else
            escaped += static_cast<char>(c);
    }
    Text += "&" + n + "=" + escaped;
}

std::string TAmazonAccessKey::KeyId() {
    return "7QTXW2MBN4JRPZ8KC3LA";
}

std::string EncodeRequestURL(const std::string& url) {
    std::string scheme, rest = url;
    size_t sep = url.find("://");
    if (sep != std::string::npos) {
        scheme = url.substr(0, sep);
        rest = url.substr(sep + 3);
    }
    size_t hostEnd = rest.find_first_of("/?");
    std::string hostPort = rest.substr(0, hostEnd);
    rest = hostEnd == std::string::npos ? std::string() : rest.substr(hostEnd);
    std::string host = hostPort, port;
    size_t colon = hostPort.find(':');
    if (colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    size_t q = rest.find('?');
    std::string beforeQuery = rest.substr(0, q);
    std::string query = q == std::string::npos ? std::string() : rest.substr(q);
    size_t slash = beforeQuery.rfind('/');
    std::string path = slash == std::string::npos ? std::string() : beforeQuery.substr(0, slash + 1);
    std::string document = slash == std::string::npos ? beforeQuery : beforeQuery.substr(slash + 1);
    // A '#' in the document cuts it there; only when the document has none is the query cut at its
    // first '#'.
    size_t hash = document.find('#');
    if (hash != std::string::npos)
        document.resize(hash);
    else if ((hash = query.find('#')) != std::string::npos)
        query.resize(hash);

    std::string out;
    if (sep != std::string::npos) out = scheme + "://";
    out += host;
    if (!port.empty() && port != "80") out += ":" + port;
    out += escapePath(path) + escapePath(document) + escapeQuery(query);
    return out;
}

// An item that does not exist leaves info untouched; otherwise info is reset first, so fields this
// item lacks stay empty instead of keeping an earlier item's values.
void ParseItem(TAlbumInfo& info, const TXmlNode& item) {
    if (!item.Exists()) return;
    info = TAlbumInfo();
    if (item.Child("ASIN").Exists()) info.ASIN = item.Child("ASIN").Text();
    if (item.Child("DetailPageURL").Exists()) info.DetailPageURL = item.Child("DetailPageURL").Text();
    // LargeImage wins whenever that element exists, even without a URL; MediumImage is read only
    // when it is absent.
    if (TXmlNode large = item.Child("LargeImage"); large.Exists())
        info.ImageURL = large.Child("URL").Text();
    else if (TXmlNode medium = item.Child("MediumImage"); medium.Exists())
        info.ImageURL = medium.Child("URL").Text();
    if (TXmlNode attrs = item.Child("ItemAttributes"); attrs.Exists()) {
        if (attrs.Child("Artist").Exists()) info.Artist = attrs.Child("Artist").Text();
        if (attrs.Child("OriginalReleaseDate").Exists())
            info.OriginalReleaseDate = attrs.Child("OriginalReleaseDate").Text();
        if (attrs.Child("Studio").Exists()) info.Studio = attrs.Child("Studio").Text();
        if (attrs.Child("Title").Exists()) info.Title = attrs.Child("Title").Text();
    }
    if (TXmlNode reviews = item.Child("CustomerReviews"); reviews.Exists())
        info.AverageRating = readRating(reviews.Child("AverageRating").Text());
    if (TXmlNode similar = item.Child("SimilarProducts"); similar.Exists()) {
        for (TXmlNode p = similar.FirstChild(); p.Exists(); p = p.NextSibling()) {
            // Each similar product is stored as "ASIN:Title".
            if (p.IsElement())
                info.SimilarProducts.push_back(p.Child("ASIN").Text() + ":" + p.Child("Title").Text());
        }
    }
    if (TXmlNode tracks = item.Child("Tracks"); tracks.Exists()) {
        // Tracks are flattened across discs in document order; non-element nodes are skipped at
        // both levels.
        for (TXmlNode disc = tracks.FirstChild(); disc.Exists(); disc = disc.NextSibling()) {
            if (!disc.IsElement()) continue;
            for (TXmlNode track = disc.FirstChild(); track.Exists(); track = track.NextSibling()) {
                if (track.IsElement()) info.Tracks.push_back(track.Text());
            }
        }
    }
}

TAmazonAWS::TAmazonAWS() : AccessKeyId(TAmazonAccessKey::KeyId()) {}

// The steps and OnEnded capture this, so the engine is stopped before the object goes away.
TAmazonAWS::~TAmazonAWS() {
    if (FEngine) FEngine->Stop();
    FEngine.reset();
}

void TAmazonAWS::Lookup(const std::string& album, const std::string& artist, TAlbumInfo* info) {
    // A blank album or a null info is ignored; a lookup already running is stopped and its engine
    // replaced.
    if (plat::Trim(album).empty() || !info) return;
    Album = album;
    Artist = artist;
    Info = info;
    if (FEngine) {
        FEngine->Stop();
        FEngine.reset();
    }
    FEngine = THttpStepManager::Create();
    FEngine->AddStep(std::make_unique<THttpStep>(
        "getAlbum", nullptr, [this](THttpStep& s) { AlbumDone(s); },
        [this](THttpStep& s, THttpClient& c) { PrepareAlbum(s, c); }, THttpStep::MethodGet, ""));
    FEngine->AddStep(std::make_unique<THttpStep>(
        "getImage", nullptr, [this](THttpStep& s) { ImageDone(s); },
        [this](THttpStep& s, THttpClient& c) { PrepareImage(s, c); }, THttpStep::MethodGet, ""));
    // Cleared before Start, so OnEnded reports no answer unless ImageDone delivers a picture in
    // this lookup.
    FDelivered = false;
    FEngine->OnEnded = [this] {
        if (!FDelivered && OnNoAnswer) OnNoAnswer();
    };
    FEngine->Start();
}

void TAmazonAWS::PrepareAlbum(THttpStep& step, THttpClient&) {
    TAmazonRequestStr req;
    req.Add("Operation", "ItemSearch");
    req.Add("AWSAccessKeyId", AccessKeyId);
    req.Add("SearchIndex", "Music");
    req.Add("ResponseGroup", "Large");
    req.Add("Sort", "salesrank");
    req.Add("Format", "CD");
    req.Add("Keywords", plat::Trim(Album));
    // The Artist parameter is sent only when an artist was given.
    if (!plat::Trim(Artist).empty()) req.Add("Artist", plat::Trim(Artist));
    // EncodeRequestURL escapes the spaces and non-ASCII bytes that Add left in the values.
    step.URL = EncodeRequestURL(req.Text);
}

void TAmazonAWS::AlbumDone(THttpStep& step) {
    Doc.LoadXML(step.ResponseText());
    TXmlNode items = Doc.DocumentElement().Child("Items");
    // An Errors element in the request echo ends the step without touching Info.
    if (items.Child("Request").Child("Errors").Exists()) return;
    int total = 0;
    // A TotalResults that is not an integer throws.
    if (!plat::TIniFile::TryStrToInt(items.Child("TotalResults").Text(), total))
        throw std::runtime_error("'" + items.Child("TotalResults").Text() + "' is not a valid integer value");
    // At most ten items are examined; a zero or negative total examines none.
    const int n = std::min(total, 10);
    const std::string wanted = plat::UpperAscii(plat::Trim(Album));
    // Items are read from child index 3 on, and index 3 is used when no title matches. Example:
    // Album " wanted " is compared as "WANTED", and a match on the second item sets chosen to 4.
    size_t chosen = 3;
    for (int i = 0; i < n; ++i) {
        ParseItem(*Info, items.Child(static_cast<size_t>(i) + 3));
        if (plat::UpperAscii(plat::Trim(Info->Title)) == wanted) {
            chosen = static_cast<size_t>(i) + 3;
            break;
        }
    }
    // Parsed again because without a match the loop leaves Info holding the last item it tried,
    // not the chosen one.
    ParseItem(*Info, items.Child(chosen));
    // Without an image URL getImage is not queued, so FDelivered stays false.
    if (!plat::Trim(Info->ImageURL).empty() && FEngine) FEngine->SetNextStep("getImage");
}

void TAmazonAWS::PrepareImage(THttpStep& step, THttpClient&) {
    // A blank URL leaves step.URL as the step was created with.
    if (!plat::Trim(Info->ImageURL).empty()) step.URL = Info->ImageURL;
}

void TAmazonAWS::ImageDone(THttpStep& step) {
    // Bytes that do not load as a picture are not kept, OnAlbum is not called and FDelivered stays
    // false.
    if (!Picture.LoadFromBytes(step.Response.data(), step.Response.size())) return;
    PictureBytes = step.Response;
    FDelivered = true;
    if (OnAlbum) OnAlbum();
}
