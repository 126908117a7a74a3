/*
 * Looks up lyrics on the configured lyrics service in two HTTP steps and delivers the result once
 * through OnLyric. Search builds a fresh step engine. The "getlink" step posts an XML search
 * request, and SearchDone reads the answer and picks a link through PickLink and FindLink. The
 * "getcontent" step then fetches that link, and DownloadDone passes its body on. An answer with no
 * usable link delivers an empty text, and when the engine ends with nothing delivered, OnNoAnswer
 * is called.
 */
#include "lyrics/ULyrics.h"

#include "net/Services.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

#include <stdexcept>

const char* const LyricClientName = "\xC3\xD4\xC4\xE3\xB8\xE8\xB4\xCA";

namespace {

// A quote, ampersand or angle bracket in a name would make the request ill-formed XML.
std::string xmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool resultIsOk(const TXmlNode& ret) {
    // The answer's return element must carry result="ok", compared after trimming and without
    // regard to ASCII case.
    return ret.Exists() && plat::LowerAscii(plat::Trim(ret.Attribute("result"))) == "ok";
}

} // namespace

TLyric::TLyric() = default;

TLyric::~TLyric() {
    // The steps' callbacks capture this, so the engine is stopped and released while the object
    // still exists.
    if (FEngine) FEngine->Stop();
    FEngine.reset();
}

std::string TLyric::SearchRequest(const std::string& artist, const std::string& title) {
    // Names are XML-escaped first and then converted to GB2312 to match the encoding the request
    // declares.
    return R"(<?xml version="1.0" encoding='gb2312'?> <search filetype="lyrics" artist=")" +
           plat::AnsiToGB2312(xmlEscaped(artist)) + "\" title=\"" + plat::AnsiToGB2312(xmlEscaped(title)) +
           R"(" ProtoVer="0.9" ClientVer="3.7.1815" ClientName=")" + LyricClientName + " for Winamp5\" />";
}

void TLyric::Search(const std::string& title, const std::string& artist) {
    Title = title;
    Artist = artist;
    // A new search abandons any running one, and FDelivered is reset so that this search delivers
    // once.
    if (FEngine) {
        FEngine->Stop();
        FEngine.reset();
    }
    FDelivered = false;
    FEngine = THttpStepManager::Create();
    FEngine->AddStep(std::make_unique<THttpStep>(
        "getlink", nullptr, [this](THttpStep& s) { SearchDone(s); },
        [this](THttpStep& s, THttpClient& c) { PrepareSearch(s, c); }, THttpStep::MethodPost,
        "/searchlyrics.htm"));
    // The GET step has no address of its own; PrepareDownload sets it from Link once the search
    // answer has been read.
    FEngine->AddStep(std::make_unique<THttpStep>(
        "getcontent", nullptr, [this](THttpStep& s) { DownloadDone(s); },
        [this](THttpStep& s, THttpClient& c) { PrepareDownload(s, c); }, THttpStep::MethodGet, ""));
    // Covers every search that ends without a delivery, including an answer that was not ok, where
    // SearchDone returns without delivering.
    FEngine->OnEnded = [this] {
        if (!FDelivered && OnNoAnswer) OnNoAnswer();
    };
    FEngine->Start();
}

void TLyric::PrepareSearch(THttpStep& step, THttpClient& client) {
    Body.clear();
    Body.push_back(SearchRequest(Artist, Title));
    client.KeepOrigProtocol = true;
    client.NoFormEncode = true;
    client.DefaultScheme = "http";
    client.DefaultHost = Services().LyricsHost;
    client.DefaultPort = Services().LyricsPort;
    client.UserAgent = "MiniLyrics 3.0";
    client.Referer.clear();
    client.Accept.clear();
    client.Connection.clear();
    step.Params = Body;
}

void TLyric::SearchDone(THttpStep& step) {
    std::string text = step.ResponseText();
    // The service may declare UTF-8 but sends GB2312; read it as what it is.
    std::string lower = plat::LowerAscii(text);
    // The position found in the lower-case copy is used in the original, which relies on the copy
    // keeping byte positions. Only the first "utf-8" is replaced.
    size_t at = lower.find("utf-8");
    if (at != std::string::npos) text.replace(at, 5, "gb2312");

    TXmlDocument doc;
    doc.LoadXML(text);
    if (!resultIsOk(doc.TopLevel("return"))) return;
    Link = PickLink(text);
    // With a link, the engine goes on to the download step. Without one, an empty text is
    // delivered so the caller learns that nothing was found.
    if (!Link.empty() && FEngine)
        FEngine->SetNextStep("getcontent");
    else if (Link.empty())
        Deliver("");
}

std::string TLyric::PickLink(const std::string& answer) {
    Answer.LoadXML(answer);
    if (!resultIsOk(Answer.TopLevel("return"))) return {};
    // Each pass sets the title, artist and link-ending-in-lrc conditions. They are relaxed in
    // turn: all three, then title and lrc, title only, lrc only, and finally any file. The first
    // pass that yields a link decides.
    static const bool passes[5][3] = {{true, true, true},
                                      {true, false, true},
                                      {true, false, false},
                                      {false, false, true},
                                      {false, false, false}};
    for (const auto& p : passes) {
        std::string link = FindLink(p[0], p[1], p[2]);
        if (!link.empty()) return link;
    }
    return {};
}

std::string TLyric::FindLink(bool titleCond, bool artistCond, bool lrcOnly) {
    TXmlNode ret = Answer.TopLevel("return");
    const std::string title = plat::LowerAscii(Title);
    const std::string artist = plat::LowerAscii(plat::Trim(Artist));
    long long best = -1;
    std::string link;
    for (TXmlNode file = ret.FirstChild(); file.Exists(); file = file.NextSibling()) {
        if (!file.IsElement()) continue;
        // The title must equal the attribute without regard to ASCII case; an empty Title disables
        // this test.
        if (titleCond && !Title.empty()) {
            if (!file.HasAttribute("title") || plat::LowerAscii(file.Attribute("title")) != title) continue;
        }
        if (artistCond && !Artist.empty()) {
            // The artist only needs to appear inside the trimmed, lowered attribute, so "band"
            // matches "The Band".
            if (!file.HasAttribute("artist") ||
                plat::LowerAscii(plat::Trim(file.Attribute("artist"))).find(artist) == std::string::npos)
                continue;
        }
        if (lrcOnly) {
            std::string l = file.Attribute("link");
            // Only the last three characters are checked, so any link ending in "lrc", in any
            // case, passes.
            if (l.size() < 3 || plat::LowerAscii(l.substr(l.size() - 3)) != "lrc") continue;
        }
        int downloads = 0;
        // A missing count reads as 0, while a count that is not an integer raises
        // std::runtime_error out of FindLink and PickLink.
        if (file.HasAttribute("downloads") &&
            !plat::TIniFile::TryStrToInt(file.Attribute("downloads"), downloads))
            throw std::runtime_error("'" + file.Attribute("downloads") + "' is not a valid integer value");
        // best starts at -1, so the first file with a count of 0 or more is kept. A later file
        // replaces it only with strictly more downloads.
        if (downloads > best) {
            best = downloads;
            link = file.Attribute("link");
        }
    }
    return link;
}

void TLyric::PrepareDownload(THttpStep& step, THttpClient& client) {
    // Without a link, the step's URL and the client settings are left as they are.
    if (Link.empty()) return;
    // The link came in the service's GB2312 answer; it goes back out in those bytes.
    step.URL = plat::AnsiToGB2312(Link);
    client.KeepOrigProtocol = true;
    client.NoFormEncode = true;
    client.DefaultHost.clear();
    client.DefaultPort = "0";
    client.DefaultScheme = "http";
    client.UserAgent = std::string(LyricClientName) + " 3.7.1815 for Winamp5";
    client.Referer = "http://" + Services().LyricsSite + "/";
    client.Accept = "*/*";
    client.Connection = "close";
}

void TLyric::DownloadDone(THttpStep& step) {
    Deliver(step.ResponseText());
}

void TLyric::Deliver(const std::string& content) {
    // Only the first delivery after a Search reaches OnLyric; later calls return here.
    if (FDelivered) return;
    FDelivered = true;
    if (OnLyric) OnLyric(content);
}
