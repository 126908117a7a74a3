// The floor: the least a tag reader must do per file, by the file's extension. Each file
// is opened, sized (fstat) and closed; in between it reads
//   .wma: the ASF header object, in one read of the first 4 KB (and one more for the rest
//         of a larger header);
//   .wav: the chunk headers, in one read of the first 512 bytes, then 8 bytes for each
//         chunk header beyond them, and the body of a LIST or id3 chunk not read yet;
//   other (MP3): its first 10 bytes, the 3458 bytes after the ID3v2 tag those bytes
//         announce, and the last 128 bytes.
// With --as-mp3, every file is read the MP3 way (the floor of the earlier figures).
// Prints a checksum so nothing is optimised away. With --time, the time spent reading goes
// to stderr.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool endsWith(const char* s, const char* tail) {
    const size_t n = std::strlen(s), t = std::strlen(tail);
    return n >= t && strcasecmp(s + n - t, tail) == 0;
}

uint64_t mp3(int fd, const struct stat& st) {
    unsigned char head[10], window[3458], tail[128];
    uint64_t sum = 0;
    off_t tagSize = 0;
    if (pread(fd, head, 10, 0) == 10 && std::memcmp(head, "ID3", 3) == 0)
        tagSize =
            10 + ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F));
    ssize_t n = pread(fd, window, sizeof window, tagSize);
    if (st.st_size >= 128 && pread(fd, tail, 128, st.st_size - 128) == 128) sum += tail[0];
    if (n > 0) sum += window[n - 1];
    return sum;
}

uint64_t wma(int fd, const struct stat& st, std::vector<unsigned char>& buf) {
    buf.resize(4096);
    ssize_t n = pread(fd, buf.data(), 4096, 0);
    if (n < 30) return 0;
    const uint64_t header = le32(&buf[16]) | uint64_t(le32(&buf[20])) << 32;
    const uint64_t want = std::min<uint64_t>(header, static_cast<uint64_t>(st.st_size));
    if (want > static_cast<uint64_t>(n)) {
        buf.resize(want);
        ssize_t more = pread(fd, buf.data() + n, want - n, n);
        if (more > 0) n += more;
    }
    return buf[n - 1];
}

uint64_t wav(int fd, const struct stat& st, std::vector<unsigned char>& buf) {
    unsigned char head[512];
    const ssize_t n = pread(fd, head, sizeof head, 0);
    if (n < 12) return 0;
    uint64_t sum = 0;
    const int64_t end = std::min<int64_t>(int64_t(le32(head + 4)) + 8, st.st_size);
    for (int64_t pos = 12; pos + 8 <= end;) {
        unsigned char chunk[8];
        if (pos + 8 <= n) {
            std::memcpy(chunk, head + pos, 8);
        } else if (pread(fd, chunk, 8, pos) != 8) {
            break;
        }
        const int64_t size = le32(chunk + 4);
        if ((std::memcmp(chunk, "LIST", 4) == 0 || std::memcmp(chunk, "id3 ", 4) == 0) &&
            pos + 8 + size > n && size <= (1 << 20)) {
            buf.resize(static_cast<size_t>(size));
            if (pread(fd, buf.data(), buf.size(), pos + 8) > 0 && size > 0) sum += buf[0];
        }
        sum += chunk[0];
        pos += 8 + size + (size & 1);
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    bool timed = false, asMp3 = false;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        timed = timed || std::strcmp(argv[first], "--time") == 0;
        asMp3 = asMp3 || std::strcmp(argv[first], "--as-mp3") == 0;
    }
    const auto start = std::chrono::steady_clock::now();
    uint64_t sum = 0;
    std::vector<unsigned char> buf;
    for (int i = first; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        fstat(fd, &st);
        if (asMp3)
            sum += mp3(fd, st);
        else if (endsWith(argv[i], ".wma"))
            sum += wma(fd, st, buf);
        else if (endsWith(argv[i], ".wav"))
            sum += wav(fd, st, buf);
        else
            sum += mp3(fd, st);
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
