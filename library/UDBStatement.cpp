/*
 * Runs one library statement with bound values on a statement the connection keeps pinned for that
 * text. Int, Text and Day fill up to 32 value slots in order, matched to the '?' marks by
 * position. Run binds them, steps once and reports the elapsed time to DB_CountStatement. On
 * failure it logs the statement with the values written in.
 */
#include "library/UDBStatement.h"

#include "core/UCommon.h"
#include "library/UDB.h"

#include <chrono>
#include <stdexcept>

TDBStatement::TDBStatement(const char* sql) : FSQL(sql) {}

TDBStatement::~TDBStatement() {
    // Resetting releases the pinned statement, which the connection keeps for the next statement
    // with the same text.
    if (FStmt) FStmt->Reset();
}

TDBStatement& TDBStatement::Int(int64_t v) {
    // at() throws std::out_of_range for a 33rd value.
    FValues.at(static_cast<size_t>(FCount++)) = TValue{TValue::vInt, v, 0, nullptr};
    return *this;
}

TDBStatement& TDBStatement::Text(const std::string& ansi) {
    // Only a pointer to the string is kept, so the string must outlive Run and Rendered.
    FValues.at(static_cast<size_t>(FCount++)) = TValue{TValue::vText, 0, 0, &ansi};
    return *this;
}

TDBStatement& TDBStatement::Day(double dayNumber) {
    FValues.at(static_cast<size_t>(FCount++)) = TValue{TValue::vDay, 0, dayNumber, nullptr};
    return *this;
}

std::string TDBStatement::Rendered() const {
    std::string out;
    int k = 0;
    for (const char* p = FSQL; *p; ++p) {
        // A '?' beyond the values given is copied as it stands.
        if (*p != '?' || k >= FCount) {
            out += *p;
            continue;
        }
        const TValue& v = FValues[static_cast<size_t>(k++)];
        switch (v.Kind) {
        case TValue::vInt:
            out += std::to_string(v.I);
            break;
        case TValue::vText:
            out += DB_SQLStr(*v.S);
            break;
        case TValue::vDay:
            out += DB_DayNumberStr(v.D);
            break;
        }
    }
    return out;
}

bool TDBStatement::Run(bool query) {
    auto start = std::chrono::steady_clock::now();
    bool ok = true;
    FHasRow = false;
    try {
        TDBConnection& conn = LibraryDB().DBConn;
        if (!conn.Connected()) throw EDatabaseError("the library database is not open");
        if (FStmt) FStmt->Reset();
        FStmt = &conn.Pinned(FSQL);
        for (int i = 0; i < FCount; ++i) {
            const TValue& v = FValues[static_cast<size_t>(i)];
            switch (v.Kind) {
            case TValue::vInt:
                FStmt->BindInt(i + 1, v.I);
                break;
            case TValue::vText:
                // Bound as DB_SQLValue gives the text, then converted to UTF-8.
                FStmt->BindText(i + 1, AnsiToEngineText(DB_SQLValue(*v.S)));
                break;
            case TValue::vDay:
                // As text: the column's affinity turns it into the number a literal would give.
                FStmt->BindText(i + 1, DB_DayNumberStr(v.D));
                break;
            }
        }
        // Only the first row is read. A query is left unreset so ColInt and ColText can read that
        // row until the next Run or the destructor.
        FHasRow = FStmt->Step();
        if (!query) FStmt->Reset();
    } catch (const std::exception&) {
        ok = false;
        FHasRow = false;
        if (FStmt) FStmt->Reset();
        WriteLog(std::string(query ? "FDB_ActiveSQL" : "FDB_ExcSQL") + " failed, SQL is: " + Rendered());
    }
    // Every run is counted with its time, whether it failed or not.
    DB_CountStatement(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count()),
                      !ok);
    return ok;
}

bool TDBStatement::Exec() {
    return Run(false);
}

bool TDBStatement::Open() {
    return Run(true);
}

int64_t TDBStatement::ColInt(int col) const {
    // Raises when Open failed or found no row.
    if (!FHasRow || !FStmt) throw EDatabaseError("no current record");
    return FStmt->Int64(col);
}

std::string TDBStatement::ColText(int col) const {
    if (!FHasRow || !FStmt) throw EDatabaseError("no current record");
    return EngineTextToAnsi(FStmt->Text(col));
}
