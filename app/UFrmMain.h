#pragma once
// The main window: laid out from the skin, it shows the two time counters,
// the spectrum, the song's texts and the buttons that show the other windows.
// It composes; the player logic lives in TPlayerController beside it.
#include "app/UGauge.h"
#include "toolkit/USkinForm.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class TAudio;
class TPlayerSkin;
class TScrollLable;
class TPlayerController;
namespace engine {
class IAudioEngine;
}
namespace tk {
class TImageButton;
class TTrackBar;
class TSlider;
class TPaintBox;
class TStatusBar;
class TStatusPanel;
class TTrayIcon;
class TPopupMenu;
} // namespace tk

// What the main window reads from the windows and objects around it. Set by
// the entry code and the controller once those exist; every member may be empty.
struct TMainWindowLinks {
    std::function<uint32_t()> GetPosition, GetLength; // the player, milliseconds
    std::function<int()> SelectedIndex, LastIndex;    // the play-list window
    QWidget* PlayListWindow = nullptr;
    QWidget* SongInfoWindow = nullptr;
    QWidget* ConfigWindow = nullptr;
    // Make the song information and settings windows (set SongInfoWindow or ConfigWindow) when
    // they are not made yet: the entry code makes them after the first paint, or their button
    // does when it is pressed before that.
    std::function<void()> MakeSongInfoWindow, MakeConfigWindow;
    std::function<void()> BeforeShowConfig;    // copies the player's equaliser gains into the settings window
    std::function<void(int32_t ms)> SyncLyric; // the song information window's lyrics highlight
    // Starts the song information window's look-ups for a song (display title, artist, album).
    std::function<void(const std::string&, const std::string&, const std::string&)> ShowSong;
};

class TfrmMain : public tk::TSkinForm {
    Q_OBJECT
  public:
    static constexpr const char* ProductTitle = "Quelora - 2.0.1";

    // The creation handler: the controls, then the controller's start-up (player, skin,
    // title, first scan or refresh). `engine` replaces the program's audio engine (tests).
    explicit TfrmMain(engine::IAudioEngine* engine = nullptr, QWidget* parent = nullptr);
    // The destruction handler: frees the controller, and with it the player.
    ~TfrmMain() override;
    TPlayerController& Controller() { return *FController; }

    // Loads the skin in `folder` (toolkit skin.ini, then pSkin.ini) and lays the window out.
    // False when the skin could not be loaded; the previous one then stays.
    bool ApplySkin(const std::string& folder);
    void ShowProductTitle();
    void ShowCurrentSong(const TAudio& song);
    void ShowSongTexts(const std::string& title, const std::string& artist, const std::string& album);
    // The position text "selected/last" of the play list alone (once the list has loaded).
    void ShowListPosition();
    // No song to show: the song texts go, the titles are the product's again.
    void ClearCurrentSong();
    // OnNewFFTData: draws one spectrum frame, then moves the lyrics highlight.
    void DrawSpectrum(const TBandValues& values);
    void SetApplicationTitle(const std::string& title);
    const std::string& ApplicationTitle() const { return FApplicationTitle; }

    void btnPlayListClick();
    void btnInfoClick();
    void btnConfigClick();

    const TPlayerSkin* Skin() const { return FSkin.get(); }
    const TSpectrum& Spectrum() const { return FSpectrum; }
    TMainWindowLinks Links;
    // Called when the window is minimised (tray) and before it closes.
    std::function<void()> OnMinimized;
    std::function<void()> OnRestored; // back from minimised
    std::function<void()> OnClosing;

    // Controls, by their names.
    tk::TImageButton *btnPlay, *btnPrev, *btnNext, *btnStop, *btnConfig, *btnShuffle, *btnRepeat,
        *btnPlayList, *btnInfo;
    tk::TTrackBar* ProgressBar;
    tk::TSlider* sliderVolume;
    tk::TPaintBox *pbCurrLen, *pbTotalLen, *GaugePaintBox;
    TScrollLable *slTitle, *slArtist, *slAlbum, *slStatus;
    tk::TStatusBar* StatusBar1;
    tk::TStatusPanel *spPos, *InfoBox;
    tk::TTrayIcon* TrayIcon1;
    tk::TPopupMenu* PopupMenu1;
    QTimer Timer1;

  protected:
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    tk::TImageButton* Button(int i) const;
    void ApplyButtonSkin(tk::TImageButton* b, int i);
    void ApplyProgressSkin();
    void SetupSpectrum();
    void ApplyInfoBoxSkin();
    void ApplyCounterSkin();
    void ApplyLabelSkin(TScrollLable* l, int i);
    void ApplyVolumeSkin();
    QImage CutSkinImage(const struct TSkinRect& r) const;
    void PaintCounter(QPainter& p, bool total);
    // `place`: the window's index among the kept window places.
    void PlaceBesideMain(QWidget* w, int left, int top, int place);

    std::unique_ptr<TPlayerSkin> FSkin;
    std::unique_ptr<TPlayerController> FController;
    TSpectrum FSpectrum;
    std::string FApplicationTitle;
};

extern TfrmMain* frmMain;
