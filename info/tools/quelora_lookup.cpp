// quelora-lookup: runs the information window's look-ups from a script and prints what
// the window would show. Exit code 0 when something was found, 1 when nothing, 2 on
// bad arguments.
#include "core/UCommon.h"
#include "info/UAlbum.h"
#include "info/UAlbumFinder.h"
#include "info/UArtist.h"
#include "info/UArtistFinder.h"
#include "lyrics/ULyrics.h"
#include "lyrics/ULyricsFinder.h"
#include "net/Services.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Printed to stderr on bad arguments and to stdout on --help.
const char* const kUsage =
    "usage: quelora-lookup --lyrics|--album|--artist [--title T] [--artist A] [--album B]\n"
    "                      [--duration SECONDS] [--file PATH] [--ini PATH]\n"
    "Runs the look-up the information window runs, with the settings of Quelora.ini\n"
    "(--ini, else the one in the program's folder), and prints the source, then the\n"
    "lyrics, the album (fields, tracks, cover size) or the artist (summary, similar artists).\n"
    "Exit code: 0 found, 1 nothing found, 2 bad arguments.\n";

// Every bad-argument path ends here and returns 2, the exit code the usage text promises.
int usage(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "quelora-lookup: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

void print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string kind, ini;
    TSongRef song;
    // One pass over the arguments: --lyrics, and --album or --artist with no value after them, set
    // the kind, and a second flag that sets a kind is refused.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // --album and --artist name the kind when no value follows, else they give one.
        const bool hasValue = i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0;
        auto value = [&](std::string& out) {
            if (!hasValue) return false;
            out = argv[++i];
            return true;
        };
        // hasValue means the next argument does not start with "--": "--artist --title X" makes
        // --artist the kind, while "--artist Abba" sets the artist.
        if (a == "--lyrics" || ((a == "--album" || a == "--artist") && !hasValue)) {
            if (!kind.empty()) return usage("only one of --lyrics, --album, --artist");
            kind = a.substr(2);
        } else if (a == "--title") {
            if (!value(song.Title)) return usage("--title needs a value");
        } else if (a == "--artist") {
            // This branch is reached only when a value follows (the case with no value went to the
            // kind branch above), so value() always succeeds here.
            value(song.Artist);
        } else if (a == "--album") {
            value(song.Album);
        } else if (a == "--duration") {
            std::string d;
            if (!value(d)) return usage("--duration needs a value");
            char* end = nullptr;
            const long v = std::strtol(d.c_str(), &end, 10);
            // Refuses trailing text, negative numbers and anything over a day (86400 seconds):
            // "90s" stops at 's' and fails.
            if (*end || v < 0 || v > 24L * 3600) return usage("--duration takes whole seconds");
            song.DurationSec = static_cast<int>(v);
        } else if (a == "--file") {
            if (!value(song.FileName)) return usage("--file needs a value");
        } else if (a == "--ini") {
            if (!value(ini)) return usage("--ini needs a value");
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            return usage("unknown argument " + a);
        }
    }
    if (kind.empty()) return usage("say what to look up: --lyrics, --album or --artist");
    // Each kind's minimum: lyrics and album accept --file instead of a name, while the artist
    // look-up needs the name.
    if (kind == "lyrics" && plat::Trim(song.Title).empty() && song.FileName.empty())
        return usage("--lyrics needs --title or --file");
    if (kind == "album" && plat::Trim(song.Album).empty() && song.FileName.empty())
        return usage("--album needs --album NAME or --file");
    if (kind == "artist" && plat::Trim(song.Artist).empty()) return usage("--artist needs --artist NAME");
    if (!ini.empty()) {
        std::error_code ec;
        // Resolved against the working directory; a path that cannot be resolved or is not a
        // regular file is a usage error.
        const std::filesystem::path p = std::filesystem::absolute(ini, ec);
        if (ec || !std::filesystem::is_regular_file(p)) return usage("no settings file " + ini);
        SetServicesFile(p.string());
        // The cache lives beside the settings, as in the program's folder.
        SetAppPath(p.parent_path().string() + "/");
    }
    ReloadServices();

    // Each result callback sets this from r.Found and quits the event loop, so main returns what
    // the finder that answered reported.
    int code = 1;
    // The older clients are declared before the finders, so they outlive them; the finders hold
    // references to them and clear their callbacks when destroyed.
    TLyric legacyLyric;
    TAmazonAWS legacyAlbum;
    TAlbumInfo legacyInfo;
    TArtist legacyArtist;
    TLyricsFinder lyrics(legacyLyric);
    TAlbumFinder album(legacyAlbum, legacyInfo);
    TArtistFinder artist(legacyArtist);
    lyrics.OnResult = [&](const TLyricsResult& r) {
        print("Source: " + r.Source);
        if (r.Found) print(r.Instrumental ? std::string("(Instrumental)") : r.Text);
        code = r.Found ? 0 : 1;
        app.quit();
    };
    album.OnResult = [&](const TAlbumResult& r) {
        print("Source: " + r.Source);
        if (r.Found) {
            print("Title: " + r.Title);
            print("Artist: " + r.Artist);
            print("Date: " + r.Date);
            print("Label: " + r.Label);
            print("Tracks: " + std::to_string(r.Tracks.size()));
            for (size_t i = 0; i < r.Tracks.size(); ++i)
                print("  " + std::to_string(i + 1) + ". " + r.Tracks[i]);
            // e.g. "Cover: 500x500 (41234 bytes)", or "Cover: none" without a picture.
            print(r.Picture.empty()
                      ? std::string("Cover: none")
                      : "Cover: " + std::to_string(r.PictureWidth) + "x" + std::to_string(r.PictureHeight) +
                            " (" + std::to_string(r.Picture.size()) + " bytes)");
        }
        code = r.Found ? 0 : 1;
        app.quit();
    };
    artist.OnResult = [&](const TArtistResult& r) {
        print("Source: " + r.Source);
        if (r.Found) {
            print("Summary: " + r.Summary);
            print("Similar artists: " + std::to_string(r.Similar.size()));
            for (const auto& s : r.Similar)
                print("  " + s.Name + " <" + s.URL + ">");
        }
        code = r.Found ? 0 : 1;
        app.quit();
    };
    // Started from the event loop: a result that comes at once still finds it running.
    QTimer::singleShot(0, [&] {
        // Only the chosen finder runs; the artist look-up asks the wiki of the user's locale
        // first.
        if (kind == "lyrics")
            lyrics.Find(song);
        else if (kind == "album")
            album.Find(song);
        else
            artist.Find(song.Artist, TArtistFinder::LocaleLanguage());
    });
    app.exec();
    // Output is flushed before main returns the exit code.
    std::fflush(stdout);
    return code;
}
