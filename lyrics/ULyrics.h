#pragma once
// Lyrics search and download: "getlink" posts an XML search request to the
// lyrics service and picks one download link from its XML answer, "getcontent"
// downloads the file behind it. Everything here runs on the GUI thread; only the
// transfers run on the engine's worker.
#include "net/UHttpStep.h"
#include "net/XmlDoc.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using TLyricEvent = std::function<void(const std::string& content)>;

class TLyric {
  public:
    TLyric();
    ~TLyric();
    TLyric(const TLyric&) = delete;
    TLyric& operator=(const TLyric&) = delete;

    // Abandons the running search, if any, and starts a new one. Returns at once.
    void Search(const std::string& title, const std::string& artist);

    std::string Title;
    std::string Artist;
    std::string Link;
    std::vector<std::string> Body;
    TXmlDocument Answer;
    // Called at most once per search with the downloaded text, or "" when no link was found.
    TLyricEvent OnLyric;
    // Called when a search ended without calling OnLyric (failed request, refused answer).
    std::function<void()> OnNoAnswer;

    // The search request line for `artist` and `title` (program text), as GB2312 bytes.
    static std::string SearchRequest(const std::string& artist, const std::string& title);
    // Parses `answer` into Answer and picks a link by the five passes; "" when there is none
    // or the answer's result is not "ok". Raises on malformed XML or a non-numeric download count.
    std::string PickLink(const std::string& answer);
    std::string FindLink(bool titleCond, bool artistCond, bool lrcOnly);

    // The step handlers.
    void PrepareSearch(THttpStep& step, THttpClient& client);
    void SearchDone(THttpStep& step);
    void PrepareDownload(THttpStep& step, THttpClient& client);
    void DownloadDone(THttpStep& step);

    // The running engine (tests watch it end).
    std::shared_ptr<THttpStepManager> Engine() const { return FEngine; }

  private:
    void Deliver(const std::string& content);
    std::shared_ptr<THttpStepManager> FEngine;
    bool FDelivered = false;
};

// The client name in the search request and the download's user agent, GB2312.
extern const char* const LyricClientName;
