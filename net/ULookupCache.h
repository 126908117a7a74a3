#pragma once
// The look-up cache in the program folder (Cache/): what the web services answered,
// one file per answer (lyrics as .lrc, covers as .jpg/.png, album and artist pages as
// .json), named by kind and a hash of the normalised artist and title or album.
// A ".none" file remembers for a day that nothing was found. The folder is kept under
// a size cap by deleting the least recently used files; a read touches its file.
//
// Threading: any thread; one mutex serialises the folder operations of an instance.
#include <cstdint>
#include <mutex>
#include <string>

class TLookupCache {
  public:
    static constexpr int NegativeSeconds = 24 * 60 * 60;

    // `folder`: a native folder path; `capBytes`: the size cap (0: nothing is kept).
    TLookupCache(std::string folder, int64_t capBytes);

    // The program's cache: AppPath()/Cache with Services().CacheMB, reopened when either changes.
    static TLookupCache& Program();

    // "artist" + "title" -> the key: blanks trimmed and collapsed, ASCII letters lower case.
    static std::string Key(const std::string& artist, const std::string& name);

    enum class THit { Miss, Found, Negative };
    // Looks `kind`/`key` up; on Found `bytes` holds the file and `ext` its extension (no dot).
    THit Get(const std::string& kind, const std::string& key, std::string& bytes, std::string* ext = nullptr);
    // Stores an answer (replacing a negative one), then evicts down to the cap.
    bool Put(const std::string& kind, const std::string& key, const std::string& ext,
             const std::string& bytes);
    void PutNegative(const std::string& kind, const std::string& key);
    // Deletes every file of `kind`/`key` (a corrupt answer is fetched again).
    void Remove(const std::string& kind, const std::string& key);

    const std::string& Folder() const { return FFolder; }
    int64_t Cap() const { return FCap; }
    // Total size of the files now in the folder.
    int64_t SizeOnDisk() const;

  private:
    std::string PathOf(const std::string& kind, const std::string& key, const std::string& ext) const;
    void Evict();
    std::string FFolder;
    int64_t FCap;
    mutable std::mutex FLock;
};
