// The scrolling label: when it scrolls, each step, the wrap-around and the drawing.
#include "ui/ScrollLable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// This text is wider than a 40-pixel label in any ordinary font, so it makes scrolling switch on.
std::string longText() {
    return "A caption that is clearly much wider than forty pixels";
}

// The caption fits in 400 pixels, so the timer stays off and a tick leaves the offset at 0.
TEST(ScrollLable, NarrowCaptionStaysStillAtZero) {
    TScrollLable l;
    l.resize(400, 30);
    l.SetCaption("Hi");
    EXPECT_FALSE(l.Enabled());
    l.TimerTick();
    EXPECT_EQ(l.Offset(), 0);
    // TextTop is only set when painting, which grab() forces; it centres the text: (30 - font
    // height) / 2.
    l.grab(); // paints
    EXPECT_EQ(l.TextTop(), (30 - l.fontMetrics().height()) / 2);
}

// Tracks the expected offset alongside the label. Each tick subtracts Step, and once the text's
// right end, W + offset, reaches 0 it restarts at the label width, 40. One wrap takes W/2 ticks
// and a second would take (W + 40)/2 more, W + 20 in total, so W ticks give exactly one wrap.
TEST(ScrollLable, WideCaptionStepsLeftAndReentersFromTheRightEdge) {
    TScrollLable l;
    l.resize(40, 16);
    l.Step = 2;
    l.SetCaption(longText());
    ASSERT_TRUE(l.Enabled());
    const int W = l.TextWidth();
    ASSERT_GT(W, 40);
    int expected = 0, wraps = 0;
    for (int n = 0; n < W; ++n) {
        l.TimerTick();
        expected -= 2;
        if (W + expected <= 0) {
            expected = 40;
            ++wraps;
        }
        ASSERT_EQ(l.Offset(), expected) << "step " << n;
    }
    EXPECT_EQ(wraps, 1);
}

// Two ticks from 0 reach -10, so the default Step is 5. A caption that is the same, or different
// but still too wide, keeps the offset. One that fits resets it to 0 and stops the timer.
TEST(ScrollLable, SameCaptionKeepsTheOffsetAndAShortOneStopsAtZero) {
    TScrollLable l;
    l.resize(40, 16);
    l.SetCaption(longText());
    l.TimerTick();
    l.TimerTick();
    EXPECT_EQ(l.Offset(), -10);
    l.SetCaption(longText());
    EXPECT_EQ(l.Offset(), -10);
    l.SetCaption(longText() + " and more"); // still scrolling: continues from where it was
    EXPECT_EQ(l.Offset(), -10);
    l.SetCaption("ok");
    EXPECT_FALSE(l.Enabled());
    EXPECT_EQ(l.Offset(), 0);
}

// With auto-scroll off, a wide caption does not start scrolling. Turning it on decides from the
// width, and turning it off again leaves the running state unchanged.
TEST(ScrollLable, AutoScrollOffKeepsTheStateAndOnChoosesItFromTheWidth) {
    TScrollLable l;
    l.resize(40, 16);
    l.SetAutoScroll(false);
    l.SetCaption(longText());
    EXPECT_FALSE(l.Enabled());
    l.SetAutoScroll(true);
    EXPECT_TRUE(l.Enabled());
    l.SetAutoScroll(false);
    EXPECT_TRUE(l.Enabled());
}

// A 4-pixel height is lower than the font, so TextTop is clamped to 0 rather than going negative.
// The far-right pixel, past the "x", must show the background.
TEST(ScrollLable, ControlLowerThanTheTextDrawsAtTheTopWithTheBackgroundColour) {
    TScrollLable l;
    l.resize(200, 4);
    l.SetColor(QColor(10, 20, 30));
    l.SetCaption("x");
    QImage img = l.grab().toImage();
    EXPECT_EQ(l.TextTop(), 0);
    EXPECT_EQ(img.pixelColor(199, 0), QColor(10, 20, 30));
}

} // namespace

// A 17-pixel font goes into a 13-pixel label. The test scans for pixels brighter than grey 100,
// that is white ink on black. Ink must stop short of both the top and the bottom rows, which shows
// the font is shrunk rather than the glyphs clipped.
TEST(ScrollLable, AFontTallerThanTheLabelIsMadeToFitInsteadOfCutting) {
    TScrollLable l;
    l.resize(120, 13);
    QFont f = l.font();
    f.setPixelSize(17);
    l.setFont(f);
    l.SetColor(Qt::black);
    l.SetFontColor(Qt::white);
    l.SetCaption("Hgjpqy");
    const QImage img = l.grab().toImage();
    // top starts past the last row and bottom at -1, so an image with no ink fails the check
    // below.
    int top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) > 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0) << "the text is drawn";
    EXPECT_GT(top, 0) << "no ink on the top edge: not cut";
    EXPECT_LT(bottom, img.height() - 1) << "no ink on the bottom edge: descenders whole";
}
