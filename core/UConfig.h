#pragma once
// All user settings, held in memory for the whole run: read from Quelora.ini
// when created, written back when destroyed.
#include "platform/Jpeg.h"

#include <cstdint>
#include <string>
#include <vector>

// Play-list column names; index i of ColumnVisible/ColumnWidth belongs to ColumnNames[i].
extern const char* const ColumnNames[5];

// Comma text: an item with a blank, comma or double quote is quoted, inner quotes doubled.
std::string ListToCommaText(const std::vector<std::string>& items);
std::vector<std::string> CommaTextToList(const std::string& text);

// Windows whose places are kept: main, play list, song information, settings.
inline constexpr const char* PlaceNames[4] = {"Main", "PlayList", "Information", "Config"};

class TConfig {
  public:
    std::string SkinPath;
    bool ColumnVisible[5] = {};
    int32_t ColumnWidth[5] = {};
    int32_t LastAudio = 0;
    int32_t Volume = 0;
    bool FirstScaned = false;
    bool AutoPlay = false;
    bool Notify = true; // a desktop notification when a song starts while the window is hidden
    int32_t RunCount = 0;
    int32_t SyncExpect = 1;
    uint32_t LyricDColor = 0; // 0x00BBGGRR
    uint32_t LyricHColor = 0;
    bool RepeatOne = false;
    plat::TJPEGImage NoAlbumImage;
    bool Shuffle = false;
    int32_t AudioLen = 10;
    std::vector<std::string> ExcludedPaths;
    std::vector<std::string> Extensions;
    float EQ[10] = {};
    // Code page of legacy 8-bit tag text ("auto" or a name of plat::TagCodePages());
    // loading it also sets it for the tag readers.
    std::string TagCodePage = "auto";
    // Where playing resumes: the song's ID (0 none) and the position in milliseconds.
    int32_t LastSongID = 0;
    int32_t LastPosition = 0;
    // Column order of the play list: field numbers left to right (empty: the fixed order).
    std::vector<int> ColumnOrder;
    // Window places, by PlaceNames: left, top, width, height (width 0: never saved).
    struct TPlace {
        int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    };
    static constexpr int PlaceCount = 4;
    TPlace Places[PlaceCount];

    // `fileName`: full path of the settings file. Reads it at once.
    explicit TConfig(std::string fileName);
    // Writes the file; a refused write is logged, never thrown out of a destructor.
    ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    const std::string& FileName() const { return FFileName; }
    void Load();
    // Raises plat::EIniFileException "Unable to write to <file>" when the file cannot be written.
    void Save();
    // Brings every value into the range the program can use (a hand-edited or damaged file):
    // done by Load and Save.
    void Clamp();
    // Counts a start: RunCount + 1, starting again at 1 instead of passing the largest value.
    int32_t CountRun();

    // Play-list columns used when the file has no [AllList] section (then also written by Save).
    static constexpr bool DefaultColumnVisible[5] = {true, true, true, true, true};
    static constexpr int32_t DefaultColumnWidth[5] = {150, 90, 90, 50, 200};

  private:
    std::string FFileName;
    bool FWriteAllList = false;
};

extern TConfig* Config;

// Program initialisation and finalisation: the drive table from the settings file,
// then Config and AudioEvents; freed in reverse order (destroying Config writes the file).
void CreateGlobals();
void FreeGlobals();
