/*
 * Stores web-service answers as files in one folder: one file per kind and key, named by a 64-bit
 * hash of the key, plus an empty .none marker that remembers "nothing found". Get checks the
 * marker first, then the known extensions in order, and touches the file it returns. Put writes
 * atomically, drops any marker and then calls Evict, which deletes the files with the oldest write
 * times until the folder fits the cap. Every folder operation of an instance runs under FLock.
 * Program hands out one shared instance, rebuilt when the folder or CacheMB changes.
 */
#include "net/ULookupCache.h"

#include "core/UCommon.h"
#include "net/Services.h"
#include "platform/Files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// This is the order in which Get looks for an answer; a key stored under two extensions returns
// the earlier one.
const char* const kExts[] = {"lrc", "txt", "jpg", "png", "json"};

uint64_t fnv1a(const std::string& s) {
    // Byte-wise xor-then-multiply over the key: equal keys always give the same file name, though
    // distinct keys could share one.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex64(uint64_t v) {
    char buf[17];
    // Always 16 lower-case, zero-padded hex digits; the buffer holds them plus the terminator.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

bool readAll(const fs::path& p, std::string& out) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(p.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    // If the file cannot be opened, out is left as it was. On a read error out may hold part of
    // the file, and false is returned.
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        out.append(buf, n);
    return !std::ferror(f.get());
}

} // namespace

TLookupCache::TLookupCache(std::string folder, int64_t capBytes)
    : FFolder(std::move(folder)), FCap(capBytes) {}

TLookupCache& TLookupCache::Program() {
    static std::mutex lock;
    static std::unique_ptr<TLookupCache> cache;
    std::lock_guard<std::mutex> guard(lock);
    const std::string folder = plat::ToNativePath(AppPath() + "Cache");
    // Example: CacheMB 200 gives 200 * 1024 * 1024 = 209715200 bytes; the int64_t cast comes
    // first, so the product does not overflow int.
    const int64_t cap = int64_t(Services().CacheMB) * 1024 * 1024;
    // A new instance is built only when the folder or the cap differs from the current one.
    if (!cache || cache->Folder() != folder || cache->Cap() != cap)
        cache = std::make_unique<TLookupCache>(folder, cap);
    return *cache;
}

std::string TLookupCache::Key(const std::string& artist, const std::string& name) {
    auto norm = [](const std::string& s) {
        std::string out;
        bool blank = false;
        for (unsigned char c : s) {
            // Bytes up to space count as blanks. blank is set only after some output, so leading
            // blanks vanish, and a space is written only before the next non-blank, so trailing
            // blanks vanish and runs collapse: "  The  BAND " becomes "the band".
            if (c <= ' ') {
                blank = !out.empty();
                continue;
            }
            if (blank) out += ' ';
            blank = false;
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return out;
    };
    // The 0x1f separator is itself a blank to norm, so it never appears inside either part:
    // ("ab","c") and ("a","bc") give different keys.
    return norm(artist) + '\x1f' + norm(name);
}

std::string TLookupCache::PathOf(const std::string& kind, const std::string& key,
                                 const std::string& ext) const {
    // Example: kind "lyrics" with ext "lrc" gives <folder>/lyrics-<16 hex digits>.lrc.
    return (fs::path(FFolder) / (kind + "-" + hex64(fnv1a(key)) + "." + ext)).string();
}

TLookupCache::THit TLookupCache::Get(const std::string& kind, const std::string& key, std::string& bytes,
                                     std::string* ext) {
    std::lock_guard<std::mutex> guard(FLock);
    std::error_code ec;
    const fs::path none = PathOf(kind, key, "none");
    if (fs::exists(none, ec)) {
        auto age = fs::file_time_type::clock::now() - fs::last_write_time(none, ec);
        // A marker younger than a day answers Negative. An older one, or one whose time cannot be
        // read, is removed, and the answer files are checked next.
        if (!ec && age < std::chrono::seconds(NegativeSeconds)) return THit::Negative;
        fs::remove(none, ec);
    }
    for (const char* e : kExts) {
        const fs::path p = PathOf(kind, key, e);
        if (!fs::is_regular_file(p, ec)) continue;
        // An unreadable file is skipped, and the next extension is tried.
        if (!readAll(p, bytes)) continue;
        // The touch moves the file to the back of Evict's oldest-first order; a failed touch is
        // ignored.
        fs::last_write_time(p, fs::file_time_type::clock::now(), ec); // most recently used
        if (ext) *ext = e;
        return THit::Found;
    }
    return THit::Miss;
}

bool TLookupCache::Put(const std::string& kind, const std::string& key, const std::string& ext,
                       const std::string& bytes) {
    // A zero cap, or an answer larger than the whole cap, is refused without touching the disk.
    if (FCap <= 0 || int64_t(bytes.size()) > FCap) return false;
    {
        std::lock_guard<std::mutex> guard(FLock);
        std::error_code ec;
        fs::create_directories(FFolder, ec);
        // The marker is removed first, so a stored answer is never hidden by an older "nothing
        // found".
        fs::remove(PathOf(kind, key, "none"), ec);
        if (!plat::WriteFileAtomic(PathOf(kind, key, ext), bytes)) {
            WriteLog("Cache: cannot write " + PathOf(kind, key, ext));
            return false;
        }
    }
    // Called after the lock is released, because Evict takes FLock itself and one thread cannot
    // lock a std::mutex twice.
    Evict();
    return true;
}

void TLookupCache::PutNegative(const std::string& kind, const std::string& key) {
    if (FCap <= 0) return;
    std::lock_guard<std::mutex> guard(FLock);
    std::error_code ec;
    fs::create_directories(FFolder, ec);
    // Writes an empty file; a failed write is ignored, and no eviction follows.
    plat::WriteFileAtomic(PathOf(kind, key, "none"), "");
}

void TLookupCache::Remove(const std::string& kind, const std::string& key) {
    std::lock_guard<std::mutex> guard(FLock);
    std::error_code ec;
    for (const char* e : kExts)
        fs::remove(PathOf(kind, key, e), ec);
    fs::remove(PathOf(kind, key, "none"), ec);
}

int64_t TLookupCache::SizeOnDisk() const {
    std::lock_guard<std::mutex> guard(FLock);
    std::error_code ec;
    int64_t total = 0;
    for (fs::directory_iterator it(FFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) total += static_cast<int64_t>(it->file_size(ec));
    return total;
}

void TLookupCache::Evict() {
    std::lock_guard<std::mutex> guard(FLock);
    struct TEntry {
        fs::path Path;
        fs::file_time_type Time;
        int64_t Size;
    };
    std::vector<TEntry> entries;
    int64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(FFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        TEntry en{it->path(), it->last_write_time(e2), static_cast<int64_t>(it->file_size(e2))};
        // A file whose time or size cannot be read is left out of the total and is never deleted.
        if (e2) continue;
        total += en.Size;
        entries.push_back(std::move(en));
    }
    // Every regular file in the folder counts toward the cap and may be deleted, not only the
    // files this class wrote.
    if (total <= FCap) return;
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Time < b.Time; });
    for (const auto& en : entries) {
        if (total <= FCap) break;
        // A file that cannot be removed keeps its size in the total, so the loop moves on to the
        // next oldest.
        if (fs::remove(en.Path, ec)) total -= en.Size;
    }
}
