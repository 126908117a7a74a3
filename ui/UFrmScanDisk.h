#pragma once
// The first-scan window "Scanning...": shows the library's first scan (library/
// ULibraryScan.h) as it searches the fixed drives (first half of the bar) and adds
// every file found as a song (second half), keeping itself painted; Finish records
// that the first scan is done. Runs modally while the main window is being created.
//
// Threading: GUI thread only.
#include "library/ULibraryScan.h"
#include "toolkit/USkinForm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class TSearchThread;

class TfrmScanDisk : public tk::TSkinForm, private TFirstScanHost {
    Q_OBJECT
  public:
    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // FormCreate: asks before emptying a library that has songs, empties it and starts the search.
    explicit TfrmScanDisk(QWidget* mainWindow = nullptr);
    ~TfrmScanDisk() override;

    // Shows the window modally (centred on the main window) until it closes; the modal result.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    TSearchThread* SearchThread() const { return FScan.SearchThread(); }
    const std::vector<std::string>& FoundFiles() const { return FScan.FoundFiles(); }
    TFirstScan& Scan() { return FScan; }

    QLabel* bsComment = nullptr;
    QLabel* bsCount = nullptr;
    QProgressBar* bsProgress = nullptr;
    QLabel* stlInfo = nullptr;
    QPushButton* btnFinish = nullptr;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    bool ConfirmEmptyLibrary(int32_t songs) override;
    void SearchProgress(int32_t percent) override;
    void Found(const std::string& path, size_t count) override;
    void WalkEnded(size_t total) override;
    void Adding(const std::string& path, size_t index, size_t total) override;
    void Added(size_t index, size_t total) override;
    void Finished(size_t total, bool completed) override;
    void Failed(const std::string& message) override;
    void btnFinishClick();

    TFirstScan FScan{*this};
    bool FFailed = false;
    qint64 FLastRepaint = 0;
    int FModalResult = mrNone;
    QWidget* FMainWindow = nullptr;
};

// Creates the scan window, shows it modally, and once it has closed (also after
// an error) stops its search, waits for it and releases the window. mrCancel when the
// user kept the library (the first scan then counts as done) or it could not be written.
int ShowScanDisk(QWidget* mainWindow = nullptr);
