/*
 * Keeps the play list as compact entries, each pointing into a text block for its title and file
 * name and naming its artist and album by index into one shared name table. Append takes over a
 * prebuilt batch's block and remaps its name indices through Intern; the other ways of adding make
 * one block per entry. Audio caches one full record, which Drop discards along with its entry.
 */
#include "playback/UPlayList.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UDB.h"
#include "metadata/UFactory.h"
#include "platform/CodePage.h"

#include <cstring>

namespace {

// Texts over 0xFFFF bytes are cut to the prefix length SafePrefixLen gives, so the length always
// fits 16 bits.
uint16_t TextLen(std::string_view s) {
    return static_cast<uint16_t>(s.size() > 0xFFFF ? plat::SafePrefixLen(s, 0xFFFF) : s.size());
}

// Title and file name, each after its 16-bit length (kept whole up to 64 KB).
void PutTexts(std::string& to, std::string_view title, std::string_view fileName) {
    for (std::string_view s : {title, fileName}) {
        const uint16_t n = TextLen(s);
        char len[2];
        // The length is in host byte order, as TextAt reads it back; title "Hi" and file "a.mp3"
        // take 2+2+2+5 = 11 bytes.
        std::memcpy(len, &n, 2);
        to.append(len, 2);
        to.append(s.data(), n);
    }
}

// The file name follows the title's length field and bytes; a null block yields empty views for
// both.
std::string_view TextAt(const char* p, int which) {
    if (!p) return {};
    uint16_t n;
    std::memcpy(&n, p, 2);
    if (which == 0) return {p + 2, n};
    p += 2 + n;
    std::memcpy(&n, p, 2);
    return {p + 2, n};
}

} // namespace

void TPlayListAudio::Assign(const TAudio& Source) {
    TAudio::Assign(Source);
    // Only another play-list record supplies Order; any other source leaves this record's Order
    // unchanged.
    if (auto* other = dynamic_cast<const TPlayListAudio*>(&Source)) Order = other->Order;
}

std::string_view TPlayListEntry::Title() const {
    return TextAt(Texts, 0);
}

std::string_view TPlayListEntry::FileName() const {
    return TextAt(Texts, 1);
}

// ---- batches ----

void TPlayListBatchBuilder::Add(const TPlayListRow& Row) {
    auto name = [this](std::unordered_map<int32_t, uint32_t>& ids, int32_t id, const std::string& text) {
        // The first text seen for an ID is kept for every later row with that ID. Artists and
        // albums have separate ID maps but share FNames, so artist 5 and album 5 get two names.
        auto [it, added] = ids.try_emplace(id, static_cast<uint32_t>(FNames.size()));
        if (added) FNames.push_back(text);
        return it->second;
    };
    TPlayListEntry e;
    e.ID = Row.ID;
    e.SongLen = Row.SongLen;
    e.Order = Row.Order;
    e.Artist = name(FArtists, Row.IDArtist, Row.Artist);
    e.Album = name(FAlbums, Row.IDAlbum, Row.Album);
    // An offset rather than a pointer, because FTexts may reallocate while it grows; Take resolves
    // it.
    FOffsets.push_back(FTexts.size());
    PutTexts(FTexts, Row.Title, Row.FileName);
    FEntries.push_back(e);
}

TPlayListBatch TPlayListBatchBuilder::Take() {
    TPlayListBatch b;
    b.Texts = std::make_unique<char[]>(FTexts.size() + 1);
    std::memcpy(b.Texts.get(), FTexts.data(), FTexts.size());
    // The new block keeps its address when the batch is moved, so these pointers stay valid once
    // the list owns it.
    for (size_t i = 0; i < FEntries.size(); ++i)
        FEntries[i].Texts = b.Texts.get() + FOffsets[i];
    b.Entries = std::move(FEntries);
    b.Names = std::move(FNames);
    // Clearing leaves the moved-from members, and the rest, empty for the next batch.
    FEntries.clear();
    FNames.clear();
    FOffsets.clear();
    FTexts.clear();
    FArtists.clear();
    FAlbums.clear();
    return b;
}

// ---- the list ----

TPlayListFilter ConfigPlayListFilter() {
    TPlayListFilter f;
    if (!Config) return f;
    f.AudioLen = Config->AudioLen;
    f.Extensions = Config->Extensions;
    f.ExcludedPaths = Config->ExcludedPaths;
    return f;
}

TPlayList::TPlayList(int32_t AListID) : ListID(AListID), FFilter(ConfigPlayListFilter()) {}

TPlayList::~TPlayList() = default;

void TPlayList::Load() {
    // Only the whole-library list (-1) loads anything.
    if (ListID != -1) return;
    TPlayListBatchBuilder builder;
    ReadPlayListRows(LibraryDB().DBConn.Database(), PlayListSQL(FFilter),
                     TExcludedPaths(FFilter.ExcludedPaths), [&builder](const TPlayListRow& row) {
                         builder.Add(row);
                         return true;
                     });
    FEntries.reserve(FEntries.size() + builder.Count());
    Append(builder.Take());
}

uint32_t TPlayList::Intern(std::string_view Name) {
    auto it = FNameIndex.find(Name);
    if (it != FNameIndex.end()) return it->second;
    const auto id = static_cast<uint32_t>(FNames.size());
    FNames.emplace_back(Name);
    // The key views the stored copy, which the deque never moves, not Name, which may not outlive
    // the call.
    FNameIndex.emplace(std::string_view(FNames.back()), id);
    return id;
}

void TPlayList::Append(TPlayListBatch&& Batch) {
    if (Batch.Entries.empty()) return;
    // Maps each batch name index to a list name index, so a name is shared across all batches.
    std::vector<uint32_t> names(Batch.Names.size());
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = Intern(Batch.Names[i]);
    for (TPlayListEntry e : Batch.Entries) {
        e.Artist = names[e.Artist];
        e.Album = names[e.Album];
        FEntries.push_back(e);
    }
    FBlocks.push_back(std::move(Batch.Texts));
}

TPlayListEntry TPlayList::MakeEntry(const TPlayListRow& Row) {
    std::string texts;
    PutTexts(texts, Row.Title, Row.FileName);
    auto block = std::make_unique<char[]>(texts.size());
    std::memcpy(block.get(), texts.data(), texts.size());
    TPlayListEntry e;
    e.Texts = block.get();
    e.ID = Row.ID;
    e.SongLen = Row.SongLen;
    e.Order = Row.Order;
    e.Artist = Intern(Row.Artist);
    e.Album = Intern(Row.Album);
    FBlocks.push_back(std::move(block));
    return e;
}

std::string_view TPlayList::DisplayTitle(int i) const {
    const TPlayListEntry& e = Entry(i);
    std::string_view t = e.Title();
    // Bytes up to 0x20 are trimmed at both ends, so a title made only of such bytes counts as
    // blank.
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20)
        t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 0x20)
        t.remove_suffix(1);
    if (!t.empty()) return t;
    std::string_view f = e.FileName();
    // Whatever follows the last backslash, slash or colon: C:\Music\a.mp3 gives a.mp3, and a path
    // without a separator is returned whole.
    const size_t p = f.find_last_of("\\/:");
    return p == std::string_view::npos ? f : f.substr(p + 1);
}

std::unique_ptr<TPlayListAudio> TPlayList::MakeAudio(const TPlayListRow& Row) const {
    auto a = std::make_unique<TPlayListAudio>();
    a->SetID(Row.ID);
    // DB_GetAudio fills the record by ID; the row's own fields stand in only when it fails.
    if (!DB_GetAudio(*a)) {
        // The row went (a refresh removes it while it plays): the entry still names the song.
        a->SetFileName(Row.FileName);
        a->SetTitle(Row.Title);
        a->SetArtist(Row.Artist);
        a->SetAlbum(Row.Album);
        a->SongLen = Row.SongLen;
    }
    a->Order = Row.Order;
    a->ClearChanges();
    a->Tag = TFactory::CreatTag(*a);
    return a;
}

TPlayListAudio* TPlayList::Audio(int i) {
    if (i < 0 || i >= Count()) return nullptr;
    const TPlayListEntry& e = Entry(i);
    // Asking for another song replaces the cached record, so a pointer returned earlier then
    // points to a destroyed one.
    if (FRecord && FRecord->ID == e.ID) return FRecord.get();
    TPlayListRow row;
    row.ID = e.ID;
    row.SongLen = e.SongLen;
    row.Order = e.Order;
    row.Title = e.Title();
    row.FileName = e.FileName();
    row.Artist = Artist(i);
    row.Album = Album(i);
    FRecord = MakeAudio(row);
    return FRecord.get();
}

int TPlayList::FindIndex(int32_t ID) const {
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].ID == ID) return static_cast<int>(i);
    return -1;
}

bool TPlayList::Add(const TPlayListAudio& Song) {
    // The ID is the only test; the filters are not applied.
    if (FindIndex(Song.ID) != -1) return false;
    TPlayListRow row;
    row.ID = Song.ID;
    row.SongLen = Song.SongLen;
    row.Order = Song.Order;
    row.Title = Song.Title;
    row.FileName = Song.FileName;
    row.Artist = Song.Artist;
    row.Album = Song.Album;
    FEntries.push_back(MakeEntry(row));
    return true;
}

bool TPlayList::ReadFirst(const std::string& SQL, TPlayListRow& Row) {
    bool found = false;
    ReadPlayListRows(LibraryDB().DBConn.Database(), SQL, TExcludedPaths(FFilter.ExcludedPaths),
                     [&](const TPlayListRow& r) {
                         Row = r;
                         found = true;
                         // Returning false ends the read after one row.
                         return false;
                     });
    return found;
}

bool TPlayList::ReadListed(int32_t ID, TPlayListRow& Row) {
    // Lists other than -1 get false without a query.
    return ListID == -1 && ReadFirst(PlayListSongSQL(FFilter, ID), Row);
}

bool TPlayList::ReadRowAt(int Offset, TPlayListRow& Row) {
    return ListID == -1 && Offset >= 0 && ReadFirst(PlayListRowSQL(FFilter, Offset), Row);
}

void TPlayList::AppendRow(const TPlayListRow& Row) {
    FEntries.push_back(MakeEntry(Row));
}

void TPlayList::Replace(int i, const TPlayListRow& Row) {
    if (i >= 0 && i < Count()) FEntries[static_cast<size_t>(i)] = MakeEntry(Row);
}

bool TPlayList::AddFromLibrary(int32_t ID) {
    if (FindIndex(ID) != -1) return false;
    TPlayListRow row;
    if (!ReadListed(ID, row)) return false;
    AppendRow(row);
    return true;
}

void TPlayList::Remove(int32_t ID) {
    const int i = FindIndex(ID);
    if (i < 0) return;
    // What the library's delete needs: the row, and the names whose rows may go with it.
    TAudio gone;
    gone.ID = ID;
    // These are read before Drop, while i still names this entry.
    gone.Artist = std::string(Artist(i));
    gone.Album = std::string(Album(i));
    gone.Delete();
    Drop(i);
}

void TPlayList::Drop(int i) {
    if (i < 0 || i >= Count()) return;
    if (FRecord && FRecord->ID == Entry(i).ID) FRecord.reset();
    FEntries.erase(FEntries.begin() + i);
}

TPlayList::TRefreshResult TPlayList::Refresh(int32_t ID) {
    const int i = FindIndex(ID);
    // For an unlisted ID: rrAdded if the library row now passes the filters, else rrNotListed.
    if (i < 0) return AddFromLibrary(ID) ? rrAdded : rrNotListed;
    Audio(i)->Load();
    TPlayListRow row;
    if (!ReadListed(ID, row)) {
        Drop(i);
        return rrDropped;
    }
    Replace(i, row);
    return rrUpdated;
}

void TPlayList::Swap(int i, int j) {
    std::swap(FEntries[static_cast<size_t>(i)], FEntries[static_cast<size_t>(j)]);
}

void TPlayList::Reorder(const std::vector<int>& Order) {
    std::vector<TPlayListEntry> sorted;
    sorted.reserve(FEntries.size());
    // New position k takes the entry from old position Order[k]: Order {2,0,1} makes old entries
    // 2, 0, 1 the new 0, 1, 2.
    for (int k : Order)
        sorted.push_back(FEntries[static_cast<size_t>(k)]);
    FEntries.swap(sorted);
}
