#pragma once
// The player's life on the desktop, set up by the entry code once the windows exist:
// the session-bus services, drops and menus for adding music, and the files it was started with.
//
// Threading: GUI thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TfrmMain;
class TDesktopLink;
class TDesktopService;
class QObject;
class QWidget;

// The file and folder arguments as absolute native paths (options, "-..." are skipped).
std::vector<std::string> PathArguments(int argc, char** argv);

class TDesktopSession {
  public:
    // Opens `paths` once the event loop runs.
    TDesktopSession(TfrmMain& form, std::vector<std::string> paths);
    ~TDesktopSession();
    TDesktopLink& Link() { return *FLink; }
    // Files and folders dropped on `window` go to the library and play.
    void AcceptDrops(QWidget* window);
    // "Add folder...": asks for a folder and hands it over as a drop would.
    void AddFolder();
    // "Rescan library now": the refresh of the library, at once.
    std::function<void()> OnRescan;

  private:
    std::unique_ptr<TDesktopLink> FLink;
    std::unique_ptr<TDesktopService> FService;
    std::unique_ptr<QObject> FDrops;
};
