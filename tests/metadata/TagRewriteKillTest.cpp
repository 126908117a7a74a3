// A tag rewrite killed (SIGKILL) at random moments: after the next start's
// recovery the song is byte for byte the old one or the fully rewritten one, and
// no temporary file is left. QUELORA_KILL_MB and QUELORA_KILL_RUNS make the song
// and the number of kills larger than the defaults kept for every test run.
#include "metadata/ID3v2.h"
#include "platform/FileRewrite.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace bytes;

namespace {

size_t envOr(const char* name, size_t def) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<size_t>(std::strtoul(v, nullptr, 10)) : def;
}

bool rewriteTitle(const std::string& path) {
    TID3v2 t;
    t.ReadFromFile(path);
    t.SetTitle("Rewritten with a longer title than the old tag has room for");
    return t.SaveToFile(path);
}

// Names in the folder (recursively) that have the rewrite's temporary pattern.
std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().filename().string().find(plat::TempMarker) != std::string::npos) out.push_back(e.path());
    return out;
}

TEST(TagRewriteKill, SongIsWholeAfterAKillAtAnyMoment) {
    const size_t megabytes = envOr("QUELORA_KILL_MB", 10);
    const size_t runs = envOr("QUELORA_KILL_RUNS", 10);
    TempDir dir;
    const std::string journal = dir / "journal";
    plat::SetRewriteJournalFolder(journal);

    std::mt19937_64 rng(std::random_device{}());
    std::string body(megabytes << 20, '\0');
    for (size_t i = 0; i < body.size(); i += 8) {
        const uint64_t r = rng();
        std::memcpy(body.data() + i, &r, std::min<size_t>(8, body.size() - i));
    }
    const std::string original =
        id3Tag(3, frame("TIT2", latin1("Old")) + frame("APIC", std::string(5000, 'p'))) + mpegFrames(2) +
        body;

    // The whole rewrite once, for its result and its duration.
    dir.write("ref.mp3", original);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(rewriteTitle(dir / "ref.mp3"));
    const auto took = std::chrono::steady_clock::now() - t0;
    const std::string expected = dir.read("ref.mp3");
    ASSERT_NE(expected, original);
    std::filesystem::remove(dir / "ref.mp3");

    for (bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "hard-linked song (rewritten through its inode)" : "song with one name");
        size_t same = 0, rewritten = 0;
        for (size_t run = 0; run < runs; ++run) {
            SCOPED_TRACE(run);
            dir.write("song.mp3", original);
            if (hardLinked) std::filesystem::create_hard_link(dir / "song.mp3", dir / "other-name.mp3");
            // Anywhere from before the start to a little after the end (twice as long through the inode).
            std::uniform_int_distribution<long> at(
                0, std::chrono::duration_cast<std::chrono::microseconds>(took * (hardLinked ? 24 : 12) / 10)
                       .count());
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) ::_exit(rewriteTitle(dir / "song.mp3") ? 0 : 1);
            std::this_thread::sleep_for(std::chrono::microseconds(at(rng)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

            // The next start.
            plat::RecoverRewrites();
            const std::string now = dir.read("song.mp3");
            EXPECT_TRUE(now == original || now == expected) << "size " << now.size();
            same += now == original;
            rewritten += now == expected;
            if (hardLinked) {
                EXPECT_TRUE(dir.read("other-name.mp3") == now);
                std::filesystem::remove(dir / "other-name.mp3");
            }
            EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
            EXPECT_TRUE(!std::filesystem::exists(journal) || std::filesystem::is_empty(journal));
        }
        std::printf("%s: %zu MB, %zu kills: %zu as before, %zu rewritten (one rewrite %.0f ms)\n",
                    hardLinked ? "hard-linked" : "one name", megabytes, runs, same, rewritten,
                    std::chrono::duration<double, std::milli>(took).count());
    }
    plat::SetRewriteJournalFolder("");
}

} // namespace
