// Library-wide passes: volume registration, the mark-and-sweep of missing files,
// removal of unused artist and album rows, and emptying the library.
#include "core/UCommon.h"
#include "library/UDB.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"

#include <vector>

// Registers each drive letter from C to Z that reports volume information, keyed by the volume's
// serial number: a known serial has its row updated, so a volume seen under a new letter keeps its
// ID.
void DB_RegisterMedia() {
    TLibraryDB& db = LibraryDB();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const std::string drive{letter, ':'};
        int type = plat::GetDriveType(drive);
        std::string label;
        uint32_t serial = 0;
        if (!plat::GetVolumeInformation(drive + "\\", label, serial)) continue;
        // The system hands the label over in a buffer of 261 bytes.
        label.resize(plat::SafePrefixLen(label, 260));
        label = plat::Trim(label.substr(0, label.find('\0')));
        const std::string sn = std::to_string(serial);
        // The letter is stored as its distance from 'A': 'C' gives 2, 'D' gives 3.
        const std::string index = std::to_string(letter - 'A');
        FDB_ActiveSQL("SELECT [ID] FROM [Media] WHERE SN = " + DB_SQLStr(sn), db.QuerySearch);
        // Eof means no row has this serial yet, so a row is inserted; otherwise the first matching
        // row is updated.
        if (db.QuerySearch.Eof())
            FDB_ExcSQL("INSERT INTO [Media] ([SN], [Type], [Label], [Letter]) VALUES ( " + DB_SQLStr(sn) +
                           "," + std::to_string(type) + "," + DB_SQLStr(label) + "," + index + " )",
                       db.QueryModify);
        else
            FDB_ExcSQL("UPDATE [Media] SET [Type] = " + std::to_string(type) +
                           ", [Label] = " + DB_SQLStr(label) + ", [Letter] = " + index +
                           " WHERE [ID] = " + std::to_string(db.QuerySearch.AsInteger(0)),
                       db.QueryModify);
    }
}

void DB_ClearExistFlags() {
    FDB_ExcSQL("UPDATE [song] SET [Exist] = 0", LibraryDB().QueryModify);
}

// Removes songs whose Exist flag is still 0. The same `only` goes into the select and the delete,
// so both judge the same songs.
void DB_RemoveMissingAudios(const std::string& only) {
    TLibraryDB& db = LibraryDB();
    FDB_ActiveSQL("SELECT [ID] FROM [Song] WHERE [Exist] = 0" + only, db.QuerySearch);
    // The receivers run statements on QuerySearch too: collect every ID first.
    std::vector<int32_t> ids;
    for (db.QuerySearch.First(); !db.QuerySearch.Eof(); db.QuerySearch.Next())
        ids.push_back(db.QuerySearch.AsInteger(0));
    // Receivers are told while the rows still exist; the delete follows.
    for (int32_t id : ids)
        if (AudioEvents) AudioEvents->Notify(id, 1);
    FDB_ExcSQL("DELETE FROM [Song] WHERE [Exist] = 0" + only, db.QueryModify);
    // Removing songs can leave artists and albums with no song, so both tables are swept
    // afterwards.
    DB_DeleteUnusedRows("Artist");
    DB_DeleteUnusedRows("Album");
}

void DB_DeleteUnusedRows(const std::string& Table) {
    // Only these two names are accepted, since Table is pasted into the SQL and into the column
    // name ("IDArtist", "IDAlbum").
    if (Table != "Album" && Table != "Artist") return;
    TLibraryDB& db = LibraryDB();
    TQuery& rows = db.QuerySearch;
    FDB_ActiveSQL("SELECT [ID] FROM [" + Table + "]", rows);
    // The result was read whole when it opened, so the deletes below do not change the walk.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::string id = std::to_string(rows.AsInteger(0));
        // The check runs on QueryModify so that the walk over QuerySearch is not disturbed.
        FDB_ActiveSQL(
            std::string("SELECT [ID] FROM [Song] WHERE [ID").append(Table).append("] = ").append(id),
            db.QueryModify);
        if (db.QueryModify.Eof())
            FDB_ExcSQL(std::string("DELETE FROM [").append(Table).append("] WHERE [ID] = ").append(id),
                       db.QueryModify);
    }
}

void DB_ClearLibrary() {
    TQuery& q = LibraryDB().QueryModify;
    FDB_ExcSQL("DELETE * FROM [Media]", q);
    FDB_ExcSQL("DELETE * FROM [Song]", q);
    FDB_ExcSQL("DELETE * FROM [Album]", q);
    FDB_ExcSQL("DELETE * FROM [Artist]", q);
    // Registers the volumes again, so Media lists the current drives.
    DB_RegisterMedia();
}
