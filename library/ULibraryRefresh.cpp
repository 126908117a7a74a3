#include "library/ULibraryRefresh.h"

#include "core/UCommon.h"
#include "library/UAudio.h"
#include "library/UDB.h"
#include "library/UDBStatement.h"
#include "library/ULibraryScan.h"
#include "library/USearch.h"
#include "platform/Drives.h"
#include "platform/Files.h"

#include <exception>
#include <vector>

TLibraryRefresh::~TLibraryRefresh() {
    Stop();
}

void TLibraryRefresh::Status(const std::string& text) const {
    if (OnStatus) OnStatus(text);
}

void TLibraryRefresh::GiveUp(const std::string& why) {
    FGaveUp = true;
    WriteLog("The library refresh stopped, no song removed: " + why);
    if (FRefreshThread) FRefreshThread->Terminate();
    Status(StatusLocked);
}

void TLibraryRefresh::StartLibraryRefresh() {
    if (FRefreshThread || FGaveUp) return; // once per run
    TDBWaitLimit wait(LibraryLockWaitMs);
    const uint64_t failed = DB_FailedStatements();
    DB_RegisterMedia();
    // Only the songs of the drives walked now are marked: a drive that is not there keeps its songs as they
    // are.
    std::vector<std::string> drives;
    GetFixedDrives(drives);
    std::vector<int32_t>& walked = FWalkedMedia;
    walked.clear();
    for (const std::string& d : drives) {
        std::string label;
        uint32_t serial = 0;
        if (!plat::GetVolumeInformation(d + "\\", label, serial)) {
            WriteLog("The drive " + d + " (" + plat::DisplayPath(d + "\\") +
                     ") is not there: its songs are kept as they are.");
            continue;
        }
        TDBStatement media("SELECT [ID] FROM [Media] WHERE SN = ?");
        const std::string sn = std::to_string(serial);
        if (media.Text(sn).Open() && media.HasRow()) walked.push_back(static_cast<int32_t>(media.ColInt(0)));
    }
    for (int32_t m : walked)
        TDBStatement("UPDATE [Song] SET [Exist] = 0 WHERE [IDMedia] = ?").Int(m).Exec();
    if (DB_FailedStatements() != failed) {
        GiveUp("the songs could not be marked.");
        return;
    }
    FRefreshThread =
        CreateSearchThread(0, [this](const std::string& Path, bool IsFile, bool& Stop, int32_t Percent) {
            OnRefreshFile(Path, IsFile, Stop, Percent);
        });
    FRefreshThread->OnTerminate = [this] { OnRefreshDone(); };
    FRefreshThread->Resume();
    Status(StatusStarted);
}

bool TLibraryRefresh::Rescan() {
    if (FStopping) return false;
    if (FRefreshThread && !FRefreshThread->Finished()) {
        Status(StatusStarted);
        return false;
    }
    // A refresh that gave up on a locked library may be asked again by the user.
    FRefreshThread.reset();
    FCompleted = false;
    FGaveUp = false;
    StartLibraryRefresh();
    return FRefreshThread != nullptr;
}

void TLibraryRefresh::Stop() {
    FStopping = true;
    if (FRefreshThread) {
        FRefreshThread->Terminate();
        FRefreshThread->WaitFor();
    }
}

uint8_t TLibraryRefresh::Refresh(const std::string& Path, int32_t& ID) {
    // Most files are unchanged: their row is found and marked present with two bound
    // statements. A new or changed file goes the way of TAudio(FileName).
    try {
        auto m = FMedia.find(Path.empty() ? '\0' : Path[0]);
        if (m == FMedia.end()) m = FMedia.emplace(Path.empty() ? '\0' : Path[0], DB_GetMediaID(Path)).first;
        TDBStatement find(
            "SELECT TOP 1 [Song].[ID], [Song].[LastModifyTime], [Song].[Path], [Media].[Letter] FROM "
            "(((([Song] INNER JOIN [Artist] ON [Song].[IDArtist] = [Artist].[ID]) INNER JOIN [Album] ON "
            "[Song].[IDAlbum] = [Album].[ID]) INNER JOIN [Genre] ON [Song].[Genre] = [Genre].[ID]) INNER "
            "JOIN "
            "[Media] ON [Song].[IDMedia] = [Media].[ID]) WHERE [Song].[IDMedia] = ? AND [Song].[Path] = ?");
        if (find.Int(m->second).Text(DB_PathWithoutDrive(Path)).Open() && find.HasRow()) {
            const auto id = static_cast<int32_t>(find.ColInt(0));
            const auto lastModify = static_cast<int32_t>(find.ColInt(1));
            // The record's name comes from its row, as DB_GetAudio sets it.
            std::string fileName = find.ColText(2);
            fileName.insert(fileName.begin(), static_cast<char>(65 + find.ColInt(3)));
            DB_SetExist(id, plat::FileExists(fileName) ? 1 : 0);
            const int32_t age = plat::FileAge(fileName);
            if (age == -1) WriteLog("TAudio.FIfLatestDB: " + fileName + "is not exist.");
            if (age == -1 || age == lastModify) {
                ID = id;
                return asUnchanged;
            }
        }
    } catch (const std::exception&) {
        // A failed lookup: the record's own lookup decides, as it always did.
    }
    TAudio audio(Path);
    ID = audio.ID;
    return audio.DBState;
}

void TLibraryRefresh::OnRefreshFile(const std::string& Path, bool IsFile, bool& /*Stop*/,
                                    int32_t /*Percent*/) {
    // Once the program closes, the windows that follow the announcements may be gone.
    if (!IsFile || FStopping || FGaveUp) return;
    TDBWaitLimit wait(LibraryLockWaitMs);
    const uint64_t failed = DB_FailedStatements();
    int32_t id = -1;
    // An error escaping the record ends the walk (the search marks it not completed).
    const uint8_t state = Refresh(Path, id);
    if (DB_FailedStatements() != failed) {
        GiveUp("a song could not be written: " + Path);
        return;
    }
    switch (state) {
    case asNew:
        Status(StatusNewAudio + ShownPath(Path, 50));
        AudioEvents->Notify(id, 0);
        break;
    case asDeleted:
        AudioEvents->Notify(id, 1);
        break;
    case asUpdated:
        AudioEvents->Notify(id, 2);
        break;
    default:
        break;
    }
}

void TLibraryRefresh::OnRefreshDone() {
    if (FStopping || FGaveUp || !FRefreshThread || !FRefreshThread->Completed()) return;
    TDBWaitLimit wait(LibraryLockWaitMs);
    const uint64_t failed = DB_FailedStatements();
    // Only the songs of the drives walked now are judged, and of those not the ones in a
    // folder that could not be listed: their files are unknown, not gone.
    std::string only = " AND [IDMedia] IN (";
    for (size_t i = 0; i < FWalkedMedia.size(); ++i)
        only += (i ? "," : "") + std::to_string(FWalkedMedia[i]);
    only += ")";
    try {
        for (const std::string& folder : FRefreshThread->Unlisted()) {
            const std::string prefix = DB_SQLStr(DB_PathWithoutDrive(folder));
            only.append(" AND NOT ([IDMedia] = ")
                .append(std::to_string(DB_GetMediaID(folder)))
                .append(" AND substr([Path], 1, length(")
                .append(prefix)
                .append(")) = ")
                .append(prefix)
                .append(")");
        }
        DB_RemoveMissingAudios(only);
    } catch (const std::exception& e) {
        WriteLog(std::string("Refreshing the library failed at its end: ") + e.what());
        return;
    }
    if (DB_FailedStatements() != failed) {
        WriteLog("The library refresh could not remove every missing song.");
        return;
    }
    FCompleted = true;
    Status(StatusFinished);
}
