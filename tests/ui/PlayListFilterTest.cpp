// The play list's search: what matches, in both code pages, and how typing refines it.
#include "platform/CodePage.h"
#include "ui/UPlayListFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TRow {
    std::string title, artist, album, file;
};

// A source over a vector of rows (texts in the ANSI code page), counting the rows it hands out.
struct TRows {
    std::vector<TRow> rows;
    int reads = 0;
    TFilterSource Source() {
        TFilterSource s;
        s.RowCount = [this] { return int(rows.size()); };
        s.RowTexts = [this](int r, std::string(&t)[4]) {
            ++reads;
            t[0] = rows[size_t(r)].title;
            t[1] = rows[size_t(r)].artist;
            t[2] = rows[size_t(r)].album;
            t[3] = rows[size_t(r)].file;
        };
        return s;
    }
};

// UTF-8 texts in the process's code page (GBK bytes when the code page is 936); the accented
// letters used are the ones GBK has too.
std::string Ansi(const char* utf8) {
    return plat::Utf8ToAnsi(utf8);
}

} // namespace

TEST(PlayListFilter, MatchesEveryWordInAnyFieldIgnoringCaseAndAccentsInBothCodePages) {
    for (int cp : {65001, 936}) {
        SCOPED_TRACE(cp);
        plat::SetAnsiCodePage(cp);
        TRows data;
        data.rows = {
            {Ansi("Café del Mar"), Ansi("Beyoncé"), Ansi("Nǚwa"), Ansi("/m/cafe.mp3")},
            {Ansi("Straße"), Ansi("Lù Xùn"), "", Ansi("/m/strasse.wav")},
            {Ansi("夜曲"), Ansi("周杰伦"), Ansi("十一月的萧邦"), Ansi("/m/夜曲.mp3")},
            {"Plain", "Nobody", "Nothing", "/m/other/plain.wma"},
        };
        TRowSearchFilter f(data.Source());
        struct Case {
            const char* query;
            std::vector<int> rows;
        };
        const Case cases[] = {
            {"cafe", {0}},                           // accent in the row, none typed
            {"CAFÉ", {0}},                           // accent and capitals typed
            {"beyonce nuwa", {0}},                   // two words, two fields
            {"nuwa nobody", {}},                     // every word must match the same row
            {"LU XUN", {1}},                         // tone marks and capitals
            {"strasse", {1}},                        // the file name spells it out
            {"周杰伦", {2}},                         // artist in Chinese
            {"萧邦", {2}},                           // inside the album
            {"other", {3}},                          // folder part of the file name
            {".mp3", {0, 2}},                        // extension
            {"  plain   ", {3}},                     // blanks around the words
            {"del mar", {0}},      {"mar del", {0}}, // order of the words does not matter
            {"zzz", {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query);
            f.SetQuery(QString::fromUtf8(c.query));
            EXPECT_TRUE(f.Active());
            EXPECT_EQ(f.Rows(), c.rows);
        }
        f.SetQuery("   ");
        EXPECT_FALSE(f.Active());
        EXPECT_TRUE(f.Rows().empty());
    }
    plat::SetAnsiCodePage(65001);
}

TEST(PlayListFilter, TypingOnRefinesAndChangedRowsAreReadAgain) {
    TRows data;
    for (int i = 0; i < 50; ++i)
        data.rows.push_back({"Song " + std::to_string(i), i % 2 ? "Odd" : "Even", "", "/f.mp3"});
    TRowSearchFilter f(data.Source());
    f.SetQuery("o");
    EXPECT_EQ(f.Rows().size(), 50u);
    const int firstReads = data.reads;
    EXPECT_EQ(firstReads, 50) << "each row is read once";
    f.SetQuery("od");
    f.SetQuery("odd");
    f.SetQuery("odd song 1");
    EXPECT_EQ(f.Rows(), (std::vector<int>{1, 11, 13, 15, 17, 19, 21, 31, 41})) << "every word on its own";
    EXPECT_EQ(data.reads, firstReads) << "typing on reads no row again";
    f.SetQuery("odd song"); // a deletion widens the answer again
    EXPECT_EQ(f.Rows().size(), 25u);

    // A row rewritten, one added: the query runs again over the new texts.
    data.rows[0].artist = "Odd";
    data.rows.push_back({"Song 50", "Odd", "", "/f.mp3"});
    f.RowsChanged();
    EXPECT_EQ(f.Rows().size(), 27u);
    EXPECT_EQ(f.Rows().front(), 0);
    EXPECT_EQ(f.Rows().back(), 50);
}

TEST(PlayListFilter, TheQuickFoldOfRowsAgreesWithTheFullFoldOfTheQuery) {
    plat::SetAnsiCodePage(65001);
    for (const char* text : {"ÀÉÎÕÜ àéîõü", "ǄǅǆĲĳŒœ", "Ωμέγα", "Straße", "e\xCC\x81t\xC3\xA9", "夜曲 ｱｲ",
                             "ÅNGSTRÖM Łódź", "mixed 周 Café"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TRowSearchFilter::FoldAnsi(text), TRowSearchFilter::Fold(QString::fromUtf8(text)));
    }
}
