#pragma once
// The library's connection and query objects over SQLite, shaped like the
// record-set objects the library code was written against: a query holds one
// statement and, once opened, its whole result (read at open, so statements run
// on another query meanwhile cannot change what a walk sees), read by position.
//
// Statement texts are ANSI; they are converted to the engine's UTF-8 and passed
// through the dialect translator (SqlDialect.h) when they run. Texts read back are
// converted to ANSI.
//
// Threading: GUI thread only, like every library statement.
#include "library/SQLite.h"

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EDatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// ANSI statement text -> UTF-8 for the engine. In code page 936 a lead byte and the
// byte after it are one character, converted or replaced by '?' as one unit, so a
// quote that the quoting rule took as a second byte never reappears on its own.
std::string AnsiToEngineText(std::string_view ansi);
std::string EngineTextToAnsi(std::string_view utf8);

class TDBConnection {
  public:
    enum TOpenResult { orOpened, orCreated, orFailed };

    // Opens `nativePath`; a missing (or empty) file is created from the schema.
    // A file that is not a usable library is left exactly as it is: orFailed and `Error` says why.
    TOpenResult Open(const std::string& nativePath);
    void Close();
    bool Connected() const { return FDb.IsOpen(); }
    const std::string& Error() const { return FError; }
    TSQLiteDatabase& Database() { return FDb; }

    // One transaction around many standalone statements (the first scan); nests.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return FBatchDepth > 0; }

    // The prepared statement for `sql` (UTF-8, SQLite dialect), kept for reuse: the same
    // lookups recur song after song (the drive's media row, the genre, the album's artist).
    // Valid until the next call; the caller steps it to its end or resets it.
    TSQLiteStatement& Prepared(const std::string& sql);

    // A statement with '?' for each value (the program's dialect), prepared once and kept
    // until the connection closes: the scan and the refresh run the same few song after song.
    TSQLiteStatement& Pinned(const std::string& sql);
    void SetBusyTimeout(int ms) { FDb.SetBusyTimeout(ms); }
    int BusyTimeout() const { return FDb.BusyTimeout(); }

  private:
    struct TCached {
        std::string SQL;
        TSQLiteStatement Stmt;
    };
    static constexpr size_t CacheSize = 24;
    std::vector<TCached> FCache; // most recently used first
    std::deque<TCached> FPinned; // references stay valid as it grows
    TSQLiteDatabase FDb;
    std::string FError;
    int FBatchDepth = 0;
};

class TQuery {
  public:
    TQuery(TDBConnection& conn, std::string name) : FConn(&conn), FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    void Close();
    void SetSQL(std::string sql) { FSQL = std::move(sql); }
    const std::string& SQL() const { return FSQL; }
    // Runs the statement and keeps its result. Raises; the query then stays closed.
    void Open();
    // Runs the statement without a result. Raises.
    void ExecSQL();
    bool Active() const { return FActive; }

    // Each of these raises EDatabaseError when the query is not open.
    int RecordCount() const;
    bool Eof() const;
    void First();
    void Next();
    int FieldCount() const;
    // Fields of the current row by position; raise at the end of rows or for a bad position.
    int32_t AsInteger(int pos) const;
    int64_t AsInt64(int pos) const;
    std::string AsString(int pos) const;
    double AsFloat(int pos) const;
    double AsDateTime(int pos) const { return AsFloat(pos); }
    bool IsNull(int pos) const;

  private:
    enum : uint8_t { vtNull, vtInt, vtFloat, vtText };
    struct Value {
        union {
            int64_t I;
            double D;
            struct {
                uint32_t Off, Len;
            } S;
        };
    };
    void CheckActive() const;
    size_t Cell(int pos) const;

    TDBConnection* FConn;
    std::string FName;
    std::string FSQL;
    bool FActive = false;
    int FCols = 0;
    size_t FRows = 0;
    size_t FRow = 0;
    std::vector<uint8_t> FTypes;
    std::vector<Value> FValues;
    std::string FArena;
};
