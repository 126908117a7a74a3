/*
 * Checks TLookupCache, a folder-backed store of answers with a byte cap, keyed by a kind and
 * TLookupCache::Key. The tests drive it through Put, PutNegative, Get, Remove and SizeOnDisk. They
 * also age files in the folder by changing modification times, because expiry and recency follow
 * those times.
 */
#include "net/ULookupCache.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(LookupCache, KeyIgnoresCaseAndBlanks) {
    EXPECT_EQ(TLookupCache::Key("  Blue   Sky ", "RAIN"), TLookupCache::Key("blue sky", "rain"));
    // The blank between the two parts is not merged into one string, so moving a word from artist
    // to title changes the key.
    EXPECT_NE(TLookupCache::Key("a b", "c"), TLookupCache::Key("a", "b c"));
}

TEST(LookupCache, HitMissAndNegativeAnswers) {
    TempDir dir;
    // The 1 MiB cap is far above what this test stores, so no eviction interferes.
    TLookupCache cache(dir.path() + "/Cache", 1 << 20);
    const std::string key = TLookupCache::Key("Artist", "Song");
    std::string bytes, ext;
    EXPECT_EQ(cache.Get("lyrics", key, bytes), TLookupCache::THit::Miss);
    ASSERT_TRUE(cache.Put("lyrics", key, "lrc", "[00:01.00]x"));
    EXPECT_EQ(cache.Get("lyrics", key, bytes, &ext), TLookupCache::THit::Found);
    EXPECT_EQ(bytes, "[00:01.00]x");
    EXPECT_EQ(ext, "lrc");

    // A negative answer hides nothing else and lasts a day.
    const std::string other = TLookupCache::Key("Artist", "Other");
    cache.PutNegative("lyrics", other);
    EXPECT_EQ(cache.Get("lyrics", other, bytes), TLookupCache::THit::Negative);
    fs::path none;
    for (auto& e : fs::directory_iterator(dir.path() + "/Cache"))
        if (e.path().extension() == ".none") none = e.path();
    ASSERT_FALSE(none.empty());
    // Moving the time 25 hours back passes the one-day limit; Get then reports Miss and deletes
    // the file.
    fs::last_write_time(none, fs::file_time_type::clock::now() - std::chrono::hours(25));
    EXPECT_EQ(cache.Get("lyrics", other, bytes), TLookupCache::THit::Miss);
    EXPECT_FALSE(fs::exists(none));

    // Remove (a corrupt file) forgets the answer.
    cache.Remove("lyrics", key);
    EXPECT_EQ(cache.Get("lyrics", key, bytes), TLookupCache::THit::Miss);
}

TEST(LookupCache, EvictsTheLeastRecentlyUsedOverTheCap) {
    TempDir dir;
    // 2500 bytes holds two 1000-byte answers but not three, so the third Put must evict one.
    TLookupCache cache(dir.path() + "/Cache", 2500);
    const std::string a = TLookupCache::Key("x", "a"), b = TLookupCache::Key("x", "b"),
                      c = TLookupCache::Key("x", "c");
    ASSERT_TRUE(cache.Put("cover", a, "jpg", std::string(1000, 'a')));
    ASSERT_TRUE(cache.Put("cover", b, "png", std::string(1000, 'b')));
    // Age both, then read "a": "b" is now the least recently used.
    for (auto& e : fs::directory_iterator(dir.path() + "/Cache"))
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::string bytes;
    // Reading a refreshes its recency, which leaves b as the oldest entry.
    ASSERT_EQ(cache.Get("cover", a, bytes), TLookupCache::THit::Found);
    ASSERT_TRUE(cache.Put("cover", c, "jpg", std::string(1000, 'c')));
    EXPECT_EQ(cache.Get("cover", a, bytes), TLookupCache::THit::Found);
    EXPECT_EQ(cache.Get("cover", b, bytes), TLookupCache::THit::Miss);
    EXPECT_EQ(cache.Get("cover", c, bytes), TLookupCache::THit::Found);
    EXPECT_LE(cache.SizeOnDisk(), 2500);
    // An answer larger than the cap is not kept at all.
    EXPECT_FALSE(cache.Put("cover", a, "jpg", std::string(3000, 'z')));
}

} // namespace
