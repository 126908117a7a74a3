// The floor: the least any tag reader must do per file. Opens it, reads its first
// 10 bytes, the 3458 bytes after the ID3v2 tag those bytes announce, and the last
// 128 bytes, and closes it. Prints a checksum so nothing is optimised away.
// With --time first, the time spent reading goes to stderr.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool timed = argc > 1 && std::strcmp(argv[1], "--time") == 0;
    const int first = timed ? 2 : 1;
    const auto start = std::chrono::steady_clock::now();
    uint64_t sum = 0;
    unsigned char head[10], window[3458], tail[128];
    for (int i = first; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        fstat(fd, &st);
        off_t tagSize = 0;
        if (pread(fd, head, 10, 0) == 10 && std::memcmp(head, "ID3", 3) == 0)
            tagSize = 10 + ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 |
                            (head[9] & 0x7F));
        ssize_t n = pread(fd, window, sizeof window, tagSize);
        if (st.st_size >= 128 && pread(fd, tail, 128, st.st_size - 128) == 128) sum += tail[0];
        if (n > 0) sum += window[n - 1];
        close(fd);
    }
    std::printf("%llu\n", static_cast<unsigned long long>(sum));
    std::fflush(stdout);
    if (timed) {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::fprintf(stderr, "read %d files in %lld us\n", argc - first, static_cast<long long>(us.count()));
    }
    return 0;
}
