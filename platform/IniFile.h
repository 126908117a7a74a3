#pragma once
// INI files with the semantics of the Windows private-profile functions:
// section and key names compare without regard to case, a value is read up to
// its first 2047 characters, writing one key leaves every other line as it was,
// and the first write creates the file.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

class EIniFileException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The user's locale decimal separator, used for floats in settings files; settable for tests.
char LocaleDecimalSeparator();
void SetLocaleDecimalSeparator(char c);

class TIniFile {
  public:
    // `fileName` is a program path (drive form) or a native path.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    double ReadFloat(const std::string& section, const std::string& key, double def) const;
    bool SectionExists(const std::string& section) const;
    // Key names of a section in file order (empty when the section is missing).
    std::vector<std::string> ReadSection(const std::string& section) const;

    // Each raises EIniFileException "Unable to write to <file>" when the write is refused.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteFloat(const std::string& section, const std::string& key, double value);

    // Reads from now on come from the file as it is now, read once, instead of from the file
    // at each read (a skin's hundred keys); a write through this object drops the copy.
    void Snapshot();

    // Writes made between BeginUpdate and UpdateFile reach the file once, at UpdateFile,
    // which raises the error a single write would; reads in between see them.
    void BeginUpdate();
    void UpdateFile();

    // Shortest general decimal form with the locale's separator, and its parser.
    static std::string FloatToStr(double v);
    static bool TryStrToFloat(const std::string& s, double& out);
    // Decimal, or hexadecimal after "0x" or "$"; false when it does not parse.
    static bool TryStrToInt(const std::string& s, int& out);

    struct TLines; // the file's lines, as read or as a pending update holds them

  private:
    bool Load(TLines& out) const;
    // The lines reads see: the pending update's, the snapshot's, or the file's read into `scratch`.
    const TLines& Lines(TLines& scratch) const;
    void Store(const TLines& lines);

    std::string FFileName;
    std::string FNative;
    std::shared_ptr<TLines> FPending;
    std::shared_ptr<const TLines> FSnapshot;
};

} // namespace plat
