/*
 * Runs the first-scan dialog: the constructor lays out fixed widgets and starts the TFirstScan,
 * which then reports back through the TFirstScanHost overrides. The search fills the progress
 * bar's first half (SearchProgress, Found, WalkEnded), and adding files fills the second (Adding,
 * Added), ending in Finished or Failed. FModalResult decides everything about closing: closeEvent
 * refuses until btnFinishClick, or a declined start, sets it. ShowScanDisk builds the window, runs
 * ShowModal's own event loop and stops the scan afterwards, whether ShowModal returns or throws.
 */
#include "ui/UFrmScanDisk.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/USearch.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "ui/UWindowsCommon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

const char* const kSearching = "Searching...";
const char* const kFound = "Found :";
const char* const kCount = "Count :";
const char* const kAdding = "Adding File :";
const char* const kFinished = "Adding audio file is successful finished!";
const char* const kCongratulations = "Congratulations!   The scanning is successful ended!";
const char* const kTotal = "Total Audio Files in your hard disk: ";
const char* const kNote =
    "Note: The audios whoes time length is less than 10s will be filtered. you can modify this later.";
const char* const kIntro =
    "For the first running, it will take you several minutes for searching all audio files "
    "in your hard disk. You will never see this dialog next time.";

QFont CourierFont() {
    QFont f("Courier New");
    f.setStyleHint(QFont::Courier);
    f.setPixelSize(13);
    return f;
}

} // namespace

TfrmScanDisk::TfrmScanDisk(QWidget* mainWindow) : tk::TSkinForm(nullptr), FMainWindow(mainWindow) {
    SetCaption("Scanning...");
    SetShowMinimize(false);
    // Only Finish closes the window: no close button, for the window manager neither.
    SetShowClose(false);
    SetClientSize(423, 171);
    setFixedSize(size());

    QWidget* c = Client();
    bsComment = new QLabel(c);
    bsComment->setGeometry(8, 15, 404, 21);
    bsComment->setFont(CourierFont());
    bsCount = new QLabel(c);
    bsCount->setGeometry(8, 41, 225, 13);
    bsCount->setFont(CourierFont());
    bsProgress = new QProgressBar(c);
    bsProgress->setGeometry(8, 60, 404, 9);
    bsProgress->setTextVisible(false);
    stlInfo = new QLabel(c);
    stlInfo->setGeometry(8, 75, 404, 58);
    stlInfo->setWordWrap(true);
    stlInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stlInfo->setText(kIntro);
    btnFinish = new QPushButton("&Finish", c);
    btnFinish->setGeometry(176, 138, 75, 25);
    btnFinish->setEnabled(false);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmScanDisk::btnFinishClick);

    // FormCreate.
    bsComment->setText(kSearching);
    bsCount->setText("");
    bsProgress->setRange(0, 100);
    bsProgress->setValue(0);
    // A declined start already sets the modal result here, which makes ShowScanDisk return before
    // the window is ever shown.
    if (FScan.Start() == TFirstScan::fsDeclined) {
        // The user keeps the library: nothing to scan, and the settings say so from now on.
        FinishFirstScan();
        FModalResult = mrCancel;
    }
}

TfrmScanDisk::~TfrmScanDisk() {
    // The walk must be gone before the window it reports to.
    FScan.Stop();
}

bool TfrmScanDisk::ConfirmEmptyLibrary(int32_t songs) {
    return plat::MessageBox(EmptyLibraryQuestion(songs), "Scanning...",
                            plat::MB_YESNO | plat::MB_ICONWARNING) == plat::IDYES;
}

void TfrmScanDisk::SearchProgress(int32_t percent) {
    // The search percentage is halved into the bar's first half, for example 80 gives 40, and the
    // result is clamped to the bar's maximum of 100.
    bsProgress->setValue(std::min(percent / 2, bsProgress->maximum()));
}

void TfrmScanDisk::Found(const std::string& path, size_t count) {
    bsComment->setText(QString(kFound) + wnd::ToQ(wnd::ShownPath(path, 50)));
    bsCount->setText(QString(kCount) + QString::number(count));
}

void TfrmScanDisk::Adding(const std::string& path, size_t index, size_t total) {
    const int i = static_cast<int>(index), n = static_cast<int>(total);
    bsComment->setText(QString(kAdding) + wnd::ToQ(wnd::ShownPath(path, 50)));
    bsCount->setText(QString(kCount) + QString::number(i + 1) + "/" + QString::number(n));
    // Maps the file's position into the second half of the bar. For index 4 of 10: 5*100/10 = 50,
    // then 50/2 = 25, then 25 + 50 = 75.
    bsProgress->setValue((i + 1) * 100 / n / 2 + 50);
}

void TfrmScanDisk::Added(size_t, size_t) {
    bsProgress->setValue(100);
    // Repaint and serve the skin about once a frame, not once a file: a frame is enough for the eye.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // processEvents is what keeps the window painted and responsive while files are added. It runs
    // at most once per 15 ms of wall-clock time, with FLastRepaint holding the time of the last
    // run.
    if (now - FLastRepaint >= 15) {
        FLastRepaint = now;
        QCoreApplication::processEvents();
    }
}

void TfrmScanDisk::WalkEnded(size_t) {
    // The end of the walk puts the bar at exactly the midpoint, the boundary between the search
    // half and the adding half.
    bsProgress->setValue(50);
}

void TfrmScanDisk::Finished(size_t total, bool) {
    btnFinish->setEnabled(true);
    bsComment->setText(kFinished);
    stlInfo->setText(QString(kCongratulations) + "\n" + kTotal +
                     QString::number(static_cast<qulonglong>(total)) + "\n" + kNote);
}

void TfrmScanDisk::Failed(const std::string& message) {
    // Finish is enabled after a failure too, so the window can still close; FFailed makes
    // btnFinishClick report mrCancel and skip FinishFirstScan.
    FFailed = true;
    btnFinish->setEnabled(true);
    bsComment->setText("");
    stlInfo->setText(wnd::ToQ(message));
    plat::MessageBox(message, "Scanning...", plat::MB_OK | plat::MB_ICONERROR);
}

void TfrmScanDisk::btnFinishClick() {
    // A scan that could not write the library runs again at the next start.
    if (FFailed) {
        FModalResult = mrCancel;
    } else {
        FinishFirstScan();
        FModalResult = mrOk;
    }
    close();
}

void TfrmScanDisk::closeEvent(QCloseEvent* e) {
    // While no result is set, every close request is ignored, including the window manager's.
    // btnFinishClick sets the result before it calls close(), so that close goes through.
    if (FModalResult == mrNone) {
        e->ignore();
        return;
    }
    tk::TSkinForm::closeEvent(e);
}

void TfrmScanDisk::keyPressEvent(QKeyEvent* e) {
    // Escape does not cancel: the window has no way out but Finish.
    if (e->key() == Qt::Key_Escape) return;
    tk::TSkinForm::keyPressEvent(e);
}

int TfrmScanDisk::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    // Centres the window on the main window's frame when there is one, otherwise on the primary
    // screen's available area, otherwise on a fixed 800x600 rectangle.
    QRect area = FMainWindow ? FMainWindow->frameGeometry()
                             : (QGuiApplication::primaryScreen()
                                    ? QGuiApplication::primaryScreen()->availableGeometry()
                                    : QRect(0, 0, 800, 600));
    move(area.center() - QPoint(width() / 2, height() / 2));
    QEventLoop loop;
    // If the window is deleted while the loop runs, the destroyed signal quits the loop.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    // Waits for events until a result is set or the window is hidden; because closeEvent only
    // accepts once a result exists, this normally ends through Finish.
    while (FModalResult == mrNone && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    return FModalResult;
}

int ShowScanDisk(QWidget* mainWindow) {
    auto frm = std::make_unique<TfrmScanDisk>(mainWindow);
    // A result set by the constructor means the scan was declined, so its result is returned
    // without showing anything.
    if (frm->ModalResult() != TfrmScanDisk::mrNone) return frm->ModalResult();
    int result = TfrmScanDisk::mrNone;
    try {
        result = frm->ShowModal();
    } catch (...) {
        // Stops the search before the exception unwinds and the unique_ptr destroys the window it
        // reports to.
        frm->Scan().Stop();
        throw;
    }
    frm->Scan().Stop();
    return result;
}
