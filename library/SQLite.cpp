/*
 * Wraps the SQLite C API in a database class and a statement class that throw ESQLiteError,
 * carrying a message and SQLite's result code, whenever a call fails. The database opens with
 * extended result codes and a busy timeout, prepares exactly one statement per call and closes
 * with the deferred close. Each statement owns its handle through a finaliser and reads columns
 * straight from SQLite. Exec and Prepare throw on a closed database, while its getters return zero
 * or an empty string.
 */
#include "library/SQLite.h"

#include <sqlite3.h>

bool ESQLiteError::NotADatabase() const {
    // Extended result codes are switched on in Open, so the low byte holds the primary code:
    // SQLITE_BUSY_SNAPSHOT masks to SQLITE_BUSY.
    return (FCode & 0xFF) == SQLITE_NOTADB;
}

bool ESQLiteError::Busy() const {
    return (FCode & 0xFF) == SQLITE_BUSY;
}

TSQLiteDatabase::~TSQLiteDatabase() {
    Close();
}

void TSQLiteDatabase::Fail(int code, const std::string& what) const {
    std::string msg = what;
    // With an open handle, the connection's latest message is more specific than the generic text
    // for the code.
    const char* detail = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(code);
    if (detail && *detail) msg += std::string(": ") + detail;
    throw ESQLiteError(msg, code);
}

void TSQLiteDatabase::Open(const std::string& nativePath, OpenMode mode) {
    // Nothing reads SQLite's memory statistics, and keeping them takes a global mutex on
    // every allocation. Only possible before SQLite initialises, i.e. at the first open.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
    Close();
    // NOMUTEX makes the connection do no locking of its own, so one connection must not be used
    // from two threads at once.
    int flags = (mode == omReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (mode == omCreate) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(nativePath.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = "cannot open " + nativePath;
        const char* detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (detail) msg += std::string(": ") + detail;
        // Even a failed open may hand back a handle that must be closed; closing null does
        // nothing.
        sqlite3_close_v2(db);
        throw ESQLiteError(msg, rc);
    }
    FDb = db;
    // Extended codes give finer errors; NotADatabase and Busy mask them back to the primary code.
    sqlite3_extended_result_codes(FDb, 1);
    // Another program (a backup tool, the sqlite3 shell) may hold the file for a moment.
    sqlite3_busy_timeout(FDb, FBusyTimeout);
}

void TSQLiteDatabase::Close() {
    if (FDb) {
        // _v2 defers the close until every statement is finalised.
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
}

void TSQLiteDatabase::Exec(std::string_view sql) {
    if (!FDb) throw ESQLiteError("database not open", SQLITE_MISUSE);
    std::string text(sql);
    char* err = nullptr;
    // sqlite3_exec runs every statement in the text, unlike Prepare; the error text it allocates
    // is copied before being freed.
    int rc = sqlite3_exec(FDb, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw ESQLiteError(msg, rc);
    }
}

TSQLiteStatement TSQLiteDatabase::Prepare(std::string_view sql) {
    if (!FDb) throw ESQLiteError("database not open", SQLITE_MISUSE);
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(FDb, sql.data(), static_cast<int>(sql.size()), &s, &tail);
    if (rc != SQLITE_OK) {
        // Finalising a null statement does nothing, so this is harmless when the failed prepare
        // gave none.
        sqlite3_finalize(s);
        Fail(rc, "prepare failed");
    }
    // Text holding only whitespace or comments prepares to no statement at all.
    if (!s) throw ESQLiteError("empty statement", SQLITE_MISUSE);
    TSQLiteStatement stmt(FDb, s);
    // A second statement behind the first would silently be ignored: refuse it.
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';')
            throw ESQLiteError("more than one statement", SQLITE_MISUSE);
    }
    return stmt;
}

std::string TSQLiteDatabase::FileName() const {
    const char* f = FDb ? sqlite3_db_filename(FDb, "main") : nullptr;
    return f ? std::string(f) : std::string();
}

int64_t TSQLiteDatabase::LastInsertRowId() const {
    return FDb ? sqlite3_last_insert_rowid(FDb) : 0;
}
int TSQLiteDatabase::Changes() const {
    return FDb ? sqlite3_changes(FDb) : 0;
}

void TSQLiteDatabase::SetBusyTimeout(int ms) {
    FBusyTimeout = ms;
    if (FDb) sqlite3_busy_timeout(FDb, ms);
}

void TSQLiteStatement::Finalizer::operator()(sqlite3_stmt* s) const {
    sqlite3_finalize(s);
}

bool TSQLiteStatement::Step() {
    if (!FStmt) throw ESQLiteError("statement not prepared", SQLITE_MISUSE);
    int rc = sqlite3_step(FStmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string msg = "step failed";
    if (const char* d = sqlite3_errmsg(FDb)) msg += std::string(": ") + d;
    // The statement is reset after a failed step, so it can be stepped again.
    sqlite3_reset(FStmt.get());
    throw ESQLiteError(msg, rc);
}

void TSQLiteStatement::Reset() {
    if (FStmt) sqlite3_reset(FStmt.get());
}

void TSQLiteStatement::BindInt(int index, int64_t value) {
    int rc = sqlite3_bind_int64(FStmt.get(), index, value);
    if (rc != SQLITE_OK) throw ESQLiteError(std::string("bind failed: ") + sqlite3_errstr(rc), rc);
}

void TSQLiteStatement::BindText(int index, std::string_view utf8) {
    int rc =
        sqlite3_bind_text(FStmt.get(), index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw ESQLiteError(std::string("bind failed: ") + sqlite3_errstr(rc), rc);
}

int TSQLiteStatement::ColumnCount() const {
    return FStmt ? sqlite3_column_count(FStmt.get()) : 0;
}

TSQLiteStatement::ColumnType TSQLiteStatement::Type(int col) const {
    return static_cast<ColumnType>(sqlite3_column_type(FStmt.get(), col));
}

int64_t TSQLiteStatement::Int64(int col) const {
    return sqlite3_column_int64(FStmt.get(), col);
}
double TSQLiteStatement::Double(int col) const {
    return sqlite3_column_double(FStmt.get(), col);
}

std::string_view TSQLiteStatement::Text(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt.get(), col));
    int n = sqlite3_column_bytes(FStmt.get(), col);
    // The view points into SQLite's own buffer and stays valid only until the next step, reset or
    // type conversion of this column; a NULL column gives an empty view.
    return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}
