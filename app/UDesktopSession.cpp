/*
 * Sets up the player's desktop side once the main window exists: the session owns the desktop link
 * and the service built on it, installs one drop filter on the main and play-list windows, adds
 * menu entries for adding a folder and rescanning, and queues the start-up paths. Drops, Add
 * folder and command-line paths all end in TDesktopLink::OpenPaths, which sends them to the file
 * intake.
 */
#include "app/UDesktopSession.h"

#include "app/UDesktopLink.h"
#include "app/UFrmMain.h"
#include "core/UCommon.h"
#include "desktop/UDesktopService.h"
#include "platform/Files.h"
#include "playback/UPlayList.h"
#include "toolkit/UTrayIcon.h"
#include "ui/UFrmPlayList.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {
// The local files and folders a drag carries; empty when it carries none.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    // Drags without URLs, and URLs that are not local files, give an empty list.
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
    return paths;
}

// Takes the drops on the windows it watches.
class TDropFilter : public QObject {
  public:
    explicit TDropFilter(TDesktopLink& link) : FLink(link) {}

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(e);
            // A drag without local paths is refused here and goes on to the window's own handling.
            if (DroppedPaths(d->mimeData()).empty()) return false;
            d->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            std::vector<std::string> paths = DroppedPaths(d->mimeData());
            if (paths.empty()) return false;
            d->acceptProposedAction();
            // The drop is accepted before the paths are handed on, so the drag source is told the
            // drop was taken.
            FLink.OpenPaths(paths);
            return true;
        }
        default:
            return QObject::eventFilter(o, e);
        }
    }

  private:
    TDesktopLink& FLink;
};
} // namespace

std::vector<std::string> PathArguments(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Arguments starting with '-' are options; other arguments are made absolute against the
        // current directory.
        if (a.startsWith('-')) continue;
        paths.push_back(QFileInfo(a).absoluteFilePath().toStdString());
    }
    return paths;
}

TDesktopSession::TDesktopSession(TfrmMain& form, std::vector<std::string> paths)
    : FLink(std::make_unique<TDesktopLink>(form)), FService(std::make_unique<TDesktopService>(*FLink)) {
    FService->Start();
    // The filter must exist before AcceptDrops installs it on any window.
    FDrops = std::make_unique<TDropFilter>(*FLink);
    AcceptDrops(&form);
    form.PopupMenu1->AddItem("&Add folder...", [this] { AddFolder(); });
    form.PopupMenu1->AddItem("&Rescan library now", [this] {
        if (OnRescan) OnRescan();
    });

    if (frmPlayList) {
        AcceptDrops(frmPlayList);
        tk::TListView* list = frmPlayList->lvAllList;
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, list, [this, list](const QPoint& at) {
            QMenu menu;
            menu.addAction("&Add folder...", [this] { AddFolder(); });
            menu.addAction("&Rescan library now", [this] {
                if (OnRescan) OnRescan();
            });
            // The selected song is read when the menu opens; with none, the ID is 0 and the file
            // empty, so both song actions are disabled.
            TAudio* song = frmPlayList ? frmPlayList->SelectedSong() : nullptr;
            const int32_t id = song ? song->ID : 0;
            const std::string file = song ? plat::ToNativePath(song->FileName) : std::string();
            menu.addSeparator();
            QAction* remove = menu.addAction("Remove from library", [] {
                // As the Delete key: asks first, then the selected rows leave the library; the files stay.
                if (frmPlayList) frmPlayList->DeleteSelected();
            });
            QAction* open = menu.addAction("Open containing folder", [file] {
                QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QFileInfo(QString::fromStdString(file)).absolutePath()));
            });
            remove->setEnabled(id > 0);
            open->setEnabled(!file.empty());
            menu.exec(list->viewport()->mapToGlobal(at));
        });
    }
    if (!paths.empty())
        QTimer::singleShot(0, &form, [this, paths = std::move(paths)] { FLink->OpenPaths(paths); });
}

TDesktopSession::~TDesktopSession() {
    // Teardown runs in reverse of setup: the drop filter and the service, which both refer to the
    // link, go before the link.
    FDrops.reset();
    FService.reset();
    FLink.reset();
}

void TDesktopSession::AcceptDrops(QWidget* window) {
    window->setAcceptDrops(true);
    window->installEventFilter(FDrops.get());
}

void TDesktopSession::AddFolder() {
    // A cancelled dialog gives an empty string, and then nothing is opened.
    const QString folder = QFileDialog::getExistingDirectory(nullptr, "Add folder");
    if (!folder.isEmpty()) FLink->OpenPaths({folder.toStdString()});
}
