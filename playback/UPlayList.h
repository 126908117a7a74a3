#pragma once
// The play list: the library songs the player can play, in play order. It keeps one
// compact entry per song (IDs, length, sort key, and the texts it shows and sorts by,
// artist and album names shared between entries); a full song record is built only for
// the song that plays or is shown. Loaded from the library with three filters (minimum
// length, extensions, excluded folders), either at once (Load) or in batches handed over
// by the loader thread (Append, see UPlayListLoader.h); later library changes arrive by
// song ID and pass the same filters.
//
// Threading: GUI thread only (it reads the library and the settings). Batches are built
// on the loader thread but merged here.
#include "library/UAudio.h"
#include "library/UPlayListQuery.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TPlayListAudio : public TAudio {
  public:
    using TAudio::TAudio;
    // The Order column as loaded; 0 for entries made in other ways.
    int32_t Order = 0;
    void Assign(const TAudio& Source) override;
};

// One song of the list. Its texts live in a block the list owns.
struct TPlayListEntry {
    const char* Texts = nullptr; // title, then file name, each after its 16-bit length
    int32_t ID = -1;
    int32_t SongLen = 0;
    int32_t Order = 0;
    uint32_t Artist = 0; // index of the name in the list's (or a batch's) name table
    uint32_t Album = 0;
    std::string_view Title() const;
    std::string_view FileName() const;
};

// Entries made off the GUI thread, with their own text block and name table.
struct TPlayListBatch {
    std::vector<TPlayListEntry> Entries;
    std::vector<std::string> Names;
    std::unique_ptr<char[]> Texts;
};

// Builds batches from play-list rows; one name per artist or album ID, per batch.
class TPlayListBatchBuilder {
  public:
    void Add(const TPlayListRow& Row);
    size_t Count() const { return FEntries.size(); }
    TPlayListBatch Take();

  private:
    std::vector<TPlayListEntry> FEntries;
    std::vector<size_t> FOffsets;
    std::string FTexts;
    std::vector<std::string> FNames;
    std::unordered_map<int32_t, uint32_t> FArtists, FAlbums;
};

class TPlayList {
  public:
    explicit TPlayList(int32_t ListID);
    ~TPlayList();
    TPlayList(const TPlayList&) = delete;
    TPlayList& operator=(const TPlayList&) = delete;

    // The filters in use: Config's at creation.
    const TPlayListFilter& Filter() const { return FFilter; }
    void SetFilter(TPlayListFilter Filter) { FFilter = std::move(Filter); }

    // Reads the whole list at once on the library's connection (only the whole-library list, -1).
    void Load();
    // Appends a batch the loader made, in its order.
    void Append(TPlayListBatch&& Batch);

    int Count() const { return static_cast<int>(FEntries.size()); }
    const TPlayListEntry& Entry(int i) const { return FEntries[static_cast<size_t>(i)]; }
    std::string_view Artist(int i) const { return FNames[Entry(i).Artist]; }
    std::string_view Album(int i) const { return FNames[Entry(i).Album]; }
    // The title, or the file's name when the title is blank.
    std::string_view DisplayTitle(int i) const;
    // The full record of entry i, read from the library (the entry's own fields when its
    // row is gone). One record is kept: it stays valid until a record for another song is
    // asked for or the list changes that song.
    TPlayListAudio* Audio(int i);

    // Position of the first entry with this ID, or -1.
    int FindIndex(int32_t ID) const;
    // Appends an entry made from the record unless its ID is already listed (no filter).
    bool Add(const TPlayListAudio& Song);
    // Appends the library's song when it passes the filters and is not listed yet.
    bool AddFromLibrary(int32_t ID);
    // The song's play-list row when it passes the filters (read on the library's connection).
    bool ReadListed(int32_t ID, TPlayListRow& Row);
    // The row at Offset of the whole list, read by itself; false past the end.
    bool ReadRowAt(int Offset, TPlayListRow& Row);
    void AppendRow(const TPlayListRow& Row);
    void Replace(int i, const TPlayListRow& Row);
    // A full record for a row that is not (yet) an entry.
    std::unique_ptr<TPlayListAudio> MakeAudio(const TPlayListRow& Row) const;
    // Gives back the spare room of a list loaded in batches.
    void Compact() { FEntries.shrink_to_fit(); }
    // Deletes the song from the library and drops its entry.
    void Remove(int32_t ID);
    // Drops the entry at i; the library keeps the song.
    void Drop(int i);
    enum TRefreshResult { rrNotListed, rrUpdated, rrDropped, rrAdded };
    // Brings the song up to date with the library and its file (the record's Load); an
    // entry that no longer passes the filters is dropped, a song that now passes is added.
    TRefreshResult Refresh(int32_t ID);

    void Swap(int i, int j);
    // Puts the entries in this order: Order[k] is the old position of the new k-th entry.
    void Reorder(const std::vector<int>& Order);

    int32_t ListID;

  private:
    TPlayListEntry MakeEntry(const TPlayListRow& Row);
    uint32_t Intern(std::string_view Name);
    bool ReadFirst(const std::string& SQL, TPlayListRow& Row);

    TPlayListFilter FFilter;
    std::vector<TPlayListEntry> FEntries;
    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::deque<std::string> FNames; // never moves its strings, so the index can view them
    std::unordered_map<std::string_view, uint32_t> FNameIndex;
    std::unique_ptr<TPlayListAudio> FRecord;
};

// The filters of the settings (Config).
TPlayListFilter ConfigPlayListFilter();
