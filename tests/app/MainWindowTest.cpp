// The main window's drawing: counters, the spectrum with its peak caps, the
// layout from both shipped skins, and screenshots of the windows.
#include "PlayerFixture.h"
#include "platform/System.h"
#include "toolkit/USkinData.h"
#include "ui/UFrmConfig.h"
#include "ui/UFrmScanDisk.h"
#include "ui/UPlayListFilter.h"

#include <QPushButton>
#include <QTabWidget>

#include "app/UCounter.h"
#include "app/UGauge.h"
#include "toolkit/UImageButton.h"
#include "toolkit/UPaintBox.h"
#include "toolkit/UTrackBar.h"
#include "ui/ScrollLable.h"
#include "ui/UFrmSongInfo.h"

#include <QScreen>

#include <cstdlib>

namespace {

TEST(Counter, FormatsMinutesOfTheHourAndWholeSeconds) {
    struct Case {
        uint32_t ms;
        const char* text;
    } cases[] = {{0, "00:00"},       {999, "00:00"},   {125000, "02:05"}, {3725000, "02:05"},
                 {3599999, "59:59"}, {59999, "00:59"}, {60000, "01:00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(FormatCounter(c.ms), c.text);
        EXPECT_EQ("-" + FormatCounter(c.ms), std::string("-") + c.text);
    }
}

TBandValues bands(uint16_t v) {
    TBandValues b;
    b.fill(v);
    return b;
}

TEST(Spectrum, CapHoldsThenFallsFasterAndFaster) {
    TSkinFFTBand band; // 3 wide, 1 apart, 24 high
    TSpectrum s;
    s.Setup(band);
    EXPECT_EQ(s.SpecRect(), QRect(0, 0, (3 + 1) * 25 - 1 + 3, 25));
    s.Draw(bands(10));
    EXPECT_FLOAT_EQ(s.Peak(0), 10.01f);
    // The band drops to 0: the cap stays while the hold counts to 8...
    std::vector<float> peaks;
    for (int frame = 0; frame < 13; ++frame) {
        s.Draw(bands(0));
        peaks.push_back(s.Peak(0));
    }
    for (int f = 0; f < 9; ++f)
        EXPECT_FLOAT_EQ(peaks[size_t(f)], 10.01f) << f;
    // ...then falls by 0.3, 0.6, 0.9, 1.2 pixels per frame.
    EXPECT_NEAR(peaks[9], 10.01f - 0.3f, 1e-4);
    EXPECT_NEAR(peaks[10], 10.01f - 0.9f, 1e-4);
    EXPECT_NEAR(peaks[11], 10.01f - 1.8f, 1e-4);
    EXPECT_NEAR(peaks[12], 10.01f - 3.0f, 1e-4);
    // It never goes below 0 (where a band of 0 holds it at 0.01), and a bar pushes it up again.
    for (int f = 0; f < 20; ++f)
        s.Draw(bands(0));
    EXPECT_FLOAT_EQ(s.Peak(0), 0.01f);
    s.Draw(bands(5));
    EXPECT_FLOAT_EQ(s.Peak(0), 5.01f);
    EXPECT_EQ(s.PeakHold(0), 0);
}

TEST(Spectrum, BarsAreClippedAtTheLimitAndTheCapIsDrawnInSilver) {
    TSkinFFTBand band;
    band.BlockWidth = 4;
    band.HBlockGap = 2;
    band.VLimit = 20;
    band.BackColor = 0x000000;
    TSpectrum s;
    s.Setup(band);
    TBandValues b = bands(0);
    b[0] = 500; // above VLimit
    b[1] = 10;
    s.Draw(b);
    const QImage& w = s.Work();
    const int x0 = s.BandX(0), x1 = s.BandX(1);
    EXPECT_EQ(x1, 8);
    EXPECT_NE(w.pixel(x0, 0), qRgb(0, 0, 0));       // full height
    EXPECT_EQ(w.pixel(x1, 20 - 11), qRgb(0, 0, 0)); // above band 1's bar
    EXPECT_NE(w.pixel(x1, 20 - 10), qRgb(0, 0, 0));
    EXPECT_EQ(s.Bar().pixel(0, 0), qRgb(255, 38, 0)); // red at the top (768 / 20 = 38.4 -> 38)
    b[1] = 0;
    s.Draw(b);
    EXPECT_EQ(s.Work().pixel(x1, 20 - 10), qRgb(192, 192, 192)); // the cap where the bar was
    EXPECT_EQ(s.Work().pixel(x1 + 4, 20 - 10), qRgb(0, 0, 0));   // BlockWidth wide, end excluded
    EXPECT_EQ(s.Work().pixel(x1, 20 - 9), qRgb(0, 0, 0));
}

TEST_F(PlayerTest, TheSkinPlacesEveryControlAndCountersUseItsDigits) {
    StartWindows();
    const TPlayerSkin& skin = *Main->Skin();
    EXPECT_EQ(Main->btnPlay->geometry(), QRect(skin.Buttons[0].Left, skin.Buttons[0].Top,
                                               skin.Buttons[0].Width, skin.Buttons[0].Height));
    EXPECT_FALSE(Main->btnPlay->NormalImage().isNull());
    EXPECT_EQ(Main->btnPlay->NormalImage().size(),
              QSize(skin.Buttons[0].DefRect.Right - skin.Buttons[0].DefRect.Left + 1,
                    skin.Buttons[0].DefRect.Bottom - skin.Buttons[0].DefRect.Top + 1));
    const TSkinRect& r0 = skin.Counter.Digits[0];
    const int cell = r0.Right - r0.Left + 1 + skin.Counter.NumGap;
    EXPECT_EQ(Main->pbCurrLen->size(), QSize(cell * 5, r0.Bottom - r0.Top + 1));
    EXPECT_EQ(Main->pbTotalLen->size(), QSize(cell * 6, r0.Bottom - r0.Top + 1));
    EXPECT_EQ(Main->GaugePaintBox->pos(), QPoint(skin.FFTBand.Left, skin.FFTBand.Top));
    // The counter's first cell shows the picture's digit 0.
    Main->Links.GetPosition = [] { return 0u; };
    QImage shot = Main->pbCurrLen->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage digit = skin.Picture.copy(r0.Left, r0.Top, r0.Right - r0.Left, r0.Bottom - r0.Top);
    EXPECT_EQ(shot.copy(0, 0, digit.width(), digit.height()), digit.convertToFormat(QImage::Format_RGB32));
    // Switching to the second skin lays the window out anew.
    ASSERT_TRUE(Main->ApplySkin(AppPath() + "Skins\\Ember"));
    EXPECT_EQ(Main->size(), QSize(Main->Skin()->WindowWidth, Main->Skin()->WindowHeight));
    EXPECT_NE(Main->size(), QSize(460, 196));
    // A broken skin leaves the current one in place.
    EXPECT_FALSE(Main->ApplySkin(AppPath() + "Skins\\Missing"));
    EXPECT_EQ(Main->Skin()->WindowWidth, 524);
}

TEST_F(PlayerTest, DrawSpectrumMovesTheLyricsToThePositionInWholeTensOfMilliseconds) {
    StartWindows();
    std::vector<int32_t> synced;
    Main->Links.GetPosition = [] { return 12349u; };
    Main->Links.SyncLyric = [&](int32_t ms) { synced.push_back(ms); };
    Main->DrawSpectrum(bands(500));
    EXPECT_EQ(synced, std::vector<int32_t>{12340});
    EXPECT_EQ(Main->Spectrum().Peak(0), float(Main->Skin()->FFTBand.VLimit) + 0.01f); // clipped to the limit
}

TEST_F(PlayerTest, CountersWithoutCounterKeysAreHiddenAndOnlyTheVisibleOneIsPlaced) {
    StartWindows();
    namespace fs = std::filesystem;
    fs::copy(Dir / "Skins/Aurora", Dir / "Skins/NoCounter", fs::copy_options::recursive);
    std::string ini = Dir.read("Skins/NoCounter/pSkin.ini");
    ini = ini.substr(0, ini.find("[Counter]")) + ini.substr(ini.find("[TitleLable]"));
    Dir.write("Skins/NoCounter/pSkin.ini", ini);
    Main->show();
    ASSERT_TRUE(Main->ApplySkin(AppPath() + "Skins\\NoCounter"));
    EXPECT_FALSE(Main->pbCurrLen->isVisible());
    EXPECT_FALSE(Main->pbTotalLen->isVisible());
    Dir.write("Skins/NoCounter/pSkin.ini",
              ini + "[Counter]\nRect0=2,2,14,22\ntlVisible=1\ntlLeft=30\ntlTop=40\n");
    ASSERT_TRUE(Main->ApplySkin(AppPath() + "Skins\\NoCounter"));
    EXPECT_FALSE(Main->pbCurrLen->isVisible());
    EXPECT_TRUE(Main->pbTotalLen->isVisible());
    EXPECT_EQ(Main->pbTotalLen->pos(), QPoint(30, 40));
}

TEST_F(PlayerTest, SecondaryWindowButtonsToggleTheirWindowBesideTheMainWindow) {
    StartWindows();
    Main->show();
    QWidget info(nullptr, Qt::FramelessWindowHint),
        config(nullptr, Qt::FramelessWindowHint); // as the skinned windows
    info.resize(200, 150);
    config.resize(300, 120);
    int gainsCopied = 0;
    Main->Links.SongInfoWindow = &info;
    Main->Links.ConfigWindow = &config;
    Main->Links.BeforeShowConfig = [&] { ++gainsCopied; };
    const QRect m = Main->frameGeometry();
    Main->btnPlayList->Click();
    EXPECT_TRUE(List->isVisible());
    EXPECT_EQ(List->pos(), QPoint(m.left() + m.width(), m.top()));
    Main->btnPlayList->Click();
    EXPECT_FALSE(List->isVisible());
    Main->btnInfo->Click();
    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(info.frameGeometry().left(), m.left() - info.frameGeometry().width());
    Main->btnConfig->Click();
    EXPECT_TRUE(config.isVisible());
    EXPECT_EQ(gainsCopied, 1);
    EXPECT_EQ(config.frameGeometry().top(), m.top() - config.frameGeometry().height());
    Main->btnConfig->Click();
    EXPECT_FALSE(config.isVisible());
    EXPECT_EQ(gainsCopied, 1);
    // No room above the main window: below it, not over it.
    const QRect avail = Main->screen()->availableGeometry();
    Main->move(m.left(), avail.top() + 20);
    const QRect m2 = Main->frameGeometry();
    Main->btnConfig->Click();
    EXPECT_EQ(config.frameGeometry().top(), m2.bottom() + 1);
    EXPECT_FALSE(config.frameGeometry().intersects(m2));
    // Too tall for either side: its caption stays on the screen.
    Main->btnConfig->Click();
    config.resize(300, avail.height() - 40);
    Main->btnConfig->Click();
    EXPECT_EQ(config.pos().y(), avail.top());

    // Pressed before their window is made (they are made after the first paint): made now.
    Main->btnConfig->Click();
    Main->btnInfo->Click();
    struct Late {
        tk::TImageButton* button;
        QWidget* TMainWindowLinks::*window;
        std::function<void()> TMainWindowLinks::*make;
    } lateOnes[] = {
        {Main->btnConfig, &TMainWindowLinks::ConfigWindow, &TMainWindowLinks::MakeConfigWindow},
        {Main->btnInfo, &TMainWindowLinks::SongInfoWindow, &TMainWindowLinks::MakeSongInfoWindow}};
    for (const Late& l : lateOnes) {
        SCOPED_TRACE(l.button->objectName().toStdString());
        QWidget late(nullptr, Qt::FramelessWindowHint);
        late.resize(300, 120);
        int made = 0;
        Main->Links.*l.window = nullptr;
        Main->Links.*l.make = [&] {
            ++made;
            Main->Links.*l.window = &late;
        };
        l.button->Click();
        EXPECT_TRUE(late.isVisible());
        l.button->Click();
        EXPECT_FALSE(late.isVisible());
        EXPECT_EQ(made, 1);
        Main->Links.*l.window = nullptr;
        Main->Links.*l.make = nullptr;
    }
}

// Grabs every window, in both skins, to a PNG: in a temporary folder, or in
// $QUELORA_SHOT_DIR to look at them.
TEST_F(PlayerTest, ScreenshotsOfTheWindows) {
    const char* keep = std::getenv("QUELORA_SHOT_DIR");
    const std::string out = keep ? keep : Dir.path();
    auto save = [&](QWidget* w, const std::string& name) {
        QApplication::processEvents();
        const QImage img = w->grab().toImage();
        EXPECT_EQ(img.size(), w->size() * w->devicePixelRatio()) << name; // twice the pixels at scale 2
        EXPECT_TRUE(img.save(QString::fromStdString(out + "/" + name + ".png"))) << name;
    };
    for (const char* skin : {"Aurora", "Ember"}) {
        SCOPED_TRACE(skin);
        Config->SkinPath = std::string(skin) + "\\";
        Config->LastAudio = 0;             // a song with title, artist and album
        for (auto& place : Config->Places) // each skin as on a first start
            place = TConfig::TPlace{};
        StartWindows();
        TConfigHost host;
        host.ApplySkin = [m = Main.get()](const std::string& f) { m->ApplySkin(f); };
        TfrmConfig config(host, Main.get());
        Main->Links.ConfigWindow = &config;
        Main->show();
        Main->btnPlayList->Click();
        Main->Controller().PlaySelected();
        ASSERT_TRUE(WaitFor([&] { return Player().GetPosition() >= 600; }));
        Main->slStatus->SetCaption("Refreshing audio is successful finished!");
        // Something was drawn: the spectrum of a playing sine has lit bars (once the gauge's
        // timer has run, which a loaded machine may delay).
        auto lit = [&] {
            const QImage gauge = Main->GaugePaintBox->grab().toImage();
            int n = 0;
            for (int y = 0; y < gauge.height(); ++y)
                for (int x = 0; x < gauge.width(); ++x)
                    n += qRed(gauge.pixel(x, y)) > 150 || qGreen(gauge.pixel(x, y)) > 150;
            return n;
        };
        EXPECT_TRUE(WaitFor([&] { return lit() > 0; })) << "no lit bar in the spectrum";
        save(Main.get(), std::string("main-") + skin);
        // The docked play list does not overlap the main window.
        EXPECT_FALSE(List->frameGeometry().intersects(Main->frameGeometry()))
            << Main->frameGeometry().x() << "," << Main->frameGeometry().width() << " list "
            << List->frameGeometry().x();
        save(List.get(), std::string("playlist-") + skin);
        List->edSearch->setText("a");
        save(List.get(), std::string("playlist-search-") + skin);
        List->edSearch->clear();
        {
            // Without a song handed to it, the information window starts no look-up.
            TfrmSongInfo info(Main.get());
            info.show();
            QTest::qWait(50);
            save(&info, std::string("info-") + skin);
        }
        Main->btnConfig->Click();
        const char* pages[] = {"general", "audio", "filter", "services", "about"};
        for (int i = 0; i < 5; ++i) {
            config.pcCfg->setCurrentIndex(i);
            save(&config, std::string("config-") + pages[i] + "-" + skin);
        }
        config.hide();
        Main->Links.ConfigWindow = nullptr;
        StopWindows();
    }
    // The scan window last: it starts a new first scan of the music folder (the library's
    // songs give way to it when asked).
    plat::SetMessageBoxHandler([](const std::string&, const std::string&, int flags) {
        return (flags & 0x0F) == plat::MB_YESNO ? plat::IDYES : plat::IDOK;
    });
    for (const char* skin : {"Aurora", "Ember"}) {
        tk::SkinData().LoadFromFile(AppPath() + "Skins\\" + skin + "\\skin.ini");
        TfrmScanDisk scan;
        scan.show();
        ASSERT_TRUE(WaitFor([&] { return scan.btnFinish->isEnabled(); }, 10000));
        save(&scan, std::string("scan-") + skin);
        scan.btnFinish->click();
    }
    plat::SetMessageBoxHandler(nullptr);
}

} // namespace
