#pragma once
// Finds an album's cover and details by asking its sources in the order of [Services]
// AlbumProviders: the song's embedded front cover, a cover picture in the song's folder,
// the look-up cache, MusicBrainz with the Cover Art Archive, the older catalogue service
// (when its host is configured). The first answer wins.
//
// Threading: GUI thread only; transfers run on step engines, whose handlers come back here.
#include "info/UFinderBase.h"
#include "lyrics/ULyricsFinder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAmazonAWS;
struct TAlbumInfo;

struct TAlbumResult {
    bool Found = false;
    bool Failed = false; // nothing found because a service could not answer
    std::string Source;  // the album page's status line
    std::string Title, Artist, Date, Label;
    std::vector<std::string> Tracks;
    std::string Picture; // JPEG or PNG bytes; empty when there is no cover
    int PictureWidth = 0, PictureHeight = 0;
};

class TAlbumFinder : public TFinderBase {
  public:
    // `legacy` fills `legacyInfo` (its OnAlbum and OnNoAnswer are taken over).
    TAlbumFinder(TAmazonAWS& legacy, TAlbumInfo& legacyInfo);
    ~TAlbumFinder() override;
    TAlbumFinder(const TAlbumFinder&) = delete;
    TAlbumFinder& operator=(const TAlbumFinder&) = delete;

    // Abandons the running look-up and starts one. `online` false: local sources only.
    void Find(const TSongRef& song, bool online = true);
    std::function<void(const TAlbumResult&)> OnResult;

    // The cover picture in `fileName`'s folder: cover, folder, front or album (in this
    // order; .jpg, .jpeg or .png, any case); "" when none.
    static std::string CoverFileBeside(const std::string& fileName);

  private:
    void FromEmbedded(const TProviderChain::TAnswer& answer);
    void FromFolder(const TProviderChain::TAnswer& answer);
    void FromCache(const TProviderChain::TAnswer& answer);
    void FromMusicBrainz(const TProviderChain::TAnswer& answer);
    void FromLegacy(const TProviderChain::TAnswer& answer);
    bool DeliverPicture(TAlbumResult r, const std::string& picture);
    void Store(const TAlbumResult& r);
    void NothingFound() override;

    TAmazonAWS& FLegacy;
    TAlbumInfo& FLegacyInfo;
    TSongRef FSong;
};
