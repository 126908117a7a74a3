#pragma once
// Library helpers for the scan and refresh tests: the library database opened in
// the program folder, row queries, and small real audio files.
#include "library/UDB.h"
#include "tests/library/AudioFiles.h"
#include "tests/library/LibraryQueries.h"

#include <filesystem>
#include <string>
#include <vector>

// Opens Quelora.mdb in AppPath for the life of the object.
struct OpenLibrary {
    OpenLibrary() { ok = DB_OpenLibrary(); }
    ~OpenLibrary() { DB_CloseLibrary(); }
    bool ok = false;
};

// Sets a file's last-write time `minutesAgo` minutes in the past (the library compares them).
inline void Age(const std::string& file, int minutesAgo) {
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                               std::chrono::minutes(minutesAgo));
}
