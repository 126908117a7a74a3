#include "library/UAudio.h"

#include "core/UCommon.h"
#include "library/UDB.h"
#include "metadata/UFactory.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

TAudio::TAudio(const std::string& AFileName) {
    Reset();
    FileName = AFileName;
    MakeTag();
    Load();
}

TAudio::TAudio(int32_t AID) {
    Reset();
    ID = AID;
    Load();
    if (!Tag) MakeTag();
}

TAudio::TAudio() {
    // Nothing is applied: every field zero, empty or false.
    static_cast<TTagItem&>(*this) = TTagItem{};
    FileName.clear();
    Title.clear();
    Artist.clear();
    Album.clear();
    Author.clear();
    Genre.clear();
    Channel.clear();
    Comment.clear();
    Year = FileSize = SongLen = Rating = Bitrate = SampleRate = Original = Track = MaxSample = BPM = 0;
    VBR = false;
}

TAudio::~TAudio() = default;

void TAudio::Assign(const TAudio&) {}

void TAudio::MakeTag() {
    Tag = TFactory::CreatTag(*this);
}

void TAudio::Reset() {
    FileName.clear();
    ID = -1;
    OldAlbum.clear();
    OldArtist.clear();
    ClearTagItem();
    ClearChanges();
    DBState = asUnchanged;
}

void TAudio::ClearTagItem() {
    Title.clear();
    Artist.clear();
    Album.clear();
    Author.clear();
    Year = -1;
    Genre.clear();
    FileSize = -1;
    SongLen = -1;
    Rating = -1;
    Bitrate = -1;
    SampleRate = -1;
    Channel.clear();
    Original = -1;
    Track = -1;
    VBR = false;
    MaxSample = -1;
    BPM = -1;
    Comment.clear();
    LastPlayTime = -1.0;
    LastModifyTime = -1;
    AddTime = -1.0;
    OldFileName.clear();
}

bool TAudio::HasChanges() const {
    for (size_t i = 0; i < Changes.size(); ++i)
        if (i != static_cast<size_t>(acRating) && Changes[i]) return true;
    return false;
}

void TAudio::ClearChanges() {
    for (size_t i = 0; i < Changes.size(); ++i)
        if (i != static_cast<size_t>(acRating)) Changes[i] = false;
}

void TAudio::Load() {
    ClearTagItem();
    if (DB_GetAudio(*this)) {
        ClearChanges();
        UpdateExist();
        if (FIfLatestDB()) return;
        if (!Tag) MakeTag();
        // The reader's fallbacks (ID3v1 filling what ID3v2 left empty, the year and
        // track rules) expect the defaults, not the values of the old row.
        Title.clear();
        Artist.clear();
        Album.clear();
        Author.clear();
        Year = -1;
        Genre.clear();
        FileSize = -1;
        SongLen = -1;
        Bitrate = -1;
        SampleRate = -1;
        Channel.clear();
        Track = -1;
        Comment.clear();
        if (Tag) Tag->Read(*this);
        LastModifyTime = plat::FileAge(FileName);
        DB_UpdateAudio(*this);
        DBState = asUpdated;
        return;
    }
    if (!FileName.empty() && plat::FileAge(FileName) != -1) {
        DBState = asNew;
        if (Tag) Tag->Read(*this);
        LastModifyTime = plat::FileAge(FileName);
        // A file gone between the check and the insert adds nothing: nothing to announce.
        if (!DB_AddAudio(*this)) DBState = asUnchanged;
        ClearChanges();
    }
}

void TAudio::Commit() {
    if (!HasChanges()) return;
    // The tag first, through the reader still bound to the file's present name: a
    // failed write (ETagWriteError) leaves here with the file, its name and the row
    // as they were.
    bool wroteTag = false;
    if (Tag && Tag->NeedsWrite(Changes)) {
        // A format whose tags are read but not written keeps its file as it is.
        const std::string refusal = Tag->WriteRefusal();
        if (refusal.empty()) {
            Tag->Write(*this);
            wroteTag = true;
        } else {
            WriteLog("[TAudio.Commit] " + refusal);
        }
    }
    if (Changes[acFileName]) {
        if (!OldFileName.empty() && OldFileName != FileName) {
            // A rename never replaces a file that is already there; when the file cannot
            // move, the record (and so its row) keeps the name the file really has.
            bool taken = plat::FileExists(FileName) || plat::DirectoryExists(FileName);
            if (!taken && plat::RenameFile(OldFileName, FileName)) {
                MakeTag(); // the reader is bound to the file's name
            } else {
                WriteLog("TAudio.Commit: " + OldFileName + " was not renamed to " + FileName +
                         (taken ? ": that name already exists." : "."));
                FileName = OldFileName;
            }
        }
        OldFileName.clear();
    }
    if (wroteTag) {
        int32_t age = plat::FileAge(FileName);
        if (age != -1) SetLastModifyTime(age);
    }
    DB_UpdateAudio(*this);
    ClearChanges();
}

void TAudio::Delete() {
    DB_DeleteAudio(*this);
}

bool TAudio::FIfLatestDB() {
    int32_t age = plat::FileAge(FileName);
    if (age == -1) {
        WriteLog("TAudio.FIfLatestDB: " + FileName + "is not exist.");
        return true;
    }
    return age == LastModifyTime;
}

std::string TAudio::DisplayTitle() const {
    std::string t = plat::Trim(Title);
    if (!t.empty()) return t;
    auto p = FileName.find_last_of("\\/:");
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

void TAudio::UpdateExist() {
    DB_SetExist(ID, plat::FileExists(FileName) ? 1 : 0);
}

void TAudio::SetFileName(const std::string& v) {
    if (v != FileName) OldFileName = FileName;
    Change(FileName, v, acFileName);
}

void TAudio::SetTitle(const std::string& v) {
    Change(Title, v, acTitle);
}

void TAudio::SetArtist(const std::string& v) {
    if (v != Artist) OldArtist = Artist;
    Change(Artist, v, acArtist);
}

void TAudio::SetAlbum(const std::string& v) {
    if (v != Album) OldAlbum = Album;
    Change(Album, v, acAlbum);
}

void TAudio::SetAuthor(const std::string& v) {
    Change(Author, v, acAuthor);
}

void TAudio::SetYear(int32_t v) {
    Change(Year, v, acYear);
}

void TAudio::SetGenre(const std::string& v) {
    Change(Genre, v, acGenre);
}

void TAudio::SetRating(int32_t v) {
    Change(Rating, v, acRating);
}

void TAudio::SetOriginal(int32_t v) {
    Change(Original, v, acOriginal);
}

void TAudio::SetTrack(int32_t v) {
    Change(Track, v, acTrack);
}

void TAudio::SetBPM(int32_t v) {
    Change(BPM, v, acBPM);
}

void TAudio::SetPlayCount(int32_t v) {
    Change(PlayCount, v, acPlayCount);
}

void TAudio::SetLastPlayTime(double v) {
    Change(LastPlayTime, v, acLastPlayTime);
}

void TAudio::SetLastModifyTime(int32_t v) {
    LastModifyTime = v;
    Changes[acLastModifyTime] = true;
}

void TAudio::SetAddTime(double v) {
    AddTime = v;
}

void TAudio::SetID(int32_t v) {
    Change(ID, v, acID);
}
