#pragma once
// A library statement with bound values, for the statements the scan and the
// refresh run song after song: the text (the program's dialect, '?' for each
// value) is prepared once per connection and only the values change. The rows it
// writes are the ones the same statement with the values written in would write;
// a failure is logged as the runners log it (values written in) and counted in
// DB_FailedStatements.
//
// Threading: GUI thread only, like every library statement.
#include <array>
#include <cstdint>
#include <string>

class TSQLiteStatement;

class TDBStatement {
  public:
    // `sql` must outlive the object (a literal).
    explicit TDBStatement(const char* sql);
    ~TDBStatement();
    TDBStatement(const TDBStatement&) = delete;
    TDBStatement& operator=(const TDBStatement&) = delete;

    TDBStatement& Int(int64_t v);
    // ANSI text, stored as DB_SQLStr would write it.
    TDBStatement& Text(const std::string& ansi);
    // A day number, stored as DB_DayNumberStr writes it.
    TDBStatement& Day(double dayNumber);

    // Runs a statement without a result; false when it failed (logged as FDB_ExcSQL logs).
    bool Exec();
    // Runs a query and keeps its first row; false when it failed (logged as FDB_ActiveSQL logs).
    bool Open();
    bool HasRow() const { return FHasRow; }
    int64_t ColInt(int col) const;
    std::string ColText(int col) const; // ANSI

  private:
    struct TValue {
        enum : uint8_t { vInt, vText, vDay } Kind;
        int64_t I = 0;
        double D = 0;
        const std::string* S = nullptr;
    };
    bool Run(bool query);
    std::string Rendered() const;

    const char* FSQL;
    TSQLiteStatement* FStmt = nullptr;
    std::array<TValue, 32> FValues{};
    int FCount = 0;
    bool FHasRow = false;
};
