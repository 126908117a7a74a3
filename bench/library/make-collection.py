#!/usr/bin/env python3
"""Makes a benchmark collection of N short songs (MP3, WAV and WMA in turn, 3 s each,
with real tags: title, artist, album, track, year, genre).

ffmpeg encodes one template per format with fixed-width placeholder tags; up to
DISTINCT files are copies of a template whose placeholders are overwritten in place
(same length, so every header stays valid), and the rest are hard links to those,
spread over artist/album folders. Usage: make-collection.py FOLDER N [DISTINCT]"""
import os
import subprocess
import sys
import tempfile

folder, count = sys.argv[1], int(sys.argv[2])
distinct = min(count, int(sys.argv[3]) if len(sys.argv) > 3 else 600)
TITLE, ARTIST, ALBUM = "TitleXXXXXXX", "ArtistXXXXXX", "AlbumXXXXXXX"  # 12 characters each
formats = {
    "mp3": ["-c:a", "libmp3lame", "-b:a", "64k", "-ar", "22050", "-id3v2_version", "3", "-write_id3v1", "1"],
    "wav": ["-c:a", "pcm_u8", "-ar", "8000", "-ac", "1"],
    "wma": ["-c:a", "wmav2", "-b:a", "32k", "-ar", "22050"],
}
tmp = tempfile.mkdtemp()
templates = {}
for ext, args in formats.items():
    out = os.path.join(tmp, "t." + ext)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                    "-metadata", "title=" + TITLE, "-metadata", "artist=" + ARTIST, "-metadata",
                    "album=" + ALBUM, "-metadata", "track=7", "-metadata", "date=2004", "-metadata",
                    "genre=Rock"] + args + [out], check=True)
    templates[ext] = open(out, "rb").read()


def patch(data, placeholder, value):
    value = value[:12].ljust(12)
    for enc in ("latin-1", "utf-16-le"):
        data = data.replace(placeholder.encode(enc), value.encode(enc))
    return data


exts = list(formats)
made = []
for i in range(count):
    album = i // 12
    artist = album // 3
    ext = exts[i % 3]
    d = os.path.join(folder, "Artist %d" % artist, "Album %d" % album)
    os.makedirs(d, exist_ok=True)
    path = os.path.join(d, "Track %d.%s" % (i, ext))
    if i < distinct:
        data = templates[ext]
        data = patch(data, TITLE, "Song %07d" % i)
        data = patch(data, ARTIST, "Artist %d" % (i // 36))
        data = patch(data, ALBUM, "Album %d" % (i // 12))
        with open(path, "wb") as f:
            f.write(data)
        made.append(path)
    else:
        # A file of the same format (made[k] has format k % 3), so the extension tells the truth.
        groups = max(1, distinct // 3)
        os.link(made[(i - distinct) // 3 % groups * 3 + i % 3], path)
print("%d files (%d distinct) in %s" % (count, distinct, folder))
