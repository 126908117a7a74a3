#pragma once
// The one wrapper around the SQLite C library: RAII handles for a connection
// and a prepared statement, and one place that turns an SQLite error code into
// a message (ESQLiteError). Nothing outside this pair of files calls sqlite3_*.
//
// Threading: a TSQLiteDatabase and its statements belong to the thread that
// opened them (the GUI thread for the library, the play-list loader for its own
// read-only connection); none of them is locked, and connections are opened
// without SQLite's per-call mutex, since no connection is ever shared.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class ESQLiteError : public std::runtime_error {
  public:
    ESQLiteError(const std::string& message, int code) : std::runtime_error(message), FCode(code) {}
    int Code() const { return FCode; }
    // True when the file is not a database at all (or is encrypted/damaged in its header).
    bool NotADatabase() const;
    // True when another connection held the lock longer than the busy timeout.
    bool Busy() const;

  private:
    int FCode;
};

class TSQLiteStatement;

class TSQLiteDatabase {
  public:
    enum OpenMode { omOpenExisting, omCreate, omReadOnly };

    TSQLiteDatabase() = default;
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;
    ~TSQLiteDatabase();

    // `nativePath` is a file-system path in UTF-8. Raises ESQLiteError.
    void Open(const std::string& nativePath, OpenMode mode);
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    // The file of the main database (UTF-8, native), empty when not open.
    std::string FileName() const;

    // Runs one or more statements without a result (UTF-8 text).
    void Exec(std::string_view sql);
    // Prepares exactly one statement (UTF-8 text); trailing blanks and ';' are allowed.
    TSQLiteStatement Prepare(std::string_view sql);
    int64_t LastInsertRowId() const;
    int Changes() const;
    // How long a statement waits for another connection's lock before it fails with SQLITE_BUSY.
    void SetBusyTimeout(int ms);
    int BusyTimeout() const { return FBusyTimeout; }

  private:
    [[noreturn]] void Fail(int code, const std::string& what) const;
    sqlite3* FDb = nullptr;
    int FBusyTimeout = 5000;
};

class TSQLiteStatement {
  public:
    enum ColumnType { ctInteger = 1, ctFloat = 2, ctText = 3, ctBlob = 4, ctNull = 5 };

    TSQLiteStatement() = default;
    TSQLiteStatement(TSQLiteStatement&&) noexcept = default;
    TSQLiteStatement& operator=(TSQLiteStatement&&) noexcept = default;

    // Advances to the next row: true when there is one, false when done. Raises ESQLiteError.
    bool Step();
    void Reset();
    // Parameters are numbered from 1; a value stays bound across Reset. Raise ESQLiteError.
    void BindInt(int index, int64_t value);
    void BindText(int index, std::string_view utf8);
    int ColumnCount() const;
    ColumnType Type(int col) const;
    int64_t Int64(int col) const;
    double Double(int col) const;
    std::string_view Text(int col) const; // UTF-8, valid until the next Step
    bool IsValid() const { return FStmt != nullptr; }

  private:
    friend class TSQLiteDatabase;
    struct Finalizer {
        void operator()(sqlite3_stmt* s) const;
    };
    TSQLiteStatement(sqlite3* db, sqlite3_stmt* s) : FDb(db), FStmt(s) {}
    sqlite3* FDb = nullptr;
    std::unique_ptr<sqlite3_stmt, Finalizer> FStmt;
};
