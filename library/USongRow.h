#pragma once
// The one mapping from a library row to a song record. The row is the result of
// "SELECT [Song].*, [Artist].[Artist], [Album].[Album], [Genre].[Name], [Media].[Letter]"
// (the song's columns in their fixed order, then the four joined names), read by position.
//
// Threading: GUI thread only, like every record.
#include <cstdint>

class TAudio;
class TQuery;

// Positions in that row.
enum TSongRowColumn : int {
    scID = 0,
    scIDArtist = 1,
    scIDAlbum = 2,
    scIDMedia = 3,
    scTitle = 4,
    scPath = 5,
    scAuthor = 6,
    scYear = 7,
    scGenre = 8,
    scFileSize = 9,
    scSongLen = 10,
    scRating = 11,
    scBitrate = 12,
    scSampleRate = 13,
    scChannel = 14,
    scCopyRight = 15,
    scOriginal = 16,
    scTrack = 17,
    scVBR = 18,
    scMaxSample = 19,
    scBPM = 20,
    scPlayCount = 21,
    scLastPlayTime = 22,
    scLastModifyTime = 23,
    scAddTime = 24,
    scExist = 25,
    scOrder = 26,
    scArtistName = 27,
    scAlbumName = 28,
    scGenreName = 29,
    scMediaLetter = 30,
};

// The joined select list and FROM clause every full-row read uses (the statement goes on with WHERE).
extern const char* const SongRowSelect;

// Fills the record from the current row through its setters. VBR, MaxSample and Comment are
// left as they are (the library keeps no comment, and the rest is not read back). Raises
// EDatabaseError when the query has no current row.
void DB_FillAudioFromRow(const TQuery& q, TAudio& Audio);
