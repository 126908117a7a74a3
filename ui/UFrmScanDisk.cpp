#include "ui/UFrmScanDisk.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UAudio.h"
#include "library/UDB.h"
#include "library/USearch.h"
#include "platform/IniFile.h"
#include "ui/UWindowsCommon.h"

#include <QApplication>
#include <QCloseEvent>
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
    FMaxPercent = 0;
    DB_ClearLibrary();
    FSearchThread =
        CreateSearchThread(0, [this](const std::string& Path, bool IsFile, bool& Stop, int32_t Percent) {
            OnSearchFound(Path, IsFile, Stop, Percent);
        });
    FSearchThread->OnTerminate = [this] { OnSearchDone(); };
    FSearchThread->Resume();
}

TfrmScanDisk::~TfrmScanDisk() {
    // The thread must be gone before the handlers' object is.
    if (FSearchThread) {
        FSearchThread->Terminate();
        FSearchThread->WaitFor();
    }
}

void TfrmScanDisk::OnSearchFound(const std::string& Path, bool IsFile, bool& /*Stop*/, int32_t Percent) {
    if (Percent > FMaxPercent) {
        FMaxPercent = Percent;
        bsProgress->setValue(std::min(Percent / 2, bsProgress->maximum()));
    }
    if (IsFile) {
        FFoundFiles.push_back(Path);
        bsComment->setText(QString(kFound) + wnd::ToQ(wnd::ShownPath(Path, 50)));
        bsCount->setText(QString(kCount) + QString::number(FFoundFiles.size()));
    }
}

void TfrmScanDisk::OnSearchDone() {
    bsProgress->setValue(50);
    const int n = static_cast<int>(FFoundFiles.size());
    if (FSearchThread && FSearchThread->Completed()) {
        {
            // One transaction for the whole list: the same statements, far fewer commits.
            TDBBatch batch;
            for (int i = 0; i < n; ++i) {
                const std::string& f = FFoundFiles[i];
                bsComment->setText(QString(kAdding) + wnd::ToQ(wnd::ShownPath(f, 50)));
                bsCount->setText(QString(kCount) + QString::number(i + 1) + "/" + QString::number(n));
                bsProgress->setValue((i + 1) * 100 / n / 2 + 50);
                try {
                    TAudio audio(f);
                    audio.Commit();
                } catch (...) {
                    WriteLog("Error while adding audio to db, filename: " + f);
                }
                bsProgress->setValue(100);
                QCoreApplication::processEvents();
            }
        }
        WriteLog("Normally stop the first searching! Found the songs total:" + std::to_string(n));
    } else {
        WriteLog("Abnormally stop the fast searching!");
    }
    btnFinish->setEnabled(true);
    bsComment->setText(kFinished);
    stlInfo->setText(QString(kCongratulations) + "\n" + kTotal + QString::number(n) + "\n" + kNote);
}

void TfrmScanDisk::btnFinishClick() {
    Config->FirstScaned = true;
    try {
        Config->Save();
    } catch (const std::exception& e) {
        // Kept in memory: the settings file is written again at shutdown.
        WriteLog(std::string("TfrmScanDisk: ") + e.what());
    }
    FModalResult = mrOk;
    close();
}

void TfrmScanDisk::closeEvent(QCloseEvent* e) {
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
    QRect area = FMainWindow ? FMainWindow->frameGeometry()
                             : (QGuiApplication::primaryScreen()
                                    ? QGuiApplication::primaryScreen()->availableGeometry()
                                    : QRect(0, 0, 800, 600));
    move(area.center() - QPoint(width() / 2, height() / 2));
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    while (FModalResult == mrNone && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    return FModalResult;
}

int ShowScanDisk(QWidget* mainWindow) {
    auto frm = std::make_unique<TfrmScanDisk>(mainWindow);
    int result = TfrmScanDisk::mrNone;
    try {
        result = frm->ShowModal();
    } catch (...) {
        if (frm->SearchThread()) {
            frm->SearchThread()->Terminate();
            frm->SearchThread()->WaitFor();
        }
        throw;
    }
    if (frm->SearchThread()) {
        frm->SearchThread()->Terminate();
        frm->SearchThread()->WaitFor();
    }
    return result;
}
