#include "app/UStartup.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/ULibraryScan.h"
#include "metadata/UTag.h"
#include "platform/Files.h"

TStartupHooks StartupHooks;

int RunFirstScanWithoutWindow() {
    TSilentScanHost host;
    TFirstScan scan(host);
    switch (scan.Start()) {
    case TFirstScan::fsDeclined:
        FinishFirstScan(); // the library is kept as it is
        return 0;
    case TFirstScan::fsFailed:
        return 0;
    case TFirstScan::fsStarted:
        break;
    }
    scan.WaitFor();
    // An interrupted walk adds nothing and leaves the first scan to the next start.
    if (scan.Completed()) FinishFirstScan();
    return static_cast<int>(scan.AddedCount());
}

bool RunStartupLibrary() {
    // Before anything reads or writes a song: what a killed tag write left behind.
    RecoverTagWrites(plat::ToNativePath(AppPath() + "TagWrites"));
    if (!Config->FirstScaned) {
        if (StartupHooks.ShowScanDisk)
            StartupHooks.ShowScanDisk();
        else
            RunFirstScanWithoutWindow();
        return false;
    }
    const int32_t runs = Config->CountRun();
    const int expect = std::max(1, Config->SyncExpect);
    return runs % expect == 0 && StartupHooks.StartLibraryRefresh;
}

bool StartStartupRefresh() {
    if (!StartupHooks.StartLibraryRefresh) return false;
    StartupHooks.StartLibraryRefresh();
    return true;
}
