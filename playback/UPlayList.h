#pragma once
// The play list: the library songs the player can play, in play order. Loaded once from
// the library with three filters (minimum length, extensions, excluded folders); later
// library changes arrive by song ID.
//
// Threading: GUI thread only (it reads the library and the settings).
#include "library/UAudio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPlayListAudio : public TAudio {
  public:
    using TAudio::TAudio;
    // The Order column as loaded; 0 for entries made in other ways.
    int32_t Order = 0;
    void Assign(const TAudio& Source) override;
};

// One entry of the list with its text (the title from the library, or the display title).
struct TPlayListItem {
    std::string Text;
    std::unique_ptr<TPlayListAudio> Audio;
};
using TPlayListItems = std::vector<TPlayListItem>;

class TPlayList {
  public:
    explicit TPlayList(int32_t ListID);
    // Frees the entries from the last to the first.
    ~TPlayList();
    TPlayList(const TPlayList&) = delete;
    TPlayList& operator=(const TPlayList&) = delete;

    void Load() { LoadFromDB(Items); }
    // Appends the library's songs that pass the filters (only for the whole-library list, -1).
    void LoadFromDB(TPlayListItems& Target);
    // Position of the first entry with this ID, or -1.
    int FindIndex(int32_t ID) const;
    // Appends the entry unless its ID is already listed; returns whether it was added.
    // A refused entry is freed here, so nothing leaks and the list keeps the entry it had.
    bool Add(std::unique_ptr<TPlayListAudio> Entry);
    // Deletes the song from the library and drops its entry.
    void Remove(int32_t ID);
    // Brings the entry up to date with the library and its file.
    void Refresh(int32_t ID);

    TPlayListItems Items;
    int32_t ListID;
};

// " Song.Path LIKE \"%.MP3\" OR Song.Path LIKE \"%.WAV\"" for Config.Extensions; empty for none.
std::string BuildExtFilter();
// True when an entry of Config.ExcludedPaths occurs anywhere in FileName, ignoring letter case.
bool IsExcludedPath(const std::string& FileName);
// The play list's statement for the current settings.
std::string PlayListSQL();
