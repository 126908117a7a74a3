// pSkin.ini: the rectangle rule, the digit strip, defaults and failures.
#include "../common/TempDir.h"
#include "ui/UPlayerSkin.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Saves a solid-colour BMP of the given size into the folder, so the skin has a picture to load.
// The ASSERT_TRUE only returns from this helper, so a failed save does not by itself stop the
// calling test.
void writeBmp(const TempDir& dir, const std::string& name, int w = 64, int h = 32) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(QString::fromStdString(dir / name), "BMP"));
}

// Each case gives the rectangle ParseRect should return. Fewer than four items give all zeros.
// Blanks and a fifth item are dropped. A quoted item still counts, and "$10" and "0x20" read as
// hex, that is 16 and 32.
TEST(PlayerSkin, RectangleRule) {
    struct Case {
        const char* value;
        TSkinRect expected;
    } cases[] = {
        {"0,0,32,32", {0, 0, 32, 32}},
        {"5,5,20", {0, 0, 0, 0}},        // fewer than four items
        {"1, 2, 3, 4, 5", {1, 2, 3, 4}}, // blanks ignored, fifth item ignored
        {"\"7\",8,9,10", {7, 8, 9, 10}}, // quotes group
        {"", {0, 0, 0, 0}},
        {"-3,0,$10,0x20", {-3, 0, 16, 32}},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT, so the trace names the input behind any failure.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TPlayerSkin::ParseRect(c.value), c.expected);
    }
    // A non-numeric item throws instead of falling back to zeros.
    EXPECT_THROW(TPlayerSkin::ParseRect("1,2,x,4"), ESkinError);
}

// Only Rect0 is given, so the other digits are derived from it. Each digit is Rect0 shifted right
// by its width, 17 - 10 = 7, and NumGap is not added: digit 3 starts at 10 + 3*7 = 31, and digit 9
// at 10 + 9*7 = 73.
TEST(PlayerSkin, DigitsFollowDigitZeroToTheRight) {
    TempDir dir;
    writeBmp(dir, "player.bmp");
    dir.write("pSkin.ini", "[Counter]\nRect0=10,0,17,12\nRectDot=1,2,3,4\nNumGap=2\nclVisible=1\n");
    TPlayerSkin skin(dir / "pSkin.ini");
    EXPECT_EQ(skin.Counter.Digits[0], (TSkinRect{10, 0, 17, 12}));
    EXPECT_EQ(skin.Counter.Digits[3], (TSkinRect{31, 0, 38, 12}));
    EXPECT_EQ(skin.Counter.Digits[9], (TSkinRect{73, 0, 80, 12}));
    EXPECT_EQ(skin.Counter.RectDot, (TSkinRect{1, 2, 3, 4}));
    EXPECT_EQ(skin.Counter.NumGap, 2);
    EXPECT_TRUE(skin.Counter.clVisible);
    // A key that is absent reads as false.
    EXPECT_FALSE(skin.Counter.tlVisible);
}

// There is no [Picture] section, so player.bmp beside the ini is loaded, which the 40x20 size
// confirms. The window takes 600x180.
TEST(PlayerSkin, MissingKeysTakeTheirDefaultsAndThePictureDefaultsToPlayerBmp) {
    TempDir dir;
    writeBmp(dir, "player.bmp", 40, 20);
    dir.write("pSkin.ini", "[PlayBtn]\nVisible=1\nLeft=abc\n");
    TPlayerSkin skin(dir / "pSkin.ini");
    EXPECT_EQ(skin.WindowWidth, 600);
    EXPECT_EQ(skin.WindowHeight, 180);
    EXPECT_EQ(skin.Picture.size(), QSize(40, 20));
    EXPECT_TRUE(skin.Buttons[0].Visible);
    // An unparsable number falls back to its default rather than throwing, unlike a malformed
    // rectangle.
    EXPECT_EQ(skin.Buttons[0].Left, 0); // unparsable: default
    // A section missing from the file leaves its button invisible.
    EXPECT_FALSE(skin.Buttons[1].Visible);
    EXPECT_EQ(skin.FFTBand.BlockWidth, 3);
    EXPECT_EQ(skin.FFTBand.HBlockGap, 1);
    EXPECT_EQ(skin.FFTBand.VLimit, 24);
    EXPECT_EQ(skin.FFTBand.BackColor, 0u);
    EXPECT_EQ(skin.FFTBand.AxisColor, 1052688u);
    EXPECT_FALSE(skin.FFTBand.AxisShow);
    EXPECT_EQ(skin.InfoBox.FontColor, 255u);
    for (const TSkinLabel& l : skin.Labels) {
        EXPECT_FALSE(l.Visible);
        EXPECT_EQ(l.FontColor, 255u);
    }
    EXPECT_FALSE(skin.Counter.clVisible);
    EXPECT_FALSE(skin.Counter.tlVisible);
    // ReadProgressBar and ReadVolume are called as methods, unlike the fields above.
    EXPECT_FALSE(skin.ReadProgressBar().Visible);
    EXPECT_FALSE(skin.ReadProgressBar().Vertical);
}

// [window], width and HEIGHT still match, so section and key names are compared without case.
// Buttons[8] is the InfoBtn section and Labels[3] the StatusLable section. Picture names the
// bitmap file.
TEST(PlayerSkin, SectionsAreReadByTheirNamesInAnyCase) {
    TempDir dir;
    writeBmp(dir, "skin.bmp");
    dir.write(
        "pSkin.ini",
        "[window]\nwidth=460\nHEIGHT=196\n[Picture]\nPicture=skin.bmp\n"
        "[InfoBtn]\nVisible=1\nLeft=422\nTop=12\nWidth=28\nHeight=24\nDefRect=2,2,30,26\nMaskRect=1,1,2,2\n"
        "[StatusLable]\nVisible=1\nColor=1193046\nFontColor=16777215\n"
        "[ProgressBar]\nVisible=1\nVertical=1\nWidth=400\n[Volume]\nVisible=1\nHeight=86\n");
    TPlayerSkin skin(dir / "pSkin.ini");
    EXPECT_EQ(skin.WindowWidth, 460);
    EXPECT_EQ(skin.WindowHeight, 196);
    const TSkinButton& info = skin.Buttons[8];
    EXPECT_TRUE(info.Visible);
    EXPECT_EQ(info.Left, 422);
    EXPECT_EQ(info.DefRect, (TSkinRect{2, 2, 30, 26}));
    EXPECT_EQ(info.MaskRect, (TSkinRect{1, 1, 2, 2}));
    EXPECT_EQ(skin.Labels[3].Color, 1193046u);
    EXPECT_TRUE(skin.ReadProgressBar().Vertical);
    EXPECT_EQ(skin.ReadProgressBar().Width, 400);
    EXPECT_EQ(skin.ReadVolume().Height, 86);
}

TEST(PlayerSkin, MalformedRectangleOrMissingPictureEndsTheLoading) {
    TempDir dir;
    dir.write("pSkin.ini", "[Window]\nWidth=300\n");
    // A missing picture throws even though the ini itself is valid.
    EXPECT_THROW(TPlayerSkin(dir / "pSkin.ini"), ESkinError); // no player.bmp
    writeBmp(dir, "player.bmp");
    dir.write("pSkin.ini", "[PlayBtn]\nDefRect=1,2,three,4\n");
    EXPECT_THROW(TPlayerSkin(dir / "pSkin.ini"), ESkinError);
    // No pSkin.ini at all: an empty skin (the picture must still be there).
    TempDir empty;
    writeBmp(empty, "player.bmp");
    // A missing ini is not an error; every value keeps its default.
    TPlayerSkin skin(empty / "pSkin.ini");
    EXPECT_EQ(skin.WindowWidth, 600);
}

} // namespace
