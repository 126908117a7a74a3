/*
 * Maps program paths that carry drive letters to native POSIX paths and back, and builds
 * Windows-style file services on top of that mapping: folder listing with derived attributes,
 * existence and attribute queries, whole-file reads and atomic writes, a positional file stream,
 * and conversions between Unix time, MS-DOS packed date-times and day numbers. Each function that
 * takes a path first passes it through ToNativePath, which converts the ANSI text to the file
 * system's UTF-8, so callers may mix program and native paths. TFileStream keeps its own position
 * and reads and writes with pread and pwrite, so Seek never moves the descriptor's offset.
 */
#include "platform/Files.h"

#include "platform/CodePage.h"
#include "platform/Drives.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace plat {

namespace {
// True only for a letter followed by ':' at the start, such as "c:\x" or "C:"; "1:" or a path
// starting with '/' is taken as native.
bool hasDrive(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

std::string toFsBytes(const std::string& ansi) {
    return AnsiToUtf8(ansi);
}
// Names read from the file system go back to ANSI unless the ANSI code page is already UTF-8, in
// which case the bytes pass through unchanged.
std::string fromFsBytes(const std::string& fs) {
    if (AnsiCodePage() == CP_UTF8) return fs;
    return Utf8ToAnsi(fs);
}

// Folders get faDirectory and everything else gets faArchive. A missing owner-write bit gives
// faReadOnly, and a dot name other than "." and ".." gives faHidden. Anything that is neither a
// folder nor a regular file (device, pipe, socket) gives faSysFile. The caller decides the link
// and mount flags.
uint32_t attrOf(const struct stat& st, const std::string& name, bool isLink, bool otherMount) {
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= faDirectory;
    else
        a |= faArchive;
    if (!(st.st_mode & S_IWUSR)) a |= faReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= faHidden;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) a |= faSysFile;
    if (isLink || otherMount) a |= faReparsePoint;
    return a;
}
} // namespace

std::string ToNativePath(const std::string& programPath) {
    if (!hasDrive(programPath)) {
        // The common case, a path of this system, converted once without copies between.
        std::string fs = toFsBytes(programPath);
        std::replace(fs.begin(), fs.end(), '\\', '/');
        return fs;
    }
    // Clearing bit 0x20 upper-cases an ASCII letter, so "c:" and "C:" look up the same drive.
    const char letter = static_cast<char>(programPath[0] & ~0x20);
    std::string out = DriveRoot(letter);
    // An unknown drive becomes a path that does not exist, so later opens fail instead of reaching
    // the system root.
    if (out.empty()) out = std::string("/nonexistent-drive-") + letter;
    const std::string rest = programPath.substr(2);
    // Drops the root's trailing '/' and adds a '/' only when the rest lacks a leading separator.
    // With a root of "/home/u/", "C:\Music\a.mp3" becomes "/home/u" + "/Music/a.mp3", and "C:"
    // alone becomes "/home/u/".
    if (!out.empty() && out.back() == '/') out.pop_back();
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) out += '/';
    std::string fs = toFsBytes(rest);
    std::replace(fs.begin(), fs.end(), '\\', '/');
    out += fs;
    return out;
}

std::string ToProgramPath(const std::string& nativePath) {
    std::string rest;
    char letter = DriveOfNativePath(nativePath, &rest);
    // With a drive match, only the part inside the drive's folder is converted; "C:" and a '\' are
    // then put in front, the '\' only when that part does not already start with one.
    std::string ansi = fromFsBytes(letter ? rest : nativePath);
    for (char& c : ansi)
        if (c == '/') c = '\\';
    if (!letter) return ansi;
    std::string out = std::string(1, letter) + ":";
    if (ansi.empty() || ansi[0] != '\\') out += '\\';
    return out + ansi;
}

std::string DisplayPath(const std::string& programPath) {
    return ToNativePath(programPath);
}

bool ListFolder(const std::string& folder, std::vector<TSearchRec>& out) {
    out.clear();
    // The root as a literal: assigning "/" to the string trips GCC 12's -Wrestrict.
    const std::string native = ToNativePath(folder);
    DIR* d = opendir(native.empty() ? "/" : native.c_str());
    if (!d) return false;
    struct stat selfSt {};
    if (fstat(dirfd(d), &selfSt) != 0) {
        closedir(d);
        return false;
    }
    // The real "." and ".." entries are skipped below and replaced by these two, both dated with
    // the listed folder's own modification time.
    TSearchRec dot;
    dot.Name = ".";
    dot.Attr = faDirectory;
    dot.Time = UnixToFileDate(selfSt.st_mtime);
    out.push_back(dot);
    dot.Name = "..";
    out.push_back(dot);
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat lst {};
        // lstat runs first to learn whether the entry is a link, then stat follows it, so size,
        // time and type are the target's. An entry whose link leads nowhere is left out of the
        // list.
        if (fstatat(dirfd(d), e->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
        bool isLink = S_ISLNK(lst.st_mode);
        struct stat st = lst;
        if (isLink && fstatat(dirfd(d), e->d_name, &st, 0) != 0) continue; // dangling link
        // A folder on another device than the listed one is a mount point. Such folders, and links
        // to folders, get faReparsePoint so walks stay out; a link to a file gets no such mark.
        bool otherMount = S_ISDIR(st.st_mode) && !isLink && st.st_dev != selfSt.st_dev;
        TSearchRec r;
        r.Name = fromFsBytes(e->d_name);
        r.Attr = attrOf(st, r.Name, isLink && S_ISDIR(st.st_mode), otherMount);
        r.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
        r.Time = UnixToFileDate(st.st_mtime);
        out.push_back(std::move(r));
    }
    closedir(d);
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a file counts as a file and a link to a folder does not.
    return stat(ToNativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return stat(ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int32_t FileAge(const std::string& path) {
    struct stat st {};
    if (stat(ToNativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return UnixToFileDate(st.st_mtime);
}

int64_t FileSizeOf(const std::string& path) {
    struct stat st {};
    if (stat(ToNativePath(path).c_str(), &st) != 0) return -1;
    return st.st_size;
}

int64_t FileGetAttr(const std::string& path) {
    std::string native = ToNativePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) return 0xFFFFFFFFLL;
    auto slash = native.find_last_of('/');
    // stat follows links, so the link flag is never set here. The name tested for faHidden is the
    // last component of the native path.
    return attrOf(st, slash == std::string::npos ? native : native.substr(slash + 1), false, false);
}

bool FileSetAttr(const std::string& path, uint32_t attr) {
    std::string native = ToNativePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) return false;
    // Only the read-only bit acts: setting it clears all three write bits, and clearing it
    // restores owner write only, so 0664 becomes 0444 and then 0644. chmod is skipped when nothing
    // changes, so such a call succeeds even on another user's file.
    mode_t m = st.st_mode & 07777;
    if (attr & faReadOnly)
        m &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        m |= S_IWUSR;
    return m == (st.st_mode & 07777) || chmod(native.c_str(), m) == 0;
}

bool DeleteFile(const std::string& path) {
    std::string native = ToNativePath(path);
    struct stat st {};
    // Uses lstat, so a symbolic link is removed itself and its target stays; folders are refused.
    if (lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(native.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return rename(ToNativePath(from).c_str(), ToNativePath(to).c_str()) == 0;
}

bool CreateDir(const std::string& path) {
    return mkdir(ToNativePath(path).c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& path) {
    std::string native = ToNativePath(path);
    // Checks every prefix that ends before a '/', then the whole path: "/a/b" checks "/a" and then
    // "/a/b". Starting at index 1 skips the root. A prefix that exists but is not a folder stops
    // the walk, and EEXIST covers a folder created meanwhile.
    for (size_t i = 1; i <= native.size(); ++i) {
        if (i == native.size() || native[i] == '/') {
            std::string part = native.substr(0, i);
            struct stat st {};
            if (stat(part.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) return false;
            } else if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

bool ReadFileBytes(const std::string& path, std::string& out) {
    TFileStream f;
    if (!f.Open(path, TFileStream::fmOpenRead)) return false;
    int64_t size = f.Size();
    if (size < 0) return false;
    // The buffer is sized from the stream's size, then trimmed to what was read, so a file that
    // shrank meanwhile gives its shorter content.
    out.resize(static_cast<size_t>(size));
    int64_t got = f.Read(out.data(), size);
    if (got < 0) return false;
    out.resize(static_cast<size_t>(got));
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& data) {
    std::string native = ToNativePath(path);
    // The sibling sits in the same folder, so the rename stays on one file system. It takes the
    // old file's permission bits (stat follows a link, so these are the target's bits), otherwise
    // 0666 before the umask.
    std::string tmp = native + ".tmp~";
    struct stat old {};
    bool hadOld = stat(native.c_str(), &old) == 0;
    int fd =
        open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, hadOld ? (old.st_mode & 07777) : 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            close(fd);
            unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    // fsync runs before the rename, so the name never points at data not yet written out. Any
    // failure removes the sibling and leaves the old file as it was.
    if (fsync(fd) != 0 || close(fd) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    if (rename(tmp.c_str(), native.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// The moved-from stream is left closed, so its destructor closes nothing.
TFileStream::TFileStream(TFileStream&& o) noexcept : FFd(o.FFd), FPos(o.FPos), FSizeAtOpen(o.FSizeAtOpen) {
    o.FFd = -1;
    o.FSizeAtOpen = -1;
}

TFileStream& TFileStream::operator=(TFileStream&& o) noexcept {
    if (this != &o) {
        Close();
        FFd = o.FFd;
        FPos = o.FPos;
        FSizeAtOpen = o.FSizeAtOpen;
        o.FFd = -1;
        o.FSizeAtOpen = -1;
    }
    return *this;
}

TFileStream::~TFileStream() {
    Close();
}

bool TFileStream::Open(const std::string& path, Mode mode) {
    Close();
    // A path of this system in UTF-8, without backslashes (nearly every one), is its own
    // native path: opened as it is, without the converted copy.
    std::string native;
    // ToNativePath is skipped only when it would change nothing: no drive letter, no backslash,
    // and ANSI already being UTF-8.
    const bool asItIs = !hasDrive(path) && AnsiCodePage() == CP_UTF8 && path.find('\\') == std::string::npos;
    if (!asItIs) native = ToNativePath(path);
    const char* name = asItIs ? path.c_str() : native.c_str();
    int flags = O_CLOEXEC;
    switch (mode) {
    case fmOpenRead:
        flags |= O_RDONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    case fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    // Non-blocking, so that a pipe or a device never holds the caller in open(); only a
    // regular file is kept, and it then reads and writes as usual.
    FFd = open(name, flags | O_NONBLOCK, 0666);
    FPos = 0;
    if (FFd < 0) return false;
    struct stat st {};
    // Any descriptor that is not a regular file is closed again, so folders, pipes and devices all
    // fail here.
    if (fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    // O_NONBLOCK does nothing to a regular file's reads (ReadAt drops it should a file
    // system refuse one); a stream that writes drops it here all the same, and the readers,
    // which open thousands of files in a scan, keep it and save two system calls each.
    if (mode != fmOpenRead) {
        int fl = fcntl(FFd, F_GETFL);
        if (fl != -1) fcntl(FFd, F_SETFL, fl & ~O_NONBLOCK);
    }
    FSizeAtOpen = static_cast<int64_t>(st.st_size);
    return true;
}

void TFileStream::Close() {
    if (FFd >= 0) close(FFd);
    FFd = -1;
    FPos = 0;
    FSizeAtOpen = -1;
}

int64_t TFileStream::ReadAt(int64_t offset, void* buf, int64_t count) const {
    // pread reads at an explicit offset and leaves the stream's position and the descriptor's
    // offset untouched. The loop repeats over short reads and stops early only at end of file, so
    // a result below count means the file ended.
    if (FFd < 0 || offset < 0 || count < 0) return -1;
    int64_t total = 0;
    auto* p = static_cast<char*>(buf);
    while (total < count) {
        ssize_t r = pread(FFd, p + total, static_cast<size_t>(count - total), offset + total);
        if (r < 0) {
            if (errno == EINTR) continue;
            // A read-only stream keeps O_NONBLOCK from its open; should a file system honour
            // it for a regular file, the stream blocks from then on like any other.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                const int fl = fcntl(FFd, F_GETFL);
                if (fl != -1 && (fl & O_NONBLOCK) && fcntl(FFd, F_SETFL, fl & ~O_NONBLOCK) == 0) continue;
            }
            return -1;
        }
        if (r == 0) break;
        total += r;
    }
    return total;
}

int64_t TFileStream::Read(void* buf, int64_t count) {
    int64_t r = ReadAt(FPos, buf, count);
    // The position advances by what was read; on an error or at end of file it stays where it was.
    if (r > 0) FPos += r;
    return r;
}

int64_t TFileStream::Write(const void* buf, int64_t count) {
    if (FFd < 0 || count < 0) return -1;
    int64_t total = 0;
    const auto* p = static_cast<const char*>(buf);
    while (total < count) {
        // pwrite writes at FPos and the loop repeats over partial writes. FPos advances only once
        // every byte is written, so on -1 it keeps its old value even though some bytes may
        // already be in the file.
        ssize_t w = pwrite(FFd, p + total, static_cast<size_t>(count - total), FPos + total);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        total += w;
    }
    FPos += total;
    return total;
}

bool TFileStream::Seek(int64_t pos) {
    if (FFd < 0 || pos < 0) return false;
    // Only records the position. A position past the end is accepted, and a following Write there
    // extends the file.
    FPos = pos;
    return true;
}

int64_t TFileStream::Size() const {
    struct stat st {};
    if (FFd < 0 || fstat(FFd, &st) != 0) return -1;
    return st.st_size;
}

bool TFileStream::Flush() {
    // Uses fsync rather than a buffer flush, because the stream keeps no buffer of its own.
    return FFd >= 0 && fsync(FFd) == 0;
}

int32_t UnixToFileDate(int64_t unixSeconds) {
    auto t = static_cast<time_t>(unixSeconds);
    struct tm lt {};
    if (!localtime_r(&t, &lt)) return -1;
    int year = lt.tm_year + 1900;
    // The year field holds 7 bits counted from 1980, so only 1980 to 2107 fit. Years from 2044 on
    // set the top bit and give a negative result, which is never -1, since that would need month
    // 15.
    if (year < 1980 || year > 2107) return -1;
    // The date goes in the high 16 bits (year-1980, month, day) and the time in the low 16 bits
    // (hour, minute, seconds halved to fit 5 bits). 14:30:47 stores 14, 30 and 23, and reads back
    // as 14:30:46.
    uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(lt.tm_mon + 1) << 5) |
                    static_cast<uint32_t>(lt.tm_mday);
    uint32_t tim = (static_cast<uint32_t>(lt.tm_hour) << 11) | (static_cast<uint32_t>(lt.tm_min) << 5) |
                   static_cast<uint32_t>(lt.tm_sec / 2);
    return static_cast<int32_t>((date << 16) | tim);
}

int64_t FileDateToUnix(int32_t packed) {
    auto p = static_cast<uint32_t>(packed);
    struct tm lt {};
    // tm_year counts from 1900, so the stored offset from 1980 gets 80 added. tm_isdst of -1 lets
    // mktime work out daylight saving, and mktime gives -1 for a value it cannot represent.
    lt.tm_year = static_cast<int>((p >> 25) & 0x7F) + 80;
    lt.tm_mon = static_cast<int>((p >> 21) & 0x0F) - 1;
    lt.tm_mday = static_cast<int>((p >> 16) & 0x1F);
    lt.tm_hour = static_cast<int>((p >> 11) & 0x1F);
    lt.tm_min = static_cast<int>((p >> 5) & 0x3F);
    lt.tm_sec = static_cast<int>(p & 0x1F) * 2;
    lt.tm_isdst = -1;
    return mktime(&lt);
}

double UnixToDateTime(int64_t unixSeconds) {
    auto t = static_cast<time_t>(unixSeconds);
    struct tm lt {};
    // If localtime_r fails, lt stays zeroed and the offset is 0, so the result is in UTC.
    localtime_r(&t, &lt);
    // Local wall-clock seconds since the Unix epoch, then days since 1899-12-30.
    int64_t local = unixSeconds + lt.tm_gmtoff;
    // 25569 is the day number of the Unix epoch and a day is 86400 seconds, so local noon on that
    // day gives 25569.5.
    return 25569.0 + static_cast<double>(local) / 86400.0;
}

double Now() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    auto t = static_cast<time_t>(ms / 1000);
    struct tm lt {};
    localtime_r(&t, &lt);
    // Milliseconds are kept in the fraction; the local offset comes from the whole second.
    double local = static_cast<double>(ms) / 1000.0 + static_cast<double>(lt.tm_gmtoff);
    return 25569.0 + local / 86400.0;
}

} // namespace plat
