// Text to SQL literal, byte for byte, in both code pages.
#include "library/UDB.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    int codePage;
    std::string in;
    std::string sqlStr;
};

class CodePageGuard {
  public:
    explicit CodePageGuard(int cp) { plat::SetAnsiCodePage(cp); }
    ~CodePageGuard() { plat::SetAnsiCodePage(plat::CP_UTF8); }
};
} // namespace

TEST(Quoting, SQLStrInBothCodePages) {
    using namespace std::string_literals;
    const Case cases[] = {
        {plat::CP_UTF8, "", "''"},
        {plat::CP_UTF8, "it's", "'it''s'"},
        {plat::CP_UTF8, "''", "''''''"},
        {plat::CP_UTF8, "a\0b"s, "'a b'"},
        {plat::CP_UTF8, R"(say "hi" \)", R"('say "hi" \')"},
        // No double-byte characters in UTF-8: a high byte before a quote changes nothing.
        {plat::CP_UTF8, "\x81'", "'\x81'''"},
        {plat::CP_UTF8, "\xB0", "'\xB0'"},
        {plat::CP_GBK, "it's", "'it''s'"},
        // The quote is the second byte of a double-byte character: not doubled.
        {plat::CP_GBK, "\x81'", "'\x81''"},
        {plat::CP_GBK, "\x81'x'", "'\x81'x'''"},
        // A lone lead byte at the end gets 0xA1, so the closing quote stays a quote.
        {plat::CP_GBK, "a\xB0", "'a\xB0\xA1'"},
        {plat::CP_GBK, "\xB0\xA1\xB0", "'\xB0\xA1\xB0\xA1'"},
        // A whole character at the end needs nothing.
        {plat::CP_GBK, "\xB0\xA1", "'\xB0\xA1'"},
        // NUL as the second byte of a character becomes a space after the lead-byte scan.
        {plat::CP_GBK, "\x81\0'"s, "'\x81 '''"},
        {plat::CP_GBK, "'\0"s, "''' '"},
    };
    for (const Case& c : cases) {
        CodePageGuard cp(c.codePage);
        SCOPED_TRACE(testing::PrintToString(c.in) + " in code page " + std::to_string(c.codePage));
        EXPECT_EQ(DB_SQLStr(c.in), c.sqlStr);
    }
}

TEST(Quoting, QuoteStrDoesNotCompleteCharactersOrReplaceNul) {
    using namespace std::string_literals;
    CodePageGuard cp(plat::CP_GBK);
    EXPECT_EQ(DB_QuoteStr("a\xB0"), "'a\xB0'");
    EXPECT_EQ(DB_QuoteStr("a\0'"s), "'a\0'''"s);
}

TEST(Quoting, PathWithoutDriveAndDayNumbers) {
    EXPECT_EQ(DB_PathWithoutDrive("C:\\a.mp3"), ":\\a.mp3");
    EXPECT_EQ(DB_PathWithoutDrive("C:\\a"), ":\\a");
    EXPECT_EQ(DB_PathWithoutDrive("C:\\"), "");
    EXPECT_EQ(DB_PathWithoutDrive(""), "");
    EXPECT_EQ(DB_DayNumberStr(-1.0), "-1");
    EXPECT_EQ(DB_DayNumberStr(0.0), "0");
    EXPECT_EQ(DB_DayNumberStr(46000.5), "46000.5");
    EXPECT_EQ(DB_DayNumberStr(46003.123456789012345), "46003.123456789");
}
