/*
 * Keeps one process-wide table that maps the letters C to Z to native folders and answers
 * Windows-style drive queries from it. The table is either parsed from /proc/self/mountinfo by
 * DetectDrives or built from the [Drives] section of a settings file, and it is held in g_drives
 * under g_mutex. ensureLoaded fills it lazily the first time it is queried. Queries take the lock,
 * find an entry by letter, and most of them copy it so that statfs, statvfs and the label lookup
 * run unlocked. Every change to the table also empties the per-letter folder-usage cache.
 */
#include "platform/Drives.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat {

namespace {
// Guards g_drives, g_loaded and g_folderUsage; ensureLoaded and findDrive expect the caller to
// hold it already.
std::mutex g_mutex;
bool g_loaded = false;
std::vector<TDrive> g_drives;
// Keyed by letter and emptied whenever the table is replaced, so a letter that now names another
// folder is measured again.
std::map<char, uint64_t> g_folderUsage; // measured once per configured drive

// 32-bit FNV-1a hash: the same string always gives the same value, so the serials built from it
// stay stable across runs.
uint32_t fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Mount info escapes blanks and backslashes as octal.
std::string unescapeMount(const std::string& s) {
    // Decodes a backslash and three octal digits into one byte, so "/mnt/my\040disk" becomes
    // "/mnt/my disk"; all other bytes are copied unchanged.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The checks run in order: remote, then CD-ROM, then any type not in the fixed list is unknown;
// only a listed local type goes on to the removable test.
int typeOfFs(const std::string& fs, const std::string& device) {
    static const std::set<std::string> remote = {"nfs",        "nfs4", "cifs", "smb3",      "smbfs",
                                                 "fuse.sshfs", "9p",   "ceph", "glusterfs", "afs"};
    static const std::set<std::string> cdrom = {"iso9660", "udf"};
    static const std::set<std::string> fixed = {
        "ext2",  "ext3", "ext4", "xfs", "btrfs",    "vfat",    "msdos",   "ntfs",     "ntfs3",
        "exfat", "f2fs", "zfs",  "jfs", "reiserfs", "hfsplus", "fuseblk", "bcachefs", "nilfs2"};
    if (remote.count(fs)) return DRIVE_REMOTE;
    if (cdrom.count(fs)) return DRIVE_CDROM;
    if (!fixed.count(fs)) return DRIVE_UNKNOWN;
    // A block device the kernel calls removable (USB stick, SD card).
    if (device.rfind("/dev/", 0) == 0) {
        // Strips the partition number so the whole disk can be looked up: "sdb1" gives "sdb", and
        // "nvme0n1p2" loses "2" and then "p" to give "nvme0n1". The first readable removable flag
        // decides.
        std::string dev = device.substr(5);
        std::string base = dev;
        while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
            base.pop_back();
        if (base.size() > 1 && (base.rfind("nvme", 0) == 0 || base.rfind("mmcblk", 0) == 0) &&
            base.back() == 'p')
            base.pop_back();
        for (const std::string& b : {dev, base}) {
            std::ifstream f("/sys/block/" + b + "/removable");
            int v = 0;
            if (f >> v) return v ? DRIVE_REMOVABLE : DRIVE_FIXED;
        }
    }
    return DRIVE_FIXED;
}

// The caller must hold g_mutex. An unreadable mountinfo gives empty text, and then an empty table
// that still counts as loaded.
void ensureLoaded() {
    if (g_loaded) return;
    std::ifstream f("/proc/self/mountinfo");
    std::stringstream ss;
    ss << f.rdbuf();
    g_drives = DetectDrives(ss.str());
    g_loaded = true;
}

const TDrive* findDrive(char letter) {
    ensureLoaded();
    // Clearing bit 0x20 folds a lowercase ASCII letter to uppercase, so 'd' matches 'D'.
    letter = static_cast<char>(letter & ~0x20);
    for (const auto& d : g_drives)
        if (d.Letter == letter) return &d;
    return nullptr;
}

char letterOf(const std::string& root) {
    // "c:\" gives 'C'; a root that is shorter than two bytes, lacks the colon or starts with a
    // non-letter gives 0.
    if (root.size() < 2 || root[1] != ':') return 0;
    char c = static_cast<char>(root[0] & ~0x20);
    return (c >= 'A' && c <= 'Z') ? c : '\0';
}

// Adds up st_size of the regular files below the folder without following symlinks. It skips
// folders on another device (dev) so other mounts are not counted, and it stops below depth 64.
// Unreadable entries add 0, and a hard-linked file counts once for each name it has.
uint64_t folderUsage(const std::string& native, dev_t dev, int depth) {
    if (depth > 64) return 0;
    DIR* d = opendir(native.c_str());
    if (!d) return 0;
    uint64_t total = 0;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat st {};
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == dev) total += folderUsage(native + "/" + e->d_name, dev, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            total += static_cast<uint64_t>(st.st_size);
        }
    }
    closedir(d);
    return total;
}
} // namespace

std::vector<TDrive> DetectDrives(const std::string& text) {
    std::vector<TDrive> found;
    std::vector<TDrive> rootFirst;
    std::istringstream in(text);
    std::string line;
    std::set<std::string> seenPoints;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<std::string> fields;
        std::string w;
        while (ls >> w)
            fields.push_back(w);
        auto dash = std::find(fields.begin(), fields.end(), "-");
        // Mountinfo has a variable number of optional fields, so the file-system type and the
        // source device are found after the "-" separator. Index 3 is the root inside the file
        // system and index 4 is the mount point.
        if (fields.size() < 7 || dash == fields.end() || fields.end() - dash < 3) continue;
        std::string root = unescapeMount(fields[3]);
        std::string point = unescapeMount(fields[4]);
        std::string fs = *(dash + 1);
        std::string device = unescapeMount(*(dash + 2));
        bool isRoot = point == "/";
        if (!isRoot) {
            if (root != "/") continue; // bind mount of a sub-folder or a single file
            bool system = false;
            for (const char* p : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/lib/docker"})
                if (point == p || point.rfind(std::string(p) + "/", 0) == 0) system = true;
            if (system) continue;
        }
        int type = typeOfFs(fs, device);
        // The file system mounted at "/" is always kept, even when its type is not recognised.
        if (isRoot && type == DRIVE_UNKNOWN) type = DRIVE_FIXED; // the root file system, whatever its type
        if (type == DRIVE_UNKNOWN) continue;
        if (!seenPoints.insert(point).second) {
            // A later mount over the same point hides the earlier one.
            for (auto& d : found)
                if (d.NativeRoot == point) {
                    d.Type = type;
                    d.FsType = fs;
                    d.Device = device;
                }
            continue;
        }
        TDrive d;
        d.NativeRoot = point;
        d.Type = type;
        d.FsType = fs;
        d.Device = device;
        if (isRoot)
            rootFirst.push_back(d);
        else
            found.push_back(d);
    }
    // The root mount goes first so it gets C:; the others get D:, E: and so on in mountinfo order.
    // After Z: the rest are dropped, so at most 24 drives are kept.
    rootFirst.insert(rootFirst.end(), found.begin(), found.end());
    char letter = 'C';
    std::vector<TDrive> out;
    for (auto& d : rootFirst) {
        if (letter > 'Z') break;
        d.Letter = letter++;
        out.push_back(d);
    }
    return out;
}

// Keys must be one letter from C to Z in either case, and their values must be non-empty folders.
// Trailing slashes are trimmed, so "/music//" becomes "/music", while "/" stays as it is. If the
// section exists but no key qualifies, the table is empty and no detection is done.
void LoadDriveTable(const std::string& iniNativePath) {
    TIniFile ini(iniNativePath);
    std::vector<TDrive> drives;
    if (ini.SectionExists("Drives")) {
        for (const auto& key : ini.ReadSection("Drives")) {
            if (key.size() != 1) continue;
            char c = static_cast<char>(key[0] & ~0x20);
            if (c < 'C' || c > 'Z') continue;
            std::string folder = ini.ReadString("Drives", key, "");
            if (folder.empty()) continue;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            TDrive d;
            d.Letter = c;
            d.NativeRoot = folder;
            d.Type = DRIVE_FIXED;
            d.Configured = true;
            drives.push_back(d);
        }
        std::sort(drives.begin(), drives.end(),
                  [](const TDrive& a, const TDrive& b) { return a.Letter < b.Letter; });
        std::lock_guard<std::mutex> lock(g_mutex);
        g_drives = drives;
        g_loaded = true;
        g_folderUsage.clear();
        return;
    }
    // Without the section, the old table is forgotten and the mounts are detected again at once,
    // still under the lock.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_loaded = false;
    g_folderUsage.clear();
    ensureLoaded();
}

void SetDriveTable(const std::vector<TDrive>& drives) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_drives = drives;
    g_loaded = true;
    g_folderUsage.clear();
}

std::vector<TDrive> DriveTable() {
    std::lock_guard<std::mutex> lock(g_mutex);
    ensureLoaded();
    return g_drives;
}

namespace {
// The drive of `root`, copied under the lock so the slow file-system calls run without it.
bool copyDrive(const std::string& root, TDrive& out) {
    const char l = letterOf(root);
    std::lock_guard<std::mutex> lock(g_mutex);
    const TDrive* p = l ? findDrive(l) : nullptr;
    if (!p) return false;
    out = *p;
    return true;
}
} // namespace

int GetDriveType(const std::string& root) {
    // An unmapped letter or a malformed root gives DRIVE_NO_ROOT_DIR.
    char l = letterOf(root);
    std::lock_guard<std::mutex> lock(g_mutex);
    const TDrive* d = l ? findDrive(l) : nullptr;
    return d ? d->Type : DRIVE_NO_ROOT_DIR;
}

bool GetVolumeInformation(const std::string& root, std::string& label, uint32_t& serial) {
    TDrive d;
    if (!copyDrive(root, d)) return false;
    struct statfs sf {};
    // A failed statfs is how a folder that has vanished makes the call return false, for
    // configured drives too.
    if (statfs(d.NativeRoot.c_str(), &sf) != 0) return false;
    if (d.Configured) {
        // Each configured folder is its own volume: stable across runs, distinct per folder.
        serial = fnv1a(d.NativeRoot);
        auto slash = d.NativeRoot.find_last_of('/');
        // The label is the last path component, so "/home/u/Music" gives "Music".
        label = Utf8ToAnsi(slash == std::string::npos ? d.NativeRoot : d.NativeRoot.substr(slash + 1));
        return true;
    }
    int fsid[2];
    std::memcpy(fsid, &sf.f_fsid, sizeof fsid);
    // Folds the two 32-bit halves of the file-system id into one serial; a zero result falls back
    // to a hash of the device and the mount point.
    serial = static_cast<uint32_t>(fsid[0]) ^ static_cast<uint32_t>(fsid[1]);
    if (serial == 0) serial = fnv1a(d.Device + "|" + d.NativeRoot);
    label.clear();
    // The label is the by-label link name whose target resolves to the same path as the drive's
    // device; it stays empty when no such link exists.
    if (DIR* dir = opendir("/dev/disk/by-label")) {
        char devReal[PATH_MAX];
        if (realpath(d.Device.c_str(), devReal)) {
            while (dirent* e = readdir(dir)) {
                std::string link = std::string("/dev/disk/by-label/") + e->d_name;
                char target[PATH_MAX];
                if (e->d_name[0] != '.' && realpath(link.c_str(), target) &&
                    std::strcmp(target, devReal) == 0) {
                    label = Utf8ToAnsi(unescapeMount(e->d_name));
                    break;
                }
            }
        }
        closedir(dir);
    }
    return true;
}

bool GetDiskFreeSpace(const std::string& root, uint64_t& freeBytes, uint64_t& totalBytes) {
    TDrive d;
    if (!copyDrive(root, d)) return false;
    struct statvfs sv {};
    if (statvfs(d.NativeRoot.c_str(), &sv) != 0) return false;
    // f_bavail is the space that unprivileged users may use, in units of f_frsize.
    freeBytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    totalBytes = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
    if (d.Configured) {
        uint64_t used;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            auto it = g_folderUsage.find(d.Letter);
            if (it != g_folderUsage.end()) {
                used = it->second;
            } else {
                struct stat st {};
                used = stat(d.NativeRoot.c_str(), &st) == 0 ? folderUsage(d.NativeRoot, st.st_dev, 0) : 0;
                g_folderUsage[d.Letter] = used;
            }
        }
        // The total is the folder's usage plus the free space, so that used equals the folder's
        // usage. For example, a folder holding 30 GB on a file system with 100 GB free reports a
        // total of 130 GB.
        totalBytes = used + freeBytes;
    }
    return true;
}

char DriveOfNativePath(const std::string& nativePath, std::string* rest) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ensureLoaded();
    const TDrive* best = nullptr;
    for (const auto& d : g_drives) {
        const std::string& r = d.NativeRoot;
        // The root is matched only at a '/' boundary, so root "/mnt/music" contains
        // "/mnt/music/a.mp3" but not "/mnt/musicx".
        bool inside = r == "/" ? (!nativePath.empty() && nativePath[0] == '/')
                               : (nativePath.compare(0, r.size(), r) == 0 &&
                                  (nativePath.size() == r.size() || nativePath[r.size()] == '/'));
        // The longest matching root wins. With roots "/" and "/mnt/music", the path
        // "/mnt/music/a.mp3" maps to the music drive with rest "/a.mp3".
        if (inside && (!best || r.size() > best->NativeRoot.size())) best = &d;
    }
    if (!best) return 0;
    // Under root "/" the rest is the whole path, and it keeps its leading slash.
    if (rest) *rest = best->NativeRoot == "/" ? nativePath : nativePath.substr(best->NativeRoot.size());
    return best->Letter;
}

std::string DriveRoot(char letter) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // findDrive folds the letter to uppercase, so 'e' and 'E' return the same folder.
    const TDrive* d = findDrive(letter);
    return d ? d->NativeRoot : std::string();
}

} // namespace plat
