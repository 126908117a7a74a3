#include "platform/FileRewrite.h"

#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

std::mutex g_journalMutex;
std::string g_journal;

class TFd {
  public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    [[nodiscard]] int Get() const { return FFd; }
    bool Close() {
        if (FFd < 0) return true;
        const bool ok = ::close(FFd) == 0;
        FFd = -1;
        return ok;
    }

  private:
    int FFd;
};

std::string reason(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

bool writeAll(int fd, const char* p, size_t n, int64_t offset) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, offset);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        offset += w;
    }
    return true;
}

// Copies `count` bytes of `in` from `from` to `out` at `to`; false on a read or
// write error, or when `in` ends early.
bool copyRange(int in, int64_t from, int out, int64_t to, int64_t count) {
    std::vector<char> buf(size_t(1) << 20);
    while (count > 0) {
        const ssize_t r =
            ::pread(in, buf.data(), static_cast<size_t>(std::min<int64_t>(count, int64_t(buf.size()))), from);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) {
            errno = EIO; // the file became shorter meanwhile
            return false;
        }
        if (!writeAll(out, buf.data(), static_cast<size_t>(r), to)) return false;
        from += r;
        to += r;
        count -= r;
    }
    return true;
}

std::string randomToken() {
    unsigned char b[8] = {};
    if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
        const auto t = static_cast<uint64_t>(::getpid()) ^ static_cast<uint64_t>(std::rand()) << 20;
        std::memcpy(b, &t, sizeof b);
    }
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

// A prefix of a file name short enough for the temporary name, not cut inside a
// UTF-8 character.
std::string namePrefix(const std::string& base) {
    constexpr size_t Max = 180;
    if (base.size() <= Max) return base;
    size_t n = Max;
    while (n > 0 && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80)
        --n;
    return base.substr(0, n);
}

// One of our temporary files: a regular file whose name has our pattern.
bool isOurTemp(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool suffix = (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) ||
                        (name.size() > 6 && name.compare(name.size() - 6, 6, ".ready") == 0);
    if (name.empty() || name[0] != '.' || name.find(TempMarker) == std::string::npos || !suffix) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct TJournalEntry {
    std::string Temp, Ready, Target;
    uint64_t Dev = 0, Ino = 0;

    [[nodiscard]] std::string Serialise() const {
        std::string s = "QRW1";
        for (const std::string* p : {&Temp, &Ready, &Target}) {
            s += '\0';
            s += *p;
        }
        s += '\0';
        s += std::to_string(Dev);
        s += '\0';
        s += std::to_string(Ino);
        s += '\0';
        return s;
    }
    bool Parse(const std::string& s) {
        std::vector<std::string> parts;
        size_t b = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] == '\0') {
                parts.push_back(s.substr(b, i - b));
                b = i + 1;
            }
        if (parts.size() != 6 || parts[0] != "QRW1") return false;
        Temp = parts[1];
        Ready = parts[2];
        Target = parts[3];
        char* end = nullptr;
        Dev = std::strtoull(parts[4].c_str(), &end, 10);
        Ino = std::strtoull(parts[5].c_str(), &end, 10);
        return true;
    }
};

// Registers a rewrite; returns the entry's path, or "" when there is no journal.
std::string registerRewrite(const TJournalEntry& e, const std::string& token) {
    const std::string folder = RewriteJournalFolder();
    if (folder.empty()) return {};
    ::mkdir(folder.c_str(), 0700);
    std::string path = folder + "/" + token + ".rewrite";
    TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() < 0) return {};
    const std::string s = e.Serialise();
    if (!writeAll(fd.Get(), s.data(), s.size(), 0) || ::fsync(fd.Get()) != 0) {
        fd.Close();
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

void syncFolder(const std::string& folder) {
    TFd d(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.Get() >= 0) ::fsync(d.Get());
}

enum class TCopyBack { NotStarted, Broken, Done };

// Copies the complete new content `ready` into `target` through its own inode.
// Broken: the target was partly written; `ready` is then the only whole copy.
TCopyBack copyBack(const std::string& ready, const std::string& target, uint64_t dev, uint64_t ino,
                   std::string& error) {
    TFd in(::open(ready.c_str(), O_RDONLY | O_CLOEXEC));
    TFd out(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat si {
    }, so{};
    if (in.Get() < 0 || out.Get() < 0 || ::fstat(in.Get(), &si) != 0 || ::fstat(out.Get(), &so) != 0) {
        error = reason("cannot open the file to write it", errno);
        return TCopyBack::NotStarted;
    }
    if (uint64_t(so.st_dev) != dev || uint64_t(so.st_ino) != ino || !S_ISREG(so.st_mode)) {
        error = "the file was replaced meanwhile";
        return TCopyBack::NotStarted;
    }
    if (!copyRange(in.Get(), 0, out.Get(), 0, si.st_size) || ::ftruncate(out.Get(), si.st_size) != 0 ||
        ::fsync(out.Get()) != 0) {
        error = reason("cannot write the file", errno);
        return TCopyBack::Broken;
    }
    return TCopyBack::Done;
}

// Extended attributes (ACLs, security labels, a file manager's tags and ratings) belong to
// the inode: copies those of `from` onto `to`. False when one cannot be copied.
bool copyAttributes(int from, int to) {
    std::string names(256, '\0');
    ssize_t n;
    while ((n = ::flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE &&
           names.size() < 65536)
        names.resize(names.size() * 4);
    if (n < 0) return errno == ENOTSUP; // a file system without them
    std::string value;
    for (size_t at = 0; at < size_t(n);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t len = ::fgetxattr(from, name, nullptr, 0);
        if (len < 0) return false;
        value.resize(size_t(len));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name, value.data(), size_t(got), 0) != 0) return false;
    }
    return true;
}

} // namespace

void SetRewriteJournalFolder(const std::string& nativeFolder) {
    std::lock_guard<std::mutex> lock(g_journalMutex);
    g_journal = nativeFolder;
    while (g_journal.size() > 1 && g_journal.back() == '/')
        g_journal.pop_back();
}

std::string RewriteJournalFolder() {
    std::lock_guard<std::mutex> lock(g_journalMutex);
    return g_journal;
}

bool ReplaceFileStart(const std::string& path, std::string_view head, int64_t tailFrom, std::string& error) {
    error.clear();
    const std::string native = ToNativePath(path);
    char* rp = ::realpath(native.c_str(), nullptr);
    if (!rp) {
        error = reason("cannot find the file", errno);
        return false;
    }
    const std::string real(rp);
    std::free(rp);
    TFd in(::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0) {
        error = reason("cannot open the file", errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    // Read-only in the Windows sense, and not writable for this user: both refused,
    // never made writable behind the user's back.
    if (!(st.st_mode & S_IWUSR)) {
        error = "the file is read-only";
        return false;
    }
    if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) {
        error = reason("no permission to write the file", errno);
        return false;
    }
    if (tailFrom < 0 || tailFrom > st.st_size) {
        error = "the file is shorter than its tag";
        return false;
    }
    const int64_t tailSize = st.st_size - tailFrom;

    if (int64_t(head.size()) == tailFrom && head.size() <= 4096) {
        // Same length, one page: a single write, which a killed process either did or did not make.
        TFd out(::open(real.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        std::string old(head.size(), '\0');
        if (out.Get() < 0 ||
            ::pread(in.Get(), old.data(), old.size(), 0) != static_cast<ssize_t>(old.size())) {
            error = reason("cannot open the file to write it", errno);
            return false;
        }
        if (writeAll(out.Get(), head.data(), head.size(), 0) && ::fsync(out.Get()) == 0) return true;
        error = reason("cannot write the file", errno);
        writeAll(out.Get(), old.data(), old.size(), 0); // what can be put back is
        return false;
    }

    const size_t slash = real.find_last_of('/');
    const std::string folder = real.substr(0, slash == 0 ? 1 : slash);
    const std::string stem = folder + (folder == "/" ? "" : "/") + "." + namePrefix(real.substr(slash + 1)) +
                             TempMarker + randomToken();
    TJournalEntry entry;
    entry.Temp = stem + ".tmp";
    entry.Ready = stem + ".ready";
    entry.Target = real;
    entry.Dev = st.st_dev;
    entry.Ino = st.st_ino;
    const std::string journal = registerRewrite(entry, stem.substr(stem.size() - 16));
    auto unregister = [&journal] {
        if (!journal.empty()) ::unlink(journal.c_str());
    };

    TFd out(::open(entry.Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0) {
        error = reason("cannot create a temporary file in " + folder, errno);
        unregister();
        return false;
    }
    auto fail = [&](const std::string& what) {
        error = reason(what, errno);
        out.Close();
        ::unlink(entry.Temp.c_str());
        unregister();
        return false;
    };
    if (!writeAll(out.Get(), head.data(), head.size(), 0) ||
        !copyRange(in.Get(), tailFrom, out.Get(), int64_t(head.size()), tailSize) || ::fsync(out.Get()) != 0)
        return fail("cannot write the temporary file");

    // A rename gives the song a new inode: fine for a file with one name whose owner and
    // extended attributes the copy can take; otherwise the content goes back through the
    // old inode.
    bool inPlace = st.st_nlink > 1;
    if (!inPlace && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(out.Get(), st.st_uid, st.st_gid) != 0)
        inPlace = true;
    if (!inPlace) {
        if (::fchmod(out.Get(), st.st_mode & 07777) != 0) return fail("cannot set the temporary file's mode");
        inPlace = !copyAttributes(in.Get(), out.Get());
    }
    if (!inPlace) {
        if (!out.Close()) return fail("cannot write the temporary file");
        if (::rename(entry.Temp.c_str(), real.c_str()) != 0) return fail("cannot replace the file");
        syncFolder(folder);
        unregister();
        return true;
    }
    if (!out.Close()) return fail("cannot write the temporary file");
    // From here the complete new content exists: a killed copy-back is finished at the next start.
    if (::rename(entry.Temp.c_str(), entry.Ready.c_str()) != 0) return fail("cannot prepare the rewrite");
    syncFolder(folder);
    std::string why;
    const TCopyBack done = copyBack(entry.Ready, real, entry.Dev, entry.Ino, why);
    if (done != TCopyBack::Done) {
        error = why;
        if (done == TCopyBack::NotStarted) {
            ::unlink(entry.Ready.c_str());
            unregister();
        } else {
            // The song is partly written: its whole new content must not be lost.
            error += "; the whole new file is kept as " + entry.Ready +
                     (journal.empty() ? "" : ", written over the song at the next start");
        }
        return false;
    }
    ::unlink(entry.Ready.c_str());
    unregister();
    return true;
}

int RecoverRewrites() {
    const std::string folder = RewriteJournalFolder();
    if (folder.empty()) return 0;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> entries;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".rewrite") == 0) entries.push_back(name);
    }
    ::closedir(d);
    int found = 0;
    for (const std::string& name : entries) {
        std::string path = folder;
        path.append("/").append(name);
        std::string bytes;
        TJournalEntry e;
        if (ReadFileBytes(path, bytes) && e.Parse(bytes)) {
            ++found;
            if (isOurTemp(e.Temp)) ::unlink(e.Temp.c_str());
            if (isOurTemp(e.Ready)) {
                std::string why;
                // Finished only on the very file it was made for; a file replaced since keeps its
                // content. A copy that breaks again is kept for the next start.
                if (copyBack(e.Ready, e.Target, e.Dev, e.Ino, why) == TCopyBack::Broken) continue;
                ::unlink(e.Ready.c_str());
            }
        }
        ::unlink(path.c_str());
    }
    return found;
}

} // namespace plat
