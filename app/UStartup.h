#pragma once
// The library side of the main window's creation: the first scan while
// FirstScaned is false, otherwise counting the start and, every SyncExpect-th
// start, the library refresh. The windows that show them are plugged in by the
// entry code; without them the first scan runs silently.
#include <functional>

struct TStartupHooks {
    // Runs the first scan (modal window); when empty, RunFirstScanWithoutWindow.
    std::function<void()> ShowScanDisk;
    // Starts the start-up library refresh; may be empty (no refresh).
    std::function<void()> StartLibraryRefresh;
};

extern TStartupHooks StartupHooks;

// The first scan without a window (library/ULibraryScan.h): asks before emptying a
// library that has songs, searches the fixed drives, adds each audio file found and
// records FirstScaned (settings written at once), so that a fresh machine gets a
// library. Returns the number of files added.
int RunFirstScanWithoutWindow();

// The first scan, or the counted start: returns true when this start's library refresh is
// due, which StartStartupRefresh then starts (the main window starts it after its first
// paint: marking the songs takes time that grows with the library).
bool RunStartupLibrary();
bool StartStartupRefresh();
