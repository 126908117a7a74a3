/*
 * Builds the statement text the play list runs and walks its rows. Where turns the length and
 * extension filters into a WHERE clause that PlayListSQL, PlayListSongSQL and PlayListRowSQL
 * append to one fixed select. ReadPlayListRows prepares such a statement, rebuilds each row's file
 * name from its drive letter and path, and drops the rows that TExcludedPaths matches. FoldAnsi
 * folds both the entries and the file names, so the two sides of that test are folded the same
 * way.
 */
#include "library/UPlayListQuery.h"

#include "core/UCommon.h"
#include "library/SQLite.h"
#include "library/SqlDialect.h"
#include "library/UDBQuery.h"
#include "platform/CodePage.h"

namespace {

// Lower-cases the single-byte letters of ANSI text; the second byte of a double-byte
// character is left alone, since it may look like a letter without being one.
std::string FoldAnsi(const std::string& s, std::vector<bool>* starts) {
    std::string out = s;
    // starts gets one flag per byte, plus one more, and a flag is true only where a character
    // begins; Matches uses it to reject a hit that lands on a trailing byte.
    if (starts) starts->assign(s.size() + 1, false);
    for (size_t i = 0; i < s.size();) {
        size_t n = plat::CharLenAt(s, i);
        // A length of 0 is counted as one byte, so the loop always moves forward.
        if (n == 0) n = 1;
        if (starts) (*starts)[i] = true;
        if (n == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        i += n;
    }
    return out;
}

const char* const PlayListSelect =
    "SELECT Song.ID, Song.Title, Song.Path, Song.SongLen, [Song.Order], Song.IDArtist, Song.IDAlbum, "
    "Artist.Artist, Album.Album, Media.Letter FROM ((((Song INNER JOIN Artist ON Song.IDArtist = Artist.ID) "
    "INNER JOIN Album ON Song.IDAlbum = Album.ID) INNER JOIN Genre ON Song.Genre = Genre.ID) INNER JOIN "
    "Media ON Song.IDMedia = Media.ID)";

std::string Where(const TPlayListFilter& Filter) {
    // AudioLen is widened before the multiplication so that a large value cannot overflow;
    // AudioLen 10 gives " WHERE Song.SongLen > 10000".
    std::string sql = " WHERE Song.SongLen > " + std::to_string(static_cast<int64_t>(Filter.AudioLen) * 1000);
    const std::string ext = BuildExtFilter(Filter.Extensions);
    if (!ext.empty()) sql += " AND ( " + ext + " )";
    return sql;
}

void AssignText(std::string& to, std::string_view engineText) {
    // The engine's text is copied unchanged when the ANSI code page is UTF-8, and converted
    // otherwise.
    if (plat::AnsiCodePage() == plat::CP_UTF8)
        to.assign(engineText);
    else
        to = EngineTextToAnsi(engineText);
}

} // namespace

std::string BuildExtFilter(const std::vector<std::string>& Extensions) {
    std::string clause;
    for (size_t i = 0; i < Extensions.size(); ++i)
        clause += (i == 0 ? " Song.Path LIKE \"%." : " OR Song.Path LIKE \"%.") + Extensions[i] + "\"";
    return clause;
}

TExcludedPaths::TExcludedPaths(const std::vector<std::string>& Entries) {
    for (const std::string& e : Entries)
        if (!e.empty()) FNeedles.push_back(FoldAnsi(e, nullptr));
}

bool TExcludedPaths::Matches(const std::string& FileName) const {
    if (FNeedles.empty()) return false;
    std::vector<bool> starts;
    const std::string hay = FoldAnsi(FileName, &starts);
    for (const std::string& needle : FNeedles)
        for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
            if (starts[at]) return true;
    return false;
}

bool IsExcludedPath(const std::string& FileName, const std::vector<std::string>& ExcludedPaths) {
    return TExcludedPaths(ExcludedPaths).Matches(FileName);
}

std::string PlayListSQL(const TPlayListFilter& Filter) {
    return PlayListSelect + Where(Filter) + " Order by [Song.Order]";
}

std::string PlayListSongSQL(const TPlayListFilter& Filter, int32_t ID) {
    return PlayListSelect + Where(Filter) + " AND Song.ID = " + std::to_string(ID);
}

std::string PlayListRowSQL(const TPlayListFilter& Filter, int Offset) {
    // A negative Offset is clamped to 0, which is the first row.
    return PlayListSQL(Filter) + " LIMIT 1 OFFSET " + std::to_string(Offset < 0 ? 0 : Offset);
}

bool ReadPlayListRows(TSQLiteDatabase& Db, const std::string& SQL, const TExcludedPaths& Excluded,
                      const std::function<bool(const TPlayListRow&)>& Row) {
    try {
        TSQLiteStatement st = Db.Prepare(TranslateSQL(AnsiToEngineText(SQL)));
        TPlayListRow r;
        std::string path;
        while (st.Step()) {
            // Media.Letter counts from 0 for A: a letter of 2 gives "C", which is put before the
            // stored path.
            const int64_t letter = st.Int64(9);
            AssignText(path, st.Text(2));
            r.FileName.assign(1, static_cast<char>(65 + letter));
            r.FileName += path;
            // The file name is built and tested before the other columns are converted, so an
            // excluded row costs no further conversions.
            if (Excluded.Matches(r.FileName)) continue;
            r.ID = static_cast<int32_t>(st.Int64(0));
            AssignText(r.Title, st.Text(1));
            r.SongLen = static_cast<int32_t>(st.Int64(3));
            r.Order = static_cast<int32_t>(st.Int64(4));
            r.IDArtist = static_cast<int32_t>(st.Int64(5));
            r.IDAlbum = static_cast<int32_t>(st.Int64(6));
            AssignText(r.Artist, st.Text(7));
            AssignText(r.Album, st.Text(8));
            if (!Row(r)) break;
        }
        // The result is true even when Row stopped the walk early; only a thrown error gives
        // false.
        return true;
    } catch (const std::exception&) {
        WriteLog("FDB_ActiveSQL failed, SQL is: " + SQL);
        return false;
    }
}
