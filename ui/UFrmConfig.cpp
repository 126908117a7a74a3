/*
 * Builds the settings window's tabs and wires each control so that most edits reach Config the
 * moment they happen. The equaliser keeps its working gains in FEqGains: sliders and spin edits
 * mirror each other, slider moves push all ten gains to the host, and the gains are copied to
 * Config on every programmatic hide and on destruction. Each non-spontaneous show reloads the
 * controls from Config with their signals blocked and resets FChanged. FChanged is set by the
 * extension boxes and the excluded-folder buttons, and it decides whether closing shows the
 * restart note. Checked extensions reach Config only in the destructor.
 */
#include "ui/UFrmConfig.h"

#include "core/AudioTypes.h"
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "toolkit/USkinData.h"
#include "toolkit/UWindowPlace.h"
#include "ui/UConfigControls.h"
#include "ui/UServicesPage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

// One caption per band. Index b here, in FEqGains and in Config->EQ all refer to the same band.
const char* const TfrmConfig::BandCaptions[BandCount] = {"80", "170", "310", "600", "1K",
                                                         "3K", "6K",  "10K", "12K", "14K"};

namespace {

// The three first items keep their old places; the other types follow in the shared order.
std::vector<const char*> ExtNames() {
    // BuildFilterPage reads ExtCount names from this list, so the three leading names must be
    // among kAudioExtensions for the list to hold that many. Repeats of them are skipped by text
    // comparison.
    std::vector<const char*> names = {"WAV", "WMA", "MP3"};
    for (const char* e : kAudioExtensions)
        if (std::none_of(names.begin(), names.end(), [e](const char* n) { return std::string_view(n) == e; }))
            names.push_back(e);
    return names;
}
// Shown by closeEvent only when FChanged is set.
const char* const kRestartNote =
    "You have changed global config,it will be efficient after restart the program.";

// Round half to even, as the settings were always rounded.
int RoundGain(double v) {
    // Under the default rounding mode, 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

TfrmConfig::TfrmConfig(TConfigHost host, QWidget* mainWindow, QWidget* parent)
    : tk::TSkinForm(parent), FHost(std::move(host)) {
    SetCaption("Quelora - Configuration");
    FDocking.SetMainWindow(mainWindow);
    // Each move of this window is passed to FDocking, which was given the main window just above.
    OnMoved = [this] { FDocking.Moved(this); };

    QWidget* content = wnd::SkinnedContent(Client());
    QWidget* client = content;
    auto* root = new QVBoxLayout(client);
    root->setContentsMargins(6, 6, 6, 6);
    pcCfg = new QTabWidget(client);
    pcCfg->addTab(BuildGeneralPage(), "&General");
    pcCfg->addTab(BuildAudioPage(), "&Audio");
    pcCfg->addTab(BuildFilterPage(), "&Filter");
    pcServices = new TServicesPage;
    pcCfg->addTab(pcServices, "&Services");
    pcCfg->addTab(BuildAboutPage(), "A&bout");
    root->addWidget(pcCfg);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnClose = new QPushButton("&Close", client);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(btnClose);
    root->addLayout(bottom);
    // Wide enough for every page: the equaliser's ten spin edits must show "-15" whole.
    const QSize least = content->minimumSizeHint();
    SetClientSize(std::max(480, least.width()), std::max(360, least.height()));

    // FormCreate.
    for (const auto& ext : Config->Extensions)
        for (auto* item : ExtItems)
            if (!item->isChecked() && wnd::FromQ(item->text()) == ext) {
                // A saved extension checks the first unchecked box whose text matches it exactly.
                // Case must agree, and a repeated saved entry checks nothing more.
                item->setChecked(true);
                break;
            }
    // The window starts from the saved gains and hands them to the player before it is ever shown;
    // the sliders receive them only in showEvent.
    for (int b = 0; b < BandCount; ++b)
        FEqGains[b] = Config->EQ[b];
    if (FHost.SetEqualizer) FHost.SetEqualizer(FEqGains);
    pcCfg->setCurrentIndex(0);
}

// Slot 3 holds this window's place. Config->Extensions is rebuilt only from the checked boxes, in
// box order, so a saved extension that matched no box is dropped here.
TfrmConfig::~TfrmConfig() {
    tk::StorePlace(this, 3);
    Config->Extensions.clear();
    for (auto* item : ExtItems)
        if (item->isChecked()) Config->Extensions.push_back(wnd::FromQ(item->text()));
    for (int b = 0; b < BandCount; ++b)
        Config->EQ[b] = FEqGains[b];
}

QWidget* TfrmConfig::BuildGeneralPage() {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    cbSkinList = new QComboBox(page);
    ccbLyricDColor = new TColorCombo(page);
    ccbLyricHColor = new TColorCombo(page);
    crbAutoPlay = new QCheckBox("Auto play at starting", page);
    crbNotify = new QCheckBox("Show a notification when a song starts while hidden", page);
    seSyncExpect = new QSpinBox(page);
    seSyncExpect->setRange(1, 50);
    seSyncExpect->setSingleStep(1);
    g->addWidget(new QLabel("Skin", page), 0, 0);
    g->addWidget(cbSkinList, 0, 1, 1, 2);
    g->addWidget(new QLabel("Default Lyric Color", page), 1, 0);
    g->addWidget(ccbLyricDColor, 1, 1, 1, 2);
    g->addWidget(new QLabel("Highlight Lyric Color", page), 2, 0);
    g->addWidget(ccbLyricHColor, 2, 1, 1, 2);
    g->addWidget(crbAutoPlay, 3, 0, 1, 3);
    auto* sync = new QHBoxLayout;
    sync->addWidget(new QLabel("Searching new audios after", page));
    sync->addWidget(seSyncExpect);
    sync->addWidget(new QLabel("run times", page));
    sync->addStretch();
    g->addLayout(sync, 4, 0, 1, 3);
    cbTagCodePage = new QComboBox(page);
    for (const auto& cp : plat::TagCodePages())
        cbTagCodePage->addItem(QString::fromUtf8(cp.Caption), QString::fromLatin1(cp.Name));
    cbTagCodePage->setToolTip("How text of old tags (ID3v1, Latin-1 ID3v2 frames, WAV INFO) that is not "
                              "UTF-8 is read; applies to tags read from now on");
    g->addWidget(new QLabel("Code page of old tags", page), 5, 0);
    g->addWidget(cbTagCodePage, 5, 1, 1, 2);
    g->addWidget(crbNotify, 6, 0, 1, 3);
    // Row 6 takes the spare height, so the rows above stay packed at the top.
    g->setRowStretch(6, 1);

    connect(cbSkinList, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && FHost.ApplySkin)
            FHost.ApplySkin(DataPath() + "Skins\\" + wnd::FromQ(cbSkinList->itemText(i)));
    });
    // Only the default colour is reported to the host; the highlight colour is only stored in
    // Config.
    connect(ccbLyricDColor, &TColorCombo::ColorChanged, this, [this](uint32_t c) {
        Config->LyricDColor = c;
        if (FHost.LyricDColorChanged) FHost.LyricDColorChanged(c);
    });
    connect(ccbLyricHColor, &TColorCombo::ColorChanged, this, [](uint32_t c) { Config->LyricHColor = c; });
    connect(crbAutoPlay, &QCheckBox::clicked, this, [](bool on) { Config->AutoPlay = on; });
    connect(crbNotify, &QCheckBox::clicked, this, [](bool on) { Config->Notify = on; });
    connect(seSyncExpect, &QSpinBox::valueChanged, this, [](int v) { Config->SyncExpect = v; });
    // Config keeps the value that plat::TagCodePage() reports after the call, not the item data
    // itself.
    connect(cbTagCodePage, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0) return;
        const std::string name = cbTagCodePage->itemData(i).toString().toStdString();
        plat::SetTagCodePage(name);
        Config->TagCodePage = plat::TagCodePage();
    });
    return page;
}

// Each band gets a caption, a vertical slider and a spin edit, both ranging from -15 to 15. They
// are stored in EqSliders and EqSpins under the band index that the lambdas capture.
QWidget* TfrmConfig::BuildAudioPage() {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    for (int b = 0; b < BandCount; ++b) {
        auto* caption = new QLabel(BandCaptions[b], page);
        caption->setAlignment(Qt::AlignCenter);
        auto* slider = new QSlider(Qt::Vertical, page);
        slider->setRange(-15, 15);
        slider->setPageStep(5);
        slider->setTickInterval(5);
        slider->setTickPosition(QSlider::TicksBothSides);
        slider->setProperty("tag", 10 + b);
        auto* spin = new TSpinEdit(page);
        spin->setRange(-15, 15);
        spin->setSingleStep(1);
        spin->setProperty("tag", 10 + b);
        EqSliders[b] = slider;
        EqSpins[b] = spin;
        g->addWidget(caption, 0, b);
        g->addWidget(slider, 1, b, Qt::AlignHCenter);
        g->addWidget(spin, 2, b);
        // Each handler sets the other control of the pair. A setValue to the value already held
        // emits nothing, which ends the round trip. Only the slider's handler reaches the player.
        connect(slider, &QSlider::valueChanged, this, [this, b] { SliderChanged(b); });
        connect(spin, &QSpinBox::valueChanged, this, [this, b] { SpinChanged(b); });
    }
    return page;
}

QWidget* TfrmConfig::BuildFilterPage() {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    dtvDir = new TFolderTree(page);
    lbExcludeDir = new QListWidget(page);
    btnAddPath = new QPushButton("A&dd", page);
    btnDelPath = new QPushButton("&Remove", page);
    slSelectPath = new QLabel(page);
    slSelectPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    seFilterAudioLen = new QSpinBox(page);
    // The full int range lets showEvent display any stored length without clamping it.
    seFilterAudioLen->setRange(INT_MIN, INT_MAX);
    seFilterAudioLen->setFixedWidth(80);
    cgExtFilter = new QGroupBox("EXT List", page);
    // Two rows of four: eight types side by side would not fit the page.
    auto* ext = new QGridLayout(cgExtFilter);
    const std::vector<const char*> names = ExtNames();
    // Boxes go four to a row: box i lands in row i / 4 and column i % 4, so box 5 is in row 1,
    // column 1. A click only sets FChanged.
    for (int i = 0; i < ExtCount; ++i) {
        ExtItems[i] = new QCheckBox(names[static_cast<size_t>(i)], cgExtFilter);
        ext->addWidget(ExtItems[i], i / 4, i % 4);
        connect(ExtItems[i], &QCheckBox::clicked, this, [this] { FChanged = true; });
    }
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAddPath);
    buttons->addWidget(btnDelPath);
    buttons->addStretch();
    g->addWidget(dtvDir, 0, 0);
    g->addLayout(buttons, 0, 1);
    g->addWidget(lbExcludeDir, 0, 2);
    g->addWidget(slSelectPath, 1, 0, 1, 3);
    auto* len = new QHBoxLayout;
    len->addWidget(new QLabel("Audios whoes time Length less than", page));
    len->addWidget(seFilterAudioLen);
    len->addWidget(new QLabel("seconds will be filtered.", page));
    len->addStretch();
    g->addLayout(len, 2, 0, 1, 3);
    g->addWidget(cgExtFilter, 3, 0, 1, 3);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(2, 1);

    // Clicking a folder or an excluded entry shows its display path in the selectable label below.
    connect(dtvDir, &QTreeWidget::itemClicked, this, [this] {
        slSelectPath->setText(QString::fromStdString(plat::DisplayPath(dtvDir->SelectedPath())));
    });
    connect(lbExcludeDir, &QListWidget::itemClicked, this, [this] {
        if (auto* item = lbExcludeDir->currentItem()) slSelectPath->setText(item->text());
    });
    connect(btnAddPath, &QPushButton::clicked, this, &TfrmConfig::AddPathClick);
    connect(btnDelPath, &QPushButton::clicked, this, &TfrmConfig::DelPathClick);
    connect(seFilterAudioLen, &QSpinBox::valueChanged, this, [](int v) { Config->AudioLen = v; });
    return page;
}

QWidget* TfrmConfig::BuildAboutPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* name = new QLabel("Quelora for Linux Version 2.0.1", page);
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    v->addWidget(name);
    v->addSpacing(12);
    v->addWidget(new QLabel("Please view our website to get support:", page));
    auto* web = new QLabel(page);
    v->addWidget(web);
    v->addWidget(new QLabel("Please mail to:", page));
    auto* mail = new QLabel(page);
    v->addWidget(mail);
    // Links in the skin's accent colour: the platform's blue is unreadable on a dark skin.
    auto linkColors = [web, mail] {
        const QString c = tk::SkinData().Colors().FillColor.name();
        web->setText(QString("<a style=\"color:%1\" href=\"https://quelora.example.org/\">"
                             "https://quelora.example.org/</a>")
                         .arg(c));
        mail->setText(QString("<a style=\"color:%1\" href=\"mailto:support@quelora.example.org\">"
                              "support@quelora.example.org</a>")
                          .arg(c));
    };
    // The colours are applied once now and again on every SkinChanged. With page as the context
    // object, the connection ends when the page is destroyed.
    linkColors();
    connect(&tk::SkinData(), &tk::TSkinData::SkinChanged, page, linkColors);
    for (auto* link : {web, mail}) {
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // Link clicks go to plat::ShellOpenURL with the link's URL.
        connect(link, &QLabel::linkActivated, this,
                [](const QString& url) { plat::ShellOpenURL(url.toStdString()); });
    }
    v->addSpacing(12);
    auto* keys = new QLabel(page);
    keys->setObjectName("lbShortcuts");
    keys->setText("<b>Keys</b><table cellspacing=\"0\" cellpadding=\"1\">"
                  "<tr><td>Space</td><td>&nbsp;&nbsp;Play / pause</td></tr>"
                  "<tr><td>Left, Right</td><td>&nbsp;&nbsp;Back, forward 5 seconds</td></tr>"
                  "<tr><td>Ctrl+Left, Ctrl+Right</td><td>&nbsp;&nbsp;Previous, next song</td></tr>"
                  "<tr><td>Up, Down</td><td>&nbsp;&nbsp;Volume (main window)</td></tr>"
                  "<tr><td>Enter</td><td>&nbsp;&nbsp;Play the selected song</td></tr>"
                  "<tr><td>Delete</td><td>&nbsp;&nbsp;Remove the selected songs from the library</td></tr>"
                  "<tr><td>Ctrl+F, typing</td><td>&nbsp;&nbsp;Search the play list (Escape clears)</td></tr>"
                  "</table>");
    v->addWidget(keys);
    v->addStretch();
    return page;
}

// gains must point to BandCount floats. Nothing is sent to the host, and the sliders show these
// values only after the next showEvent.
void TfrmConfig::SetEqGains(const float* gains) {
    for (int b = 0; b < BandCount; ++b)
        FEqGains[b] = gains[b];
}

// Lists every entry under DataPath() plus Skins except . and .., without checking the directory
// attribute. If that folder cannot be listed, the list stays empty.
void TfrmConfig::FillSkinList() {
    cbSkinList->clear();
    std::vector<plat::TSearchRec> entries;
    if (plat::ListFolder(DataPath() + "Skins", entries))
        for (const auto& e : entries)
            if (e.Name != "." && e.Name != "..") cbSkinList->addItem(wnd::ToQ(e.Name));
    cbSkinList->setCurrentIndex(-1); // selected below only when it is the skin in use
}

// FWritingSliders stops SliderChanged from reading the sliders back. A gain of 2.5 shows as 2, and
// reading it back would turn FEqGains[b] into 2.0 and send that to the player.
void TfrmConfig::WriteSliders() {
    FWritingSliders = true;
    for (int b = 0; b < BandCount; ++b) {
        int v = RoundGain(FEqGains[b]);
        EqSliders[b]->setValue(v);
        EqSpins[b]->setValue(v);
    }
    FWritingSliders = false;
}

// All ten gains are taken from the sliders as whole dB, not only the band that moved.
void TfrmConfig::ReadSliders() {
    for (int b = 0; b < BandCount; ++b)
        FEqGains[b] = static_cast<float>(EqSliders[b]->value());
}

void TfrmConfig::SliderChanged(int band) {
    // The spin edit is set even while writing, so both controls show the rounded gain.
    EqSpins[band]->setValue(EqSliders[band]->value());
    if (FWritingSliders) return;
    ReadSliders();
    if (FHost.SetEqualizer) FHost.SetEqualizer(FEqGains);
}

// Only the slider is set here. Its valueChanged then runs SliderChanged, which pushes the gains to
// the player.
void TfrmConfig::SpinChanged(int band) {
    EqSliders[band]->setValue(EqSpins[band]->value());
}

// Each excluded folder keeps its program path in UserRole and shows its display form;
// Config->ExcludedPaths receives the path at once.
void TfrmConfig::AddPathClick() {
    std::string path = dtvDir->SelectedPath();
    if (path.empty()) return;
    // A trailing separator keeps "C:\Music\Old" from excluding "C:\Music\Oldies" too.
    if (path.back() != '\\') path += '\\';
    auto* item = new QListWidgetItem(QString::fromStdString(plat::DisplayPath(path)), lbExcludeDir);
    item->setData(Qt::UserRole, wnd::ToQ(path));
    Config->ExcludedPaths.push_back(path);
    FChanged = true;
}

// Needs a current row that is also selected. After the item is taken out, Config->ExcludedPaths is
// rebuilt from the remaining items' UserRole paths, in list order.
void TfrmConfig::DelPathClick() {
    int row = lbExcludeDir->currentRow();
    if (row < 0 || !lbExcludeDir->currentItem() || !lbExcludeDir->currentItem()->isSelected()) return;
    delete lbExcludeDir->takeItem(row);
    Config->ExcludedPaths.clear();
    for (int i = 0; i < lbExcludeDir->count(); ++i)
        Config->ExcludedPaths.push_back(wnd::FromQ(lbExcludeDir->item(i)->data(Qt::UserRole).toString()));
    FChanged = true;
}

// Spontaneous shows, which come from the window system, leave the controls as they are. A show by
// the program reloads everything from Config and clears FChanged.
void TfrmConfig::showEvent(QShowEvent* e) {
    tk::TSkinForm::showEvent(e);
    if (e->spontaneous()) return;
    FChanged = false;
    FillSkinList();
    pcServices->Load();
    // The stored folder usually ends in a separator ("Aurora\"); the listed names never do.
    std::string skin = Config->SkinPath;
    while (!skin.empty() && (skin.back() == '\\' || skin.back() == '/'))
        skin.pop_back();
    for (int i = 0; i < cbSkinList->count(); ++i)
        if (plat::UpperAscii(wnd::FromQ(cbSkinList->itemText(i))) == plat::UpperAscii(skin)) {
            cbSkinList->setCurrentIndex(i);
            break;
        }
    // Runs before the blockers exist, so the slider handlers do run, but under FWritingSliders and
    // without calling the host.
    WriteSliders();
    // Showing the stored values must not rewrite them (a spin edit would clamp an out-of-range one).
    QSignalBlocker b1(crbAutoPlay), b2(seSyncExpect), b3(ccbLyricDColor), b4(ccbLyricHColor),
        b5(seFilterAudioLen), b6(cbTagCodePage), b7(crbNotify);
    // A stored code page with no matching item shows the first item. Because signals are blocked,
    // Config->TagCodePage keeps its stored value.
    cbTagCodePage->setCurrentIndex(
        std::max(0, cbTagCodePage->findData(QString::fromStdString(Config->TagCodePage))));
    crbAutoPlay->setChecked(Config->AutoPlay);
    crbNotify->setChecked(Config->Notify);
    seSyncExpect->setValue(Config->SyncExpect);
    // A colour outside the sixteen standard ones is added by SetSelected and shown under its hex
    // value.
    ccbLyricDColor->SetSelected(Config->LyricDColor);
    ccbLyricHColor->SetSelected(Config->LyricHColor);
    seFilterAudioLen->setValue(Config->AudioLen);
    // The list is rebuilt on every show, so it matches Config->ExcludedPaths item for item.
    lbExcludeDir->clear();
    for (const auto& p : Config->ExcludedPaths) {
        auto* item = new QListWidgetItem(QString::fromStdString(plat::DisplayPath(p)), lbExcludeDir);
        item->setData(Qt::UserRole, wnd::ToQ(p));
    }
}

// Each programmatic hide stores the working gains, so Config holds them even while the window
// stays alive.
void TfrmConfig::hideEvent(QHideEvent* e) {
    tk::TSkinForm::hideEvent(e);
    if (e->spontaneous()) return;
    for (int b = 0; b < BandCount; ++b)
        Config->EQ[b] = FEqGains[b];
}

void TfrmConfig::closeEvent(QCloseEvent* e) {
    tk::TSkinForm::closeEvent(e);
    // FChanged covers extension clicks and folders added or removed since the last show; changes
    // to the other settings bring no note.
    if (FChanged) plat::MessageBox(kRestartNote, "Quelora", plat::MB_OK | plat::MB_ICONINFORMATION);
}
