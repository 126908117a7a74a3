#pragma once
// The information window "Quelora - Information": the playing song's lyrics with
// the current line highlighted and scrolled along, the album cover and tracks,
// the artist summary and similar artists. It owns the lyrics document, the
// album client with its record and the artist client.
//
// Threading: GUI thread only; the clients' notifications arrive there too.
#include "toolkit/USkinForm.h"
#include "ui/UWindowsCommon.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QSplitter;
class QTextEdit;
struct TAlbumInfo;
class TAmazonAWS;
class TArtist;
class TLRC;
class TLyricView;
struct TLRCOffset;
class TLyricsFinder;
class TAlbumFinder;
class TArtistFinder;
struct TLyricsResult;
struct TAlbumResult;
struct TArtistResult;
namespace tk {
class TPageControl;
class TStatusBar;
class TStatusPanel;
} // namespace tk

class TfrmSongInfo : public tk::TSkinForm {
    Q_OBJECT
  public:
    // FormCreate: the clients and their notifications, the Album page first.
    explicit TfrmSongInfo(QWidget* mainWindow = nullptr, QWidget* parent = nullptr);
    // FormDestroy: frees the clients, which abandon their running look-ups.
    ~TfrmSongInfo() override;

    void SetMainWindow(QWidget* main) { FDocking.SetMainWindow(main); }
    // The play-list window's selected song (display title, artist, album), asked when
    // the window is shown; false when no row is selected.
    std::function<bool(std::string& title, std::string& artist, std::string& album)> OnSelectedSong;
    // The selected song's file and length in seconds, for the look-ups that use them.
    std::function<bool(std::string& fileName, int& durationSec)> OnSelectedFile;

    // `fileName` and `durationSec` (when known) let the look-ups use the song's own folder
    // and tags, and the services match the recording.
    void ShowSong(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& fileName = "", int durationSec = 0);
    // Play position in milliseconds; moves the highlight and the view.
    void SyncLyric(int32_t position);
    // The settings window changed the default lyrics colour.
    void SetLyricColor(uint32_t color);

    TLRC& Lrc() { return *FLrc; }
    TAmazonAWS& AlbumClient() { return *FAlbumClient; }
    TAlbumInfo& AlbumInfo() { return *FAlbumInfo; }
    TArtist& ArtistInfo() { return *FArtistInfo; }
    TLyricsFinder& LyricsFinder() { return *FLyricsFinder; }
    TAlbumFinder& AlbumFinder() { return *FAlbumFinder; }
    TArtistFinder& ArtistFinder() { return *FArtistFinder; }
    // How many look-up results have arrived (tests wait on it).
    int Results() const { return FResults; }
    const TLRCOffset* Highlighted() const { return FHighlighted; }
    bool SyncSuspended() const { return FSyncSuspended; }

    // Controls, by their names.
    tk::TPageControl* pcAudioInfo = nullptr;
    QWidget* pAlbumImage = nullptr;
    QLabel* AlbumImage = nullptr;
    QGroupBox* bsSkinExPanel2 = nullptr;
    QListWidget* lbTracks = nullptr;
    QTextEdit* smArtistContext = nullptr;
    QGroupBox* bsSkinExPanel1 = nullptr;
    QListWidget* lbSimArtist = nullptr;
    QSplitter* bsSkinSplitter1 = nullptr;
    TLyricView* reLyric = nullptr;
    tk::TStatusBar* sbInfo = nullptr;
    tk::TStatusPanel* spLyricType = nullptr;
    tk::TStatusPanel* spLyricInfo = nullptr;
    tk::TStatusPanel* spLyricSource = nullptr; // where the lyrics came from
    QLabel* lAlbumSource = nullptr;            // where the cover and tracks came from
    QLabel* lArtistSource = nullptr;           // where the artist page came from

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void LyricLoaded();
    void LyricsFound(const TLyricsResult& r);
    void AlbumFound(const TAlbumResult& r);
    void ArtistFound(const TArtistResult& r);
    void pAlbumImageResize();
    void lbSimArtistListBoxDblClick();
    void SetLyricType(const QString& text);
    void SetLyricSource(const QString& text);
    void ShowFallbackPicture();

    std::unique_ptr<TLRC> FLrc;
    std::unique_ptr<TAmazonAWS> FAlbumClient;
    std::unique_ptr<TAlbumInfo> FAlbumInfo;
    std::unique_ptr<TArtist> FArtistInfo;
    std::unique_ptr<TLyricsFinder> FLyricsFinder;
    std::unique_ptr<TAlbumFinder> FAlbumFinder;
    std::unique_ptr<TArtistFinder> FArtistFinder;
    std::vector<std::string> FSimilarURLs; // row i of lbSimArtist opens FSimilarURLs[i]
    std::string FLastAlbumKey;
    bool FAlbumAsked = false; // a cover was asked for the song shown
    bool FOffline = false;
    bool FInstrumental = false;
    int FResults = 0;
    const TLRCOffset* FHighlighted = nullptr;
    std::string FLastTitle, FLastArtist, FLastAlbum;
    bool FSyncSuspended = false;
    bool FResizing = false;
    wnd::TDocking FDocking;
};
