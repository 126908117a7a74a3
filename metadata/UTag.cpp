/*
 * Fills a TTagItem from one audio file for each supported format. The MP3 reader takes ID3v2
 * first, then an APEv2 tag and ID3v1 for whatever is still empty, then the stream properties of
 * the MPEG reader. The WAV and WMA readers copy what their file parsers found, and WMA converts
 * its UTF-16 texts. Only MP3 writes: it builds an ID3v2 tag from the item and, on failure, logs
 * and throws ETagWriteError.
 */
#include "metadata/UTag.h"

#include "core/UCommon.h"
#include "metadata/MPEGaudio.h"
#include "metadata/TagLibFile.h"
#include "metadata/TagText.h"
#include "metadata/WAVfile.h"
#include "metadata/WMAfile.h"
#include "platform/FileRewrite.h"
#include "platform/Files.h"

int RecoverTagWrites(const std::string& journalFolder) {
    plat::SetRewriteJournalFolder(journalFolder);
    // The journal folder is set first, so recovery looks for interrupted writes in that folder.
    const int found = plat::RecoverRewrites();
    if (found > 0)
        WriteLog("RecoverTagWrites: finished " + std::to_string(found) + " interrupted tag write(s).");
    return found;
}

bool TMp3Tag::Read(TTagItem& Item) {
    TMPEGaudio mpeg;
    // A file the MPEG reader cannot read still counts as success, and every field keeps the
    // caller's value.
    if (!mpeg.ReadFromFile(FileName)) return true;
    // The texts move to the record: the reader is gone after this call.
    TID3v2& v2 = mpeg.ID3v2;
    if (v2.Exists) {
        Item.Title = std::move(v2.Title);
        Item.Artist = std::move(v2.Artist);
        Item.Album = std::move(v2.Album);
        // Only the number at the start counts, so "2003-05-01" gives 2003, and an empty year gives
        // 0.
        Item.Year = meta::LeadingInt(v2.Year);
        Item.Genre = std::move(v2.Genre);
        Item.Track = v2.Track;
        Item.Comment = std::move(v2.Comment);
        Item.Author = std::move(v2.Composer);
    }
    // An ID3v2 tag without the main texts (often only the encoder's name) or none at all:
    // an APEv2 tag fills the gaps before the short ID3v1 fields do. The file is opened
    // again for it only where the end of the file shows one.
    if ((Item.Title.empty() || Item.Artist.empty() || Item.Album.empty()) && mpeg.ApeFooterMark)
        meta::ReadApeTagOfMp3(plat::ToNativePath(FileName), Item);
    TID3v1& v1 = mpeg.ID3v1;
    if (v1.Exists) {
        if (Item.Title.empty()) Item.Title = std::move(v1.Title);
        if (Item.Artist.empty()) Item.Artist = std::move(v1.Artist);
        if (Item.Album.empty()) Item.Album = std::move(v1.Album);
        if (Item.Track == 0) Item.Track = v1.Track;
        // Only when no ID3v2 tag was read: an ID3v2 tag without a year gives 0.
        if (Item.Year == -1) Item.Year = meta::LeadingInt(v1.Year);
        if (Item.Genre.empty()) Item.Genre = v1.Genre();
        if (Item.Comment.empty()) Item.Comment = std::move(v1.Comment);
    }
    Item.FileSize = mpeg.FileLength;
    // Duration is in seconds; it is scaled to milliseconds and rounded, halves to even, so
    // 215.4567 s gives 215457.
    Item.SongLen = meta::RoundToInt32(mpeg.Duration() * 1000);
    Item.Bitrate = mpeg.BitRate();
    Item.SampleRate = mpeg.SampleRate();
    Item.Channel = mpeg.ChannelMode();
    return true;
}

void TMp3Tag::Write(const TTagItem& Item) {
    TID3v2 v2;
    v2.SetTitle(Item.Title);
    v2.SetArtist(Item.Artist);
    v2.SetAlbum(Item.Album);
    v2.SetGenre(Item.Genre);
    v2.SetComment(Item.Comment);
    v2.SetComposer(Item.Author);
    // An unknown (negative) track number writes no track frame rather than 65535.
    v2.SetTrack(Item.Track > 0 ? static_cast<uint16_t>(Item.Track & 0xFFFF) : 0);
    // A year of 0 or -1 writes no year frame.
    if (Item.Year > 0) v2.SetYear(std::to_string(Item.Year));
    if (!v2.SaveToFile(FileName)) {
        // The message carries the tag writer's own reason and is both logged and thrown, so the
        // caller can show it to the user.
        const std::string message =
            "Cannot write the tag of " + plat::DisplayPath(FileName) + ": " + v2.WriteError;
        WriteLog("[TMp3Tag.Write] " + message);
        throw ETagWriteError(message);
    }
}

bool TMp3Tag::NeedsWrite(const TAudioChanges& c) const {
    // These are the eight fields Write sets; a change to the rating, BPM, play data or file name
    // alone needs no write.
    return c[acTitle] || c[acArtist] || c[acAlbum] || c[acAuthor] || c[acYear] || c[acGenre] || c[acTrack] ||
           c[acComment];
}

bool TWAVTag::Read(TTagItem& Item) {
    TWAVfile wav;
    const bool ok = wav.ReadFromFile(FileName);
    // Stream properties are copied only for a valid header, but tags are copied in every case.
    if (wav.Valid) {
        Item.Channel = wav.ChannelMode();
        Item.SampleRate = static_cast<int32_t>(wav.SampleRate);
        Item.Bitrate = wav.BitsPerSample;
        Item.FileSize = wav.FileSize;
        Item.SongLen = meta::RoundToInt32(wav.Duration() * 1000);
    }
    // Only what the tags carry; the rest keeps the caller's "unknown".
    auto take = [](std::string& field, const std::string& v) {
        if (!v.empty()) field = v;
    };
    take(Item.Title, wav.Title);
    take(Item.Artist, wav.Artist);
    take(Item.Album, wav.Album);
    take(Item.Genre, wav.Genre);
    take(Item.Comment, wav.Comment);
    if (!wav.Year.empty()) Item.Year = meta::LeadingInt(wav.Year);
    if (wav.Track > 0) Item.Track = wav.Track;
    // This is false only when the file could not be opened or its first 44 bytes could not be
    // read.
    return ok;
}

void TWAVTag::Write(const TTagItem&) {}

bool TWAVTag::NeedsWrite(const TAudioChanges&) const {
    return false;
}

bool TWMATag::Read(TTagItem& Item) {
    bool result = false;
    // An exception is logged and not passed on. Read then returns false if it came before
    // ReadFromFile returned, else true with the fields set so far.
    try {
        TWMAfile wma;
        result = wma.ReadFromFile(FileName);
        if (result) {
            Item.FileSize = wma.FileSize;
            Item.Channel = wma.ChannelMode();
            Item.SampleRate = wma.SampleRate;
            Item.Bitrate = wma.BitRate;
            Item.SongLen = wma.PlayTime;
            Item.Title = meta::Utf16TagToAnsi(wma.Title);
            Item.Artist = meta::Utf16TagToAnsi(wma.Artist);
            Item.Album = meta::Utf16TagToAnsi(wma.Album);
            Item.Genre = meta::Utf16TagToAnsi(wma.Genre);
            Item.Comment = meta::Utf16TagToAnsi(wma.Comment);
            Item.Track = wma.Track;
            // The year goes to narrow text first because LeadingInt parses narrow text; "2001/02"
            // gives 2001.
            Item.Year = meta::LeadingInt(meta::Utf16TagToAnsi(wma.Year));
        }
    } catch (const std::exception&) {
        WriteLog("Invalid TAG file:" + FileName);
    }
    return result;
}

void TWMATag::Write(const TTagItem&) {}

bool TWMATag::NeedsWrite(const TAudioChanges& c) const {
    return c[acTitle] || c[acArtist] || c[acAlbum] || c[acYear] || c[acTrack] || c[acComment];
}
