#pragma once
// A small collection that exercises every rule of adding songs (quotes, shared
// albums turning to Various Artists, names equal but for case, untagged files,
// a file gone before it is added), and a dump of the rows it leaves, for
// comparing two ways of adding the same files.
#include "AudioFiles.h"
#include "library/UDB.h"
#include "tests/common/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

// Writes the collection under `drive` (native folder of C:) with fixed last-write
// times and returns the program paths in the order they are to be added.
inline std::vector<std::string> WriteScanCollection(const TempDir& tmp, const std::string& drive) {
    struct File {
        const char* name;
        std::string bytes;
    };
    const std::vector<File> files = {
        {"a/01 Song.mp3", Mp3Bytes(40, "It's mine", "Ann", "First", "1999", 17, 1)},
        {"a/02.mp3", Mp3Bytes(40, "Second \"take\"", "Ann", "First", "1999", 17, 2)},
        {"b/x.mp3", Mp3Bytes(30, "Guest", "Bob", "First", "2001", 255, 3)},
        {"b/y.mp3", Mp3Bytes(30, "Solo", "Bob", "Bob's Album", "", 0, 0)},
        {"c/silence.wav", WavBytes(300)},
        {"c/untagged.mp3", Mp3Bytes(20)},
        {"d/ANN.mp3", Mp3Bytes(20, "Upper", "ANN", "Second", "2003", 255, 0)},
        {"d/va.mp3", Mp3Bytes(20, "Third", "Various Artists", "First", "2004", 80, 9)},
        {"e/O'Brien.mp3", Mp3Bytes(25, "O'Brien's", "O'Brien", "It's", "1970", 13, 4)},
        {"f/z.mp3", Mp3Bytes(20, "Zed song", "Zed", "second", "2010", 1, 5)},
        {"f/zz.WAV", WavBytes(150)},
    };
    std::vector<std::string> paths;
    // 2020-05-17 10:20:30 UTC; the packed time is local time, so the test sets its time zone.
    const struct timespec when[2] = {{1589710830, 0}, {1589710830, 0}};
    for (const File& f : files) {
        std::string native = drive + "/" + f.name;
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        tmp.write(native.substr(tmp.path().size() + 1), f.bytes);
        utimensat(AT_FDCWD, native.c_str(), when, 0);
        std::string program = std::string("C:\\") + f.name;
        for (char& c : program)
            if (c == '/') c = '\\';
        paths.push_back(program);
        if (paths.size() == 6)
            paths.emplace_back("C:\\c\\gone.mp3"); // listed, then deleted before it is added
    }
    return paths;
}

// Every row of Song, Artist, Album and Media as "type:value" cells, in ID order,
// leaving out what differs from run to run: the time a song was added and the
// volume serial number (made from the temporary folder's name).
inline std::string DumpScanRows() {
    std::string out;
    const char* const queries[] = {"SELECT * FROM Song ORDER BY ID", "SELECT * FROM Artist ORDER BY ID",
                                   "SELECT * FROM Album ORDER BY ID",
                                   "SELECT ID, Type, Label, Letter FROM Media ORDER BY ID"};
    for (const char* sql : queries) {
        out += std::string("-- ") + sql + "\n";
        TSQLiteStatement st = LibraryDB().DBConn.Database().Prepare(sql);
        const bool song = std::string(sql).find("Song") != std::string::npos;
        while (st.Step()) {
            for (int c = 0; c < st.ColumnCount(); ++c) {
                if (song && c == 24) continue; // AddTime
                static const char* const types = "?ifstn";
                out += types[st.Type(c)];
                out += ':';
                out += st.Text(c);
                out += c + 1 < st.ColumnCount() ? "|" : "";
            }
            out += "\n";
        }
    }
    return out;
}
