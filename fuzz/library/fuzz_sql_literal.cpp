// Any text turned into an SQL literal must stay one literal all the way to the
// engine: quoting, conversion to the engine's text and dialect translation give a
// statement that SQLite runs, returning exactly the text (NUL as space) in UTF-8
// mode. The first input byte picks the code page (odd: 936). Arbitrary statement
// text given to the translator must never crash it.
#include "library/SQLite.h"
#include "library/SqlDialect.h"
#include "library/UDB.h"
#include "library/UDBQuery.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static TSQLiteDatabase* db = [] {
        auto* d = new TSQLiteDatabase;
        d->Open(":memory:", TSQLiteDatabase::omCreate);
        return d;
    }();
    const bool gbk = data[0] & 1;
    plat::SetAnsiCodePage(gbk ? plat::CP_GBK : plat::CP_UTF8);
    const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);

    try {
        (void)TranslateSQL(s);
    } catch (const ESqlDialectError&) {
    }

    const std::string sql = TranslateSQL(AnsiToEngineText("SELECT " + DB_SQLStr(s)));
    TSQLiteStatement st = db->Prepare(sql);
    if (st.ColumnCount() != 1 || !st.Step()) std::abort();
    if (!gbk) {
        std::string expected = s;
        for (char& c : expected)
            if (c == '\0') c = ' ';
        if (st.Text(0) != expected) std::abort();
    }
    if (st.Step()) std::abort();
    return 0;
}
