#pragma once
// Album lookup in a product catalogue web service: "getAlbum" fetches the item
// search result and fills a TAlbumInfo from the best-matching item, "getImage"
// downloads that item's cover. GUI thread only, except the transfers.
#include "net/UHttpStep.h"
#include "net/XmlDoc.h"
#include "platform/Jpeg.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TAlbumInfo {
    std::string ASIN;
    std::string DetailPageURL;
    std::string Artist;
    std::string OriginalReleaseDate;
    std::string Studio;
    std::string Title;
    float AverageRating = -1.0f;
    std::vector<std::string> SimilarProducts;
    std::vector<std::string> Tracks;
    std::string ImageURL;
};

// Builds one request URL: the endpoint, then "?Service=AWSECommerceService" and the parameters.
class TAmazonRequestStr {
  public:
    TAmazonRequestStr();
    // Appends "&name=value" when both are non-empty after trimming. Inside the value "%", "&",
    // "=", "#", "+" and "?" are escaped as %XX so a name such as "Salt & Pepper" stays one value.
    void Add(const std::string& name, const std::string& value);
    std::string Text;
};

class TAmazonAccessKey {
  public:
    static std::string KeyId();
};

// Escapes a finished request URL: the path and document keep bytes 32-127 except
// * # % < > + blank [ ]; the query keeps bytes 33-128 except * # % < > blank [ ],
// and an escape already written as "%" and two hexadecimal digits; every other byte
// becomes "%" and two upper-case hexadecimal digits. A "#" ends the document, or,
// when the document has none, the query. Port 80 is dropped.
std::string EncodeRequestURL(const std::string& url);

// Fills `info` from one item element (nothing happens for a missing item). Raises when an
// average rating is not a number.
void ParseItem(TAlbumInfo& info, const TXmlNode& item);

class TAmazonAWS {
  public:
    TAmazonAWS();
    ~TAmazonAWS();
    TAmazonAWS(const TAmazonAWS&) = delete;
    TAmazonAWS& operator=(const TAmazonAWS&) = delete;

    // Abandons the running lookup and starts one for `album` (nothing at all when it is blank).
    void Lookup(const std::string& album, const std::string& artist, TAlbumInfo* info);

    TXmlDocument Doc;
    std::string AccessKeyId;
    plat::TJPEGImage Picture;
    std::string Album;
    std::string Artist;
    TAlbumInfo* Info = nullptr;
    std::string PictureBytes; // the cover as downloaded
    // Called when the cover picture has been decoded.
    std::function<void()> OnAlbum;
    // Called when a lookup ended without OnAlbum.
    std::function<void()> OnNoAnswer;

    // The step handlers.
    void PrepareAlbum(THttpStep& step, THttpClient& client);
    void AlbumDone(THttpStep& step);
    void PrepareImage(THttpStep& step, THttpClient& client);
    void ImageDone(THttpStep& step);

    std::shared_ptr<THttpStepManager> Engine() const { return FEngine; }

  private:
    std::shared_ptr<THttpStepManager> FEngine;
    bool FDelivered = false;
};
