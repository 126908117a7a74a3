#pragma once
// A temporary program folder for window tests: Quelora.ini (with [Drives]
// pointing at a music folder inside it), AppPath set to it, and the globals
// (Config, AudioEvents) created from it. Destroying it writes Quelora.ini.
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "platform/Drives.h"

#include "tests/common/TempDir.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class ProgramFolder {
  public:
    // `ini`: extra lines for Quelora.ini (the [Drives] section is added when absent);
    // `files`: name and bytes of files to place in the folder before the run starts.
    explicit ProgramFolder(const std::string& ini = "",
                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
        for (const auto& f : files)
            dir.write(f.first, f.second);
        std::string text = ini;
        if (text.find("[Drives]") == std::string::npos) text += "\n[Drives]\nC=" + dir / "music" + "\n";
        dir.write("Quelora.ini", text);
        dir.write("music/.keep", "");
        SetAppPath(dir.path());
        CreateGlobals();
    }
    ~ProgramFolder() {
        if (Config) FreeGlobals();
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // Ends the run (writes Quelora.ini) and starts the next one from the same folder.
    void Restart() {
        FreeGlobals();
        CreateGlobals();
    }
    std::string Music(const std::string& name = "") const { return dir / ("music/" + name); }

    TempDir dir;
};

// Saves a picture of `w` where the screenshots of this test run go
// (QUELORA_SCREENSHOTS, else the temporary folder) and returns the file name.
inline std::string GrabWindow(QWidget* w, const std::string& name) {
    const char* env = std::getenv("QUELORA_SCREENSHOTS");
    std::string folder = env && *env ? env : "/tmp";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string file = folder + "/" + name + ".png";
    w->grab().save(QString::fromStdString(file));
    return file;
}
