#include "app/UStartup.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UAudio.h"
#include "library/UDB.h"
#include "library/USearch.h"
#include "metadata/UTag.h"
#include "platform/Files.h"

#include <string>
#include <vector>

TStartupHooks StartupHooks;

int RunFirstScanWithoutWindow() {
    DB_ClearLibrary();
    std::vector<std::string> files;
    auto thread = CreateSearchThread(0, [&files](const std::string& Path, bool IsFile, bool&, int32_t) {
        if (IsFile) files.push_back(Path);
    });
    thread->Resume();
    thread->WaitFor();
    if (!thread->Completed()) {
        WriteLog("Abnormally stop the fast searching!");
        return 0;
    }
    int added = 0;
    {
        TDBBatch batch;
        for (const std::string& f : files) {
            try {
                TAudio audio(f);
                audio.Commit();
                ++added;
            } catch (const std::exception&) {
                WriteLog("Error while adding audio to db, filename: " + f);
            }
        }
    }
    Config->FirstScaned = true;
    try {
        Config->Save();
    } catch (const std::exception& e) {
        WriteLog(std::string("RunFirstScanWithoutWindow: ") + e.what());
    }
    return added;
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
    Config->RunCount = Config->RunCount + 1;
    const int expect = std::max(1, Config->SyncExpect);
    if (Config->RunCount % expect != 0) return false;
    if (!StartupHooks.StartLibraryRefresh) return false;
    StartupHooks.StartLibraryRefresh();
    return true;
}
