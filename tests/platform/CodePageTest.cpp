/*
 * Tests the plat code page layer: the ANSI code page taken from the locale, lead-byte checks,
 * conversions between ANSI, UTF-8, UTF-16, GB2312, Latin-1 and Windows-1252, UTF-8 validation,
 * cutting prefixes on character boundaries, and the tag code page setting with its guesser. The
 * tests expect SetAnsiCodePage to stay in force across calls and tests, so every switch to CP_GBK
 * is undone back to CP_UTF8. ConvertCodePage serves as the reference that the direct converters
 * must match.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plat;

namespace {
// The destructor restores CP_UTF8 at the end of the scope, even when an ASSERT leaves the test
// early; later checks and later tests expect CP_UTF8.
struct CodePageGuard {
    explicit CodePageGuard(int cp) { SetAnsiCodePage(cp); }
    ~CodePageGuard() { SetAnsiCodePage(CP_UTF8); }
};
} // namespace

TEST(CodePage, DetectedFromLocaleCodeset) {
    struct Case {
        const char* lang;
        int cp;
    } cases[] = {{"zh_CN.GBK", CP_GBK},       {"zh_CN.GB18030", CP_GBK}, {"zh_CN.gb2312", CP_GBK},
                 {"zh_CN", CP_GBK},           {"en_US.UTF-8", CP_UTF8},  {"C", CP_UTF8},
                 {"de_DE.utf8@euro", CP_UTF8}};
    // LC_ALL is saved and then restored or unset afterwards, because setenv changes the
    // environment for every later test in the process.
    const char* oldAll = getenv("LC_ALL");
    std::string saved = oldAll ? oldAll : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("LC_ALL", c.lang, 1);
        EXPECT_EQ(DetectAnsiCodePage(), c.cp);
    }
    if (oldAll)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    SetAnsiCodePage(CP_UTF8);
}

TEST(CodePage, LeadBytesOnlyInGbk) {
    {
        CodePageGuard g(CP_GBK);
        EXPECT_FALSE(IsDBCSLeadByte(0x80));
        // The GBK lead-byte range is checked at both edges: 0x81 and 0xFE are inside it, while
        // 0x80 and 0xFF are not.
        EXPECT_TRUE(IsDBCSLeadByte(0x81));
        EXPECT_TRUE(IsDBCSLeadByte(0xFE));
        EXPECT_FALSE(IsDBCSLeadByte(0xFF));
        EXPECT_FALSE(IsDBCSLeadByte('A'));
    }
    // Once the guard has gone out of scope the mode is CP_UTF8 again, and the same kind of byte
    // that is a lead byte in GBK is no longer one.
    EXPECT_FALSE(IsDBCSLeadByte(0xC4));
}

TEST(CodePage, Utf16ToAnsiInBothModes) {
    std::u16string text = u"A\u4E2D\u6587"; // "A" + two Chinese characters
    // In UTF-8 mode the ANSI form is the UTF-8 bytes. In GBK mode each of the two characters takes
    // two bytes, giving 1 + 2 + 2 = 5 bytes.
    EXPECT_EQ(Utf16ToAnsi(text), "A\xE4\xB8\xAD\xE6\x96\x87");
    CodePageGuard g(CP_GBK);
    EXPECT_EQ(Utf16ToAnsi(text), "A\xD6\xD0\xCE\xC4");
    EXPECT_EQ(AnsiToUtf16("A\xD6\xD0\xCE\xC4"), text);
}

TEST(CodePage, AnsiUtf8RoundTripAndGb2312) {
    const std::string utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD"; // two characters
    const std::string gbk = "\xC4\xE3\xBA\xC3";
    EXPECT_EQ(AnsiToUtf8(utf8), utf8);
    // AnsiToGB2312 produces GBK bytes in either mode; in CP_GBK mode it returns its input
    // unchanged, as the last check shows.
    EXPECT_EQ(AnsiToGB2312(utf8), gbk);
    EXPECT_EQ(GB2312ToAnsi(gbk), utf8);
    CodePageGuard g(CP_GBK);
    EXPECT_EQ(AnsiToUtf8(gbk), utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
    EXPECT_EQ(AnsiToGB2312(gbk), gbk);
}

TEST(CodePage, Latin1BecomesValidUtf8) {
    // In UTF-8 mode each Latin-1 byte above 0x7F becomes a two-byte UTF-8 sequence, so even 0xFF
    // 0x80 0x81 come out valid. In GBK mode the bytes pass through unchanged.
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
    } cases[] = {{"plain", true},
                 {"\xC3\xA9", true},
                 {"\xC3", false},
                 {"\xE0\x80\x80", false},
                 {"\xED\xA0\x80", false},
                 {"\xF0\x9F\x8E\xB5", true},
                 {"\xF5\x80\x80\x80", false},
                 {"\xC0\xAF", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(IsValidUtf8(c.s), c.ok);
    }
}

TEST(CodePage, SafePrefixNeverSplitsACharacter) {
    const std::string utf8 = "ab\xE4\xBD\xA0\xE5\xA5\xBD";
    // The result is the longest prefix within the limit that ends on a character boundary. In "ab"
    // followed by two 3-byte characters, limit 3 gives 2, limit 5 gives 5 and limit 6 still gives
    // 5.
    EXPECT_EQ(SafePrefixLen(utf8, 3), 2u);
    EXPECT_EQ(SafePrefixLen(utf8, 5), 5u);
    EXPECT_EQ(SafePrefixLen(utf8, 6), 5u);
    EXPECT_EQ(SafePrefixLen(utf8, 100), utf8.size());
    CodePageGuard g(CP_GBK);
    const std::string gbk = "a\xC4\xE3\xBA\xC3";
    // In GBK mode with "a" followed by 2-byte characters, limit 2 would split the first pair and
    // gives 1, while limits 3 and 4 both give 3.
    EXPECT_EQ(SafePrefixLen(gbk, 2), 1u);
    EXPECT_EQ(SafePrefixLen(gbk, 3), 3u);
    EXPECT_EQ(SafePrefixLen(gbk, 4), 3u);
}

TEST(CodePage, DirectConversionsAgreeWithIconv) {
    // UTF-16 units: BMP text, a surrogate pair, lone surrogates at either end and inside.
    const std::u16string units[] = {u"plain",   u"Caf\u00E9 \u4E2D\u6587", u"\U0001F3B5 note", u"\xD800x",
                                    u"x\xDC00", u"a\xDBFF\xDBFF\xDC00"};
    for (const auto& u : units) {
        // Builds the UTF-16LE byte form by hand, low byte first, so that both the char16_t and the
        // byte-string converters can be checked against iconv on the same input.
        std::string le;
        for (char16_t c : u) {
            le.push_back(static_cast<char>(c & 0xFF));
            le.push_back(static_cast<char>(c >> 8));
        }
        SCOPED_TRACE(le);
        EXPECT_EQ(Utf16ToAnsi(u), ConvertCodePage(le, "UTF-16LE", "UTF-8"));
        EXPECT_EQ(Utf16LEBytesToAnsi(le), Utf16ToAnsi(u));
    }
    // "A\0B" is one whole unit followed by one spare byte; the spare byte becomes a single '?'.
    EXPECT_EQ(Utf16LEBytesToAnsi(std::string("A\0B", 3)), "A?"); // half a unit at the end
    // UTF-8 to UTF-16, valid and not: every bad byte is one '?'.
    const std::string utf8[] = {"Caf\xC3\xA9",   "\xF0\x9F\x8E\xB5", "a\xC3",
                                "\xE0\x80\x80z", "\xFF\xFEok",       "\xED\xA0\x80"};
    for (const auto& s : utf8) {
        SCOPED_TRACE(s);
        const std::string le = ConvertCodePage(s, "UTF-8", "UTF-16LE");
        std::u16string expected;
        // Joins iconv's UTF-16LE output back into units; the i + 1 < size bound ignores an odd
        // final byte.
        for (size_t i = 0; i + 1 < le.size(); i += 2)
            expected.push_back(static_cast<char16_t>(static_cast<unsigned char>(le[i]) |
                                                     (static_cast<unsigned char>(le[i + 1]) << 8)));
        EXPECT_EQ(AnsiToUtf16(s), expected);
    }
    // Windows-1252: every byte glibc defines; the five it leaves out keep their Latin-1 value.
    for (int b = 0x20; b < 0x100; ++b) {
        const std::string one(1, static_cast<char>(b));
        SCOPED_TRACE(b);
        const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        EXPECT_EQ(Cp1252ToUtf8(one), ConvertCodePage(one, undefined ? "ISO-8859-1" : "CP1252", "UTF-8"));
    }
}

TEST(CodePage, KeptConvertersServeSeveralThreads) {
    const std::string gbk = "\xC4\xE3\xBA\xC3", utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";
    std::atomic<int> wrong{0};
    // Runs on two extra threads and on the main thread, 2000 rounds each. The counter is atomic
    // because all three threads increment it.
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            if (ConvertCodePage(gbk, "GBK", "UTF-8") != utf8) ++wrong;
            if (ConvertCodePage(utf8, "UTF-8", "GBK") != gbk) ++wrong;
            // A failed sequence must not leave the kept converter in a shifted state.
            if (ConvertCodePage("a\x81", "GBK", "UTF-8") != "a?") ++wrong;
        }
    };
    std::thread a(work), b(work);
    work();
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

TEST(TagCodePage, SettingTakesKnownNamesOnly) {
    EXPECT_EQ(TagCodePage(), "auto");
    EXPECT_EQ(TagCodePages().front().Name, std::string("auto"));
    EXPECT_TRUE(SetTagCodePage("Big5"));
    // Names are stored in lower case. A rejected name is reported as false and leaves the setting
    // at "auto", not at the big5 set before it.
    EXPECT_EQ(TagCodePage(), "big5");
    EXPECT_FALSE(SetTagCodePage("ebcdic"));
    EXPECT_EQ(TagCodePage(), "auto");
    for (const auto& p : TagCodePages()) {
        SCOPED_TRACE(p.Name);
        EXPECT_TRUE(SetTagCodePage(p.Name));
        EXPECT_EQ(TagCodePage(), p.Name);
        // Every code page offered can decode.
        if (TagCodePage() != "auto") {
            // Every code page other than "auto" must pass plain ASCII through unchanged.
            EXPECT_EQ(TagCodePageToUtf8("Abc 1", p.Name), "Abc 1");
        }
    }
    // Puts the setting back to "auto" for later tests, since the loop leaves it at the last code
    // page in the list.
    SetTagCodePage("auto");
}

// Real tag texts, byte for byte as the tagging programs of each system wrote them.
// Short Western names must stay Western: a detector alone calls "Ærø" ISO-8859-15,
// "Çà" Thai and a repeated "Çà" Chinese.
TEST(TagCodePage, GuessOfOneTagsText) {
    struct Case {
        const char* bytes;
        const char* codePage;
        const char* text;
    } cases[] = {
        {"\xC6r\xF8", "latin1", "Ærø"},
        {"\xC7\xE0", "latin1", "Çà"},
        {"\x8Cuvre", "latin1", "Œuvre"},
        {"Bj\xF6rk", "latin1", "Björk"},
        {"Sigur R\xF3s", "latin1", "Sigur Rós"},
        {"M\xF6tley Cr\xFC"
         "e",
         "latin1", "Mötley Crüe"},
        {"Fran\xE7oise Hardy", "latin1", "Françoise Hardy"},
        {"\xD3lafur Arnalds \x97 \xDE\xFA", "latin1", "Ólafur Arnalds — Þú"},
        {"\xD1"
         "and\xFA",
         "latin1", "Ñandú"},
        {"\xAB\xC7"
         "a ira\xBB",
         "latin1", "«Ça ira»"},
        {"Live \xA9 2001", "latin1", "Live © 2001"},
        {"\xD6\xDC\xBD\xDC\xC2\xD7", "gbk", "周杰伦"},
        {"\xC6\xDF\xC0\xEF\xCF\xE3 \xD6\xDC\xBD\xDC\xC2\xD7", "gbk", "七里香 周杰伦"},
        {"\xB0\xAE\xC4\xE3", "gbk", "爱你"},
        {"\xCD\xF5\xB7\xC6", "gbk", "王菲"},
        {"\xBA\xF3\xC0\xB4 \xC1\xF5\xC8\xF4\xD3\xA2", "gbk", "后来 刘若英"},
        {"\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4 \xB5\xCB\xC0\xF6\xBE\xFD", "gbk",
         "月亮代表我的心 邓丽君"},
        {"\xB1\xB1\xBE\xA9\xBB\xB6\xD3\xAD\xC4\xE3", "gbk", "北京欢迎你"},
        {"\xA9P\xAAN\xAD\xDB", "big5", "周杰倫"},
        {"\xA4"
         "C\xA8\xBD\xAD\xBB \xA9P\xAAN\xAD\xDB",
         "big5", "七里香 周杰倫"},
        {"\xB7R\xA7"
         "A",
         "big5", "愛你"},
        {"\xAB\xE1\xA8\xD3 \xBC"
         "B\xADY\xAD^",
         "big5", "後來 劉若英"},
        {"\xB5\xA3\xB8\xDC \xA5\xFA\xA8}", "big5", "童話 光良"},
        {"\x89"
         "F\x91\xBD\x93"
         "c\x83q\x83J\x83\x8B",
         "shift_jis", "宇多田ヒカル"},
        {"\x82\xB3\x82\xAD\x82\xE7 \x90X\x8ER\x92\xBC\x91\xBE\x98N", "shift_jis", "さくら 森山直太朗"},
        {"\x90\xE7\x82\xC6\x90\xE7\x90q\x82\xCC\x90_\x89"
         "B\x82\xB5",
         "shift_jis", "千と千尋の神隠し"},
        {"\x93\x8C\x8B\x9E", "shift_jis", "東京"},
        {"\xBB\xE7\xB6\xFB\xC7\xD8", "euc-kr", "사랑해"},
        {"\xBE\xC6\xC0\xCC\xC0\xAF \xC1\xC1\xC0\xBA \xB3\xAF", "euc-kr", "아이유 좋은 날"},
        {"\xBC\xAD\xBF\xEF", "euc-kr", "서울"},
        {"\xCB\xFE\xE1\xEE\xE2\xFC", "windows-1251", "Любовь"},
        {"\xCA\xE8\xED\xEE \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8", "windows-1251",
         "Кино Группа крови"},
        {"\xC0\xF0\xE8\xFF", "windows-1251", "Ария"},
        {"\xC4\xC4\xD2 \xCE\xF1\xE5\xED\xFC", "windows-1251", "ДДТ Осень"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case checks both halves: the guess must name the expected code page, and decoding
        // with that code page must give the expected text.
        EXPECT_EQ(GuessTagCodePage(c.bytes), c.codePage);
        EXPECT_EQ(TagCodePageToUtf8(c.bytes, c.codePage), c.text);
    }
}
