// The play list's search: what matches, in both code pages, and how typing refines it.
#include "platform/CodePage.h"
#include "ui/UPlayListFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TRow {
    std::string title, artist, album, file;
};

// A source over a vector of rows (texts in the ANSI code page), counting the rows it hands out.
struct TRows {
    std::vector<TRow> rows;
    // What RowViews gives instead of the row's title or file name, for some rows.
    std::map<int, std::string> otherTitle, otherFile;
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
    // The same with the title and file name also given as views, as the play-list window does.
    TFilterSource SourceWithViews() {
        TFilterSource s = Source();
        s.RowViews = [this](int r, std::string_view& title, std::string_view& file) {
            title = otherTitle.count(r) ? otherTitle[r] : rows[size_t(r)].title;
            file = otherFile.count(r) ? otherFile[r] : rows[size_t(r)].file;
        };
        return s;
    }
};

// The search as plainly as it can be said: every word of the folded query occurs in one of
// the row's four folded texts.
std::vector<int> Expected(const std::vector<TRow>& rows, const QString& query) {
    const std::vector<std::string> words =
        TRowSearchFilter::Words(TRowSearchFilter::Fold(query.simplified()));
    std::vector<int> out;
    for (size_t r = 0; r < rows.size() && !words.empty(); ++r) {
        const TRow& row = rows[r];
        const std::string texts[4] = {
            TRowSearchFilter::FoldAnsi(row.title), TRowSearchFilter::FoldAnsi(row.artist),
            TRowSearchFilter::FoldAnsi(row.album), TRowSearchFilter::FoldAnsi(row.file)};
        bool all = true;
        for (const std::string& w : words)
            all = all && std::any_of(std::begin(texts), std::end(texts),
                                     [&](const std::string& t) { return t.find(w) != std::string::npos; });
        if (all) out.push_back(int(r));
    }
    return out;
}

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

// Artists, albums and folders are folded once for all the rows that share them, a row's own
// texts may be searched where its source keeps them, and typing on only tries the words that
// changed: none of it may change which rows match. Each query is typed a character at a time,
// then deleted, in both code pages, and every answer is checked against the plain search.
TEST(PlayListFilter, SharedNamesAndSourceTextsGiveThePlainAnswer) {
    for (int cp : {65001, 936}) {
        SCOPED_TRACE(cp);
        plat::SetAnsiCodePage(cp);
        TRows data;
        for (int i = 0; i < 40; ++i) {
            const std::string artist = i % 3 == 0   ? Ansi("Beyoncé")
                                       : i % 3 == 1 ? "The Band"
                                                    : Ansi("周杰伦");
            const std::string album = i % 4 < 2 ? "Night Album" : Ansi("Über Gold");
            const std::string folder = "/music/" + std::string(i % 2 ? "Night" : "Day") + "/";
            const std::string title =
                i % 5 == 0 ? Ansi("Café River ") + std::to_string(i) : "River Song " + std::to_string(i);
            data.rows.push_back({title, artist, album, folder + "Track " + std::to_string(i) + ".mp3"});
        }
        data.rows[7].file = Ansi("/music/Night/Piste é 7.mp3"); // accented file name: folded copy kept
        data.rows[8].title = "";                                // blank title
        data.rows[9].file = "no folder 9.mp3";
        // Views that do not read as RowTexts must not be used in their place.
        data.otherTitle[11] = "Something Else";
        data.otherFile[12] = "/music/Night/other.mp3";
        data.otherFile[13] = R"(C:\Music\Night\Track 13.mp3)"; // the same name after another separator
        for (const TFilterSource& source : {data.Source(), data.SourceWithViews()}) {
            TRowSearchFilter f(source);
            EXPECT_TRUE(f.FoldAhead(1000));
            for (const char* query :
                 {"river 1", "band night", "BEYONCE river song", "night/track 1", "ic/day/tr", "über gold",
                  "周 cafe", "else", "other", "piste e", "folder 9", "3.mp3"}) {
                const QString q = QString::fromUtf8(query);
                for (qsizetype n = 1; n <= q.size(); ++n) {
                    SCOPED_TRACE(q.left(n).toStdString());
                    f.SetQuery(q.left(n));
                    ASSERT_EQ(f.Rows(), Expected(data.rows, q.left(n)));
                }
                for (qsizetype n = q.size() - 1; n >= 1; --n) {
                    SCOPED_TRACE(q.left(n).toStdString());
                    f.SetQuery(q.left(n));
                    ASSERT_EQ(f.Rows(), Expected(data.rows, q.left(n)));
                }
            }
        }
    }
    plat::SetAnsiCodePage(65001);
}

// A name shared by many rows is folded once; when it changes, the rows are read again and
// the old name finds nothing.
TEST(PlayListFilter, ASharedNameThatChangesIsFoldedAgain) {
    TRows data;
    for (int i = 0; i < 30; ++i)
        data.rows.push_back(TRow{"Song " + std::to_string(i), i % 2 ? "Odd Artist" : "Even Artist",
                                 i % 3 ? "Album" : "Third", "/m/" + std::to_string(i) + ".mp3"});
    TRowSearchFilter f(data.SourceWithViews());
    f.SetQuery("odd");
    EXPECT_EQ(f.Rows().size(), 15u);
    f.SetQuery("third");
    EXPECT_EQ(f.Rows().size(), 10u);
    for (TRow& r : data.rows) {
        if (r.artist == "Odd Artist") r.artist = "Ödd Renamed";
        if (r.album == "Third") r.album = "Fourth";
    }
    f.RowsChanged();
    EXPECT_TRUE(f.Rows().empty()) << "the old album name is gone";
    f.SetQuery("odd renamed");
    EXPECT_EQ(f.Rows(), Expected(data.rows, "odd renamed"));
    EXPECT_EQ(f.Rows().size(), 15u);
    f.SetQuery("fourth");
    EXPECT_EQ(f.Rows().size(), 10u);
}
