#pragma once
// The settings window "Quelora - Configuration": skin, lyric colours, auto-play,
// refresh period, the code page of old tags, the ten-band equaliser, excluded folders, the length filter
// and the extension list. Most edits go into Config at once; the equaliser
// acts on the player at once through the main window. GUI thread only.
#include "core/AudioTypes.h"
#include "toolkit/USkinForm.h"
#include "ui/UWindowsCommon.h"

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class TColorCombo;
class TFolderTree;
class TServicesPage;

// What the settings window asks of the main window (which lives in a layer above it).
struct TConfigHost {
    std::function<void(const float* gains)> SetEqualizer; // ten gains in dB
    std::function<void(const std::string& folder)> ApplySkin;
    std::function<void(uint32_t color)> LyricDColorChanged; // the information window's lyrics colour
};

class TfrmConfig : public tk::TSkinForm {
    Q_OBJECT
  public:
    static constexpr int BandCount = 10;
    static const char* const BandCaptions[BandCount];

    // FormCreate: checks the saved extensions, hands the saved gains to the player.
    explicit TfrmConfig(TConfigHost host, QWidget* mainWindow = nullptr, QWidget* parent = nullptr);
    // FormDestroy: stores the checked extensions and the gains into Config.
    ~TfrmConfig() override;

    void SetMainWindow(QWidget* main) { FDocking.SetMainWindow(main); }
    // The gains being edited; the Config button copies the player's gains here before showing.
    void SetEqGains(const float* gains);
    const float* EqGains() const { return FEqGains; }
    bool Changed() const { return FChanged; }

    void FillSkinList();

    // Controls, by their names (tests and the main window look at them).
    QTabWidget* pcCfg = nullptr;
    QComboBox* cbSkinList = nullptr;
    TColorCombo* ccbLyricDColor = nullptr;
    TColorCombo* ccbLyricHColor = nullptr;
    QCheckBox* crbAutoPlay = nullptr;
    QCheckBox* crbNotify = nullptr;
    QSpinBox* seSyncExpect = nullptr;
    QComboBox* cbTagCodePage = nullptr; // item data: the settings value
    QSlider* EqSliders[BandCount] = {};
    QSpinBox* EqSpins[BandCount] = {};
    TFolderTree* dtvDir = nullptr;
    QListWidget* lbExcludeDir = nullptr;
    QPushButton* btnAddPath = nullptr;
    QPushButton* btnDelPath = nullptr;
    QLabel* slSelectPath = nullptr;
    QSpinBox* seFilterAudioLen = nullptr;
    QGroupBox* cgExtFilter = nullptr;
    static constexpr int ExtCount = static_cast<int>(kAudioExtensions.size());
    QCheckBox* ExtItems[ExtCount] = {}; // "WAV", "WMA", "MP3", then FLAC, OGG, OPUS, M4A, APE
    QPushButton* btnClose = nullptr;
    TServicesPage* pcServices = nullptr; // the "Services" page

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    QWidget* BuildGeneralPage();
    QWidget* BuildAudioPage();
    QWidget* BuildFilterPage();
    QWidget* BuildAboutPage();
    void WriteSliders();
    void ReadSliders();
    void SliderChanged(int band);
    void SpinChanged(int band);
    void AddPathClick();
    void DelPathClick();

    TConfigHost FHost;
    wnd::TDocking FDocking;
    bool FChanged = false;
    bool FWritingSliders = false;
    float FEqGains[BandCount] = {};
};
