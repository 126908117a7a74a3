#include "metadata/ByteSource.h"
#include "platform/Files.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The file source with its read-ahead block must return exactly what the bytes hold,
// for any order of reads: near the start, at the end, across the block's and the tail's
// edges, past EOF.
TEST(ByteSource, FileSourceMatchesTheBytes) {
    for (size_t size : {size_t(0), size_t(5), size_t(3000), size_t(16384), size_t(40000)}) {
        SCOPED_TRACE(size);
        TempDir dir;
        std::string bytes(size, '\0');
        std::mt19937 rng(static_cast<unsigned>(size));
        for (auto& c : bytes)
            c = static_cast<char>(rng());
        dir.write("f.bin", bytes);
        plat::TFileStream f;
        ASSERT_TRUE(f.Open(dir / "f.bin", plat::TFileStream::fmOpenRead));
        meta::TFileSource file(f);
        meta::TMemorySource mem(bytes);
        EXPECT_EQ(file.Size(), mem.Size());
        char c0;
        std::uniform_int_distribution<int64_t> off(0, int64_t(size) + 100);
        std::uniform_int_distribution<int64_t> len(0, 20000);
        for (int i = 0; i < 300; ++i) {
            int64_t o = i % 7 == 0 ? int64_t(size) - 128 : off(rng);
            int64_t n = i % 3 == 0 ? 10 : len(rng);
            if (i % 5 == 0) { // small reads about the tail kept for the tags at the end
                o = int64_t(size) - 600 + i % 700;
                n = 1 + i % 200;
            }
            if (o < 0) o = 0;
            std::string a(size_t(n), 'a'), b(size_t(n), 'b');
            const int64_t ra = file.ReadAt(o, a.data(), n), rb = mem.ReadAt(o, b.data(), n);
            ASSERT_EQ(ra, rb) << "offset " << o << " count " << n;
            ASSERT_EQ(a.substr(0, size_t(ra)), b.substr(0, size_t(rb)));
            // What a source hands out in place must be the same bytes, and only whole.
            const bool whole = o + n <= int64_t(size);
            for (meta::TByteSource* src :
                 {static_cast<meta::TByteSource*>(&file), static_cast<meta::TByteSource*>(&mem)}) {
                const unsigned char* held = src->Held(o, n);
                if (!whole) {
                    EXPECT_EQ(held, nullptr) << "offset " << o << " count " << n;
                } else if (held) {
                    ASSERT_EQ(std::string(reinterpret_cast<const char*>(held), size_t(n)),
                              bytes.substr(size_t(o), size_t(n)))
                        << "offset " << o << " count " << n;
                }
            }
            if (whole) {
                EXPECT_NE(mem.Held(o, n), nullptr);
            }
        }
        // The first read of a source (the tag header's, in the MP3 reader) holds the page after
        // it; a read running on past it (the MP3 frame window after a padded tag) grows the block
        // instead of reading it again; what was handed out stays as it was through later reads.
        if (size >= 16384) {
            meta::TFileSource fresh(f);
            ASSERT_EQ(fresh.ReadAt(0, &c0, 1), 1);
            const unsigned char* held = fresh.Held(100, 3900);
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(fresh.Held(100, 4000), nullptr);
            const unsigned char* window = fresh.Load(1300, 3458);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(window), 3458), bytes.substr(1300, 3458));
            EXPECT_EQ(fresh.Load(5000, 4000), nullptr) << "past the block's capacity";
            char far[600];
            ASSERT_EQ(fresh.ReadAt(12000, far, sizeof far), int64_t(sizeof far));
            ASSERT_EQ(fresh.ReadAt(int64_t(size) - 128, far, 128), 128);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(held), 3900), bytes.substr(100, 3900));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(window), 3458), bytes.substr(1300, 3458));
        }
        // A file shorter than the window: Load gives nothing for bytes that are not there.
        if (size == 3000) {
            meta::TFileSource fresh(f);
            EXPECT_EQ(fresh.Load(0, 3458), nullptr);
            const unsigned char* all = fresh.Load(0, 3000);
            ASSERT_NE(all, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(all), 3000), bytes);
        }
        char c;
        EXPECT_EQ(file.ReadAt(-1, &c, 1), -1);
        EXPECT_EQ(mem.ReadAt(-1, &c, 1), -1);
    }
}

} // namespace
