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

    void ShowSong(const std::string& title, const std::string& artist, const std::string& album);
    // Play position in milliseconds; moves the highlight and the view.
    void SyncLyric(int32_t position);
    // The settings window changed the default lyrics colour.
    void SetLyricColor(uint32_t color);

    TLRC& Lrc() { return *FLrc; }
    TAmazonAWS& AlbumClient() { return *FAlbumClient; }
    TAlbumInfo& AlbumInfo() { return *FAlbumInfo; }
    TArtist& ArtistInfo() { return *FArtistInfo; }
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

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void LyricLoaded();
    void AlbumLoaded();
    void ArtistLoaded();
    void pAlbumImageResize();
    void lbSimArtistListBoxDblClick();
    void SetLyricType(const QString& text);
    void ShowFallbackPicture();

    std::unique_ptr<TLRC> FLrc;
    std::unique_ptr<TAmazonAWS> FAlbumClient;
    std::unique_ptr<TAlbumInfo> FAlbumInfo;
    std::unique_ptr<TArtist> FArtistInfo;
    const TLRCOffset* FHighlighted = nullptr;
    std::string FLastTitle, FLastArtist, FLastAlbum;
    bool FSyncSuspended = false;
    bool FResizing = false;
    wnd::TDocking FDocking;
};
