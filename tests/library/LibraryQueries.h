#pragma once
// Reading the library back in tests: a statement's first column, and row counts.
#include "library/UDB.h"

#include <string>
#include <vector>

inline std::vector<std::string> Column(const std::string& sql) {
    TQuery& q = LibraryDB().QueryAllSearch;
    FDB_ActiveSQL(sql, q);
    std::vector<std::string> out;
    for (q.First(); !q.Eof(); q.Next())
        out.push_back(q.AsString(0));
    return out;
}

inline int CountRows(const std::string& table) {
    return std::stoi(Column("SELECT count(*) FROM " + table).at(0));
}
