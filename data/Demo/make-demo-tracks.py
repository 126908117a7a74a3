#!/usr/bin/python3
"""Synthesises the demo tracks the player ships with, so that a first start on a
fresh machine has something to play. Plucked arpeggios over a soft bass and a
light beat, all computed here; ffmpeg encodes them (MP3 with ID3 tags, one WAV,
one WMA).

    /usr/bin/python3 data/Demo/make-demo-tracks.py OUTDIR
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100

# title, artist, album, track, year, genre, seconds, root (MIDI), scale, tempo, format
TRACKS = [
    ("Morning Drift", "Quelora Demo Band", "First Light", 1, 2026, "Ambient", 32, 57, "minor_pent", 96, "mp3"),
    ("Copper Lanterns", "Quelora Demo Band", "First Light", 2, 2026, "Ambient", 28, 62, "dorian", 112, "mp3"),
    ("Night Ferry", "The Sample Rates", "Harbour Sketches", 1, 2025, "Electronic", 40, 55, "minor", 84, "mp3vbr"),
    ("Paper Kites", "The Sample Rates", "Harbour Sketches", 2, 2025, "Electronic", 20, 64, "major_pent", 120, "wav"),
    ("Slow Orbit", "The Sample Rates", "Harbour Sketches", 3, 2025, "Electronic", 36, 60, "lydian", 90, "wma"),
]

SCALES = {
    "minor_pent": [0, 3, 5, 7, 10], "major_pent": [0, 2, 4, 7, 9], "dorian": [0, 2, 3, 5, 7, 9, 10],
    "minor": [0, 2, 3, 5, 7, 8, 10], "lydian": [0, 2, 4, 6, 7, 9, 11],
}
PROGRESSIONS = [[0, 5, 3, 4], [0, 3, 4, 0], [0, 4, 5, 3]]


def freq(midi):
    return 440.0 * 2 ** ((midi - 69) / 12.0)


def synth(seconds, root, scale, tempo, seed):
    rnd = random.Random(seed)
    n = int(seconds * RATE)
    out = [0.0] * n
    beat = 60.0 / tempo
    step = beat / 2  # eighth notes
    steps = SCALES[scale]
    prog = PROGRESSIONS[seed % len(PROGRESSIONS)]
    bar = 4 * beat

    def degree(d):
        octave, k = divmod(d, len(steps))
        return root + 12 * octave + steps[k]

    def add_note(start, dur, midi, amp, decay, harmonics):
        f = freq(midi)
        s0 = int(start * RATE)
        length = min(int(dur * RATE), n - s0)
        w = 2 * math.pi * f / RATE
        for i in range(max(0, length)):
            t = i / RATE
            env = math.exp(-decay * t) * min(1.0, i / 60.0)
            v = 0.0
            for h, a in harmonics:
                v += a * math.sin(w * h * i)
            out[s0 + i] += amp * env * v

    t = 0.0
    k = 0
    while t < seconds - 0.5:
        chord = prog[int(t / bar) % len(prog)]
        pattern = [0, 2, 4, 7, 4, 2, 4, 9]
        d = chord + pattern[k % len(pattern)] + (len(steps) if rnd.random() < 0.15 else 0)
        add_note(t, step * 2.2, degree(d) + 12, 0.16, 4.5, [(1, 1.0), (2, 0.35), (3, 0.12)])
        if k % 8 == 0:
            add_note(t, bar, degree(chord) - 12, 0.22, 0.9, [(1, 1.0), (2, 0.2)])
        if k % 4 == 2:  # a soft click on the off-beat
            s0 = int(t * RATE)
            for i in range(min(900, n - s0)):
                out[s0 + i] += 0.05 * (rnd.random() * 2 - 1) * math.exp(-i / 150.0)
        t += step
        k += 1
    # fade in and out, normalise to -3 dBFS
    fade = int(1.5 * RATE)
    for i in range(min(fade, n)):
        out[i] *= i / fade
        out[n - 1 - i] *= i / fade
    peak = max(1e-9, max(abs(v) for v in out))
    g = 0.707 / peak
    return [v * g for v in out]


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        frames = bytearray()
        for i, v in enumerate(samples):
            # a touch of width: the right channel slightly delayed
            r = samples[i - 220] if i >= 220 else 0.0
            frames += struct.pack("<hh", int(max(-1, min(1, v)) * 32767), int(max(-1, min(1, 0.8 * v + 0.2 * r)) * 32767))
        w.writeframes(bytes(frames))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out_dir, exist_ok=True)
    for seed, (title, artist, album, track, year, genre, secs, root, scale, tempo, fmt) in enumerate(TRACKS):
        base = "%02d - %s" % (seed + 1, title)
        ext = {"mp3": "mp3", "mp3vbr": "mp3", "wav": "wav", "wma": "wma"}[fmt]
        target = os.path.join(out_dir, base + "." + ext)
        if os.path.exists(target):
            continue
        with tempfile.TemporaryDirectory() as tmp:
            raw = os.path.join(tmp, "raw.wav")
            write_wav(raw, synth(secs, root, scale, tempo, seed))
            meta = ["-metadata", "title=" + title, "-metadata", "artist=" + artist, "-metadata", "album=" + album,
                    "-metadata", "track=%d" % track, "-metadata", "date=%d" % year, "-metadata", "genre=" + genre]
            if fmt == "wav":
                os.replace(raw, target)
                continue
            codec = {"mp3": ["-c:a", "libmp3lame", "-b:a", "192k", "-id3v2_version", "3", "-write_id3v1", "1"],
                     "mp3vbr": ["-c:a", "libmp3lame", "-q:a", "2", "-id3v2_version", "3", "-write_id3v1", "1"],
                     "wma": ["-c:a", "wmav2", "-b:a", "128k"]}[fmt]
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", raw] + codec + meta + [target], check=True)
        print("made", target)


if __name__ == "__main__":
    main()
