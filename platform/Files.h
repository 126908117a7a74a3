#pragma once
// File services in the Windows form the program was written against: paths
// are program paths ("C:\Music\a.mp3", mapped through the drive table) or
// native ones; attributes, MS-DOS packed date-times and day numbers.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Windows file attribute bits.
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeID = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;
// A symbolic link or another file system's mount point: walks do not descend into it.
constexpr uint32_t faReparsePoint = 0x400;

// Program path -> native path: drive letter through the drive table, '\' -> '/',
// ANSI -> the file system's UTF-8. A path without "X:" is taken as native.
std::string ToNativePath(const std::string& programPath);
// Native path -> program path (drive form when a drive's folder contains it, else native with '\').
std::string ToProgramPath(const std::string& nativePath);
// What a person sees: the native path as UTF-8.
std::string DisplayPath(const std::string& programPath);

struct TSearchRec {
    std::string Name; // ANSI
    uint32_t Attr = 0;
    int64_t Size = 0;  // 0 for folders
    int32_t Time = -1; // packed date-time of the last write
};

// Lists a folder (program path, with or without trailing '\'), "." and ".." first,
// then the entries in the file system's order. Returns false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<TSearchRec>& out);

bool FileExists(const std::string& path); // a file, not a folder
bool DirectoryExists(const std::string& path);
// Packed date-time of the last write in local time, or -1 when missing or a folder.
int32_t FileAge(const std::string& path);
int64_t FileSizeOf(const std::string& path); // -1 when missing
// Attributes as Windows reports them, or -1 (0xFFFFFFFF) when missing.
int64_t FileGetAttr(const std::string& path);
// Resetting to 0 clears read-only (makes the file writable by its owner).
bool FileSetAttr(const std::string& path, uint32_t attr);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to); // replaces `to` atomically when it exists
bool CreateDir(const std::string& path);
bool ForceDirectories(const std::string& path);

// Whole-file helpers (native or program path).
bool ReadFileBytes(const std::string& path, std::string& out);
// Writes a sibling, flushes it and renames it over `path`; the old file stays intact on failure.
bool WriteFileAtomic(const std::string& path, const std::string& data);

// A file opened for binary access, closed by its destructor.
class TFileStream {
  public:
    enum Mode { fmOpenRead, fmOpenReadWrite, fmCreate };
    TFileStream() = default;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    TFileStream(TFileStream&& o) noexcept;
    TFileStream& operator=(TFileStream&& o) noexcept;
    ~TFileStream();

    // Opens a regular file only (never blocks on a pipe or a device); false otherwise.
    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return FFd >= 0; }
    void Close();
    // Bytes read (short at the end), -1 on error.
    int64_t Read(void* buf, int64_t count);
    int64_t ReadAt(int64_t offset, void* buf, int64_t count) const;
    int64_t Write(const void* buf, int64_t count);
    bool Seek(int64_t pos);
    int64_t Position() const { return FPos; }
    int64_t Size() const;
    // The size Open saw (its fstat), for a reader that reads right after opening: one
    // system call fewer per file than Size(). -1 when not open.
    int64_t SizeAtOpen() const { return FSizeAtOpen; }
    bool Flush();

  private:
    int FFd = -1;
    int64_t FPos = 0;
    int64_t FSizeAtOpen = -1;
};

// MS-DOS packed date-time (local time) <-> Unix time.
int32_t UnixToFileDate(int64_t unixSeconds);
int64_t FileDateToUnix(int32_t packed);

// Day numbers: days since 30 December 1899, fraction = time of day (local time).
double Now();
double UnixToDateTime(int64_t unixSeconds);

} // namespace plat
