/*
 * Reads and writes the player's settings in an INI file and owns the two globals the rest of the
 * program uses. CreateGlobals makes Config, whose constructor loads at once. FreeGlobals deletes
 * it, and the destructor saves, so the settings reach disk at shutdown. Load reads each key with a
 * default and checks the lists and window places, then Clamp puts every number in range. Save
 * clamps again and gathers all keys into one file write. Lists travel as comma text:
 * CommaTextToList reads back the items ListToCommaText writes.
 */
#include "core/UConfig.h"

#include "core/AudioTypes.h"
#include "core/UCommon.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The order of the five play-list columns. The [AllList] keys are these names after "v" (visible)
// and "n" (width).
const char* const ColumnNames[5] = {"Title", "Artist", "Album", "Length", "Filename"};

// Null outside the span from CreateGlobals to FreeGlobals.
TConfig* Config = nullptr;

namespace {
const char* const kConfig = "CONFIG";
const char* const kFilter = "FILTER";
const char* const kAllList = "AllList";
const char* const kPosition = "Position";
const char* const kEQ = "EQ";

bool needsQuotes(const std::string& s) {
    // An empty item is quoted, because a list of one empty item would otherwise be written as
    // empty text and read back as no items.
    if (s.empty()) return true;
    // Any byte up to the space (blanks and control bytes), a comma or a quote needs quotes, since
    // the reader ends an unquoted item at a blank or a comma.
    for (unsigned char c : s)
        if (c <= ' ' || c == ',' || c == '"') return true;
    return false;
}

bool HasKey(const plat::TIniFile& ini, const char* section, const char* key) {
    // Keys compare case-insensitively (ASCII only), so "ext" and "EXT" both count as the Ext key.
    for (const auto& k : ini.ReadSection(section))
        if (plat::LowerAscii(k) == plat::LowerAscii(key)) return true;
    return false;
}
} // namespace

// Example: {"a b", "c", "x"y"} gives ""a b",c,"x""y"", with each quote inside a quoted item
// doubled.
std::string ListToCommaText(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        const std::string& s = items[i];
        if (!needsQuotes(s)) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// Unquoted items end at a comma or a blank, so unquoted "a b" reads as two items, and blanks
// around items are dropped. Example: " a , "b,c" ," gives {"a", "b,c", ""}, and "a,,b" gives {"a",
// "", "b"}. Empty or all-blank text gives no items.
std::vector<std::string> CommaTextToList(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0, n = text.size();
    auto isBlank = [&](size_t k) { return static_cast<unsigned char>(text[k]) <= ' '; };
    while (i < n && isBlank(i))
        ++i;
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    // Two quotes in a row inside quotes stand for one quote, and a lone quote
                    // closes the item. An unclosed quote runs to the end of the text.
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && !isBlank(i))
                item += text[i++];
        }
        out.push_back(item);
        while (i < n && isBlank(i))
            ++i;
        if (i < n && text[i] == ',') {
            ++i;
            while (i < n && isBlank(i))
                ++i;
            if (i == n) out.emplace_back(); // a trailing comma ends in an empty item
        }
    }
    return out;
}

TConfig::TConfig(std::string fileName) : FFileName(std::move(fileName)) {
    Load();
}

TConfig::~TConfig() {
    try {
        // Settings reach the file when FreeGlobals deletes Config. The exception is caught here
        // because it must not leave a destructor.
        Save();
    } catch (const std::exception& e) {
        // The settings of this run are lost, the file on disk is intact; say so where it can be seen.
        WriteLog(std::string("TConfig.Save: ") + e.what());
        std::fprintf(stderr, "Quelora: %s\n", e.what());
    }
}

void TConfig::Load() {
    // A missing picture is logged, and loading goes on.
    std::string jpeg = DataPath() + "Images\\NoAlbum.jpg";
    if (!NoAlbumImage.LoadFromFile(jpeg))
        WriteLog("TConfig.Load: no fallback album picture " + jpeg + ": " + NoAlbumImage.Error());

    // Each read names the default used when the key is absent.
    plat::TIniFile ini(FFileName);
    SkinPath = ini.ReadString(kConfig, "SkinPath", "");
    LastAudio = ini.ReadInteger(kConfig, "LastAudio", 0);
    Volume = ini.ReadInteger(kConfig, "Volume", 0);
    FirstScaned = ini.ReadBool(kConfig, "FirstScaned", false);
    AutoPlay = ini.ReadBool(kConfig, "AutoPlay", false);
    Notify = ini.ReadBool(kConfig, "Notify", true);
    RunCount = ini.ReadInteger(kConfig, "RunCount", 0);
    // The refresh takes RunCount modulo SyncExpect: a missing or hand-edited value below 1 means every start.
    SyncExpect = std::max(1, ini.ReadInteger(kConfig, "SyncExpect", 0));
    LyricDColor = static_cast<uint32_t>(ini.ReadInteger(kConfig, "LyricDColor", 0));
    LyricHColor = static_cast<uint32_t>(ini.ReadInteger(kConfig, "LyricHColor", 0));
    RepeatOne = ini.ReadBool(kConfig, "RepeatOne", false);
    Shuffle = ini.ReadBool(kConfig, "Shuffle", false);
    // An unknown name (a hand edit, a newer version's code page) reads as "auto".
    plat::SetTagCodePage(ini.ReadString(kConfig, "TagCodePage", "auto"));
    // Reading the code page back stores in TagCodePage the name now in effect, not the text in the
    // file, and Save writes that name.
    TagCodePage = plat::TagCodePage();
    AudioLen = ini.ReadInteger(kFilter, "AudioLen", 10);
    ExcludedPaths = CommaTextToList(ini.ReadString(kFilter, "Path", ""));
    // A settings file without an Ext key (a new one) lists every type the player reads;
    // an Ext the user left, even an empty one, stays as it is.
    if (HasKey(ini, kFilter, "Ext"))
        Extensions = CommaTextToList(ini.ReadString(kFilter, "Ext", ""));
    else
        Extensions.assign(kAudioExtensions.begin(), kAudioExtensions.end());
    // Without the section the play list would have no column for ever: it gets the defaults back.
    FWriteAllList = !ini.SectionExists(kAllList);
    for (int i = 0; i < 5; ++i) {
        ColumnVisible[i] = FWriteAllList ? DefaultColumnVisible[i]
                                         : ini.ReadBool(kAllList, std::string("v") + ColumnNames[i], false);
        ColumnWidth[i] = FWriteAllList ? DefaultColumnWidth[i]
                                       : ini.ReadInteger(kAllList, std::string("n") + ColumnNames[i], 0);
    }
    for (int i = 0; i < 10; ++i)
        EQ[i] = static_cast<float>(ini.ReadFloat(kEQ, std::to_string(i), 0.0));
    LastSongID = ini.ReadInteger(kConfig, "LastSongID", 0);
    LastPosition = std::max(0, ini.ReadInteger(kConfig, "LastPosition", 0));
    ColumnOrder.clear();
    // Example: "2,0,2,7,x" gives {2, 0}; repeats, numbers outside 0..4 and non-numbers are
    // dropped.
    for (const std::string& f : CommaTextToList(ini.ReadString(kAllList, "Order", ""))) {
        int v = -1;
        if (plat::TIniFile::TryStrToInt(f, v) && v >= 0 && v < 5 &&
            std::find(ColumnOrder.begin(), ColumnOrder.end(), v) == ColumnOrder.end())
            ColumnOrder.push_back(v);
    }
    // Each place is "Left,Top,Width,Height". A value that is not exactly four integers leaves the
    // place as it was.
    for (int i = 0; i < PlaceCount; ++i) {
        const std::vector<std::string> v = CommaTextToList(ini.ReadString(kPosition, PlaceNames[i], ""));
        int n[4] = {};
        bool ok = v.size() == 4;
        for (size_t k = 0; ok && k < 4; ++k)
            ok = plat::TIniFile::TryStrToInt(v[k], n[k]);
        // Absurd sizes from a hand-edited file are dropped, not obeyed.
        if (ok && n[2] > 0 && n[3] > 0 && n[2] <= 20000 && n[3] <= 20000 && std::abs(n[0]) <= 100000 &&
            std::abs(n[1]) <= 100000)
            Places[i] = TPlace{n[0], n[1], n[2], n[3]};
    }
    // Clamp runs after every read, so even a hand-edited file yields numbers in range.
    Clamp();
}

void TConfig::Clamp() {
    LastAudio = std::max(0, LastAudio);
    Volume = std::clamp(Volume, 0, 255);
    RunCount = std::max(0, RunCount);
    SyncExpect = std::clamp(SyncExpect, 1, 50);
    // The colours keep only their low 24 bits.
    LyricDColor &= 0x00FFFFFFu;
    LyricHColor &= 0x00FFFFFFu;
    // The play list compares lengths in milliseconds as 32-bit numbers.
    AudioLen = std::clamp(AudioLen, INT32_MIN / 1000, INT32_MAX / 1000);
    for (int32_t& w : ColumnWidth)
        w = std::clamp(w, 0, 4000);
    for (float& g : EQ)
        g = std::isnan(g) ? 0.0f : std::clamp(g, -15.0f, 15.0f);
}

int32_t TConfig::CountRun() {
    // At INT32_MAX, or from a negative value, the count starts again at 1 instead of overflowing.
    RunCount = RunCount >= INT32_MAX || RunCount < 0 ? 1 : RunCount + 1;
    return RunCount;
}

void TConfig::Save() {
    // Clamping first keeps any out-of-range value held in memory from reaching the file.
    Clamp();
    plat::TIniFile ini(FFileName);
    ini.BeginUpdate(); // one write of the file, not one per key
    ini.WriteInteger(kConfig, "LastAudio", LastAudio);
    ini.WriteInteger(kConfig, "Volume", Volume);
    ini.WriteBool(kConfig, "FirstScaned", FirstScaned);
    ini.WriteBool(kConfig, "AutoPlay", AutoPlay);
    ini.WriteBool(kConfig, "Notify", Notify);
    ini.WriteInteger(kConfig, "RunCount", RunCount);
    ini.WriteInteger(kConfig, "SyncExpect", SyncExpect);
    ini.WriteInteger(kConfig, "LyricDColor", static_cast<int32_t>(LyricDColor));
    ini.WriteInteger(kConfig, "LyricHColor", static_cast<int32_t>(LyricHColor));
    ini.WriteBool(kConfig, "RepeatOne", RepeatOne);
    ini.WriteBool(kConfig, "Shuffle", Shuffle);
    ini.WriteString(kConfig, "TagCodePage", TagCodePage);
    ini.WriteInteger(kFilter, "AudioLen", AudioLen);
    ini.WriteString(kFilter, "Path", ListToCommaText(ExcludedPaths));
    ini.WriteString(kFilter, "Ext", ListToCommaText(Extensions));
    for (int i = 0; i < 10; ++i)
        ini.WriteFloat(kEQ, std::to_string(i), EQ[i]);
    // Visibility is written only by the save after a Load that found no [AllList] section. The
    // flag is cleared at the end of Save, so later saves leave those keys as the file has them.
    if (FWriteAllList) {
        for (int i = 0; i < 5; ++i) {
            ini.WriteBool(kAllList, std::string("v") + ColumnNames[i], ColumnVisible[i]);
            ini.WriteInteger(kAllList, std::string("n") + ColumnNames[i], ColumnWidth[i]);
        }
    }
    ini.WriteInteger(kConfig, "LastSongID", LastSongID);
    ini.WriteInteger(kConfig, "LastPosition", LastPosition);
    // A width of 0 is not written, so the file keeps its earlier width for that column.
    for (int i = 0; i < 5; ++i)
        if (ColumnWidth[i] > 0) ini.WriteInteger(kAllList, std::string("n") + ColumnNames[i], ColumnWidth[i]);
    // An empty order writes no key, so the file keeps any earlier order.
    if (!ColumnOrder.empty()) {
        std::vector<std::string> order;
        for (int f : ColumnOrder)
            order.push_back(std::to_string(f));
        ini.WriteString(kAllList, "Order", ListToCommaText(order));
    }
    // A place with Width 0 has never been set and is not written.
    for (int i = 0; i < PlaceCount; ++i)
        if (Places[i].Width > 0)
            ini.WriteString(kPosition, PlaceNames[i],
                            std::to_string(Places[i].Left) + "," + std::to_string(Places[i].Top) + "," +
                                std::to_string(Places[i].Width) + "," + std::to_string(Places[i].Height));
    // Nothing reaches disk before this call.
    ini.UpdateFile();
    FWriteAllList = false;
}

void CreateGlobals() {
    std::string ini = AppPath() + "Quelora.ini";
    plat::LoadDriveTable(plat::ToNativePath(ini));
    // The constructor reads the file at once, so Config holds the loaded settings as soon as it is
    // assigned.
    Config = new TConfig(ini);
    AudioEvents = new TAudioEventList();
}

void FreeGlobals() {
    // AudioEvents goes first, and deleting Config saves the settings. Both pointers are then
    // nulled, so a second FreeGlobals does nothing.
    delete AudioEvents;
    AudioEvents = nullptr;
    delete Config;
    Config = nullptr;
}
