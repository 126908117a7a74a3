#include "app/UDesktopSession.h"

#include "app/UDesktopLink.h"
#include "app/UFrmMain.h"
#include "core/UCommon.h"
#include "desktop/UDesktopService.h"
#include "desktop/UQuitSignals.h"

#include <QFileInfo>
#include <QTimer>

std::vector<std::string> PathArguments(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith('-')) continue;
        paths.push_back(QFileInfo(a).absoluteFilePath().toStdString());
    }
    return paths;
}

TDesktopSession::TDesktopSession(TfrmMain& form, std::vector<std::string> paths)
    : FLink(std::make_unique<TDesktopLink>(form)), FService(std::make_unique<TDesktopService>(*FLink)) {
    FService->Start();
    // As the close button: the settings are written on the way out.
    FSignals = std::make_unique<TQuitSignals>([&form](int sig) {
        WriteLog("Closing on signal " + std::to_string(sig));
        form.close();
    });
    if (!paths.empty())
        QTimer::singleShot(0, &form, [this, paths = std::move(paths)] { FLink->OpenPaths(paths); });
}

TDesktopSession::~TDesktopSession() {
    FSignals.reset();
    FService.reset();
    FLink.reset();
}
