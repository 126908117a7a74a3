/*
 * Watches the pipe from plat::QuitSignalPipe with a Qt read notifier and, on each wake-up, passes
 * the signal from plat::TakeQuitSignal to OnQuit on the GUI thread.
 */
#include "desktop/UQuitSignals.h"

#include "core/UCommon.h"
#include "platform/Signals.h"

#include <QSocketNotifier>

TQuitSignals::TQuitSignals(std::function<void(int)> onQuit, QObject* parent)
    : QObject(parent), FOnQuit(std::move(onQuit)) {
    FFd = plat::QuitSignalPipe();
    // Without a pipe no notifier is made, so Active() reports false.
    if (FFd < 0) {
        WriteLog("Could not watch for the signals that end the program");
        return;
    }
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TQuitSignals::Drain);
}

void TQuitSignals::Drain() {
    const int last = plat::TakeQuitSignal();
    if (last && FOnQuit) FOnQuit(last);
}
