#pragma once
// The song record: one song of the library in memory. The first block is the
// TTagItem its tag reader fills and writes; then the change flags, the reader,
// the library bookkeeping, the row's ID and the outcome of the last library
// operation (DBState).
//
// Threading: GUI thread only (records read files and run library statements).
#include "metadata/UTag.h"

#include <cstdint>
#include <memory>
#include <string>

enum TAudioDBState : uint8_t { asNew = 0, asDeleted = 1, asUpdated = 2, asUnchanged = 3 };

class TAudio : public TTagItem {
  public:
    // Create(FileName): finds or creates the library row of the file.
    explicit TAudio(const std::string& FileName);
    // Create(ID): loads the library row with that key.
    explicit TAudio(int32_t ID);
    // Create(): sets nothing; every field zero, empty or false (DBState reads asNew).
    TAudio();
    virtual ~TAudio();
    TAudio(const TAudio&) = delete;
    TAudio& operator=(const TAudio&) = delete;

    // Copies from another record; nothing in TAudio itself.
    virtual void Assign(const TAudio& Source);

    void Load();
    // Writes the changed fields into the file and the library. Throws ETagWriteError
    // when the file's tag cannot be written; the row and the change flags are then
    // left as they were, for the caller to show the error.
    void Commit();
    void Delete();
    bool FIfLatestDB();
    std::string DisplayTitle() const;
    void UpdateExist();
    bool HasChanges() const;
    void ClearChanges();
    void Reset();
    void ClearTagItem();

    void SetFileName(const std::string& v);
    void SetTitle(const std::string& v);
    void SetArtist(const std::string& v);
    void SetAlbum(const std::string& v);
    void SetAuthor(const std::string& v);
    void SetYear(int32_t v);
    void SetGenre(const std::string& v);
    void SetRating(int32_t v);
    void SetOriginal(int32_t v);
    void SetTrack(int32_t v);
    void SetBPM(int32_t v);
    void SetPlayCount(int32_t v);
    void SetLastPlayTime(double v);
    void SetLastModifyTime(int32_t v);
    void SetAddTime(double v);
    void SetID(int32_t v);

    TAudioChanges Changes{};
    std::unique_ptr<TTag> Tag;
    int32_t PlayCount = 0;
    double LastPlayTime = 0.0;
    int32_t LastModifyTime = 0;
    double AddTime = 0.0;
    int32_t ID = 0;
    std::string OldAlbum;
    std::string OldArtist;
    std::string OldFileName;
    TAudioDBState DBState = asNew;

  private:
    void MakeTag();
    // A setter's one rule: a new value is stored and flagged as changed; the same value changes nothing.
    template <class T> void Change(T& field, const T& v, size_t flag) {
        if (field == v) return;
        field = v;
        Changes[flag] = true;
    }
};
