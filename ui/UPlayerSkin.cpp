/*
 * Reads a skin ini into the public fields of TPlayerSkin. The constructor takes one snapshot of
 * the ini and calls Load, so every later read comes from that snapshot. Load fills the window
 * size, the buttons, the picture, the FFT band, the info box, the counter and the labels in turn.
 * Rectangles go through ReadRect and ParseRect. ReadProgressBar and ReadVolume are not called by
 * Load: they read the kept ini on each call.
 */
#include "ui/UPlayerSkin.h"

#include "core/UConfig.h"
#include "platform/Files.h"

const char* const TPlayerSkin::ButtonSections[ButtonCount] = {"PlayBtn",   "PrevBtn",     "NextBtn",
                                                              "StopBtn",   "ConfigBtn",   "ShuffleBtn",
                                                              "RepeatBtn", "PlayListBtn", "InfoBtn"};
const char* const TPlayerSkin::LabelSections[LabelCount] = {"Title", "Artist", "Album", "Status"};

TPlayerSkin::TPlayerSkin(const std::string& iniPath)
    : FFilePath(iniPath), FIni(std::make_unique<plat::TIniFile>(iniPath)) {
    FIni->Snapshot(); // a hundred keys and more: the file is read once
    // Any ESkinError from Load leaves the constructor, so no skin object exists after a malformed
    // rectangle or a missing picture.
    Load();
}

TSkinRect TPlayerSkin::ParseRect(const std::string& value) {
    std::vector<std::string> items = CommaTextToList(value);
    // Items past the fourth are ignored, so "1,2,3,4,5" reads as 1,2,3,4.
    if (items.size() < 4) return {};
    int v[4];
    // One bad item among the first four throws, e.g. "1,2,x,4".
    for (int i = 0; i < 4; ++i)
        if (!plat::TIniFile::TryStrToInt(items[size_t(i)], v[i]))
            throw ESkinError("'" + items[size_t(i)] + "' is not a valid integer value");
    return {v[0], v[1], v[2], v[3]};
}

TSkinRect TPlayerSkin::ReadRect(const std::string& section, const std::string& key) const {
    return ParseRect(FIni->ReadString(section, key, ""));
}

TSkinControl TPlayerSkin::ReadControl(const std::string& section) const {
    TSkinControl c;
    c.Visible = FIni->ReadBool(section, "Visible", false);
    c.Left = FIni->ReadInteger(section, "Left", 0);
    c.Top = FIni->ReadInteger(section, "Top", 0);
    c.Width = FIni->ReadInteger(section, "Width", 0);
    c.Height = FIni->ReadInteger(section, "Height", 0);
    return c;
}

void TPlayerSkin::Load() {
    const plat::TIniFile& ini = *FIni;
    WindowWidth = ini.ReadInteger("Window", "Width", 600);
    WindowHeight = ini.ReadInteger("Window", "Height", 180);

    for (int i = 0; i < ButtonCount; ++i) {
        const std::string sec = ButtonSections[i];
        TSkinButton& b = Buttons[i];
        // Assigning through the base reference copies only the control fields; the rectangles
        // below are then read one by one.
        static_cast<TSkinControl&>(b) = ReadControl(sec);
        b.DefRect = ReadRect(sec, "DefRect");
        b.DownRect = ReadRect(sec, "DownRect");
        b.ActiveDefRect = ReadRect(sec, "ActiveDefRect");
        b.ActiveDownRect = ReadRect(sec, "ActiveDownRect");
        b.MaskRect = ReadRect(sec, "MaskRect");
    }

    std::string folder;
    // The folder keeps its trailing separator, so "skins/a/pSkin.ini" gives "skins/a/" +
    // "player.bmp". A path with no separator leaves the picture name standing alone.
    size_t slash = FFilePath.find_last_of("\\/");
    if (slash != std::string::npos) folder = FFilePath.substr(0, slash + 1);
    std::string picture = folder + ini.ReadString("Picture", "Picture", "player.bmp");
    QImage img;
    // The file is read as BMP whatever its extension, after conversion to a native path.
    if (!img.load(QString::fromStdString(plat::ToNativePath(picture)), "BMP"))
        throw ESkinError("Cannot load the skin picture " + picture);
    // Stored as 32-bit RGB whatever the file's own bit depth.
    Picture = img.convertToFormat(QImage::Format_RGB32);

    static_cast<TSkinControl&>(FFTBand) = ReadControl("FFTBand");
    FFTBand.BlockWidth = ini.ReadInteger("FFTBand", "BlockWidth", 3);
    FFTBand.HBlockGap = ini.ReadInteger("FFTBand", "HBlockGap", 1);
    FFTBand.VLimit = ini.ReadInteger("FFTBand", "VLimit", 24);
    FFTBand.BackColor = static_cast<uint32_t>(ini.ReadInteger("FFTBand", "BackColor", 0));
    FFTBand.AxisShow = ini.ReadBool("FFTBand", "AxisShow", false);
    FFTBand.AxisColor = static_cast<uint32_t>(ini.ReadInteger("FFTBand", "AxisColor", 1052688));

    static_cast<TSkinControl&>(InfoBox) = ReadControl("InfoBox");
    InfoBox.BackColor = static_cast<uint32_t>(ini.ReadInteger("InfoBox", "BackColor", 0));
    InfoBox.FontColor = static_cast<uint32_t>(ini.ReadInteger("InfoBox", "FontColor", 255));

    TSkinRect r0 = ReadRect("Counter", "Rect0");
    // The ten digits lie side by side, each as wide as Rect0. With Rect0 = 10,0,18,12, w is 8 and
    // digit 3 spans 34..42. An empty Rect0 gives ten empty digits.
    const int32_t w = r0.Right - r0.Left;
    for (int k = 0; k < 10; ++k) {
        int32_t left = r0.Left + k * w;
        Counter.Digits[k] = {left, r0.Top, left + w, r0.Bottom};
    }
    Counter.RectBlank = ReadRect("Counter", "RectBlank");
    Counter.RectDot = ReadRect("Counter", "RectDot");
    Counter.RectLine = ReadRect("Counter", "RectLine");
    Counter.BackColor = static_cast<uint32_t>(ini.ReadInteger("Counter", "BackColor", 0));
    Counter.NumGap = ini.ReadInteger("Counter", "NumGap", 0);
    Counter.clVisible = ini.ReadBool("Counter", "clVisible", false);
    Counter.clLeft = ini.ReadInteger("Counter", "clLeft", 0);
    Counter.clTop = ini.ReadInteger("Counter", "clTop", 0);
    Counter.tlVisible = ini.ReadBool("Counter", "tlVisible", false);
    Counter.tlLeft = ini.ReadInteger("Counter", "tlLeft", 0);
    Counter.tlTop = ini.ReadInteger("Counter", "tlTop", 0);

    for (int i = 0; i < LabelCount; ++i) {
        const std::string sec = std::string(LabelSections[i]) + "Lable";
        static_cast<TSkinControl&>(Labels[i]) = ReadControl(sec);
        Labels[i].Color = static_cast<uint32_t>(ini.ReadInteger(sec, "Color", 0));
        Labels[i].FontColor = static_cast<uint32_t>(ini.ReadInteger(sec, "FontColor", 255));
    }
}

TSkinProgressBar TPlayerSkin::ReadProgressBar() const {
    TSkinProgressBar p;
    // As in Load, only the base control fields are copied; Vertical is read after them.
    static_cast<TSkinControl&>(p) = ReadControl("ProgressBar");
    p.Vertical = FIni->ReadBool("ProgressBar", "Vertical", false);
    return p;
}

TSkinControl TPlayerSkin::ReadVolume() const {
    return ReadControl("Volume");
}
