/*
 * Builds the shared player fixture. Tone tracks are generated with ffmpeg once per test program.
 * Each test then gets a program folder holding the skins and copies of those tracks, a settings
 * file that names that folder's Music directory as drive C, and a library filled by the first
 * scan. StartWindows wires the main and play-list windows together through the global frmPlayList
 * and the main-window pointer. Teardown destroys the windows before the library and the library
 * before the globals.
 */
#include "PlayerFixture.h"

#include "platform/Files.h"

#include <cstdlib>
#include <fstream>

#ifndef QUELORA_SOURCE_DIR
#error QUELORA_SOURCE_DIR must name the source tree
#endif

// The static pointer doubles as the "already built" flag, so only the first call runs ffmpeg;
// later calls return the cached path.
const std::string& TracksDir() {
    static TempDir* dir = nullptr;
    static std::string path;
    if (dir) return path;
    dir = new TempDir(); // kept for the whole test program
    path = dir->path();
    for (const TTrackSpec& t : TrackSpecs()) {
        // Each track is a 1.5 s sine at the spec's frequency from ffmpeg's lavfi source; -y
        // overwrites and -v error keeps the output quiet.
        std::string cmd =
            "ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(t.hz) + ":duration=1.5";
        std::string f = t.file;
        // The codec options follow the extension; other names, such as c.wav, add none.
        if (f.ends_with(".mp3"))
            cmd += " -c:a libmp3lame -b:a 128k -id3v2_version 3";
        else if (f.ends_with(".wma"))
            cmd += " -c:a wmav2 -b:a 128k";
        // An empty title means no tags are written at all, which leaves c.wav untagged.
        if (*t.title)
            cmd += std::string(" -metadata title='") + t.title + "' -metadata artist='" + t.artist +
                   "' -metadata album='" + t.album + "'";
        cmd.append(" '").append(path).append("/").append(f).append("'");
        // A failed command only records a test failure; the loop goes on with the next track.
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not make " << f;
    }
    return path;
}

// configExtra lands at the end of [CONFIG]. The width keys feed the columns: nAlbum=90 is the
// Album width of 90 that the column test expects.
void PlayerTest::WriteIni(const std::string& configExtra) {
    Dir.write("Quelora.ini",
              "[CONFIG]\nSkinPath=Aurora\\\nVolume=180\nSyncExpect=5\n" + configExtra +
                  "\n[FILTER]\nAudioLen=0\nExt=MP3,WAV,WMA\n"
                  "[AllList]\nvTitle=1\nnTitle=150\nvArtist=1\nnArtist=90\nvAlbum=1\nnAlbum=90\n"
                  "vLength=1\nnLength=50\nvFilename=1\nnFilename=200\n"
                  "[Drives]\nC=" +
                  Dir.path() + "/Music\n");
}

void PlayerTest::SetUp() {
    namespace fs = std::filesystem;
    // The folder, skins, tracks and settings file are all in place before CreateGlobals runs.
    SetAppPath(Dir.path() + "/");
    fs::copy(fs::path(QUELORA_SOURCE_DIR) / "data/Skins", Dir / "Skins", fs::copy_options::recursive);
    fs::create_directories(Dir / "Music");
    for (const TTrackSpec& t : TrackSpecs())
        fs::copy_file(TracksDir() + "/" + t.file, Dir / ("Music/" + std::string(t.file)));
    WriteIni("FirstScaned=0");
    CreateGlobals();
    DB = std::make_unique<TfrmDB>();
    // A fatal assert here stops the test unless the scan counts exactly the four specified tracks.
    ASSERT_EQ(RunFirstScanWithoutWindow(), int(TrackSpecs().size()));
    Engine = std::make_unique<TCountingEngine>(engine::DefaultEngine());
    // Cleared in both SetUp and TearDown, so no test starts with hooks left by another.
    StartupHooks = {};
}

void PlayerTest::TearDown() {
    Shutdown();
    StartupHooks = {};
}

// Main is created first because the play-list host lambdas capture its pointer. The link and Links
// lambdas go through the global frmPlayList. Count, SelectedAudio, SelectedIndex and LastIndex
// return nullptr, 0 or -1 while it is null, and Count is LastIndex + 1.
void PlayerTest::StartWindows() {
    Main = std::make_unique<TfrmMain>(Engine.get());
    TPlayListLink link;
    link.SelectedAudio = [] { return frmPlayList ? frmPlayList->SelectedSong() : nullptr; };
    link.Count = [] { return frmPlayList ? frmPlayList->LastIndex() + 1 : 0; };
    link.PlayNext = [] { frmPlayList->PlayNext(); };
    link.PlayPrev = [] { frmPlayList->PlayPrev(); };
    link.SetShuffle = [](bool on) { frmPlayList->SetShuffle(on); };
    link.Shuffle = [] { return frmPlayList->Shuffle(); };
    link.SetRepeatOne = [](bool on) { frmPlayList->SetRepeatOne(on); };
    link.RepeatOne = [] { return frmPlayList->RepeatOne(); };
    Main->Controller().SetPlayList(link);
    Main->Links.SelectedIndex = [] { return frmPlayList ? frmPlayList->SelectedIndex() : -1; };
    Main->Links.LastIndex = [] { return frmPlayList ? frmPlayList->LastIndex() : -1; };
    TfrmMain* m = Main.get();
    List = std::make_unique<TfrmPlayList>(
        TPlayListHost{
            [m](const TAudio& s) { m->ShowCurrentSong(s); }, [m] { m->Controller().PlaySelected(); },
            [m] { m->ShowListPosition(); }, [m] { m->ClearCurrentSong(); },
            [m](int key, Qt::KeyboardModifiers mods) { return m->Controller().HandleKey(key, mods); }},
        m);
    // The list fills from the loader thread; the tests here start from the whole list.
    ASSERT_TRUE(WaitFor([this] { return !List->Loading(); }));
    Main->Links.PlayListWindow = List.get();
}

// The list goes first because its host callbacks call into Main.
void PlayerTest::StopWindows() {
    List.reset();
    Main.reset();
}

void PlayerTest::Shutdown() {
    StopWindows();
    DB.reset();
    // FreeGlobals is guarded by Config, since Shutdown may run both from a test and from TearDown.
    if (Config) FreeGlobals();
}

// Out-of-range rows, such as -1 or 4 in a four-row list, give an empty string.
std::string PlayerTest::RowFile(int row) const {
    return row >= 0 && row < List->PlayList().Count() ? std::string(List->PlayList().Entry(row).FileName())
                                                      : std::string();
}
