#include "playback/UPlayList.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UDB.h"
#include "metadata/UFactory.h"
#include "platform/CodePage.h"

namespace {

// Lower-cases the single-byte letters of ANSI text; the second byte of a double-byte
// character is left alone, since it may look like a letter without being one.
std::string FoldAnsi(const std::string& s, std::vector<bool>* starts) {
    std::string out = s;
    if (starts) starts->assign(s.size() + 1, false);
    for (size_t i = 0; i < s.size();) {
        size_t n = plat::CharLenAt(s, i);
        if (n == 0) n = 1;
        if (starts) (*starts)[i] = true;
        if (n == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        i += n;
    }
    return out;
}

} // namespace

void TPlayListAudio::Assign(const TAudio& Source) {
    TAudio::Assign(Source);
    if (auto* other = dynamic_cast<const TPlayListAudio*>(&Source)) Order = other->Order;
}

std::string BuildExtFilter() {
    std::string clause;
    for (size_t i = 0; i < Config->Extensions.size(); ++i)
        clause +=
            (i == 0 ? " Song.Path LIKE \"%." : " OR Song.Path LIKE \"%.") + Config->Extensions[i] + "\"";
    return clause;
}

bool IsExcludedPath(const std::string& FileName) {
    std::vector<bool> starts;
    const std::string hay = FoldAnsi(FileName, &starts);
    for (const std::string& entry : Config->ExcludedPaths) {
        if (entry.empty()) continue;
        const std::string needle = FoldAnsi(entry, nullptr);
        // A match must begin on a character, not inside a double-byte one.
        for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
            if (starts[at]) return true;
    }
    return false;
}

std::string PlayListSQL() {
    std::string sql = "SELECT Song.*, Artist.Artist, Album.Album, Genre.Name, Media.Letter FROM ((((Song "
                      "INNER JOIN Artist ON "
                      "Song.IDArtist = Artist.ID) INNER JOIN Album ON Song.IDAlbum = Album.ID) INNER JOIN "
                      "Genre ON Song.Genre = "
                      "Genre.ID) INNER JOIN Media ON Song.IDMedia = Media.ID)";
    sql += " WHERE Song.SongLen > " + std::to_string(static_cast<int64_t>(Config->AudioLen) * 1000);
    const std::string ext = BuildExtFilter();
    if (!ext.empty()) sql += " AND ( " + ext + " )";
    sql += " Order by [Song.Order]";
    return sql;
}

TPlayList::TPlayList(int32_t AListID) : ListID(AListID) {}

TPlayList::~TPlayList() {
    while (!Items.empty())
        Items.pop_back();
}

void TPlayList::LoadFromDB(TPlayListItems& Target) {
    if (ListID != -1) return;
    TQuery& q = LibraryDB().QueryAllSearch;
    FDB_ActiveSQL(PlayListSQL(), q);
    if (!q.Active()) return; // logged by the runner; the list stays as it was
    try {
        for (q.First(); !q.Eof(); q.Next()) {
            std::string fileName = std::string(1, static_cast<char>(65 + q.AsInteger(30))) + q.AsString(5);
            if (IsExcludedPath(fileName)) continue;
            auto a = std::make_unique<TPlayListAudio>();
            a->SetID(q.AsInteger(0));
            a->SetFileName(fileName);
            a->SetTitle(q.AsString(4));
            a->SetArtist(q.AsString(27));
            a->SetAlbum(q.AsString(28));
            a->SetAuthor(q.AsString(6));
            a->SetYear(q.AsInteger(7));
            a->SetGenre(q.AsString(29));
            a->FileSize = q.AsInteger(9);
            a->SongLen = q.AsInteger(10);
            a->SetRating(q.AsInteger(11));
            a->Bitrate = q.AsInteger(12);
            a->SampleRate = q.AsInteger(13);
            a->Channel = q.AsString(14);
            a->SetOriginal(q.AsInteger(16));
            a->SetTrack(q.AsInteger(17));
            a->SetBPM(q.AsInteger(20));
            a->SetPlayCount(q.AsInteger(21));
            a->SetLastPlayTime(q.AsFloat(22));
            a->SetLastModifyTime(q.AsInteger(23));
            a->SetAddTime(q.AsFloat(24));
            a->Order = q.AsInteger(26);
            a->ClearChanges();
            a->Tag.reset(TFactory::CreatTag(*a));
            std::string text = a->Title;
            Target.push_back(TPlayListItem{std::move(text), std::move(a)});
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("TPlayList.LoadFromDB: ") + e.what());
    }
    // The whole library's rows are in the entries now: release the query's copy of them
    // (Close would keep its buffers' capacity for a next statement that never comes).
    q = TQuery(LibraryDB().DBConn, q.Name());
}

int TPlayList::FindIndex(int32_t ID) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Audio && Items[i].Audio->ID == ID) return static_cast<int>(i);
    return -1;
}

bool TPlayList::Add(std::unique_ptr<TPlayListAudio> Entry) {
    if (!Entry || FindIndex(Entry->ID) != -1) return false;
    std::string text = Entry->DisplayTitle();
    Items.push_back(TPlayListItem{std::move(text), std::move(Entry)});
    return true;
}

void TPlayList::Remove(int32_t ID) {
    int i = FindIndex(ID);
    if (i < 0) return;
    Items[static_cast<size_t>(i)].Audio->Delete();
    Items.erase(Items.begin() + i);
}

void TPlayList::Refresh(int32_t ID) {
    int i = FindIndex(ID);
    if (i >= 0) Items[static_cast<size_t>(i)].Audio->Load();
}
