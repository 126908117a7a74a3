/*
 * Converts statement text between ANSI and the engine's UTF-8, opens or creates the library file,
 * keeps its prepared statements, and gives TQuery a result that is read whole when it opens.
 * TDBConnection::Open checks an existing file's tables and its Song column count before tuning the
 * file. It deletes a file only when it created that file itself and setup failed. Prepared keeps a
 * most-recently-used list capped at CacheSize, while Pinned keeps every statement until Close.
 * TQuery::Open steps its statement to the end and stores each cell's type and value in flat
 * arrays, with all text in one arena.
 */
#include "library/UDBQuery.h"

#include "library/SqlDialect.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

extern const char* const LibrarySchemaSQL; // generated from data/schema.sql

std::string AnsiToEngineText(std::string_view ansi) {
    // Under any code page other than GBK the text is returned unchanged, and under GBK text that
    // is all ASCII is returned unchanged too.
    if (plat::AnsiCodePage() != plat::CP_GBK) return std::string(ansi);
    bool ascii =
        std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(ansi);
    // Whole text at once when every character converts: the converter only ever adds
    // '?' for a byte it could not convert, so equal counts mean nothing was replaced.
    std::string whole = plat::AnsiToUtf8(ansi);
    if (std::count(whole.begin(), whole.end(), '?') == std::count(ansi.begin(), ansi.end(), '?'))
        return whole;
    std::string out;
    // A two-byte GBK character usually becomes three UTF-8 bytes, so 2 input bytes need 3 output
    // bytes: hence the reserve of size times 3/2.
    out.reserve(ansi.size() * 3 / 2);
    size_t i = 0;
    while (i < ansi.size()) {
        auto c = static_cast<unsigned char>(ansi[i]);
        if (c < 0x80) {
            out += ansi[i++];
            continue;
        }
        // A lead byte that is the last byte of the text has no partner and is taken alone.
        size_t len = plat::IsDBCSLeadByte(c) && i + 1 < ansi.size() ? 2 : 1;
        std::string_view unit = ansi.substr(i, len);
        std::string conv = len == 2 ? plat::AnsiToUtf8(unit) : std::string();
        // A single high byte is never converted and becomes '?'. An unmappable pair becomes one
        // '?' for both of its bytes, so a quote taken as its second byte is dropped along with it.
        if (conv.empty() || conv.find('?') != std::string::npos) conv = "?";
        out += conv;
        i += len;
    }
    return out;
}

std::string EngineTextToAnsi(std::string_view utf8) {
    return plat::Utf8ToAnsi(utf8);
}

// ---- TDBConnection ----

namespace {
// An existing file must have each of these tables, compared without regard to case, to be taken as
// a library.
const char* const RequiredTables[] = {"Song", "Artist", "Album", "Genre", "Media"};
// The exact number of columns that Open demands of the Song table.
constexpr int SongColumns = 27;

// Runs after each successful open or create, once the schema is in place.
void tune(TSQLiteDatabase& db) {
    // A read-only file keeps its journal mode; the library still reads.
    try {
        db.Exec("PRAGMA journal_mode=WAL");
    } catch (const ESQLiteError&) {
    }
    db.Exec("PRAGMA synchronous=NORMAL");
}
} // namespace

TDBConnection::TOpenResult TDBConnection::Open(const std::string& nativePath) {
    // Closing first clears the statement caches and batch depth left by an earlier file.
    Close();
    FError.clear();
    std::error_code ec;
    auto status = std::filesystem::status(nativePath, ec);
    bool missing = status.type() == std::filesystem::file_type::not_found;
    if (!missing && std::filesystem::is_directory(status)) {
        FError = "it is a folder";
        return orFailed;
    }
    // An empty file holds nothing to lose: it is set up like a missing one.
    bool empty = !missing && std::filesystem::is_regular_file(status) &&
                 std::filesystem::file_size(nativePath, ec) == 0 && !ec;
    try {
        if (missing || empty) {
            FDb.Open(nativePath, TSQLiteDatabase::omCreate);
            // The schema runs in one transaction. On failure the rollback's own error is ignored
            // and the first error is rethrown to the outer catch, which sets FError.
            FDb.Exec("BEGIN");
            try {
                FDb.Exec(LibrarySchemaSQL);
                FDb.Exec("COMMIT");
            } catch (...) {
                try {
                    FDb.Exec("ROLLBACK");
                } catch (...) {
                }
                throw;
            }
            tune(FDb);
            return orCreated;
        }
        FDb.Open(nativePath, TSQLiteDatabase::omOpenExisting);
        // The first read tells a database from any other file; nothing is written before it.
        std::vector<std::string> tables;
        {
            auto st = FDb.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
            while (st.Step())
                tables.emplace_back(st.Text(0));
        }
        for (const char* t : RequiredTables) {
            bool found = std::any_of(tables.begin(), tables.end(), [&](const std::string& s) {
                return plat::LowerAscii(s) == plat::LowerAscii(t);
            });
            // Throwing ESQLiteError sends a foreign file down the same catch as an engine error.
            // FError gets the reason and the file is closed unchanged, because missing is false
            // for it.
            if (!found) throw ESQLiteError(std::string("it has no table ") + t, 0);
        }
        {
            // LIMIT 0 reads no row; only the column count is checked.
            auto st = FDb.Prepare("SELECT * FROM Song LIMIT 0");
            if (st.ColumnCount() != SongColumns)
                throw ESQLiteError("its Song table has " + std::to_string(st.ColumnCount()) +
                                       " columns, not " + std::to_string(SongColumns),
                                   0);
        }
        tune(FDb);
        return orOpened;
    } catch (const std::exception& e) {
        FError = e.what();
        FDb.Close();
        // A file this call created and could not set up holds nothing of the user's; left
        // behind it would make every later start fail.
        if (missing) {
            // Removal errors are ignored. The -wal and -shm files are the companions SQLite's WAL
            // mode creates.
            std::filesystem::remove(nativePath, ec);
            std::filesystem::remove(nativePath + "-wal", ec);
            std::filesystem::remove(nativePath + "-shm", ec);
        }
        return orFailed;
    }
}

void TDBConnection::Close() {
    // Zeroing the depth keeps EndBatch on a later connection from committing a batch begun on this
    // one.
    FBatchDepth = 0;
    FCache.clear();
    FPinned.clear();
    FDb.Close();
}

TSQLiteStatement& TDBConnection::Prepared(const std::string& sql) {
    // A hit is rotated to the front and reset. For example, [A,B,C] with C found at i=2 becomes
    // [C,A,B]. Moving entries is why a returned reference lasts only until the next call.
    for (size_t i = 0; i < FCache.size(); ++i) {
        if (FCache[i].SQL == sql) {
            std::rotate(FCache.begin(), FCache.begin() + static_cast<std::ptrdiff_t>(i),
                        FCache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            FCache.front().Stmt.Reset();
            return FCache.front().Stmt;
        }
    }
    TSQLiteStatement st = FDb.Prepare(sql);
    // A miss drops the least recently used entry once 24 statements are held, then goes to the
    // front.
    if (FCache.size() >= CacheSize) FCache.pop_back();
    FCache.insert(FCache.begin(), TCached{sql, std::move(st)});
    return FCache.front().Stmt;
}

TSQLiteStatement& TDBConnection::Pinned(const std::string& sql) {
    for (TCached& c : FPinned)
        if (c.SQL == sql) {
            c.Stmt.Reset();
            return c.Stmt;
        }
    // Looked up by the text as given but prepared from its TranslateSQL form, so each distinct
    // text is translated once per connection.
    FPinned.push_back(TCached{sql, FDb.Prepare(TranslateSQL(sql))});
    return FPinned.back().Stmt;
}

void TDBConnection::BeginBatch() {
    if (!FDb.IsOpen()) return;
    // The write lock is taken here, once, rather than by the first statement of the batch.
    if (FBatchDepth == 0) FDb.Exec("BEGIN IMMEDIATE");
    ++FBatchDepth;
}

void TDBConnection::EndBatch() {
    if (!FDb.IsOpen() || FBatchDepth == 0) return;
    // Only the outermost EndBatch commits. An EndBatch with no batch open does nothing.
    if (--FBatchDepth == 0) FDb.Exec("COMMIT");
}

// ---- TQuery ----

void TQuery::Close() {
    // FActive false makes every reader throw until a later Open completes.
    FActive = false;
    FCols = 0;
    FRows = 0;
    FRow = 0;
    FTypes.clear();
    FValues.clear();
    FArena.clear();
}

void TQuery::Open() {
    // FActive is set only at the end, so an exception anywhere below leaves the query closed.
    Close();
    if (!FConn->Connected()) throw EDatabaseError("the library database is not open");
    // The text is converted and translated on every open, and the translated UTF-8 text is the
    // cache key.
    TSQLiteStatement& st = FConn->Prepared(TranslateSQL(AnsiToEngineText(FSQL)));
    int cols = st.ColumnCount();
    size_t rows = 0;
    while (st.Step()) {
        for (int c = 0; c < cols; ++c) {
            Value v{};
            uint8_t t;
            switch (st.Type(c)) {
            case TSQLiteStatement::ctInteger:
                t = vtInt;
                v.I = st.Int64(c);
                break;
            case TSQLiteStatement::ctFloat:
                t = vtFloat;
                v.D = st.Double(c);
                break;
            case TSQLiteStatement::ctNull:
                t = vtNull;
                v.I = 0;
                break;
            // Any other column type is read as text.
            default: {
                t = vtText;
                std::string_view s = st.Text(c);
                // Text cells hold offsets into FArena rather than pointers, so the arena can grow
                // and move while later rows are appended.
                v.S.Off = static_cast<uint32_t>(FArena.size());
                v.S.Len = static_cast<uint32_t>(s.size());
                FArena.append(s);
                break;
            }
            }
            FTypes.push_back(t);
            FValues.push_back(v);
        }
        ++rows;
    }
    // Resetting hands the cached statement back ready for its next user.
    st.Reset();
    FCols = cols;
    FRows = rows;
    FRow = 0;
    FActive = true;
}

void TQuery::ExecSQL() {
    Close();
    if (!FConn->Connected()) throw EDatabaseError("the library database is not open");
    TSQLiteStatement& st = FConn->Prepared(TranslateSQL(AnsiToEngineText(FSQL)));
    // Any rows the statement yields are stepped past and discarded.
    while (st.Step()) {
    }
    st.Reset();
}

void TQuery::CheckActive() const {
    if (!FActive) throw EDatabaseError(FName + ": cannot perform this operation on a closed dataset");
}

int TQuery::RecordCount() const {
    CheckActive();
    return static_cast<int>(FRows);
}

bool TQuery::Eof() const {
    CheckActive();
    return FRow >= FRows;
}

void TQuery::First() {
    CheckActive();
    FRow = 0;
}

void TQuery::Next() {
    CheckActive();
    // Next stops at FRows, so Eof stays true and the row index never passes the end.
    if (FRow < FRows) ++FRow;
}

int TQuery::FieldCount() const {
    CheckActive();
    return FCols;
}

size_t TQuery::Cell(int pos) const {
    CheckActive();
    if (FRow >= FRows) throw EDatabaseError(FName + ": no current record");
    if (pos < 0 || pos >= FCols)
        throw EDatabaseError(FName + ": field index " + std::to_string(pos) + " out of range");
    // Cells are stored row by row: with 3 columns, row 2 at position 1 is cell 7.
    return FRow * static_cast<size_t>(FCols) + static_cast<size_t>(pos);
}

bool TQuery::IsNull(int pos) const {
    return FTypes[Cell(pos)] == vtNull;
}

int64_t TQuery::AsInt64(int pos) const {
    size_t c = Cell(pos);
    const Value& v = FValues[c];
    switch (FTypes[c]) {
    case vtInt:
        return v.I;
    case vtFloat:
        // A float is truncated toward zero, so 2.9 gives 2.
        return static_cast<int64_t>(v.D);
    case vtText: {
        std::string_view s = std::string_view(FArena).substr(v.S.Off, v.S.Len);
        int64_t r = 0;
        // from_chars parses a leading integer: "12abc" gives 12, and only text that does not start
        // with a digit or '-' raises.
        if (std::from_chars(s.data(), s.data() + s.size(), r).ec != std::errc())
            throw EDatabaseError(FName + ": '" + std::string(s) + "' is not an integer");
        return r;
    }
    default:
        // A null cell reads as 0.
        return 0;
    }
}

int32_t TQuery::AsInteger(int pos) const {
    return static_cast<int32_t>(AsInt64(pos));
}

double TQuery::AsFloat(int pos) const {
    size_t c = Cell(pos);
    const Value& v = FValues[c];
    switch (FTypes[c]) {
    case vtInt:
        return static_cast<double>(v.I);
    case vtFloat:
        return v.D;
    case vtText: {
        std::string_view s = std::string_view(FArena).substr(v.S.Off, v.S.Len);
        double r = 0;
        if (std::from_chars(s.data(), s.data() + s.size(), r).ec != std::errc())
            throw EDatabaseError(FName + ": '" + std::string(s) + "' is not a number");
        return r;
    }
    default:
        return 0.0;
    }
}

std::string TQuery::AsString(int pos) const {
    size_t c = Cell(pos);
    const Value& v = FValues[c];
    switch (FTypes[c]) {
    case vtInt:
        return std::to_string(v.I);
    case vtFloat: {
        char buf[32];
        // Fifteen significant digits in general format: 0.1 prints as "0.1" rather than its
        // 17-digit form.
        auto r = std::to_chars(buf, buf + sizeof buf, v.D, std::chars_format::general, 15);
        return {buf, r.ptr};
    }
    case vtText:
        // Only text goes back through the code page conversion; numbers are plain ASCII already.
        return EngineTextToAnsi(std::string_view(FArena).substr(v.S.Off, v.S.Len));
    default:
        // A null cell reads as an empty string.
        return {};
    }
}
