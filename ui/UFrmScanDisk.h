#pragma once
// The first-scan window "Scanning...": empties the library, searches the fixed
// drives for audio files (first half of the bar), then adds every file found
// as a song (second half), keeping itself painted; Finish records that the
// first scan is done. Runs modally while the main window is being created.
//
// Threading: GUI thread only. The search thread's reports and its end are
// handed to the GUI thread (OnSearchFound, OnSearchDone) while it waits.
#include "toolkit/USkinForm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class TSearchThread;

class TfrmScanDisk : public tk::TSkinForm {
    Q_OBJECT
  public:
    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;

    // FormCreate: empties the library and starts the search.
    explicit TfrmScanDisk(QWidget* mainWindow = nullptr);
    ~TfrmScanDisk() override;

    // Shows the window modally (centred on the main window) until it closes; the modal result.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    TSearchThread* SearchThread() const { return FSearchThread.get(); }
    const std::vector<std::string>& FoundFiles() const { return FFoundFiles; }

    QLabel* bsComment = nullptr;
    QLabel* bsCount = nullptr;
    QProgressBar* bsProgress = nullptr;
    QLabel* stlInfo = nullptr;
    QPushButton* btnFinish = nullptr;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void OnSearchFound(const std::string& Path, bool IsFile, bool& Stop, int32_t Percent);
    void OnSearchDone();
    void btnFinishClick();

    std::unique_ptr<TSearchThread> FSearchThread;
    std::vector<std::string> FFoundFiles;
    int32_t FMaxPercent = 0;
    int FModalResult = mrNone;
    QWidget* FMainWindow = nullptr;
};

// Creates the scan window, shows it modally, and once it has closed (also after
// an error) stops its search, waits for it and releases the window.
int ShowScanDisk(QWidget* mainWindow = nullptr);
