// The dialect translator on every statement form the library writes: the exact
// rewrite, and that SQLite accepts the result against the real schema.
#include "library/SqlDialect.h"
#include "library/SQLite.h"

#include <gtest/gtest.h>

extern const char* const LibrarySchemaSQL;

namespace {
struct Case {
    const char* in;
    const char* out;
};

const Case Statements[] = {
    {"SELECT ID from Media WHERE Letter = 2", "SELECT ID from Media WHERE Letter = 2"},
    {"SELECT [ID] from [Genre] WHERE [Name] = 'Rock'", R"(SELECT "ID" from "Genre" WHERE "Name" = 'Rock')"},
    {"SELECT TOP 1 [ID] FROM [Artist] WHERE [Artist] = 'A'",
     R"(SELECT "ID" FROM "Artist" WHERE "Artist" = 'A' LIMIT 1)"},
    {"SELECT TOP 1 [ID] from [Artist] WHERE [Artist] = 'A'",
     R"(SELECT "ID" from "Artist" WHERE "Artist" = 'A' LIMIT 1)"},
    {"SELECT TOP 1 [ID] FROM [Album] WHERE [Album] = 'B'",
     R"(SELECT "ID" FROM "Album" WHERE "Album" = 'B' LIMIT 1)"},
    {"INSERT INTO [Artist] ([Artist],[Comment]) VALUES ( 'A','')",
     R"(INSERT INTO "Artist" ("Artist","Comment") VALUES ( 'A',''))"},
    {"SELECT [ID] FROM [Artist] WHERE [Artist] = 'Various Artists'",
     R"(SELECT "ID" FROM "Artist" WHERE "Artist" = 'Various Artists')"},
    {"INSERT INTO [Artist] ([Artist],[Comment]) VALUES ('Various Artists', \"\")",
     R"(INSERT INTO "Artist" ("Artist","Comment") VALUES ('Various Artists', ''))"},
    {"SELECT TOP 1 [ID], [IDArtist] FROM [Album] WHERE [Album] = 'B'",
     R"(SELECT "ID", "IDArtist" FROM "Album" WHERE "Album" = 'B' LIMIT 1)"},
    {"UPDATE [Album] SET [IDArtist] = 3 WHERE [ID] = 4",
     R"(UPDATE "Album" SET "IDArtist" = 3 WHERE "ID" = 4)"},
    {"INSERT INTO Album ([IDArtist],[Album],[Year],[Comment]) VALUES ( 1,'B',-1,'')",
     R"(INSERT INTO Album ("IDArtist","Album","Year","Comment") VALUES ( 1,'B',-1,''))"},
    {"SELECT TOP 1 [Song].*, [Artist].[Artist], [Album].[Album], [Genre].[Name], [Media].[Letter] FROM "
     "(((([Song] "
     "INNER JOIN [Artist] ON [Song].[IDArtist] = [Artist].[ID]) INNER JOIN [Album] ON [Song].[IDAlbum] = "
     "[Album].[ID]) INNER JOIN [Genre] ON [Song].[Genre] = [Genre].[ID]) INNER JOIN [Media] ON "
     "[Song].[IDMedia] = "
     "[Media].[ID]) WHERE [Song].[IDMedia] = 1 AND [Song].[Path] = ':\\a''s.mp3'",
     R"(SELECT "Song".*, "Artist"."Artist", "Album"."Album", "Genre"."Name", "Media"."Letter" FROM (((("Song" )"
     R"(INNER JOIN "Artist" ON "Song"."IDArtist" = "Artist"."ID") INNER JOIN "Album" ON "Song"."IDAlbum" = )"
     R"("Album"."ID") INNER JOIN "Genre" ON "Song"."Genre" = "Genre"."ID") INNER JOIN "Media" ON "Song"."IDMedia" = )"
     R"("Media"."ID") WHERE "Song"."IDMedia" = 1 AND "Song"."Path" = ':\a''s.mp3' LIMIT 1)"},
    {"INSERT INTO [Song] "
     "([IDArtist],[IDAlbum],[IDMedia],[Title],[Path],[Author],[Year],[Genre],[FileSize],[SongLen],"
     "[Rating],[Bitrate],[SampleRate],[Channel],[CopyRight], [Original], "
     "[Track],[VBR],[MaxSample],[BPM],[PlayCount],"
     "[LastPlayTime],[LastModifyTime],[AddTime], [Exist]) VALUES "
     "(1,1,1,'T',':\\a.mp3','',-1,-1,100,2000,-1,128,"
     "44100,'Stereo',-1,-1,-1,0,-1,-1,0,-1,1234567,46000.5,1)",
     R"(INSERT INTO "Song" ("IDArtist","IDAlbum","IDMedia","Title","Path","Author","Year","Genre","FileSize","SongLen",)"
     R"("Rating","Bitrate","SampleRate","Channel","CopyRight", "Original", "Track","VBR","MaxSample","BPM","PlayCount",)"
     R"("LastPlayTime","LastModifyTime","AddTime", "Exist") VALUES (1,1,1,'T',':\a.mp3','',-1,-1,100,2000,-1,128,)"
     R"(44100,'Stereo',-1,-1,-1,0,-1,-1,0,-1,1234567,46000.5,1))"},
    {"SELECT [ID] FROM [Song] WHERE [IDMedia] = 1 AND [Path] = ':\\a.mp3'",
     R"(SELECT "ID" FROM "Song" WHERE "IDMedia" = 1 AND "Path" = ':\a.mp3')"},
    {"UPDATE [song] SET [IDAlbum] = 1, [LastPlayTime] =-1, [Exist] = 1  WHERE [ID] = 7",
     R"(UPDATE "song" SET "IDAlbum" = 1, "LastPlayTime" =-1, "Exist" = 1  WHERE "ID" = 7)"},
    {"DELETE FROM [Song] WHERE [ID] = 7", R"(DELETE FROM "Song" WHERE "ID" = 7)"},
    {"UPDATE [Song] SET [Exist] = 1 WHERE [ID] = 7", R"(UPDATE "Song" SET "Exist" = 1 WHERE "ID" = 7)"},
    {"SELECT TOP 1 * FROM [Song] where [IDArtist] = 3",
     R"(SELECT * FROM "Song" where "IDArtist" = 3 LIMIT 1)"},
    {"DELETE FROM Artist WHERE [ID] = 3", R"(DELETE FROM Artist WHERE "ID" = 3)"},
    {"SELECT TOP 1 * FROM Song where [IDAlbum] = 3", R"(SELECT * FROM Song where "IDAlbum" = 3 LIMIT 1)"},
    {"DELETE FROM Album WHERE [ID] = 3", R"(DELETE FROM Album WHERE "ID" = 3)"},
    {"SELECT [ID] FROM [Media] WHERE SN = '123'", R"(SELECT "ID" FROM "Media" WHERE SN = '123')"},
    {"INSERT INTO [Media] ([SN], [Type], [Label], [Letter]) VALUES ( '123',3,'Bob''s',2 )",
     R"(INSERT INTO "Media" ("SN", "Type", "Label", "Letter") VALUES ( '123',3,'Bob''s',2 ))"},
    {"UPDATE [Media] SET [Type] = 3, [Label] = '', [Letter] = 4 WHERE [ID] = 1",
     R"(UPDATE "Media" SET "Type" = 3, "Label" = '', "Letter" = 4 WHERE "ID" = 1)"},
    {"UPDATE [song] SET [Exist] = 0", R"(UPDATE "song" SET "Exist" = 0)"},
    {"SELECT [ID] FROM [Song] WHERE [Exist] = 0", R"(SELECT "ID" FROM "Song" WHERE "Exist" = 0)"},
    {"DELETE FROM [Song] WHERE [Exist] = 0", R"(DELETE FROM "Song" WHERE "Exist" = 0)"},
    {"SELECT [ID] FROM [Album]", R"(SELECT "ID" FROM "Album")"},
    {"SELECT [ID] FROM [Song] WHERE [IDAlbum] = 5", R"(SELECT "ID" FROM "Song" WHERE "IDAlbum" = 5)"},
    {"DELETE FROM [Artist] WHERE [ID] = 5", R"(DELETE FROM "Artist" WHERE "ID" = 5)"},
    {"DELETE * FROM [Media]", R"(DELETE FROM "Media")"},
    {"DELETE * FROM [Song]", R"(DELETE FROM "Song")"},
    {"SELECT Song.*, Artist.Artist, Album.Album, Genre.Name, Media.Letter FROM ((((Song INNER JOIN Artist ON "
     "Song.IDArtist = Artist.ID) INNER JOIN Album ON Song.IDAlbum = Album.ID) INNER JOIN Genre ON Song.Genre "
     "= "
     "Genre.ID) INNER JOIN Media ON Song.IDMedia = Media.ID) WHERE Song.SongLen > 10000 AND (  Song.Path "
     "LIKE "
     "\"%.MP3\" OR Song.Path LIKE \"%.WAV\" ) Order by [Song.Order]",
     "SELECT Song.*, Artist.Artist, Album.Album, Genre.Name, Media.Letter FROM ((((Song INNER JOIN Artist ON "
     "Song.IDArtist = Artist.ID) INNER JOIN Album ON Song.IDAlbum = Album.ID) INNER JOIN Genre ON Song.Genre "
     "= "
     "Genre.ID) INNER JOIN Media ON Song.IDMedia = Media.ID) WHERE Song.SongLen > 10000 AND (  Song.Path "
     "LIKE "
     R"('%.MP3' OR Song.Path LIKE '%.WAV' ) Order by "Song"."Order")"},
};
} // namespace

TEST(SqlDialect, RewritesEveryLibraryStatementAndSQLiteAcceptsIt) {
    TSQLiteDatabase db;
    db.Open(":memory:", TSQLiteDatabase::omCreate);
    db.Exec(LibrarySchemaSQL);
    for (const Case& c : Statements) {
        SCOPED_TRACE(c.in);
        std::string out = TranslateSQL(c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_NO_THROW(db.Prepare(out));
    }
}

TEST(SqlDialect, LeavesLiteralsAndUnlistedFormsAlone) {
    const Case cases[] = {
        // Brackets, TOP and DELETE * inside a value are part of the value.
        {"SELECT 1 WHERE x = '[a] SELECT TOP 5 DELETE * FROM \"q\"'",
         "SELECT 1 WHERE x = '[a] SELECT TOP 5 DELETE * FROM \"q\"'"},
        // A double-quoted literal becomes single-quoted; quotes inside are re-escaped.
        {"SELECT \"it's\"", "SELECT 'it''s'"},
        {R"(SELECT "say ""hi""")", "SELECT 'say \"hi\"'"},
        // TOP only after SELECT, and a word merely starting with it is no keyword.
        {"SELECT TOPS FROM t", "SELECT TOPS FROM t"},
        {"SELECT top 3 a FROM t ORDER BY a;", "SELECT a FROM t ORDER BY a LIMIT 3"},
        {"select count(*) from t", "select count(*) from t"},
        {"DELETE FROM t", "DELETE FROM t"},
        {"SELECT [a.b.c]", R"(SELECT "a"."b"."c")"},
        {"SELECT 'caf\xC3\xA9'", "SELECT 'caf\xC3\xA9'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TranslateSQL(c.in), c.out);
    }
}

TEST(SqlDialect, RejectsWhatItCannotTranslate) {
    const char* bad[] = {"SELECT 'open", "SELECT \"open", "SELECT [open",
                         "SELECT a FROM (SELECT TOP 1 b FROM t)"};
    for (const char* s : bad) {
        SCOPED_TRACE(s);
        EXPECT_THROW(TranslateSQL(s), ESqlDialectError);
    }
}
