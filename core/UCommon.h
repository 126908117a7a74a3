#pragma once
// Helpers many units share: the program's folder, the error log, the display
// form of a long path, docking of secondary windows, the fixed drives, the
// online state and the list of library-change handlers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The folder of the settings file, the library and the log, with a trailing separator:
// the program's own folder when it holds the program's data and may be written, else the
// user's data folder ($XDG_DATA_HOME/quelora, ~/.local/share/quelora). Tests may set it.
std::string AppPath();
void SetAppPath(const std::string& folder);
// The folder holding Skins/ and Images/: AppPath when they are there, else the program's
// folder, else <prefix>/share/quelora beside an installed binary.
std::string DataPath();

// Appends "[date time]message" to log.txt in AppPath. Serialised across threads;
// a log that cannot be written never stops the program.
void WriteLog(const std::string& message);
// The line WriteLog writes for `message` at the given Unix time (without the line end).
std::string FormatLogLine(const std::string& message, int64_t unixSeconds);

// Display form of a path, about `maxLen` bytes (ANSI); never splits a character.
std::string ShortenPath(const std::string& path, int maxLen);
// A program path as a person sees it (the drive's native folder, UTF-8 turned to ANSI),
// shortened with ShortenPath to about maxLen characters.
std::string ShownPath(const std::string& programPath, int maxLen);

struct TBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};
// Moves `w` so that one of its edges touches `main` when closer than `distance`. True when it moved.
bool SnapToMainWindow(TBounds& w, const TBounds& main, int distance);

// Appends the fixed drives C: to Z: ("C:", no backslash).
void GetFixedDrives(std::vector<std::string>& drives);

bool IsOnline();

// Change kinds of the library, as the song record's DBState.
using TAudioEvent = std::function<void(int32_t id, uint8_t kind)>;

class TAudioEventList {
  public:
    static constexpr int SlotCount = 10;
    // Stores the handler in the lowest empty slot and returns its number (1..10), or -1 when full.
    int Add(TAudioEvent handler);
    // Calls every occupied slot in order 1..10.
    void Notify(int32_t id, uint8_t kind) const;

  private:
    TAudioEvent FSlots[SlotCount];
};

extern TAudioEventList* AudioEvents;
