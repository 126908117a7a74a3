/*
 * The skinned main window: the constructor builds its buttons, sliders, counters, spectrum box,
 * status bar, labels and tray icon hidden, then ApplySkin reads pSkin.ini and skin.ini from a
 * folder and gives each control its place, images and visibility. Playback belongs to the
 * controller; the window reaches the player, play list, song info and config windows only through
 * the callbacks in Links, and checks each one before use. Paint boxes draw the counters and the
 * spectrum on demand, and the button handlers show or hide the companion windows placed around
 * this one.
 */
#include "app/UFrmMain.h"

#include "app/UCounter.h"
#include "app/UPlayerController.h"
#include "core/UCommon.h"
#include "library/UAudio.h"
#include "platform/Files.h"
#include "toolkit/UImageButton.h"
#include "toolkit/UPaintBox.h"
#include "toolkit/USkinData.h"
#include "toolkit/UStatusBar.h"
#include "toolkit/UTrackBar.h"
#include "toolkit/UTrayIcon.h"
#include "toolkit/UWindowPlace.h"
#include "ui/ScrollLable.h"
#include "ui/UPlayerSkin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindowStateChangeEvent>

TfrmMain* frmMain = nullptr;

namespace {
// The icon is drawn in code: a ringed dark circle with a light play triangle, used for both the
// tray and the window.
QIcon MakeAppIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x29, 0x36));
    p.setPen(QPen(QColor(0x47, 0xd7, 0xff), 2));
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd9, 0xe6, 0xf2));
    p.drawPolygon(QPolygon({QPoint(12, 9), QPoint(12, 23), QPoint(24, 16)}));
    return {pm};
}
} // namespace

TfrmMain::TfrmMain(engine::IAudioEngine* engine, QWidget* parent) : tk::TSkinForm(parent) {
    QWidget* c = Client();
    // Every button is created hidden; ApplySkin shows only those that the skin marks visible.
    auto mk = [&](const char* name, const char* hint, bool toggle) {
        auto* b = new tk::TImageButton(c);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->SetToggle(toggle);
        b->hide();
        return b;
    };
    btnPlay = mk("btnPlay", "Play/Pause", true);
    btnPrev = mk("btnPrev", "Prev", false);
    btnNext = mk("btnNext", "Next", false);
    btnStop = mk("btnStop", "Stop", false);
    btnConfig = mk("btnConfig", "Config", false);
    btnShuffle = mk("btnShuffle", "Shuffle", true);
    btnRepeat = mk("btnRepeat", "Repeat", true);
    btnPlayList = mk("btnPlayList", "PlayList", false);
    btnInfo = mk("btnInfo", "SongInfo", false);

    ProgressBar = new tk::TTrackBar(c);
    ProgressBar->SetRange(0, 1000);
    ProgressBar->setEnabled(false);
    ProgressBar->hide();
    sliderVolume = new tk::TSlider(c);
    // The volume slider spans 0 to 255.
    sliderVolume->SetRange(0, 255);
    sliderVolume->setToolTip("Volume");
    sliderVolume->hide();

    pbCurrLen = new tk::TPaintBox(c);
    pbTotalLen = new tk::TPaintBox(c);
    pbCurrLen->OnPaint = [this](QPainter& p) { PaintCounter(p, false); };
    pbTotalLen->OnPaint = [this](QPainter& p) { PaintCounter(p, true); };
    GaugePaintBox = new tk::TPaintBox(c);
    GaugePaintBox->OnPaint = [this](QPainter& p) {
        if (!FSpectrum.Work().isNull()) p.drawImage(0, 0, FSpectrum.Work());
    };
    for (QWidget* w : {static_cast<QWidget*>(pbCurrLen), static_cast<QWidget*>(pbTotalLen),
                       static_cast<QWidget*>(GaugePaintBox)})
        w->hide();

    StatusBar1 = new tk::TStatusBar(c);
    // The left panel, 76 pixels wide, shows the list position; the client panel takes the rest of
    // the bar.
    spPos = StatusBar1->AddPanel(tk::TStatusPanel::alLeft, 76);
    InfoBox = StatusBar1->AddPanel(tk::TStatusPanel::alClient, 0);

    auto mkLabel = [&](QWidget* parent, const char* name, const char* hint) {
        auto* l = new TScrollLable(parent);
        l->setObjectName(name);
        l->setToolTip(hint);
        l->Step = 2;
        l->SetInterval(100);
        l->hide();
        return l;
    };
    slTitle = mkLabel(c, "slTitle", "Title");
    slArtist = mkLabel(c, "slArtist", "Artist");
    slAlbum = mkLabel(c, "slAlbum", "Album");
    // The status label is a child of the status bar, unlike the other three labels.
    slStatus = mkLabel(StatusBar1, "slStatus", "Title");

    TrayIcon1 = new tk::TTrayIcon(this);
    TrayIcon1->SetIcon(MakeAppIcon());
    PopupMenu1 = new tk::TPopupMenu(this);
    TrayIcon1->SetPopupMenu(PopupMenu1);
    setWindowIcon(MakeAppIcon());

    Timer1.setInterval(10);
    btnPlayList->OnClick = [this] { btnPlayListClick(); };
    btnInfo->OnClick = [this] { btnInfoClick(); };
    btnConfig->OnClick = [this] { btnConfigClick(); };
    move(416, 303);
    frmMain = this;
    FController = std::make_unique<TPlayerController>(*this, engine);
    tk::RestorePlace(this, 0, false); // the size is the skin's
}

TfrmMain::~TfrmMain() {
    // The window's place is saved under slot 0, the same slot the constructor restores from.
    tk::StorePlace(this, 0);
    // The windows these links reach are gone by now; freeing the player may still run a
    // pending spectrum tick, which must not reach them.
    Links = TMainWindowLinks();
    FController.reset();
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::ShowCurrentSong(const TAudio& song) {
    ShowSongTexts(song.DisplayTitle(), song.Artist, song.Album);
}

tk::TImageButton* TfrmMain::Button(int i) const {
    tk::TImageButton* const all[] = {btnPlay,    btnPrev,   btnNext,     btnStop, btnConfig,
                                     btnShuffle, btnRepeat, btnPlayList, btnInfo};
    // The array order matches the skin's button indexes, so i must be between 0 and 8.
    return all[i];
}

bool TfrmMain::ApplySkin(const std::string& folderIn) {
    std::string folder = folderIn;
    // A separator is added only when missing, and an empty folder stays empty.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    std::unique_ptr<TPlayerSkin> skin;
    try {
        skin = std::make_unique<TPlayerSkin>(folder + "pSkin.ini");
    } catch (const std::exception& e) {
        // The window keeps the skin it wears; a first start without any gets the empty layout.
        WriteLog("ApplySkin: " + std::string(e.what()));
        // A skin that fails to load does not replace the one the window already wears.
        if (FSkin) return false;
    }
    // With no skin yet, skin.ini is still loaded and FSkin becomes null, so the function returns
    // false below with the controls still hidden.
    tk::SkinData().LoadFromFile(folder + "skin.ini");
    SetPaintBackground(true);
    FSkin = std::move(skin);
    if (!FSkin) return false;

    SetOuterSize(FSkin->WindowWidth, FSkin->WindowHeight);
    StatusBar1->setGeometry(0, Client()->height() - tk::TStatusBar::DefaultHeight, Client()->width(),
                            tk::TStatusBar::DefaultHeight);
    for (int i = 0; i < TPlayerSkin::ButtonCount; ++i)
        ApplyButtonSkin(Button(i), i);
    ApplyProgressSkin();
    SetupSpectrum();
    ApplyInfoBoxSkin();
    ApplyCounterSkin();
    // The label order matches the skin's label indexes, and ApplyLabelSkin relies on it: index 0
    // is the bold title and index 3 the status label.
    TScrollLable* labels[] = {slTitle, slArtist, slAlbum, slStatus};
    for (int i = 0; i < TPlayerSkin::LabelCount; ++i)
        ApplyLabelSkin(labels[i], i);
    ApplyVolumeSkin();
    update();
    return true;
}

QImage TfrmMain::CutSkinImage(const TSkinRect& r) const {
    // A rectangle whose right or bottom edge lies left of or above its opposite edge gives no
    // image, and the button keeps the image it had.
    const int w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
    if (w <= 0 || h <= 0) return {};
    return FSkin->Picture.copy(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top).scaled(w, h);
}

void TfrmMain::ApplyButtonSkin(tk::TImageButton* b, int i) {
    const TSkinButton& s = FSkin->Buttons[i];
    b->setVisible(s.Visible);
    b->setGeometry(s.Left, s.Top, s.Width, s.Height);
    // A rectangle that makes no image leaves the button's image as it was.
    auto cut = [&](const TSkinRect& r, const QImage& old) {
        QImage img = CutSkinImage(r);
        return img.isNull() ? old : img;
    };
    b->SetImages(cut(s.DefRect, b->NormalImage()), cut(s.ActiveDefRect, b->HoverImage()),
                 cut(s.DownRect, b->DownImage()));
    b->SetMask(cut(s.MaskRect, b->MaskImage()));
}

void TfrmMain::ApplyProgressSkin() {
    TSkinProgressBar p = FSkin->ReadProgressBar();
    ProgressBar->setVisible(p.Visible);
    ProgressBar->SetVertical(p.Vertical);
    ProgressBar->setGeometry(p.Left, p.Top, p.Width, p.Height);
}

void TfrmMain::SetupSpectrum() {
    FSpectrum.Setup(FSkin->FFTBand);
    GaugePaintBox->setGeometry(FSkin->FFTBand.Left, FSkin->FFTBand.Top, FSpectrum.SpecRect().width(),
                               FSpectrum.SpecRect().height());
    GaugePaintBox->show();
    GaugePaintBox->update();
}

void TfrmMain::ApplyInfoBoxSkin() {
    const TSkinInfoBox& s = FSkin->InfoBox;
    InfoBox->setVisible(s.Visible);
    InfoBox->setGeometry(s.Left, s.Top, s.Width, s.Height);
    StatusBar1->Realign(); // the panel's alignment, not the skin's bounds, decides its place
}

void TfrmMain::ApplyCounterSkin() {
    const TSkinCounter& c = FSkin->Counter;
    pbCurrLen->setVisible(c.clVisible);
    // The current time is "nn:ss", 5 cells; the total has a leading minus, 6 cells.
    if (c.clVisible) pbCurrLen->setGeometry(QRect(QPoint(c.clLeft, c.clTop), CounterSize(c, 5)));
    pbTotalLen->setVisible(c.tlVisible);
    if (c.tlVisible) pbTotalLen->setGeometry(QRect(QPoint(c.tlLeft, c.tlTop), CounterSize(c, 6)));
}

void TfrmMain::ApplyLabelSkin(TScrollLable* l, int i) {
    const TSkinLabel& s = FSkin->Labels[i];
    l->setVisible(s.Visible);
    l->setGeometry(s.Left, s.Top, s.Width, s.Height);
    l->SetColor(tk::ColorFromRef(s.Color));
    l->SetFontColor(tk::ColorFromRef(s.FontColor));
    QFont f = tk::SkinData().Font();
    if (i == 0) f.setBold(true);
    l->setFont(f);
    if (i == 3) l->raise(); // above the status bar's panels
}

void TfrmMain::ApplyVolumeSkin() {
    TSkinControl v = FSkin->ReadVolume();
    sliderVolume->setVisible(v.Visible);
    sliderVolume->setGeometry(v.Left, v.Top, v.Width, v.Height);
}

void TfrmMain::PaintCounter(QPainter& p, bool total) {
    if (!FSkin) return;
    // The background is filled first, so a cell left empty by DrawCounter shows the skin's counter
    // colour.
    p.fillRect(QRect(QPoint(0, 0), (total ? pbTotalLen : pbCurrLen)->size()),
               tk::ColorFromRef(FSkin->Counter.BackColor));
    uint32_t ms = 0;
    if (total)
        ms = Links.GetLength ? Links.GetLength() : 0;
    else
        ms = Links.GetPosition ? Links.GetPosition() : 0;
    // The total counter reads, for example, "-02:05", and the current one "02:05".
    DrawCounter(p, *FSkin, (total ? "-" : "") + FormatCounter(ms));
}

void TfrmMain::DrawSpectrum(const TBandValues& values) {
    FSpectrum.Draw(values);
    GaugePaintBox->repaint();
    // Each spectrum frame also syncs the lyric, with the position rounded down to 10 ms: 12,345
    // becomes 12,340.
    if (Links.SyncLyric && Links.GetPosition) Links.SyncLyric(int32_t(Links.GetPosition() / 10 * 10));
}

void TfrmMain::ShowProductTitle() {
    SetCaption(ProductTitle);
    SetApplicationTitle(ProductTitle);
    TrayIcon1->SetHint(ProductTitle);
}

void TfrmMain::SetApplicationTitle(const std::string& title) {
    // The taskbar shows the window title; the skinned caption keeps the product title.
    FApplicationTitle = title;
    setWindowTitle(tk::ToQ(title));
}

void TfrmMain::ShowSongTexts(const std::string& title, const std::string& artist, const std::string& album) {
    slTitle->SetCaption(title);
    slArtist->SetCaption(artist);
    slAlbum->SetCaption(album);
    ShowListPosition();
    // The title bar and tray hint show "Quelora-" followed by the song's title.
    SetApplicationTitle("Quelora-" + title);
    TrayIcon1->SetHint(tk::ToQ("Quelora-" + title));
}

void TfrmMain::ClearCurrentSong() {
    slTitle->SetCaption("");
    slArtist->SetCaption("");
    slAlbum->SetCaption("");
    ShowListPosition();
    SetApplicationTitle(ProductTitle);
    TrayIcon1->SetHint(ProductTitle);
}

void TfrmMain::ShowListPosition() {
    const int sel = Links.SelectedIndex ? Links.SelectedIndex() : -1;
    const int last = Links.LastIndex ? Links.LastIndex() : -1;
    // Shows, for example, "3/10"; a missing link gives -1 in its place.
    spPos->SetText(QString("%1/%2").arg(sel).arg(last));
}

void TfrmMain::PlaceBesideMain(QWidget* w, int left, int top, int place) {
    // Shown for the first time in this run: where the user had it last time, if anywhere.
    if (!w->windowHandle() && tk::RestorePlace(w, place, false)) {
        w->show();
        w->raise();
        return;
    }
    // A window placed above or left of the main window near the screen's edge keeps its
    // caption on the screen, where it can still be grabbed.
    // A window placed above or left of the main window near the screen's edge keeps its
    // caption on the screen, where it can still be grabbed.
    if (QScreen* s = screen()) {
        // Only the left and top edges are moved into the screen's available area; a window may
        // still reach past the right or bottom edge.
        const QRect avail = s->availableGeometry(), main = frameGeometry();
        const int height = w->frameGeometry().height();
        // No room above: below the main window rather than over it, when it fits there.
        if (place == 3 && top < avail.top() && main.bottom() + height <= avail.bottom())
            top = main.bottom() + 1;
        left = std::max(left, avail.left());
        top = std::max(top, avail.top());
    }
    w->move(left, top);
    w->show();
    w->raise();
}

void TfrmMain::btnPlayListClick() {
    QWidget* w = Links.PlayListWindow;
    if (!w) return;
    if (w->isVisible())
        w->hide();
    else
        PlaceBesideMain(w, frameGeometry().left() + frameGeometry().width(), frameGeometry().top(), 1);
}

void TfrmMain::btnInfoClick() {
    // The song info window is built by its link on the first click and then reused.
    if (!Links.SongInfoWindow && Links.MakeSongInfoWindow) Links.MakeSongInfoWindow();
    QWidget* w = Links.SongInfoWindow;
    if (!w) return;
    if (w->isVisible())
        w->hide();
    else
        PlaceBesideMain(w, frameGeometry().left() - w->frameGeometry().width(), frameGeometry().top(), 2);
}

void TfrmMain::btnConfigClick() {
    if (!Links.ConfigWindow && Links.MakeConfigWindow) Links.MakeConfigWindow();
    QWidget* w = Links.ConfigWindow;
    if (!w) return;
    if (w->isVisible()) {
        w->hide();
        return;
    }
    // BeforeShowConfig runs before each showing, never on hiding.
    if (Links.BeforeShowConfig) Links.BeforeShowConfig();
    // The config window goes above the main window under place 3, the only place that may move
    // below the main window.
    PlaceBesideMain(w, frameGeometry().left(), frameGeometry().top() - w->frameGeometry().height(), 3);
}

void TfrmMain::changeEvent(QEvent* e) {
    tk::TSkinForm::changeEvent(e);
    // A withdrawn window's state changes are the platform catching up, not the user.
    if (e->type() != QEvent::WindowStateChange || !isVisible()) return;
    // The callbacks fire only on a change of the minimized state, not on each state event.
    const bool was = static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized;
    const bool is = windowState() & Qt::WindowMinimized;
    if (is && !was && OnMinimized)
        OnMinimized();
    else if (was && !is && OnRestored)
        OnRestored();
}

void TfrmMain::keyPressEvent(QKeyEvent* e) {
    // The controller gets each key first; keys it does not handle go to the base window.
    if (FController && FController->HandleKey(e->key(), e->modifiers())) return;
    tk::TSkinForm::keyPressEvent(e);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    // OnClosing runs before the base class handles the close.
    if (OnClosing) OnClosing();
    tk::TSkinForm::closeEvent(e);
}
