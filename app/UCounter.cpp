/*
 * Makes and draws the skin's time counters: FormatCounter turns milliseconds into text,
 * CounterSize gives the box for a number of character cells, and DrawCounter copies one skin image
 * per character into cells of the same width, so a box sized for the text's length fits it.
 */
#include "app/UCounter.h"

#include <cstdio>

std::string FormatCounter(uint32_t ms) {
    const uint32_t seconds = ms / 1000;
    char buf[8];
    // Hours drop out: 3,725,000 ms is 3725 s, and 62 minutes modulo 60 with 5 seconds gives
    // "02:05"; the five characters and the terminator fit buf.
    std::snprintf(buf, sizeof buf, "%02u:%02u", (seconds / 60) % 60, seconds % 60);
    return buf;
}

QSize CounterSize(const TSkinCounter& c, int cells) {
    const TSkinRect& r0 = c.Digits[0];
    // The cell is the digit's inclusive width plus the gap, the same step DrawCounter uses: Left
    // 0, Right 8, NumGap 1 gives 10 pixels, so 5 cells are 50 wide.
    const int cell = r0.Right - r0.Left + 1 + c.NumGap;
    return {cell * cells, r0.Bottom - r0.Top + 1};
}

void DrawCounter(QPainter& p, const TPlayerSkin& skin, const std::string& text) {
    const TSkinCounter& c = skin.Counter;
    const TSkinRect& r0 = c.Digits[0];
    const int w = r0.Right - r0.Left, h = r0.Bottom - r0.Top;
    for (size_t k = 0; k < text.size(); ++k) {
        const char ch = text[k];
        const TSkinRect* src = nullptr;
        if (ch >= '0' && ch <= '9')
            src = &c.Digits[ch - '0'];
        else if (ch == ' ')
            src = &c.RectBlank;
        else if (ch == '-')
            src = &c.RectLine;
        else if (ch == ':')
            src = &c.RectDot;
        if (!src) continue;
        // Each character keeps its own cell even when skipped, so an unknown character leaves a
        // blank gap and the rest stay in place.
        const int x = int(k) * (c.NumGap + w + 1);
        p.drawImage(QRect(x, 0, w, h), skin.Picture,
                    QRect(src->Left, src->Top, src->Right - src->Left, src->Bottom - src->Top));
    }
}
