#pragma once
// Finds a description of an artist and similar artists by asking the sources in the
// order of [Services] ArtistProviders: the look-up cache; Wikipedia's page summary (in
// the language of the user's locale when that wiki has the page, else English) with
// similar artists from ListenBrainz, found through the artist's MusicBrainz id; the
// older artist site (when its host is configured). The first answer wins.
//
// Threading: GUI thread only; transfers run on step engines, whose handlers come back here.
#include "info/UFinderBase.h"
#include "info/UOpenData.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TArtist;

struct TArtistResult {
    bool Found = false;
    bool Failed = false; // nothing found because a service could not answer
    std::string Source;
    std::string Summary;
    struct TLink {
        std::string Name, URL;
        bool operator==(const TLink&) const = default;
    };
    std::vector<TLink> Similar;
};

class TArtistFinder : public TFinderBase {
  public:
    static constexpr size_t MaxSimilar = 50;

    // `legacy` is the older site's client (its OnArtist and OnNoAnswer are taken over).
    explicit TArtistFinder(TArtist& legacy);
    ~TArtistFinder() override;
    TArtistFinder(const TArtistFinder&) = delete;
    TArtistFinder& operator=(const TArtistFinder&) = delete;

    // Abandons the running look-up and starts one; `language`: the wiki to ask first ("de").
    void Find(const std::string& artist, const std::string& language, bool online = true);
    std::function<void(const TArtistResult&)> OnResult;

    // The language of the user's locale ("en" for the C locale).
    static std::string LocaleLanguage();

  private:
    void FromCache(const TProviderChain::TAnswer& answer);
    void FromWikipedia(const TProviderChain::TAnswer& answer);
    void FromLegacy(const TProviderChain::TAnswer& answer);
    void NothingFound() override;

    TArtist& FLegacy;
    std::string FArtist, FLanguage;
};
