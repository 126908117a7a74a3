#pragma once
// The play list's reading of the library: its three filters taken as values (minimum
// length, extensions, excluded folders), the statement that lists the songs passing the
// first two with only the columns a play-list entry keeps, and the walk over its result
// that applies the third.
//
// Threading: the statement texts and the excluded-folder test are plain functions of
// their arguments. ReadPlayListRows runs on whichever thread owns the connection it is
// given: the GUI thread with the library's connection, or the play-list loader with its
// own read-only one. It converts texts with the platform's code-page functions, which
// open their converter per call and so may run on two threads at once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TSQLiteDatabase;

struct TPlayListFilter {
    int32_t AudioLen = 10; // seconds; a song must be longer to be listed
    std::vector<std::string> Extensions;
    std::vector<std::string> ExcludedPaths;
};

// " Song.Path LIKE \"%.MP3\" OR Song.Path LIKE \"%.WAV\"" for {MP3, WAV}; empty for none.
std::string BuildExtFilter(const std::vector<std::string>& Extensions);

// The excluded-folder test with its entries folded once: true when an entry occurs
// anywhere in the file name, ignoring the case of single-byte letters, starting on a
// character (never inside a double-byte one). Empty entries never match.
class TExcludedPaths {
  public:
    explicit TExcludedPaths(const std::vector<std::string>& Entries);
    bool Matches(const std::string& FileName) const;
    bool Empty() const { return FNeedles.empty(); }

  private:
    std::vector<std::string> FNeedles;
};
bool IsExcludedPath(const std::string& FileName, const std::vector<std::string>& ExcludedPaths);

// The play list's statement (the library's dialect): songs longer than AudioLen with a
// listed extension, joined to their artist, album, genre and media rows, in Order.
std::string PlayListSQL(const TPlayListFilter& Filter);
// The same for one song: it has a row when that song passes the length and extension filters.
std::string PlayListSongSQL(const TPlayListFilter& Filter, int32_t ID);
// The same limited to the row at Offset of the whole list (0 first).
std::string PlayListRowSQL(const TPlayListFilter& Filter, int Offset);

// What a play-list row holds. Texts are ANSI; FileName has its drive letter.
struct TPlayListRow {
    int32_t ID = -1;
    int32_t SongLen = 0;
    int32_t Order = 0;
    int32_t IDArtist = -1;
    int32_t IDAlbum = -1;
    std::string Title;
    std::string FileName;
    std::string Artist;
    std::string Album;
};

// Runs one of the statements above on Db and calls Row for each row that passes the
// excluded-folder test, in the statement's order; Row returns false to stop early (the
// row objects are reused between calls). A failing statement is logged as the library's
// statement runner logs it ("FDB_ActiveSQL failed, SQL is: " + statement) and gives false.
bool ReadPlayListRows(TSQLiteDatabase& Db, const std::string& SQL, const TExcludedPaths& Excluded,
                      const std::function<bool(const TPlayListRow&)>& Row);
