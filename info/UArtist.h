#pragma once
// Artist information scraped from an artist web site's search page: the wiki
// abstract becomes the summary, the links of the sample-content block the similar
// artists. GUI thread only, except the transfer.
#include "net/UHttpStep.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TArtist {
  public:
    // Similar-artist links past this many are not kept.
    static constexpr size_t MaxSimilarArtists = 100;
    // A link whose address or text is longer than this is not kept.
    static constexpr long long MaxLinkBytes = 2048;

    TArtist();
    ~TArtist();
    TArtist(const TArtist&) = delete;
    TArtist& operator=(const TArtist&) = delete;

    // Abandons the running fetch and starts one for `name`.
    void Search(const std::string& name);

    size_t SimilarCount() const { return SimilarArtists.size(); }
    std::string SimilarName(size_t i) const;
    std::string SimilarURL(size_t i) const;

    std::string Artist;
    std::string Page;
    std::string Summary;
    // One entry per similar artist: name "=" page address.
    std::vector<std::string> SimilarArtists;
    std::function<void(TArtist& sender)> OnArtist;
    // Called when a fetch ended without OnArtist.
    std::function<void()> OnNoAnswer;

    // The site's scheme and host, "HTTP://host", no trailing slash.
    static std::string BaseAddress();
    static std::string SearchURL(const std::string& name);
    static std::string StripTags(const std::string& s);
    void ParseSummary();
    std::string ExtractAbstract() const;
    void ParseSimilar();
    std::string ExtractSimilarBlock() const;

    // The step handlers.
    void PrepareArtist(THttpStep& step, THttpClient& client);
    void ArtistDone(THttpStep& step);

    std::shared_ptr<THttpStepManager> Engine() const { return FEngine; }

  private:
    std::shared_ptr<THttpStepManager> FEngine;
    bool FDelivered = false;
};
