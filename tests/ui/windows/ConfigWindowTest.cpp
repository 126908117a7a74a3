/*
 * Drives the settings window TfrmConfig against a temporary program folder and checks what reaches
 * the player, the global Config and the settings file. FakeHost supplies the TConfigHost callbacks
 * and records each equaliser, skin and lyric-colour call. MessageRecorder swaps in a message-box
 * handler that collects each note and answers OK. The tests rely on an order: construction reads
 * the stored settings and hands the gains to the player once, showing fills the controls, hiding
 * stores the gains, and destruction stores the extensions. folder.Restart() then checks what a
 * fresh start reads back.
 */
#include "ui/UConfigControls.h"
#include "ui/UFrmConfig.h"

#include "net/Services.h"
#include "platform/CodePage.h"
#include "platform/System.h"
#include "tests/ui/windows/ProgramFolder.h"
#include "ui/UServicesPage.h"

#include "toolkit/USkinData.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// Stands in for the main window: records what the settings window asks of it.
struct FakeHost {
    // Each entry holds the ten gains copied at the moment of one SetEqualizer call, so later calls
    // can be compared by value.
    std::vector<std::array<float, 10>> eqCalls;
    std::vector<std::string> skins;
    std::vector<uint32_t> colors;
    TConfigHost Host() {
        TConfigHost h;
        // Copies exactly ten floats from g, one per band.
        h.SetEqualizer = [this](const float* g) {
            std::array<float, 10> a{};
            std::copy(g, g + 10, a.begin());
            eqCalls.push_back(a);
        };
        h.ApplySkin = [this](const std::string& f) { skins.push_back(f); };
        h.LyricDColorChanged = [this](uint32_t c) { colors.push_back(c); };
        return h;
    }
};

// The handler is installed in the constructor, so the recorder must exist before the window it
// watches. The destructor clears the handler, so later tests do not record into a dead object.
struct MessageRecorder {
    std::vector<std::string> texts;
    MessageRecorder() {
        plat::SetMessageBoxHandler([this](const std::string& t, const std::string&, int) {
            texts.push_back(t);
            return plat::IDOK;
        });
    }
    ~MessageRecorder() { plat::SetMessageBoxHandler(nullptr); }
};

// Compared verbatim with the window's note, so the text must match character for character.
const char* kRestart = "You have changed global config,it will be efficient after restart the program.";

} // namespace

// Construction calls SetEqualizer exactly once, with the stored fractions. Showing rounds them
// half to even into the controls, so -2.6 becomes -3 and 0.5 becomes 0. Bands 5 to 9 are absent
// and show 0, yet EqGains still returns 1.4 and -2.6.
TEST(ConfigWindow, CreationHandsSavedGainsToPlayerAndShowingKeepsThem) {
    ProgramFolder folder("[EQ]\n0=1.4\n1=-2.6\n2=15\n3=-15\n4=0.5\n");
    FakeHost host;
    TfrmConfig frm(host.Host());
    ASSERT_EQ(host.eqCalls.size(), 1u);
    EXPECT_FLOAT_EQ(host.eqCalls[0][0], 1.4f);
    EXPECT_FLOAT_EQ(host.eqCalls[0][1], -2.6f);
    EXPECT_EQ(frm.pcCfg->currentIndex(), 0);

    frm.show();
    // All ten stored gains appear, rounded (half to even); the edited gains keep their fractions.
    const int shown[10] = {1, -3, 15, -15, 0, 0, 0, 0, 0, 0};
    for (int b = 0; b < 10; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(frm.EqSliders[b]->value(), shown[b]);
        EXPECT_EQ(frm.EqSpins[b]->value(), shown[b]);
        // Each slider carries the tag 10 + band index.
        EXPECT_EQ(frm.EqSliders[b]->property("tag").toInt(), 10 + b);
    }
    EXPECT_FLOAT_EQ(frm.EqGains()[0], 1.4f);
    EXPECT_FLOAT_EQ(frm.EqGains()[1], -2.6f);
    // Showing must not call SetEqualizer again.
    EXPECT_EQ(host.eqCalls.size(), 1u) << "showing the window must not touch the player";
}

TEST(ConfigWindow, SliderAndSpinEditMoveTogetherAndSetThePlayerAtOnce) {
    ProgramFolder folder;
    FakeHost host;
    TfrmConfig frm(host.Host());
    frm.show();
    // The calls made so far are cleared, so only the edits below are counted.
    host.eqCalls.clear();

    frm.EqSliders[3]->setValue(10);
    EXPECT_EQ(frm.EqSpins[3]->value(), 10);
    ASSERT_FALSE(host.eqCalls.empty());
    EXPECT_FLOAT_EQ(host.eqCalls.back()[3], 10.f);
    EXPECT_FLOAT_EQ(frm.EqGains()[3], 10.f);

    host.eqCalls.clear();
    frm.EqSpins[7]->setValue(7);
    EXPECT_EQ(frm.EqSliders[7]->value(), 7);
    // A single spin edit yields exactly one call, which sends all ten gains, including the band-3
    // value set earlier.
    ASSERT_EQ(host.eqCalls.size(), 1u);
    EXPECT_FLOAT_EQ(host.eqCalls.back()[7], 7.f);
    EXPECT_FLOAT_EQ(host.eqCalls.back()[3], 10.f);

    // Out of range values stop at the band limits.
    frm.EqSpins[0]->setValue(40);
    EXPECT_EQ(frm.EqSliders[0]->value(), 15);

    // Hiding stores the gains; the file gets them at shutdown and the next start reads them.
    frm.hide();
    // Hiding, not the edit itself, writes the gains into Config->EQ.
    EXPECT_FLOAT_EQ(Config->EQ[3], 10.f);
    EXPECT_FLOAT_EQ(Config->EQ[7], 7.f);
}

// The restart note needs both a filter change and a close. Hiding never shows it, and showing
// again clears the pending change. btnClose both shows the note and hides the window. Equaliser
// and auto-play edits do not count as filter changes.
TEST(ConfigWindow, RestartNoteOnlyOnCloseAfterAFilterChange) {
    ProgramFolder folder;
    FakeHost host;
    MessageRecorder messages;
    TfrmConfig frm(host.Host());

    frm.show();
    frm.close();
    EXPECT_TRUE(messages.texts.empty()) << "nothing changed";

    frm.show();
    // Index 2 is MP3, following the order in which the types are offered.
    frm.ExtItems[2]->click(); // MP3
    frm.hide();               // the main window's Config button hides without a note
    EXPECT_TRUE(messages.texts.empty());

    frm.show(); // showing again forgets the change
    frm.close();
    EXPECT_TRUE(messages.texts.empty());

    frm.show();
    frm.ExtItems[0]->click();
    frm.btnClose->click();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], kRestart);
    EXPECT_FALSE(frm.isVisible());

    // A non-filter edit is no reason for the note.
    frm.show();
    frm.EqSliders[1]->setValue(5);
    frm.crbAutoPlay->click();
    frm.close();
    EXPECT_EQ(messages.texts.size(), 1u);
}

// Ext=MP3,mp3,WAV checks WAV and MP3, while "mp3" matches nothing because the comparison is exact.
// Destroying the window writes the checked types in the order they are offered: unchecking MP3 and
// checking WMA gives WAV,WMA. Restart then shows the file holds them.
TEST(ConfigWindow, ExtensionsAreCheckedExactlyAndStoredAtDestruction) {
    ProgramFolder folder("[FILTER]\nExt=MP3,mp3,WAV\n");
    FakeHost host;
    auto frm = std::make_unique<TfrmConfig>(host.Host());
    EXPECT_TRUE(frm->ExtItems[0]->isChecked());  // WAV
    EXPECT_FALSE(frm->ExtItems[1]->isChecked()); // WMA
    EXPECT_TRUE(frm->ExtItems[2]->isChecked());  // MP3; "mp3" checks nothing
    frm->show();
    frm->ExtItems[2]->click();
    frm->ExtItems[1]->click();
    frm->EqSpins[9]->setValue(-4);
    frm.reset();
    EXPECT_EQ(Config->Extensions, (std::vector<std::string>{"WAV", "WMA"}));
    EXPECT_FLOAT_EQ(Config->EQ[9], -4.f);

    folder.Restart();
    EXPECT_EQ(Config->Extensions, (std::vector<std::string>{"WAV", "WMA"}));
    EXPECT_FLOAT_EQ(Config->EQ[9], -4.f);
    TfrmConfig next(host.Host());
    EXPECT_TRUE(next.ExtItems[0]->isChecked());
    EXPECT_TRUE(next.ExtItems[1]->isChecked());
    EXPECT_FALSE(next.ExtItems[2]->isChecked());
    EXPECT_FLOAT_EQ(host.eqCalls.back()[9], -4.f);
}

// A fresh settings file offers these eight types in this order, all checked.
TEST(ConfigWindow, OffersEveryAudioTypeAllCheckedForANewSettingsFile) {
    ProgramFolder folder;
    FakeHost host;
    TfrmConfig frm(host.Host());
    std::vector<std::string> offered;
    for (auto* item : frm.ExtItems) {
        offered.push_back(item->text().toStdString());
        EXPECT_TRUE(item->isChecked()) << offered.back();
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"WAV", "WMA", "MP3", "FLAC", "OGG", "OPUS", "M4A", "APE"}));
}

TEST(ConfigWindow, ExcludedFoldersFromTheTreeReachTheSettingsFile) {
    ProgramFolder folder;
    folder.dir.write("music/Pop/Old/a.txt", "x");
    folder.dir.write("music/Rock/b.txt", "x");
    FakeHost host;
    MessageRecorder messages;
    TfrmConfig frm(host.Host());
    frm.show();
    frm.dtvDir->Reload();
    ASSERT_TRUE(frm.dtvDir->SelectPath("C:\\Pop\\Old"));
    EXPECT_EQ(frm.dtvDir->SelectedPath(), "C:\\Pop\\Old");
    frm.btnAddPath->click();
    frm.btnAddPath->click(); // the same folder twice is listed twice
    ASSERT_TRUE(frm.dtvDir->SelectPath("C:\\Rock"));
    frm.btnAddPath->click();
    EXPECT_EQ(frm.lbExcludeDir->count(), 3);
    EXPECT_EQ(Config->ExcludedPaths,
              (std::vector<std::string>{"C:\\Pop\\Old\\", "C:\\Pop\\Old\\", "C:\\Rock\\"}));
    EXPECT_EQ(frm.lbExcludeDir->item(2)->text().toStdString(), folder.Music("Rock/"));

    frm.lbExcludeDir->setCurrentRow(0);
    frm.btnDelPath->click();
    // Removing row 0 drops only the first of the two equal entries.
    EXPECT_EQ(Config->ExcludedPaths, (std::vector<std::string>{"C:\\Pop\\Old\\", "C:\\Rock\\"}));
    frm.close();
    // Excluding folders counts as a filter change, so closing shows the restart note.
    EXPECT_EQ(messages.texts.size(), 1u);

    folder.Restart();
    EXPECT_EQ(Config->ExcludedPaths, (std::vector<std::string>{"C:\\Pop\\Old\\", "C:\\Rock\\"}));
    TfrmConfig next(host.Host());
    next.show();
    EXPECT_EQ(next.lbExcludeDir->count(), 2);
    // Nothing selected: Remove does nothing.
    next.lbExcludeDir->clearSelection();
    // Qt keeps the current row and the selection apart, so both are cleared before Remove is
    // tested.
    next.lbExcludeDir->setCurrentRow(-1);
    next.btnDelPath->click();
    EXPECT_EQ(Config->ExcludedPaths.size(), 2u);
}

TEST(ConfigWindow, GeneralPageEditsGoIntoConfigAtOnce) {
    // SyncExpect=80 is clamped to 50 when the settings are read. The Skins listing includes plain
    // files. The lower-case SkinPath "blue" still selects "Blue".
    ProgramFolder folder("[CONFIG]\nSkinPath=blue\nSyncExpect=80\nLyricDColor=255\nLyricHColor=1193046\n");
    folder.dir.write("Skins/Default/pSkin.ini", "");
    folder.dir.write("Skins/Blue/pSkin.ini", "");
    folder.dir.write("Skins/readme.txt", "a file is listed like a folder");
    FakeHost host;
    TfrmConfig frm(host.Host());
    frm.show();
    QStringList names;
    for (int i = 0; i < frm.cbSkinList->count(); ++i)
        names << frm.cbSkinList->itemText(i);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Blue", "Default", "readme.txt"}));
    EXPECT_EQ(frm.cbSkinList->currentText(), "Blue");
    EXPECT_EQ(Config->SyncExpect, 50) << "clamped to the spin range when the settings were read";
    EXPECT_EQ(frm.ccbLyricDColor->Selected(), 255u);
    EXPECT_EQ(frm.ccbLyricHColor->Selected(), 1193046u) << "a colour outside the list is kept";

    int def = frm.cbSkinList->findText("Default");
    frm.cbSkinList->setCurrentIndex(def);
    // setCurrentIndex does not emit activated, which Qt reserves for user choices, so the signal
    // is emitted by hand.
    emit frm.cbSkinList->activated(def);
    ASSERT_EQ(host.skins.size(), 1u);
    // ApplySkin gets the full folder path with no trailing separator, while the stored SkinPath is
    // left alone.
    EXPECT_EQ(host.skins[0], AppPath() + "Skins\\Default");
    EXPECT_EQ(Config->SkinPath, "blue") << "the choice lasts for this run only";

    // Each colour choice goes straight into Config; only the lyric D colour is also reported to
    // the host.
    frm.ccbLyricDColor->SetSelected(0xFF0000);
    EXPECT_EQ(Config->LyricDColor, 0xFF0000u);
    ASSERT_FALSE(host.colors.empty());
    EXPECT_EQ(host.colors.back(), 0xFF0000u);
    frm.ccbLyricHColor->SetSelected(0x00FF00);
    EXPECT_EQ(Config->LyricHColor, 0x00FF00u);
    frm.crbAutoPlay->click();
    EXPECT_TRUE(Config->AutoPlay);
    frm.seSyncExpect->setValue(3);
    EXPECT_EQ(Config->SyncExpect, 3);
    frm.seFilterAudioLen->setValue(25);
    EXPECT_EQ(Config->AudioLen, 25);

    // The tag code page: offered by name, applied to the tag readers at once.
    EXPECT_EQ(frm.cbTagCodePage->currentData().toString(), "auto");
    frm.cbTagCodePage->setCurrentIndex(frm.cbTagCodePage->findData("big5"));
    EXPECT_EQ(Config->TagCodePage, "big5");
    EXPECT_EQ(plat::TagCodePage(), "big5");
    frm.hide();
    // Config is changed while the window is hidden, so showing must reflect the new value in the
    // combo without applying it.
    Config->TagCodePage = "shift_jis";
    frm.show();
    EXPECT_EQ(frm.cbTagCodePage->currentData().toString(), "shift_jis");
    EXPECT_EQ(plat::TagCodePage(), "big5") << "showing the stored value changes nothing";
    // Restores the global code page so later tests start from "auto".
    plat::SetTagCodePage("auto");
}

// "-file" stores the file source switched off, and lrclib comes first. The page lists five
// providers. After the file source is enabled and moved up, ReloadServices rereads the file, which
// proves each edit was written at once.
TEST(ConfigWindow, ServicesPageEditsOrderSwitchesAndAddresses) {
    ProgramFolder folder("[Services]\nLyricsProviders=lrclib,-file\nCacheMB=50\n");
    ReloadServices();
    FakeHost host;
    TfrmConfig frm(host.Host());
    frm.show();
    TServicesPage* page = frm.pcServices;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(frm.pcCfg->tabText(frm.pcCfg->indexOf(page)), "&Services");
    QListWidget* lyrics = page->lbLyricsProviders;
    ASSERT_EQ(lyrics->count(), 5);
    EXPECT_EQ(lyrics->item(0)->text(), "LRCLIB");
    EXPECT_EQ(lyrics->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(page->seCacheMB->value(), 50);

    // Switch the file source back on and move it first; each edit reaches the settings file at once.
    lyrics->item(1)->setCheckState(Qt::Checked);
    lyrics->setCurrentRow(1);
    // The Up button has no named member, so it is found by its caption among the list's siblings.
    auto buttons = lyrics->parentWidget()->findChildren<QPushButton*>();
    QPushButton* up = nullptr;
    for (auto* b : buttons)
        if (b->text() == "Up") up = b;
    ASSERT_NE(up, nullptr);
    up->click();
    page->cbSaveLyrics->setChecked(true);
    page->edLrclibURL->setText("http://127.0.0.1:9");
    // setText does not emit editingFinished, so the signal is sent by hand to commit the address.
    emit page->edLrclibURL->editingFinished();
    EXPECT_EQ(FormatProviders(Services().LyricsProviders), "file,lrclib,embedded,cache,legacy");
    ReloadServices();
    EXPECT_EQ(FormatProviders(Services().LyricsProviders), "file,lrclib,embedded,cache,legacy");
    EXPECT_TRUE(Services().SaveLyrics);
    EXPECT_EQ(Services().LrclibURL, "http://127.0.0.1:9");
    EXPECT_EQ(Services().CacheMB, 50);
    // Empties the services file and reloads it, so the changed providers do not carry into later
    // tests.
    folder.dir.write("Quelora.ini", "");
    ReloadServices();
}

TEST(ConfigWindow, Screenshots) {
    ProgramFolder folder("[EQ]\n0=6\n1=4\n2=2\n3=0\n4=-2\n5=-4\n6=-2\n7=0\n8=3\n9=6\n");
    folder.dir.write("Skins/Default/pSkin.ini", "");
    FakeHost host;
    TfrmConfig frm(host.Host());
    frm.show();
    const char* pages[] = {"config-general", "config-audio", "config-filter", "config-about"};
    for (int i = 0; i < 4; ++i) {
        frm.pcCfg->setCurrentIndex(i);
        // Lets the tab switch paint before the grab; the test only checks that a readable image
        // was written.
        QApplication::processEvents();
        std::string file = GrabWindow(&frm, pages[i]);
        EXPECT_FALSE(QImage(QString::fromStdString(file)).isNull());
    }
}

// QRect::right() is left + width - 1, so right() + 1 is the first column outside the main window.
// Released 12 pixels away, the window snaps to that column; 80 pixels away, it stays where it was
// put.
TEST(ConfigWindow, DocksToTheMainWindowWhenMovedNearIt) {
    ProgramFolder folder;
    FakeHost host;
    QWidget mainWindow;
    mainWindow.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    mainWindow.setGeometry(100, 100, 300, 200);
    mainWindow.show();
    TfrmConfig frm(host.Host(), &mainWindow);
    frm.show();
    const QRect m = mainWindow.frameGeometry();
    // 12 pixels right of the main window's right edge: pulled against it.
    frm.move(m.right() + 1 + 12, m.top() + 30);
    QApplication::processEvents();
    EXPECT_EQ(frm.frameGeometry().left(), m.right() + 1);
    // Far away: stays where it was put.
    frm.move(m.right() + 1 + 80, m.top() + 30);
    QApplication::processEvents();
    EXPECT_EQ(frm.frameGeometry().left(), m.right() + 1 + 80);
}

TEST(ShownPath, NativeFormShortenedToAboutTheBudget) {
    ProgramFolder folder;
    const std::string root = folder.Music("");
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {"C:\\a.mp3", root + "a.mp3"},
        {R"(C:\Pop\2007\a_rather_long_folder_name\track01.mp3)", "..."},
        {"relative\\x.mp3", "relative/x.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string shown = wnd::ShownPath(c.path, 50);
        if (c.expected == "...") {
            EXPECT_LE(shown.size(), 50u + 3);
            EXPECT_NE(shown.find("/track01.mp3"), std::string::npos);
            // rfind(prefix, 0) == 0 is a starts-with test; the root's last character, its
            // separator, is left off.
            EXPECT_EQ(shown.rfind(root.substr(0, root.size() - 1), 0), 0u) << shown;
        } else {
            EXPECT_EQ(shown, c.expected);
        }
    }
}

// A trailing \, / or \\, in any case, still selects the matching folder, and an unknown name
// selects nothing. The index is forced to -1 before showing, so the selection has to come from
// show itself.
TEST(ConfigWindow, TheSkinInUseIsSelectedWithOrWithoutATrailingSeparator) {
    struct Case {
        const char* stored;
        const char* selected;
    };
    const Case cases[] = {{"Aurora\\", "Aurora"},
                          {"aurora/", "Aurora"},
                          {"Ember", "Ember"},
                          {"EMBER\\\\", "Ember"},
                          {"Missing\\", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ProgramFolder folder(std::string("[CONFIG]\nSkinPath=") + c.stored + "\n");
        // Listed in an order where the first entry is not the one in use.
        folder.dir.write("Skins/Ember/pSkin.ini", "");
        folder.dir.write("Skins/Aurora/pSkin.ini", "");
        FakeHost host;
        TfrmConfig frm(host.Host());
        frm.cbSkinList->setCurrentIndex(-1);
        frm.show();
        EXPECT_EQ(frm.cbSkinList->currentIndex() < 0 ? QString() : frm.cbSkinList->currentText(),
                  QString(c.selected));
    }
}

TEST(ConfigWindow, EqualiserSpinEditsShowTheirWidestValueWholeAndTheirArrows) {
    ProgramFolder folder("[EQ]\n0=-15\n1=15\n2=0\n");
    FakeHost host;
    TfrmConfig frm(host.Host());
    frm.show();
    frm.pcCfg->setCurrentIndex(1);
    QApplication::processEvents();
    // Each spin's edit must fit "-15" plus 2 pixels of margin on each side, and must end inside
    // the spin.
    for (int b = 0; b < TfrmConfig::BandCount; ++b) {
        SCOPED_TRACE(b);
        QSpinBox* spin = frm.EqSpins[b];
        auto* edit = spin->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        const QFontMetrics fm(edit->font());
        // The line edit keeps 2 pixels each side for its own margins.
        EXPECT_GE(edit->width() - 4, fm.horizontalAdvance("-15"))
            << "spin " << spin->width() << " edit at " << edit->x();
        EXPECT_LE(edit->geometry().right(), spin->width() - 1);

        // Each arrow is drawn in the text colour somewhere in its half of the button strip.
        const QImage img = spin->grab().toImage();
        const QColor ink = tk::SkinData().Colors().ListFontColor;
        // Counts pixels in the rightmost 16 columns whose summed RGB distance from ListFontColor
        // is below 90.
        auto inked = [&](int y0, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = img.width() - 16; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                             std::abs(c.blue() - ink.blue()) <
                         90;
                }
            return n;
        };
        // Band 0 sits at -15 and band 1 at 15, so an arrow is only required where the value can
        // still move that way.
        const bool canGoUp = spin->value()<spin->maximum(), canGoDown = spin->value()> spin->minimum();
        if (canGoUp) {
            EXPECT_GE(inked(0, img.height() / 2), 4) << "up arrow";
        }
        if (canGoDown) {
            EXPECT_GE(inked(img.height() / 2, img.height()), 4) << "down arrow";
        }
    }
}

// The About page is found by its tab text, and the text of all its labels is gathered. It must not
// name Windows, and it must give the version and every listed key.
TEST(ConfigWindow, AboutPageNamesThisSystemAndListsTheKeys) {
    ProgramFolder folder;
    FakeHost host;
    TfrmConfig frm(host.Host());
    QString all;
    QWidget* about = nullptr;
    for (int i = 0; i < frm.pcCfg->count(); ++i)
        if (frm.pcCfg->tabText(i) == "A&bout") about = frm.pcCfg->widget(i);
    ASSERT_NE(about, nullptr);
    for (QLabel* l : about->findChildren<QLabel*>())
        all += l->text() + "\n";
    EXPECT_FALSE(all.contains("Windows")) << all.toStdString();
    EXPECT_TRUE(all.contains("Version 2.0.1"));
    for (const char* key :
         {"Space", "Left, Right", "Ctrl+Left", "Up, Down", "Enter", "Delete", "Ctrl+F", "Escape"})
        EXPECT_TRUE(all.contains(key)) << key;
}
