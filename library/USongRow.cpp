/*
 * Fills a song record from one row of the joined library query that SongRowSelect begins, reading
 * each column by its fixed position in TSongRowColumn rather than by name. Callers append their
 * own condition after the trailing WHERE. The positions hold only for rows of that select list, so
 * changing its columns or joins means moving the constants with it.
 */
#include "library/USongRow.h"

#include "library/UAudio.h"
#include "library/UDBQuery.h"

#include <string>

const char* const SongRowSelect =
    "SELECT TOP 1 [Song].*, [Artist].[Artist], [Album].[Album], [Genre].[Name], [Media].[Letter] FROM "
    "(((([Song] INNER JOIN [Artist] ON [Song].[IDArtist] = [Artist].[ID]) INNER JOIN [Album] ON "
    "[Song].[IDAlbum] = [Album].[ID]) INNER JOIN [Genre] ON [Song].[Genre] = [Genre].[ID]) INNER JOIN "
    "[Media] ON [Song].[IDMedia] = [Media].[ID]) WHERE ";

void DB_FillAudioFromRow(const TQuery& q, TAudio& Audio) {
    Audio.SetID(q.AsInteger(scID));
    Audio.SetTitle(q.AsString(scTitle));
    Audio.SetAuthor(q.AsString(scAuthor));
    Audio.SetYear(q.AsInteger(scYear));
    Audio.FileSize = q.AsInteger(scFileSize);
    Audio.SongLen = q.AsInteger(scSongLen);
    Audio.SetRating(q.AsInteger(scRating));
    Audio.Bitrate = q.AsInteger(scBitrate);
    Audio.SampleRate = q.AsInteger(scSampleRate);
    Audio.Channel = q.AsString(scChannel);
    Audio.SetOriginal(q.AsInteger(scOriginal));
    Audio.SetTrack(q.AsInteger(scTrack));
    Audio.SetBPM(q.AsInteger(scBPM));
    Audio.SetPlayCount(q.AsInteger(scPlayCount));
    Audio.SetLastPlayTime(q.AsDateTime(scLastPlayTime));
    Audio.SetLastModifyTime(q.AsInteger(scLastModifyTime));
    Audio.SetAddTime(q.AsFloat(scAddTime));
    // The drive is stored as a number counted from 0, so letter 0 gives 'A' and 2 gives 'C', and
    // the stored path is appended right after that character.
    Audio.SetFileName(std::string(1, static_cast<char>(65 + q.AsInteger(scMediaLetter))) +
                      q.AsString(scPath));
    Audio.SetArtist(q.AsString(scArtistName));
    Audio.SetAlbum(q.AsString(scAlbumName));
    Audio.SetGenre(q.AsString(scGenreName));
}
