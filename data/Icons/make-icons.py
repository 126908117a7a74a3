#!/usr/bin/python3
"""Draws the program's PNG icons (the shapes of quelora.svg) at the sizes desktops ask for."""
import sys
from pathlib import Path

from PIL import Image, ImageDraw

SIZES = (16, 24, 32, 48, 64, 128, 256)


def draw(size):
    k = 4  # drawn at 4x and scaled down, for smooth edges
    s = 256 * k
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    top, bottom = (0x2B, 0x5F, 0x9E), (0x13, 0x29, 0x4A)
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).rounded_rectangle([16 * k, 16 * k, 240 * k, 240 * k], radius=44 * k, fill=255)
    grad = Image.new("RGBA", (s, s))
    gd = ImageDraw.Draw(grad)
    for y in range(s):
        t = y / (s - 1)
        gd.line([(0, y), (s, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
    img.paste(grad, (0, 0), mask)
    for x, y, h in ((52, 150, 50), (82, 118, 82), (112, 86, 114), (142, 128, 72), (172, 104, 96)):
        d.rounded_rectangle([x * k, y * k, (x + 20) * k, (y + h) * k], radius=4 * k, fill=(0x8F, 0xD3, 0xFF, 255))
    white = (255, 255, 255, 255)
    d.polygon([(136 * k, 48 * k), (196 * k, 36 * k), (196 * k, 62 * k), (150 * k, 72 * k), (150 * k, 132 * k),
               (136 * k, 132 * k)], fill=white)
    d.ellipse([(114 * k), (116 * k), (158 * k), (152 * k)], fill=white)
    return img.resize((size, size), Image.LANCZOS)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    for size in SIZES:
        folder = out / f"{size}x{size}"
        folder.mkdir(parents=True, exist_ok=True)
        draw(size).save(folder / "quelora.png")


if __name__ == "__main__":
    main()
