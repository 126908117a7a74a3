/*
 * Reads the ID3v1 block that fills the last 128 bytes of a song and splits it into its text
 * fields, track and genre number. ReadFromFile opens the file and hands a file source to
 * ReadFromSource, which fetches those 128 bytes and passes them to ParseTag. Each of the three
 * entry points calls ResetData first, so a failed read or a block without a tag leaves the
 * defaults. Genre turns the stored genre byte into a name through the table.
 */
#include "metadata/ID3v1.h"

#include "metadata/ByteSource.h"
#include "metadata/TagText.h"
#include "platform/Files.h"

#include <cstring>

// Indexed by the tag's genre byte, so entry 17 is "Rock"; bytes 148 to 255 have no entry, and
// Genre checks against GenreCount before indexing.
const char* const GenreNames[148] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progessive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Trash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};

void TID3v1::ResetData() {
    Exists = false;
    VersionID = 1;
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Comment.clear();
    Track = 0;
    // 255 lies outside the table, so Genre gives "" until a tag sets a number.
    GenreID = 255;
}

std::string TID3v1::Genre() const {
    return GenreID < GenreCount ? GenreNames[GenreID] : "";
}

namespace {
// A field without its trailing blanks, zero bytes and control characters; a zero
// byte inside stays with what follows it.
std::string_view field(const unsigned char* p, size_t n) {
    // Only the end is trimmed: a 30-byte title "Abc" followed by 27 zero bytes becomes 3 bytes,
    // while "Ab\0c" keeps all 4.
    while (n > 0 && p[n - 1] <= 0x20)
        --n;
    return {reinterpret_cast<const char*>(p), n};
}
} // namespace

void TID3v1::ParseTag(const unsigned char* b) {
    ResetData();
    if (std::memcmp(b, "TAG", 3) != 0) return;
    Exists = true;
    // In v1.1 the last comment byte is a zero (or a blank) and the next byte is the track number.
    // For example, b[125]=0 and b[126]=7 gives track 7 and a 28-byte comment; two zeros or two
    // blanks mean a 30-byte v1.0 comment.
    const bool v11 = (b[125] == 0 && b[126] != 0) || (b[125] == 0x20 && b[126] != 0x20);
    VersionID = v11 ? 2 : 1;
    // One code page for the whole tag: the fields were written by one program.
    const std::string_view fields[] = {field(b + 3, 30), field(b + 33, 30), field(b + 63, 30),
                                       field(b + 93, 4), field(b + 97, v11 ? 28 : 30)};
    std::string* const out[] = {&Title, &Artist, &Album, &Year, &Comment};
    std::string text[5];
    meta::LegacyTagToAnsi(fields, 5, text);
    for (int i = 0; i < 5; ++i)
        *out[i] = std::move(text[i]);
    // Only v1.1 stores a track; in v1.0, byte 126 belongs to the comment.
    Track = v11 ? b[126] : 0;
    GenreID = b[127];
}

bool TID3v1::ReadFromSource(meta::TByteSource& Source) {
    ResetData();
    const int64_t size = Source.Size();
    // A source shorter than 128 bytes cannot hold the block, so the read fails with the defaults
    // kept.
    if (size < 128) return false;
    unsigned char block[128];
    if (Source.ReadAt(size - 128, block, 128) != 128) return false;
    ParseTag(block);
    // True even when the marker is missing; Exists tells whether a tag was found.
    return true;
}

bool TID3v1::ReadFromFile(const std::string& FileName) {
    ResetData();
    plat::TFileStream f;
    if (!f.Open(FileName, plat::TFileStream::fmOpenRead)) return false;
    meta::TFileSource src(f);
    return ReadFromSource(src);
}
