#include "platform/CodePage.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {
struct CodePageGuard {
    explicit CodePageGuard(int cp) { SetAnsiCodePage(cp); }
    ~CodePageGuard() { SetAnsiCodePage(CP_UTF8); }
};
} // namespace

TEST(CodePage, DetectedFromLocaleCodeset) {
    struct Case {
        const char* lang;
        int cp;
    } cases[] = {{"zh_CN.GBK", CP_GBK}, {"zh_CN.GB18030", CP_GBK}, {"zh_CN.gb2312", CP_GBK}, {"zh_CN", CP_GBK},
                 {"en_US.UTF-8", CP_UTF8}, {"C", CP_UTF8}, {"de_DE.utf8@euro", CP_UTF8}};
    const char* oldAll = getenv("LC_ALL");
    std::string saved = oldAll ? oldAll : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("LC_ALL", c.lang, 1);
        EXPECT_EQ(DetectAnsiCodePage(), c.cp);
    }
    if (oldAll) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
    SetAnsiCodePage(CP_UTF8);
}

TEST(CodePage, LeadBytesOnlyInGbk) {
    {
        CodePageGuard g(CP_GBK);
        EXPECT_FALSE(IsDBCSLeadByte(0x80));
        EXPECT_TRUE(IsDBCSLeadByte(0x81));
        EXPECT_TRUE(IsDBCSLeadByte(0xFE));
        EXPECT_FALSE(IsDBCSLeadByte(0xFF));
        EXPECT_FALSE(IsDBCSLeadByte('A'));
    }
    EXPECT_FALSE(IsDBCSLeadByte(0xC4));
}

TEST(CodePage, Utf16ToAnsiInBothModes) {
    std::u16string text = u"A\u4E2D\u6587"; // "A" + two Chinese characters
    EXPECT_EQ(Utf16ToAnsi(text), "A\xE4\xB8\xAD\xE6\x96\x87");
    CodePageGuard g(CP_GBK);
    EXPECT_EQ(Utf16ToAnsi(text), "A\xD6\xD0\xCE\xC4");
    EXPECT_EQ(AnsiToUtf16("A\xD6\xD0\xCE\xC4"), text);
}

TEST(CodePage, AnsiUtf8RoundTripAndGb2312) {
    const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD"; // two characters
    const std::string gbk = "\xC4\xE3\xBA\xC3";
    EXPECT_EQ(AnsiToUtf8(utf8), utf8);
    EXPECT_EQ(AnsiToGB2312(utf8), gbk);
    EXPECT_EQ(GB2312ToAnsi(gbk), utf8);
    CodePageGuard g(CP_GBK);
    EXPECT_EQ(AnsiToUtf8(gbk), utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
    EXPECT_EQ(AnsiToGB2312(gbk), gbk);
}

TEST(CodePage, Latin1BecomesValidUtf8) {
    EXPECT_EQ(Latin1ToAnsi("Caf\xE9"), "Caf\xC3\xA9");
    EXPECT_TRUE(IsValidUtf8(Latin1ToAnsi("\xFF\x80\x81")));
    CodePageGuard g(CP_GBK);
    EXPECT_EQ(Latin1ToAnsi("Caf\xE9"), "Caf\xE9");
}

TEST(CodePage, InvalidInputIsMarkedNotDropped) {
    // A lone lead byte in GBK input and a broken UTF-8 sequence each leave a visible mark.
    EXPECT_EQ(ConvertCodePage("a\x81", "GBK", "UTF-8"), "a?");
    EXPECT_EQ(ConvertCodePage("a\xC3z", "UTF-8", "GBK"), "a?z");
}

TEST(CodePage, ValidUtf8) {
    struct Case {
        std::string s;
        bool ok;
    } cases[] = {{"plain", true},          {"\xC3\xA9", true},        {"\xC3", false},
                 {"\xE0\x80\x80", false},  {"\xED\xA0\x80", false},   {"\xF0\x9F\x8E\xB5", true},
                 {"\xF5\x80\x80\x80", false}, {"\xC0\xAF", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(IsValidUtf8(c.s), c.ok);
    }
}

TEST(CodePage, SafePrefixNeverSplitsACharacter) {
    const std::string utf8 = "ab\xE4\xBD\xA0\xE5\xA5\xBD";
    EXPECT_EQ(SafePrefixLen(utf8, 3), 2u);
    EXPECT_EQ(SafePrefixLen(utf8, 5), 5u);
    EXPECT_EQ(SafePrefixLen(utf8, 6), 5u);
    EXPECT_EQ(SafePrefixLen(utf8, 100), utf8.size());
    CodePageGuard g(CP_GBK);
    const std::string gbk = "a\xC4\xE3\xBA\xC3";
    EXPECT_EQ(SafePrefixLen(gbk, 2), 1u);
    EXPECT_EQ(SafePrefixLen(gbk, 3), 3u);
    EXPECT_EQ(SafePrefixLen(gbk, 4), 3u);
}
