/*
 * Fetches an artist site's search page with a one-step engine and scrapes it. ParseSimilar turns
 * the links of the sample-content block into "name=address" entries, and ParseSummary turns the
 * wiki abstract into plain text. Search resets the results, replaces any running engine and clears
 * FDelivered. ArtistDone sets FDelivered and calls OnArtist, and OnEnded calls OnNoAnswer only if
 * FDelivered is still false. Parsing relies on fixed markup markers, so a page that differs yields
 * empty results.
 */
#include "info/UArtist.h"

#include "core/UCommon.h"
#include "net/Services.h"
#include "platform/CodePage.h"

namespace {

// Replaces every occurrence of `from` (letters compared without regard to case) by `to`.
std::string replaceAllNoCase(const std::string& s, const std::string& from, const std::string& to) {
    // Matches are found in a lower-cased copy while the text is copied from `s` at the same
    // offsets. For example, "a<br>b<BR>" with "<BR>" → "\r\n" gives "a\r\nb\r\n".
    const std::string lower = plat::LowerAscii(s);
    const std::string key = plat::LowerAscii(from);
    std::string out;
    size_t pos = 0;
    for (size_t at; (at = lower.find(key, pos)) != std::string::npos; pos = at + key.size()) {
        out.append(s, pos, at - pos);
        out += to;
    }
    out.append(s, pos, std::string::npos);
    return out;
}

// s.substr(start, count) where a count below zero gives "".
std::string copy(const std::string& s, size_t start, long long count) {
    // For example, copy("abc", 1, -3) gives "", and a start past the end also gives "".
    if (count <= 0 || start >= s.size()) return {};
    return s.substr(start, static_cast<size_t>(count));
}

} // namespace

TArtist::TArtist() = default;

TArtist::~TArtist() {
    // The engine is stopped before it is released, so a running transfer ends while this object
    // still exists.
    if (FEngine) FEngine->Stop();
    FEngine.reset();
}

std::string TArtist::BaseAddress() {
    return "HTTP://" + Services().ArtistSite;
}

std::string TArtist::SearchURL(const std::string& name) {
    std::string q = name;
    // Only blanks are changed: "Pink Floyd" gives ".../search/?m=&q=Pink+Floyd".
    for (char& c : q)
        if (c == ' ') c = '+';
    return BaseAddress() + "/search/?m=&q=" + q;
}

void TArtist::Search(const std::string& name) {
    SimilarArtists.clear();
    Artist = name;
    if (FEngine) {
        FEngine->Stop();
        FEngine.reset();
    }
    FEngine = THttpStepManager::Create();
    FEngine->AddStep(std::make_unique<THttpStep>(
        "getArtist", nullptr, [this](THttpStep& s) { ArtistDone(s); },
        [this](THttpStep& s, THttpClient& c) { PrepareArtist(s, c); }, THttpStep::MethodGet, ""));
    FDelivered = false;
    FEngine->OnEnded = [this] {
        if (!FDelivered && OnNoAnswer) OnNoAnswer();
    };
    FEngine->Start();
}

std::string TArtist::SimilarName(size_t i) const {
    const std::string& e = SimilarArtists.at(i);
    // The part before the first '='; an entry with no '=' is returned whole. at() throws for an
    // index out of range.
    return e.substr(0, e.find('='));
}

std::string TArtist::SimilarURL(size_t i) const {
    const std::string& e = SimilarArtists.at(i);
    size_t eq = e.find('=');
    return eq == std::string::npos ? std::string() : e.substr(eq + 1);
}

void TArtist::PrepareArtist(THttpStep& step, THttpClient&) {
    step.URL = SearchURL(Artist);
}

void TArtist::ArtistDone(THttpStep& step) {
    Page = step.ResponseText();
    ParseSimilar();
    ParseSummary();
    FDelivered = true;
    if (OnArtist) OnArtist(*this);
}

std::string TArtist::ExtractAbstract() const {
    static const std::string open = "<div id=\"wikiabstract\">";
    // The markers are searched in the lower-cased page, but the text is copied from Page at the
    // same offsets. If the read-more marker comes before the abstract, the count is negative and
    // copy returns "".
    const std::string lower = plat::LowerAscii(Page);
    size_t p = lower.find(open);
    if (p == std::string::npos) return {};
    size_t q = lower.find("<a id=\"wikireadmore\"");
    if (q == std::string::npos) return {};
    std::string s =
        copy(Page, p + open.size(), static_cast<long long>(q) - static_cast<long long>(p + open.size()));
    s = replaceAllNoCase(s, "&#8216;", plat::GB2312ToAnsi("\xA1\xAE"));
    s = replaceAllNoCase(s, "&#8217;", "'");
    s = replaceAllNoCase(s, "&#8220;", plat::GB2312ToAnsi("\xA1\xB0"));
    s = replaceAllNoCase(s, "&#8221;", plat::GB2312ToAnsi("\xA1\xB1"));
    s = replaceAllNoCase(s, "&ndash;", "-");
    // Any numeric entity still left is only logged, not converted.
    if (s.find("&#") != std::string::npos) WriteLog("<invalide char &# in> " + s);
    return plat::Trim(s);
}

std::string TArtist::StripTags(const std::string& s) {
    std::string out;
    // Everything from '<' to the next '>' is dropped, and an unclosed '<' drops the rest:
    // "a<b>c<d" gives "ac".
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') {
            size_t close = s.find('>', i + 1);
            if (close == std::string::npos) break;
            i = close;
        } else {
            out += s[i];
        }
    }
    return out;
}

void TArtist::ParseSummary() {
    Summary.clear();
    std::string s = ExtractAbstract();
    if (s.empty()) return;
    // <BR> is turned into a line break before the tags are stripped, otherwise StripTags would
    // remove it.
    s = replaceAllNoCase(s, "<BR>", "\r\n");
    Summary = plat::Trim(StripTags(s));
}

std::string TArtist::ExtractSimilarBlock() const {
    size_t f = Page.find("<small class=\"sampleContent\">");
    if (f == std::string::npos) return {};
    // "</small>" is searched from the start of the page. If it precedes the block start, copy
    // returns "" and the method returns "".
    size_t e = Page.find("</small>");
    if (e == std::string::npos) return {};
    std::string block = copy(Page, f, static_cast<long long>(e) - static_cast<long long>(f));
    size_t k = block.find("</strong>");
    if (k == std::string::npos) return {};
    return block.substr(k);
}

void TArtist::ParseSimilar() {
    // Offsets into the block instead of cutting a copy of the rest per link, and each marker's
    // last hit is reused while it still lies ahead: linear in the page whatever its shape.
    const std::string t = ExtractSimilarBlock();
    struct TFinder {
        const std::string& Text;
        const char* Marker;
        size_t Hit = 0;
        bool Valid = false;
        // The cached hit is reused while it is at or after `from`. A miss (npos) stays cached, so
        // a marker that is gone is never searched again.
        size_t From(size_t from) {
            if (!Valid || (Hit != std::string::npos && Hit < from)) {
                Hit = Text.find(Marker, from);
                Valid = true;
            }
            return Hit;
        }
    };
    TFinder open{t, "<a href=\""}, close{t, "\">"}, end{t, "</a>"};
    size_t from = 0;
    while (SimilarArtists.size() < MaxSimilarArtists) {
        size_t p = open.From(from);
        if (p == std::string::npos) break;
        size_t q = close.From(from);
        if (q == std::string::npos) break;
        size_t r = end.From(from);
        if (r == std::string::npos) break;
        // A "link" spanning kilobytes is the page's markup, not an artist: skipped, so a
        // hostile page cannot make each kept entry a copy of itself.
        const long long addressLen = static_cast<long long>(q) - static_cast<long long>(p) - 9;
        const long long nameLen = static_cast<long long>(r) - static_cast<long long>(q) - 2;
        if (addressLen > MaxLinkBytes || nameLen > MaxLinkBytes) {
            from = r + 4;
            continue;
        }
        std::string address = BaseAddress() + copy(t, p + 9, addressLen);
        std::string name = copy(t, q + 2, nameLen);
        name += "=";
        name += address;
        SimilarArtists.push_back(std::move(name));
        from = r + 4;
    }
}
