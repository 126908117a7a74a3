#pragma once
// The drive table: letters C: to Z: mapped to native folders, with Windows drive
// types. Detected from the mounted file systems, or taken from the [Drives]
// section of the settings file (each entry a fixed disk).
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr int DRIVE_UNKNOWN = 0;
constexpr int DRIVE_NO_ROOT_DIR = 1;
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;

struct TDrive {
    char Letter = 0;        // 'C'..'Z'
    std::string NativeRoot; // no trailing '/' except for "/"
    int Type = DRIVE_UNKNOWN;
    bool Configured = false; // from [Drives]
    std::string FsType;
    std::string Device;
};

// Rebuilds the table: from the [Drives] section of `iniNativePath` when it has one, else detected.
void LoadDriveTable(const std::string& iniNativePath);
// Replaces the table (tests).
void SetDriveTable(const std::vector<TDrive>& drives);
// The current table; detected on first use when nothing was loaded.
std::vector<TDrive> DriveTable();
// Parses /proc/self/mountinfo-formatted text into drives (exposed for tests).
std::vector<TDrive> DetectDrives(const std::string& mountinfoText);

// "C:" or "C:\" -> Windows drive type; DRIVE_NO_ROOT_DIR for an unmapped letter.
int GetDriveType(const std::string& root);
// Volume label and 32-bit serial number; false when the drive is not mapped or its folder is gone.
bool GetVolumeInformation(const std::string& root, std::string& label, uint32_t& serial);
// Total and free bytes. For a [Drives] folder the total is the folder's own usage plus the
// file system's free space (measured once), so that "used" means the music it holds.
bool GetDiskFreeSpace(const std::string& root, uint64_t& freeBytes, uint64_t& totalBytes);

// Drive letter whose folder holds the native path (the deepest one), or 0.
char DriveOfNativePath(const std::string& nativePath, std::string* rest = nullptr);
// Native folder of a drive letter, or empty.
std::string DriveRoot(char letter);

} // namespace plat
