#pragma once
// LRCLIB (keyless lyrics database): the request addresses and the answer parsers.
//   GET {base}/api/get?track_name=&artist_name=&album_name=&duration=   one record, or 404
//   GET {base}/api/search?track_name=&artist_name=                      an array of records
// A record: {"id", "trackName", "artistName", "albumName", "duration" (seconds),
// "instrumental" (bool), "plainLyrics", "syncedLyrics"} (lyrics may be null).
#include <string>

struct TLrclibRecord {
    std::string Track, Artist, Album;
    double Duration = 0;
    bool Instrumental = false;
    std::string Plain;  // program text; empty when null
    std::string Synced; // LRC, program text; empty when null
    bool HasLyrics() const { return Instrumental || !Plain.empty() || !Synced.empty(); }
};

// "" when title, artist, album or duration is missing: /api/get needs all four.
std::string LrclibGetURL(const std::string& base, const std::string& title, const std::string& artist,
                         const std::string& album, int durationSec);
std::string LrclibSearchURL(const std::string& base, const std::string& title, const std::string& artist);

// The /api/get answer. False when it is not a JSON object or holds no lyrics.
bool ParseLrclibRecord(const std::string& json, TLrclibRecord& out);
// The /api/search answer: the best record for the song, or false. A record qualifies when
// its track name equals the title and its artist contains the artist (both without regard
// to case and blanks); among those, synced lyrics first, then the nearest duration.
bool PickLrclibRecord(const std::string& json, const std::string& title, const std::string& artist,
                      int durationSec, TLrclibRecord& out);
