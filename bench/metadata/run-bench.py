#!/usr/bin/env python3
"""Reads the tags and stream properties of a generated corpus of MP3/WAV/WMA/FLAC/Ogg/Opus/M4A/APE files
with quelora-tags, beside TagLib (FileRef with audio properties) and the I/O floor,
and prints files per second for each and the ratios.

Usage: bench/metadata/run-bench.py [BUILD_DIR] [CORPUS_DIR] [--against OTHER_BUILD_DIR] [--runs N]
BUILD_DIR is a Release build with -DQUELORA_BENCH=ON (default build-bench); the corpus
(default /tmp/quelora-bench-metadata) is generated on first use with ffmpeg, lame and
sox, and its variants (different tags on the same audio) are written here.
With --against, the quelora-tags of another build (an older commit) runs too, and the
programs take turns run by run (best of N, default 20), which keeps a loaded machine's
swings out of the before/after ratio."""
import os, random, struct, subprocess, sys, time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
args = sys.argv[1:]
against = None
if "--against" in args:
    i = args.index("--against")
    against = os.path.abspath(args[i + 1])
    del args[i:i + 2]
runs_against = 20
if "--runs" in args:
    i = args.index("--runs")
    runs_against = int(args[i + 1])
    del args[i:i + 2]
build = os.path.abspath(args[0] if len(args) > 0 else os.path.join(ROOT, "build-bench"))
corpus = args[1] if len(args) > 1 else "/tmp/quelora-bench-metadata-8"
N_MP3, N_WAV, N_WMA = 1800, 300, 300
N_TAGLIB = 200  # of each format read through TagLib: FLAC, Ogg, Opus, M4A, APE
TAGLIB_EXTS = (".flac", ".ogg", ".opus", ".m4a", ".ape")
RUNS = 5


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def text_frame(fid, text, utf16, v24):
    payload = (b"\x01" + text.encode("utf-16")) if utf16 else (b"\x00" + text.encode("latin-1", "replace"))
    size = syncsafe(len(payload)) if v24 else struct.pack(">I", len(payload))
    return fid.encode() + size + b"\x00\x00" + payload


def id3v2(i, rnd):
    v24 = i % 3 == 0
    utf16 = i % 4 == 0
    frames = b"".join([
        text_frame("TIT2", f"Song number {i} 歌" if utf16 else f"Song number {i}", utf16, v24),
        text_frame("TPE1", f"Artist {i % 97}", utf16, v24),
        text_frame("TALB", f"Album {i % 211}", utf16, v24),
        text_frame("TRCK", f"{i % 20 + 1}/20", False, v24),
        text_frame("TCON", "(17)Rock" if i % 2 else "Jazz", False, v24),
        text_frame("TYER" if not v24 else "TDRC", str(1960 + i % 60), False, v24),
        text_frame("COMM", "eng\x00A comment", False, v24),
    ])
    padding = rnd.choice([0, 256, 1024, 4096])
    return b"ID3" + bytes([4 if v24 else 3, 0, 0]) + syncsafe(len(frames) + padding) + frames + b"\x00" * padding


def id3v1(i):
    f = lambda s, n: s.encode()[:n].ljust(n, b"\x00")
    return b"TAG" + f(f"V1 {i}", 30) + f("Artist", 30) + f("Album", 30) + b"1999" + f("c", 28) + b"\x00" + bytes([i % 20 + 1, i % 148])


def strip_id3(data):
    if data[:3] == b"ID3":
        size = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
        data = data[size:]
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        data = data[:-128]
    return data


def make_corpus():
    os.makedirs(corpus, exist_ok=True)
    base = os.path.join(corpus, "base")
    os.makedirs(base, exist_ok=True)
    mp3s, wavs, wmas = [], [], []
    for rate, ch, mode in [(44100, 2, "-b 128"), (44100, 2, "-V 2"), (48000, 2, "-b 192"), (32000, 1, "-b 64"),
                           (22050, 1, "-V 5"), (16000, 2, "-b 48")]:
        src = os.path.join(base, f"src_{rate}_{ch}.wav")
        sh("sox", "-n", "-r", str(rate), "-c", str(ch), "-b", "16", src, "synth", "4", "pinknoise", "vol", "0.3")
        out = os.path.join(base, f"{rate}_{ch}_{mode.replace(' ', '')}.mp3")
        sh("lame", "--quiet", *mode.split(), "--resample", str(rate / 1000), src, out)
        mp3s.append(strip_id3(open(out, "rb").read()))
    for rate, ch, bits in [(44100, 2, 16), (22050, 1, 16), (8000, 1, 8), (48000, 2, 24)]:
        out = os.path.join(base, f"{rate}_{ch}_{bits}.wav")
        sh("sox", "-n", "-r", str(rate), "-c", str(ch), "-b", str(bits), out, "synth", "1", "sine", "440")
        wavs.append(open(out, "rb").read())
    for i, (rate, ch, br) in enumerate([(44100, 2, "128k"), (22050, 1, "32k"), (48000, 2, "96k")]):
        out = os.path.join(base, f"{i}.wma")
        sh("ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
           "-ac", str(ch), "-ar", str(rate), "-c:a", "wmav2", "-b:a", br, "-metadata", f"title=WMA {i}",
           "-metadata", "artist=Someone", "-metadata", "album=Record", "-metadata", "WM/Year=2001", out)
        wmas.append(open(out, "rb").read())
    others = {e: [] for e in TAGLIB_EXTS}
    jar = next(l for l in subprocess.run(["dpkg", "-L", "libjmac-java"], capture_output=True,
                                         text=True).stdout.split() if l.endswith("/jmac.jar"))
    for i, (rate, ch) in enumerate([(44100, 2), (22050, 1), (48000, 2)]):
        src = os.path.join(base, f"t{i}.wav")
        sh("sox", "-n", "-r", str(rate), "-c", str(ch), "-b", "16", src, "synth", "4", "pinknoise", "vol", "0.3")
        meta = ["-metadata", f"title=Song {i} 歌", "-metadata", "artist=Someone", "-metadata", "album=Record",
                "-metadata", "date=2001", "-metadata", "track=3/9", "-metadata", "genre=Jazz"]
        for ext, codec in [(".flac", ["-c:a", "flac"]), (".ogg", ["-c:a", "libvorbis"]),
                           (".opus", ["-c:a", "libopus"]), (".m4a", ["-c:a", "aac"])]:
            out = os.path.join(base, f"t{i}{ext}")
            sh("ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", src, *meta, *codec, out)
            others[ext].append(open(out, "rb").read())
        out = os.path.join(base, f"t{i}.ape")
        sh("java", "-jar", jar, "c2", src, out)
        others[".ape"].append(open(out, "rb").read())
    rnd = random.Random(7)
    paths = []
    for i in range(N_MP3):
        audio = mp3s[i % len(mp3s)]
        p = os.path.join(corpus, f"{i:05d}.mp3")
        with open(p, "wb") as f:
            f.write((id3v2(i, rnd) if i % 10 else b"") + audio + (id3v1(i) if i % 3 == 0 else b""))
        paths.append(p)
    for i in range(N_WAV):
        p = os.path.join(corpus, f"{i:05d}.wav")
        open(p, "wb").write(wavs[i % len(wavs)])
        paths.append(p)
    for i in range(N_WMA):
        p = os.path.join(corpus, f"{i:05d}.wma")
        open(p, "wb").write(wmas[i % len(wmas)])
        paths.append(p)
    for ext in TAGLIB_EXTS:
        for i in range(N_TAGLIB):
            p = os.path.join(corpus, f"{i:05d}{ext}")
            open(p, "wb").write(others[ext][i % len(others[ext])])
            paths.append(p)
    open(os.path.join(corpus, "list.txt"), "w").write("\n".join(paths) + "\n")


def timed(programs, paths):
    """Best of RUNS per program (more for small sets, whose few milliseconds a loaded machine
    disturbs easily), the programs taking turns run by run: {name: (seconds spent reading as
    the program measures it, whole process seconds)}."""
    best = {}
    for _ in range(max(RUNS, 20000 // len(paths))):
        for name, cmd in programs:
            t0 = time.perf_counter()
            r = subprocess.run(cmd + ["--time"] + paths, check=False, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
            wall = time.perf_counter() - t0
            loop = int(r.stderr.strip().split()[-2]) / 1e6
            old = best.get(name, (loop, wall))
            best[name] = (min(old[0], loop), min(old[1], wall))
    return best


def interleaved(programs, sets):
    """Best of runs_against per program, the programs taking turns run by run."""
    for label, sub in sets:
        best = {}
        for _ in range(runs_against):
            for name, cmd in programs:
                r = subprocess.run(cmd + ["--time"] + sub, check=False, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
                us = int(r.stderr.strip().split()[-2])
                best[name] = min(best.get(name, us), us)
        rate = {n: len(sub) / (best[n] / 1e6) for n in best}
        print(f"{label} ({len(sub)} files), best of {runs_against} taking turns, files/s: " +
              ", ".join(f"{n} {rate[n]:.0f}" for n in rate))
        print(f"  this/other {rate['quelora-tags'] / rate['quelora-tags (other)']:.2f}x  "
              f"this/TagLib {rate['quelora-tags'] / rate['TagLib']:.2f}x  floor/this {rate['floor'] / rate['quelora-tags']:.2f}x")


def main():
    if not os.path.exists(os.path.join(corpus, "list.txt")):
        print(f"generating the corpus in {corpus} ...", flush=True)
        make_corpus()
    paths = open(os.path.join(corpus, "list.txt")).read().split()
    for p in paths:  # warm the page cache
        open(p, "rb").read()
    programs = [
        ("quelora-tags", [os.path.join(build, "metadata", "quelora-tags")]),
        ("TagLib FileRef", [os.path.join(build, "bench", "metadata", "bench_taglib_tags")]),
        ("floor (the format's own reads)", [os.path.join(build, "bench", "metadata", "bench_floor_read")]),
        ("floor (MP3 reads: 10 B, 3458 B, last 128 B)",
         [os.path.join(build, "bench", "metadata", "bench_floor_read"), "--as-mp3"]),
    ]
    exts = (".mp3", ".wav", ".wma") + TAGLIB_EXTS
    kinds = {e: sum(p.endswith(e) for p in paths) for e in exts}
    print(f"{len(paths)} files ({', '.join(f'{kinds[e]} {e[1:]}' for e in exts)}), warm cache, "
          f"best of {RUNS} runs taking turns (of 20000/files for smaller sets); 'reading' is the loop over the files as each program times it, "
          f"'process' the whole run including start-up")
    print("load average %.2f %.2f %.2f" % os.getloadavg())
    sets = [("all", paths)] + [(ext, [p for p in paths if p.endswith(ext)]) for ext in exts]
    if against:
        interleaved([("quelora-tags", programs[0][1]),
                     ("quelora-tags (other)", [os.path.join(against, "metadata", "quelora-tags")]),
                     ("TagLib", programs[1][1]), ("floor", programs[2][1])], sets)
        return
    for label, sub in sets:
        best = timed(programs, sub)
        rates = {name: len(sub) / loop for name, (loop, _) in best.items()}
        walls = {name: len(sub) / wall for name, (_, wall) in best.items()}
        q, t, f, m = (rates[n] for n, _ in programs)
        qw, tw, fw, mw = (walls[n] for n, _ in programs)
        print(f"{label} ({len(sub)} files)")
        for name, _ in programs:
            print(f"  {name:45s} reading {rates[name]:9.0f} files/s   process {walls[name]:9.0f} files/s")
        print(f"  reading: quelora/TagLib {q / t:.2f}x  floor/quelora {f / q:.2f}x (MP3 reads {m / q:.2f}x)  "
              f"floor/TagLib {f / t:.2f}x")
        print(f"  process: quelora/TagLib {qw / tw:.2f}x  floor/quelora {fw / qw:.2f}x (MP3 reads {mw / qw:.2f}x)  "
              f"floor/TagLib {fw / tw:.2f}x")
    print("load average %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
