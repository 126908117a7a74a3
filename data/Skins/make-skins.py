#!/usr/bin/python3
"""Draws the player's two skins (Aurora, Ember) and the fallback album picture.

Each skin folder gets pSkin.ini (control places and picture rectangles),
skin.ini (the toolkit's colours, fonts and main window background), player.bmp
(button images in four states plus a mask per button, the counter digits) and
main.bmp (the main window's client background). Everything is drawn here from
vector shapes at 4x size and scaled down, so the output is reproducible:

    /usr/bin/python3 data/Skins/make-skins.py            # writes data/Skins/*, data/Images/NoAlbum.jpg
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(os.path.dirname(HERE), "Images")
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SS = 4  # supersampling factor


def hexrgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def ref(h):
    """Colour as the skin files store it: 0x00BBGGRR."""
    r, g, b = hexrgb(h)
    return r | (g << 8) | (b << 16)


def mix(a, b, t):
    a, b = hexrgb(a), hexrgb(b)
    return "#%02x%02x%02x" % tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ---------------------------------------------------------------- glyphs
def glyph(d, kind, box, col):
    """Draws a button glyph into box (x0, y0, x1, y1) of a supersampled canvas."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    P = lambda u, v: (x0 + u * w, y0 + v * h)
    lw = max(2, int(min(w, h) * 0.085))
    if kind == "play":
        d.polygon([P(0.38, 0.27), P(0.38, 0.73), P(0.76, 0.5)], fill=col)
    elif kind == "pause":
        d.rectangle([P(0.34, 0.29), P(0.45, 0.71)], fill=col)
        d.rectangle([P(0.55, 0.29), P(0.66, 0.71)], fill=col)
    elif kind == "stop":
        d.rectangle([P(0.33, 0.33), P(0.67, 0.67)], fill=col)
    elif kind == "prev":
        d.rectangle([P(0.27, 0.31), P(0.34, 0.69)], fill=col)
        d.polygon([P(0.70, 0.31), P(0.70, 0.69), P(0.36, 0.5)], fill=col)
    elif kind == "next":
        d.rectangle([P(0.66, 0.31), P(0.73, 0.69)], fill=col)
        d.polygon([P(0.30, 0.31), P(0.30, 0.69), P(0.64, 0.5)], fill=col)
    elif kind == "shuffle":
        d.line([P(0.18, 0.32), P(0.36, 0.32), P(0.62, 0.68), P(0.76, 0.68)], fill=col, width=lw, joint="curve")
        d.line([P(0.18, 0.68), P(0.36, 0.68), P(0.62, 0.32), P(0.76, 0.32)], fill=col, width=lw, joint="curve")
        for v in (0.32, 0.68):
            d.polygon([P(0.74, v - 0.13), P(0.74, v + 0.13), P(0.86, v)], fill=col)
    elif kind == "repeat":
        # a loop of two arrows chasing each other
        d.line([P(0.30, 0.34), P(0.66, 0.34)], fill=col, width=lw)
        d.polygon([P(0.64, 0.22), P(0.64, 0.46), P(0.80, 0.34)], fill=col)
        d.line([P(0.70, 0.66), P(0.34, 0.66)], fill=col, width=lw)
        d.polygon([P(0.36, 0.54), P(0.36, 0.78), P(0.20, 0.66)], fill=col)
        d.arc([P(0.18, 0.34), P(0.42, 0.66)], 90, 270, fill=col, width=lw)
        d.arc([P(0.58, 0.34), P(0.82, 0.66)], 270, 90, fill=col, width=lw)
    elif kind == "config":
        for i, (u, k) in enumerate(((0.3, 0.62), (0.5, 0.36), (0.7, 0.55))):
            d.line([P(u, 0.24), P(u, 0.76)], fill=col, width=max(1, lw // 2 + 1))
            d.rectangle([P(u - 0.07, k - 0.06), P(u + 0.07, k + 0.06)], fill=col)
    elif kind == "playlist":
        for v in (0.32, 0.5, 0.68):
            d.ellipse([P(0.22, v - 0.045), P(0.31, v + 0.045)], fill=col)
            d.line([P(0.38, v), P(0.78, v)], fill=col, width=lw)
    elif kind == "info":
        d.ellipse([P(0.43, 0.20), P(0.57, 0.34)], fill=col)
        d.rectangle([P(0.44, 0.41), P(0.56, 0.78)], fill=col)
        d.rectangle([P(0.37, 0.41), P(0.50, 0.47)], fill=col)
        d.rectangle([P(0.37, 0.72), P(0.63, 0.78)], fill=col)


def button_images(w, h, shape, kind, pal, panel):
    """Returns (normal, hover, down, active_down, mask) images of w x h pixels."""
    W, H = w * SS, h * SS
    out = []
    states = [
        (pal["btn_top"], pal["btn_bot"], pal["glyph"], pal["rim"], kind),
        (mix(pal["btn_top"], "#ffffff", 0.16), mix(pal["btn_bot"], "#ffffff", 0.10), pal["glyph_hot"], pal["accent"], kind),
        (pal["btn_bot"], mix(pal["btn_bot"], "#000000", 0.35), pal["accent"], pal["accent"], pal.get("down_" + kind, kind)),
        (mix(pal["btn_bot"], "#ffffff", 0.08), mix(pal["btn_bot"], "#000000", 0.2), pal["glyph_hot"], pal["accent"],
         pal.get("down_" + kind, kind)),
    ]
    for top, bot, gcol, rim, gk in states:
        img = Image.new("RGB", (W, H), panel)
        grad = Image.new("RGB", (W, H))
        gd = ImageDraw.Draw(grad)
        for y in range(H):
            gd.line([(0, y), (W, y)], fill=mix(top, bot, y / max(1, H - 1)))
        m = Image.new("L", (W, H), 0)
        md = ImageDraw.Draw(m)
        if shape == "round":
            md.ellipse([SS, SS, W - SS - 1, H - SS - 1], fill=255)
        else:
            md.rounded_rectangle([SS, SS, W - SS - 1, H - SS - 1], radius=int(min(W, H) * 0.22), fill=255)
        img.paste(grad, (0, 0), m)
        d = ImageDraw.Draw(img)
        if shape == "round":
            d.ellipse([SS, SS, W - SS - 1, H - SS - 1], outline=rim, width=SS)
        else:
            d.rounded_rectangle([SS, SS, W - SS - 1, H - SS - 1], radius=int(min(W, H) * 0.22), outline=rim, width=SS)
        side = min(W, H)
        gx0 = (W - side) // 2
        glyph(d, gk, (gx0, (H - side) // 2, gx0 + side, (H - side) // 2 + side), gcol)
        out.append(img.resize((w, h), Image.LANCZOS))
    # Mask: black inside (one pixel wider than the shape so its soft edge shows), white outside.
    m = Image.new("L", (W, H), 255)
    md = ImageDraw.Draw(m)
    if shape == "round":
        md.ellipse([0, 0, W - 1, H - 1], fill=0)
    else:
        md.rounded_rectangle([0, 0, W - 1, H - 1], radius=int(min(W, H) * 0.22) + SS, fill=0)
    out.append(m.resize((w, h), Image.LANCZOS).point(lambda v: 0 if v < 128 else 255).convert("RGB"))
    return out


# ---------------------------------------------------------------- digits
SEGMENTS = {
    "0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc", "5": "afgcd",
    "6": "afgedc", "7": "abc", "8": "abcdefg", "9": "abcdfg", "-": "g", " ": "", ":": ":",
}


def digit_image(ch, w, h, on, off, back):
    W, H = w * SS, h * SS
    img = Image.new("RGB", (W, H), back)
    d = ImageDraw.Draw(img)
    t = max(SS * 2, int(W * 0.17))  # segment thickness
    m = SS  # margin
    skew = W * 0.08
    xl, xr = m + t / 2 + skew, W - m - t / 2
    yt, ym, yb = m + t / 2, H / 2, H - m - t / 2

    def seg(p, q, col):
        (ax, ay), (bx, by) = p, q
        sk = lambda x, y: (x - skew * (y - H / 2) / (H / 2), y)
        if ay == by:  # horizontal
            pts = [(ax + t / 2, ay), (ax + t, ay - t / 2), (bx - t, by - t / 2), (bx - t / 2, by), (bx - t, by + t / 2),
                   (ax + t, ay + t / 2)]
        else:
            pts = [(ax, ay + t / 2), (ax + t / 2, ay + t), (bx + t / 2, by - t), (bx, by - t / 2), (bx - t / 2, by - t),
                   (ax - t / 2, ay + t)]
        d.polygon([sk(x, y) for x, y in pts], fill=col)

    segs = {"a": ((xl, yt), (xr, yt)), "g": ((xl, ym), (xr, ym)), "d": ((xl, yb), (xr, yb)),
            "f": ((xl, yt), (xl, ym)), "e": ((xl, ym), (xl, yb)), "b": ((xr, yt), (xr, ym)), "c": ((xr, ym), (xr, yb))}
    lit = SEGMENTS[ch]
    if ch == ":":
        r = t * 0.65
        for y in (H * 0.33, H * 0.67):
            d.ellipse([W / 2 - r, y - r, W / 2 + r, y + r], fill=on)
    else:
        for name, (p, q) in segs.items():
            seg(p, q, on if name in lit else off)
    return img.resize((w, h), Image.LANCZOS)


# ---------------------------------------------------------------- skins
BUTTONS = ["PlayBtn", "PrevBtn", "NextBtn", "StopBtn", "ConfigBtn", "ShuffleBtn", "RepeatBtn", "PlayListBtn", "InfoBtn"]
KINDS = {"PlayBtn": "play", "PrevBtn": "prev", "NextBtn": "next", "StopBtn": "stop", "ConfigBtn": "config",
         "ShuffleBtn": "shuffle", "RepeatBtn": "repeat", "PlayListBtn": "playlist", "InfoBtn": "info"}

SKINS = {
    "Aurora": dict(
        window=(460, 196), caption=20, font=("DejaVu Sans", 9),
        pal=dict(back_top="#1b2433", back_bot="#10151e", panel="#0a121b", panel_rim="#27455a", lcd="#5fe3ff",
                 lcd_off="#10303b", text="#cfe9f5", text2="#7fb4c9", accent="#47d7ff", btn_top="#3a4a60",
                 btn_bot="#1f2936", glyph="#d9e6f2", glyph_hot="#ffffff", rim="#0a0f16", down_play="pause",
                 caption="#243247", caption2="#141b26", status="#0d1219", list="#0f161f", list_alt="#131c27",
                 sel="#1f6f8f", header="#1c2a3a", fill="#47d7ff", axis="#1d3a47", cluster="#141c28"),
        shape_main="round", shape_small="rounded",
        controls={
            "PlayBtn": (193, 116, 36, 36), "PrevBtn": (157, 119, 30, 30), "StopBtn": (235, 119, 30, 30),
            "NextBtn": (271, 119, 30, 30), "ConfigBtn": (358, 12, 28, 24), "PlayListBtn": (390, 12, 28, 24),
            "InfoBtn": (422, 12, 28, 24), "ShuffleBtn": (358, 42, 44, 22), "RepeatBtn": (406, 42, 44, 22)},
        small=["ConfigBtn", "PlayListBtn", "InfoBtn", "ShuffleBtn", "RepeatBtn"],
        lcd_panel=(8, 6, 318, 94), cluster_panel=(352, 6, 456, 70),
        digit=(12, 20), numgap=1, cl=(18, 12), tl=(18, 38),
        fft=dict(Left=112, Top=12, BlockWidth=6, HBlockGap=2, VLimit=48, AxisShow=1),
        labels={"TitleLable": (16, 64, 294, 15), "ArtistLable": (16, 79, 144, 13), "AlbumLable": (164, 79, 146, 13),
                "StatusLable": (80, 3, 372, 15)},
        progress=(8, 100, 442, 14), volume=(326, 8, 18, 86), logo=(404, 84),
    ),
    "Ember": dict(
        window=(524, 150), caption=18, font=("DejaVu Sans", 8),
        pal=dict(back_top="#2a2420", back_bot="#17130f", panel="#0f0b08", panel_rim="#5a3a1a", lcd="#ffb347",
                 lcd_off="#24180a", text="#ffe0b0", text2="#d09a58", accent="#ff9a2e", btn_top="#4a3c30",
                 btn_bot="#2a211a", glyph="#f3e3cf", glyph_hot="#ffffff", rim="#0b0806", down_play="pause",
                 caption="#3a2c20", caption2="#1c1510", status="#120e0b", list="#16110d", list_alt="#1c1611",
                 sel="#8a4f14", header="#2c2219", fill="#ff9a2e", axis="#3d2a15", cluster="#1f1915"),
        shape_main="rounded", shape_small="rounded",
        controls={
            "PrevBtn": (10, 10, 28, 28), "PlayBtn": (42, 10, 28, 28), "StopBtn": (74, 10, 28, 28),
            "NextBtn": (106, 10, 28, 28), "ShuffleBtn": (10, 44, 60, 18), "RepeatBtn": (74, 44, 60, 18),
            "ConfigBtn": (10, 68, 38, 18), "PlayListBtn": (53, 68, 38, 18), "InfoBtn": (96, 68, 38, 18)},
        small=["ConfigBtn", "PlayListBtn", "InfoBtn", "ShuffleBtn", "RepeatBtn"],
        lcd_panel=(144, 6, 466, 86), cluster_panel=(4, 4, 140, 90),
        digit=(11, 18), numgap=1, cl=(152, 12), tl=(152, 35),
        fft=dict(Left=240, Top=12, BlockWidth=7, HBlockGap=1, VLimit=38, AxisShow=0),
        labels={"TitleLable": (152, 56, 306, 14), "ArtistLable": (152, 70, 150, 13), "AlbumLable": (306, 70, 152, 13),
                "StatusLable": (80, 3, 436, 15)},
        progress=(144, 92, 374, 12), volume=(476, 8, 18, 78), logo=None,
    ),
}


def write_ini(path, sections):
    with open(path, "w", newline="\r\n") as f:
        for name, keys in sections:
            f.write("[%s]\n" % name)
            for k, v in keys:
                f.write("%s=%s\n" % (k, v))
            f.write("\n")


def rect(l, t, r, b):
    return "%d,%d,%d,%d" % (l, t, r, b)


def make_skin(name, s):
    folder = os.path.join(HERE, name)
    os.makedirs(folder, exist_ok=True)
    pal = s["pal"]
    ww, wh = s["window"]
    cw, ch = ww - 2, wh - s["caption"] - 2  # client area: inside the border, below the caption
    upper = ch - 21

    # --- main window background (client area)
    bg = Image.new("RGB", (cw * SS, ch * SS))
    d = ImageDraw.Draw(bg)
    for y in range(ch * SS):
        d.line([(0, y), (cw * SS, y)], fill=mix(pal["back_top"], pal["back_bot"], y / (ch * SS)))
    d.line([(0, SS), (cw * SS, SS)], fill=mix(pal["back_top"], "#ffffff", 0.12), width=SS)

    def panel(box, fill, rim, radius=6):
        l, t, r, b = box
        d.rounded_rectangle([l * SS, t * SS, r * SS, b * SS], radius=radius * SS, fill=fill, outline=rim, width=SS)

    panel(s["lcd_panel"], pal["panel"], pal["panel_rim"])
    panel(s["cluster_panel"], pal["cluster"], mix(pal["cluster"], "#ffffff", 0.1))
    vl, vt, vw, vh = s["volume"]
    panel((vl - 3, vt - 3, vl + vw + 3, vt + vh + 3), pal["cluster"], mix(pal["cluster"], "#ffffff", 0.1), 4)
    if s["logo"]:
        f = ImageFont.truetype(FONT_BOLD, 11 * SS)
        d.text((s["logo"][0] * SS, s["logo"][1] * SS), "QUELORA", font=f, fill=pal["text2"], anchor="mm")
    bg = bg.resize((cw, ch), Image.LANCZOS)
    bg.save(os.path.join(folder, "main.bmp"))
    for lab, (l, t, w, h) in s["labels"].items():
        assert lab == "StatusLable" or (l + w <= cw and t + h <= upper), (name, lab)

    # --- the skin picture: one row per button (normal, hover, down, active down, mask), then the digits
    sizes = {b: s["controls"][b][2:] for b in BUTTONS}
    pic_w = max(5 * (w + 2) for w, h in sizes.values()) + 4
    dw, dh = s["digit"]
    pic_w = max(pic_w, 13 * (dw + 1) + 4)
    pic_h = sum(h + 2 for w, h in sizes.values()) + dh + 6
    pic = Image.new("RGB", (pic_w, pic_h), "#ff00ff")
    btn_rects = {}
    y = 2
    for b in BUTTONS:
        w, h = sizes[b]
        shape = s["shape_small"] if b in s["small"] else s["shape_main"]
        imgs = button_images(w, h, shape, KINDS[b], pal, pal["cluster"] if b in s["small"] else pal["back_bot"])
        xs = []
        for i, im in enumerate(imgs):
            x = 2 + i * (w + 2)
            pic.paste(im, (x, y))
            xs.append(x)
        # Right and Bottom are exclusive edges of the source area.
        btn_rects[b] = dict(DefRect=rect(xs[0], y, xs[0] + w, y + h), ActiveDefRect=rect(xs[1], y, xs[1] + w, y + h),
                            DownRect=rect(xs[2], y, xs[2] + w, y + h), ActiveDownRect=rect(xs[3], y, xs[3] + w, y + h),
                            MaskRect=rect(xs[4], y, xs[4] + w, y + h))
        y += h + 2
    dy = y + 2
    for k, ch_ in enumerate("0123456789"):
        pic.paste(digit_image(ch_, dw, dh, pal["lcd"], pal["lcd_off"], pal["panel"]), (2 + k * dw, dy))
    extra_x = 2 + 10 * dw + 2
    special = {}
    for i, (key, ch_) in enumerate((("RectBlank", " "), ("RectDot", ":"), ("RectLine", "-"))):
        x = extra_x + i * (dw + 1)
        pic.paste(digit_image(ch_, dw, dh, pal["lcd"], pal["lcd_off"], pal["panel"]), (x, dy))
        special[key] = rect(x, dy, x + dw, dy + dh)
    pic.save(os.path.join(folder, "player.bmp"))

    # --- pSkin.ini
    sec = [("Window", [("Width", ww), ("Height", wh)]), ("Picture", [("Picture", "player.bmp")])]
    for b in BUTTONS:
        l, t, w, h = s["controls"][b]
        r = btn_rects[b]
        sec.append((b, [("Visible", 1), ("Left", l), ("Top", t), ("Width", w), ("Height", h)] +
                    [(k, r[k]) for k in ("DefRect", "DownRect", "ActiveDefRect", "ActiveDownRect", "MaskRect")]))
    f = s["fft"]
    sec.append(("FFTBand", [("Visible", 1), ("Left", f["Left"]), ("Top", f["Top"]), ("BlockWidth", f["BlockWidth"]),
                            ("HBlockGap", f["HBlockGap"]), ("VLimit", f["VLimit"]), ("BackColor", ref(pal["panel"])),
                            ("AxisShow", f["AxisShow"]), ("AxisColor", ref(pal["axis"]))]))
    fft_w = (f["BlockWidth"] + f["HBlockGap"]) * 25 - f["HBlockGap"] + 3
    assert f["Left"] + fft_w <= s["lcd_panel"][2], (name, "spectrum leaves its panel")
    sec.append(("InfoBox", [("Visible", 1), ("Left", 78), ("Top", 1), ("Width", cw - 80), ("Height", 19),
                            ("BackColor", ref(pal["status"])), ("FontColor", ref(pal["text2"]))]))
    sec.append(("Counter", [("Rect0", rect(2, dy, 2 + dw, dy + dh))] + [(k, v) for k, v in special.items()] +
                [("BackColor", ref(pal["panel"])), ("NumGap", s["numgap"]), ("clVisible", 1), ("clLeft", s["cl"][0]),
                 ("clTop", s["cl"][1]), ("tlVisible", 1), ("tlLeft", s["tl"][0]), ("tlTop", s["tl"][1])]))
    for lab, (l, t, w, h) in s["labels"].items():
        back = pal["status"] if lab == "StatusLable" else pal["panel"]
        fore = pal["text2"] if lab in ("StatusLable", "ArtistLable", "AlbumLable") else pal["text"]
        sec.append((lab, [("Visible", 1), ("Left", l), ("Top", t), ("Width", w), ("Height", h), ("Color", ref(back)),
                          ("FontColor", ref(fore))]))
    l, t, w, h = s["progress"]
    sec.append(("ProgressBar", [("Visible", 1), ("Left", l), ("Top", t), ("Width", w), ("Height", h), ("Vertical", 0)]))
    l, t, w, h = s["volume"]
    sec.append(("Volume", [("Visible", 1), ("Left", l), ("Top", t), ("Width", w), ("Height", h)]))
    write_ini(os.path.join(folder, "pSkin.ini"), sec)

    # --- skin.ini (the toolkit's own description; format in toolkit/SKIN_INI.md)
    fn, fs = s["font"]
    write_ini(os.path.join(folder, "skin.ini"), [
        ("Form", [("Color", ref(pal["back_bot"])), ("FontColor", ref(pal["text"])), ("CaptionColor", ref(pal["caption"])),
                  ("CaptionColor2", ref(pal["caption2"])), ("CaptionFontColor", ref(pal["text"])),
                  ("BorderColor", ref(pal["rim"])), ("CaptionHeight", s["caption"]), ("Font", fn), ("FontSize", fs),
                  ("Background", "main.bmp")]),
        ("Button", [("Color", ref(pal["btn_top"])), ("FontColor", ref(pal["glyph"])),
                    ("HotColor", ref(mix(pal["btn_top"], "#ffffff", 0.15)))]),
        ("List", [("Color", ref(pal["list"])), ("AltColor", ref(pal["list_alt"])), ("FontColor", ref(pal["text"])),
                  ("SelColor", ref(pal["sel"])), ("SelFontColor", ref("#ffffff")), ("HeaderColor", ref(pal["header"])),
                  ("HeaderFontColor", ref(pal["text"]))]),
        ("TrackBar", [("ChannelColor", ref(pal["panel"])), ("FillColor", ref(pal["fill"])),
                      ("ThumbColor", ref(pal["glyph"])), ("ThumbHotColor", ref("#ffffff")), ("ThumbSize", 10)]),
        ("StatusBar", [("Color", ref(pal["status"])), ("FontColor", ref(pal["text2"])),
                       ("PanelBorderColor", ref(mix(pal["status"], "#ffffff", 0.12)))]),
        ("Menu", [("Color", ref(pal["caption"])), ("FontColor", ref(pal["text"])), ("SelColor", ref(pal["sel"]))]),
    ])


def make_noalbum(path):
    S = 240 * SS
    img = Image.new("RGB", (S, S), "#1c2430")
    d = ImageDraw.Draw(img)
    for y in range(S):
        d.line([(0, y), (S, y)], fill=mix("#263246", "#121820", y / S))
    c = S / 2
    d.ellipse([c - S * 0.36, c - S * 0.40, c + S * 0.36, c + S * 0.32], fill="#0b0e12")
    for k in range(6):
        r = S * (0.33 - k * 0.035)
        d.ellipse([c - r, c - 0.04 * S - r, c + r, c - 0.04 * S + r], outline="#1d242c", width=SS)
    d.ellipse([c - S * 0.1, c - 0.14 * S, c + S * 0.1, c + 0.06 * S], fill="#47a7c8")
    d.ellipse([c - S * 0.015, c - 0.055 * S, c + S * 0.015, c - 0.025 * S], fill="#0b0e12")
    f = ImageFont.truetype(FONT_BOLD, 20 * SS)
    d.text((c, S * 0.88), "No Album", font=f, fill="#c6d4e0", anchor="mm")
    img.resize((240, 240), Image.LANCZOS).save(path, quality=90)


if __name__ == "__main__":
    for n, look in SKINS.items():
        make_skin(n, look)
    os.makedirs(IMAGES, exist_ok=True)
    make_noalbum(os.path.join(IMAGES, "NoAlbum.jpg"))
    print("skins written to", HERE, "and", os.path.join(IMAGES, "NoAlbum.jpg"))
