#pragma once
// The open music services: request addresses and answer parsers (pure functions over
// the answer bytes, so tests and fuzz targets feed them recorded answers).
//   MusicBrainz   GET {base}/ws/2/release?query=...&fmt=json&limit=10     release search
//                 GET {base}/ws/2/release/{mbid}?inc=recordings+labels+artist-credits&fmt=json
//                 GET {base}/ws/2/artist?query=...&fmt=json&limit=5        artist search
//   Cover Art Archive  GET {base}/release/{mbid}/front-500                 the front cover
//   Wikipedia     GET {base}/api/rest_v1/page/summary/{title}              page summary
//   ListenBrainz  GET {base}/similar-artists/json?artist_mbids={mbid}&algorithm=...
#include <string>
#include <vector>

struct TReleaseInfo {
    std::string Id, Title, Artist, Date, Label;
    std::vector<std::string> Tracks; // disc by disc, in order
};

struct TSimilarArtist {
    std::string Name, Id;
    bool operator==(const TSimilarArtist&) const = default;
};

// Album and artist searches.
std::string MusicBrainzReleaseSearchURL(const std::string& base, const std::string& album,
                                        const std::string& artist);
std::string MusicBrainzReleaseURL(const std::string& base, const std::string& mbid);
std::string MusicBrainzArtistSearchURL(const std::string& base, const std::string& artist);
std::string CoverArtFrontURL(const std::string& base, const std::string& mbid);
std::string WikipediaSummaryURL(const std::string& base, const std::string& title);
std::string SimilarArtistsURL(const std::string& base, const std::string& mbid);
// The page a similar artist's row opens.
std::string MusicBrainzArtistPage(const std::string& base, const std::string& mbid);

// The release search answer: among its first ten releases the first whose title equals
// `album` (blanks around and letter case aside), else the first. False when there is none
// or the answer is not a search answer.
bool PickRelease(const std::string& json, const std::string& album, TReleaseInfo& out);
// The release lookup answer: title, artist credit, date, first label and the track list.
bool ParseRelease(const std::string& json, TReleaseInfo& out);
// The artist search answer: the artist whose name equals `artist`, else the first with a
// score of 90 or more; its MBID, or "".
std::string PickArtistId(const std::string& json, const std::string& artist);

enum class TSummaryKind { Missing, Disambiguation, Standard };
// The page summary answer: its kind and, for a standard page, the extract (program text).
TSummaryKind ParseSummary(const std::string& json, std::string& extract);

// The similar artists answer, best first, at most `limit` of them.
std::vector<TSimilarArtist> ParseSimilarArtists(const std::string& json, size_t limit);

// Width and height of a JPEG or PNG picture; false when the bytes are neither (or damaged).
bool PictureSize(const std::string& bytes, int& width, int& height, std::string* ext = nullptr);
