#pragma once
// Closes the program on SIGTERM, SIGINT and SIGHUP the way its close button does: the
// signal arrives as a byte on a pipe and OnQuit runs on the GUI thread.
//
// Threading: GUI thread only.
#include <QObject>

#include <functional>

class QSocketNotifier;

class TQuitSignals : public QObject {
    Q_OBJECT
  public:
    explicit TQuitSignals(std::function<void(int signal)> onQuit, QObject* parent = nullptr);
    bool Active() const { return FNotifier != nullptr; }

  private:
    void Drain();
    std::function<void(int)> FOnQuit;
    QSocketNotifier* FNotifier = nullptr;
    int FFd = -1;
};
