#include "ui/UFrmSongInfo.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "info/UAlbum.h"
#include "info/UArtist.h"
#include "lyrics/ULRC.h"
#include "platform/System.h"
#include "toolkit/UPageControl.h"
#include "toolkit/UStatusBar.h"
#include "toolkit/UWindowPlace.h"
#include "ui/ULyricView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kSearchingLyric = "Searching lyric now...";
const char* const kSearchingArtist = "Searching artist now...";

bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

QPixmap ToPixmap(const plat::TJPEGImage& jpeg) {
    if (jpeg.Empty()) return QPixmap();
    QImage img(jpeg.Pixels().data(), jpeg.Width(), jpeg.Height(), jpeg.Width() * 3, QImage::Format_RGB888);
    return QPixmap::fromImage(img.copy());
}

// The summary keeps CR LF pairs; the memo wants one break per line.
QString MemoText(const std::string& ansi) {
    QString t = wnd::ToQ(ansi);
    t.replace("\r\n", "\n");
    return t;
}

} // namespace

TfrmSongInfo::TfrmSongInfo(QWidget* mainWindow, QWidget* parent) : tk::TSkinForm(parent) {
    SetCaption("Quelora - Information");
    FDocking.SetMainWindow(mainWindow);
    OnMoved = [this] { FDocking.Moved(this); };

    auto* content = new QWidget(Client());
    auto* outer = new QVBoxLayout(Client());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    wnd::SkinControls(content);
    auto* root = new QVBoxLayout(content);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    bsSkinSplitter1 = new QSplitter(Qt::Vertical, content);
    bsSkinSplitter1->setHandleWidth(10);
    bsSkinSplitter1->setChildrenCollapsible(false);
    root->addWidget(bsSkinSplitter1, 1);

    auto* bsSkinPanel1 = new QWidget(bsSkinSplitter1);
    bsSkinPanel1->setMinimumSize(100, 100);
    auto* topLayout = new QVBoxLayout(bsSkinPanel1);
    topLayout->setContentsMargins(2, 2, 2, 0);
    pcAudioInfo = new tk::TPageControl(bsSkinPanel1);
    topLayout->addWidget(pcAudioInfo);

    // Album page: the cover on the left, the tracks beside it.
    QWidget* albumPage = new QWidget;
    pcAudioInfo->AddPage("&Album")->layout()->addWidget(albumPage);
    auto* albumLayout = new QHBoxLayout(albumPage);
    albumLayout->setContentsMargins(2, 2, 2, 2);
    pAlbumImage = new QWidget(albumPage);
    pAlbumImage->setFixedWidth(193);
    pAlbumImage->installEventFilter(this);
    AlbumImage = new QLabel(pAlbumImage);
    AlbumImage->setScaledContents(true);
    AlbumImage->setGeometry(0, 0, 188, 157);
    albumLayout->addWidget(pAlbumImage);
    bsSkinExPanel2 = new QGroupBox("Tracks", albumPage);
    auto* tracksLayout = new QVBoxLayout(bsSkinExPanel2);
    tracksLayout->setContentsMargins(2, 2, 2, 2);
    lbTracks = new QListWidget(bsSkinExPanel2);
    tracksLayout->addWidget(lbTracks);
    albumLayout->addWidget(bsSkinExPanel2, 1);

    // Artist page: the summary, the similar artists on the right.
    QWidget* artistPage = new QWidget;
    pcAudioInfo->AddPage("A&rtist")->layout()->addWidget(artistPage);
    auto* artistLayout = new QHBoxLayout(artistPage);
    artistLayout->setContentsMargins(2, 2, 2, 2);
    smArtistContext = new QTextEdit(artistPage);
    smArtistContext->setReadOnly(true);
    smArtistContext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    artistLayout->addWidget(smArtistContext, 1);
    bsSkinExPanel1 = new QGroupBox("Similar Artists", artistPage);
    bsSkinExPanel1->setFixedWidth(122);
    auto* simLayout = new QVBoxLayout(bsSkinExPanel1);
    simLayout->setContentsMargins(2, 2, 2, 2);
    lbSimArtist = new QListWidget(bsSkinExPanel1);
    lbSimArtist->setCursor(Qt::PointingHandCursor);
    lbSimArtist->viewport()->installEventFilter(this);
    simLayout->addWidget(lbSimArtist);
    artistLayout->addWidget(bsSkinExPanel1);

    reLyric = new TLyricView(bsSkinSplitter1);
    QFont lyricFont("Arial");
    lyricFont.setPixelSize(12);
    reLyric->setFont(lyricFont);
    bsSkinSplitter1->setStretchFactor(0, 0);
    bsSkinSplitter1->setStretchFactor(1, 1);

    sbInfo = new tk::TStatusBar(content);
    sbInfo->setFixedHeight(tk::TStatusBar::DefaultHeight);
    spLyricType = sbInfo->AddPanel(tk::TStatusPanel::alLeft, 8);
    spLyricInfo = sbInfo->AddPanel(tk::TStatusPanel::alClient, 0);
    root->addWidget(sbInfo);

    SetClientSize(342, 386);
    if (const QRect r = tk::StoredPlace(2); !r.isNull()) resize(r.size().expandedTo(minimumSizeHint()));
    bsSkinSplitter1->setSizes({185, 386 - 185 - 10 - tk::TStatusBar::DefaultHeight});

    // FormCreate.
    FLrc = std::make_unique<TLRC>();
    FLrc->OnLoaded = [this] { LyricLoaded(); };
    FAlbumClient = std::make_unique<TAmazonAWS>();
    FAlbumClient->OnAlbum = [this] { AlbumLoaded(); };
    FAlbumInfo = std::make_unique<TAlbumInfo>();
    FArtistInfo = std::make_unique<TArtist>();
    FArtistInfo->OnArtist = [this](TArtist&) { ArtistLoaded(); };
    FHighlighted = nullptr;
    pcAudioInfo->setCurrentIndex(0);
}

TfrmSongInfo::~TfrmSongInfo() {
    tk::StorePlace(this, 2);
    FArtistInfo.reset();
    FAlbumInfo.reset();
    FAlbumClient.reset();
    FLrc.reset();
}

void TfrmSongInfo::showEvent(QShowEvent* e) {
    tk::TSkinForm::showEvent(e);
    if (e->spontaneous()) return;
    std::string title, artist, album;
    if (OnSelectedSong && OnSelectedSong(title, artist, album)) ShowSong(title, artist, album);
}

void TfrmSongInfo::SetLyricType(const QString& text) {
    spLyricType->SetText(text);
    spLyricType->SetPanelWidth(text.isEmpty() ? 8 : tk::TStatusPanel::TextWidth(text) + 2);
    sbInfo->Realign();
}

void TfrmSongInfo::ShowFallbackPicture() {
    AlbumImage->setPixmap(ToPixmap(Config->NoAlbumImage));
}

void TfrmSongInfo::ShowSong(const std::string& title, const std::string& artist, const std::string& album) {
    if (!IsOnline()) {
        SetLyricType("Offline");
        return;
    }
    if (album != FLastAlbum) {
        FLastAlbum = album;
        if (!IsBlank(album)) FAlbumClient->Lookup(album, artist, FAlbumInfo.get());
        lbTracks->clear();
        ShowFallbackPicture();
        AlbumImage->setToolTip(QString()); // the previous song's cover is gone, its name too
    }
    bool artistChanged = false;
    if (artist != FLastArtist) {
        artistChanged = true;
        FLastArtist = artist;
        if (!IsBlank(artist)) {
            FArtistInfo->Search(artist);
            smArtistContext->setPlainText(kSearchingArtist);
        } else {
            smArtistContext->clear(); // no artist: nothing of the previous one stays
        }
        lbSimArtist->clear();
    }
    if (title != FLastTitle || artistChanged) {
        FSyncSuspended = true;
        FLastTitle = title;
        if (!IsBlank(title)) FLrc->Search(title, artist);
        SetLyricType("");
        spLyricInfo->SetText("");
        reLyric->SetAnsiText(kSearchingLyric, wnd::ColorFromRef(Config->LyricDColor));
    }
}

void TfrmSongInfo::LyricLoaded() {
    // The old entry belonged to the previous document.
    FHighlighted = nullptr;
    reLyric->SetAnsiText(FLrc->Text, wnd::ColorFromRef(Config->LyricDColor));
    reLyric->SetScrollPos(0);
    SetLyricType(FLrc->HasTimeLines() ? "LRC" : "TEXT");
    spLyricInfo->SetText(
        wnd::ToQ("<Title> - " + FLrc->Title + " <Artist> - " + FLrc->Artist + " <Author> - " + FLrc->Author));
    FSyncSuspended = false;
}

void TfrmSongInfo::SyncLyric(int32_t position) {
    if (FSyncSuspended || position < 0) return;
    const TLRCOffset* cur = FLrc->LineAt(static_cast<uint32_t>(position));
    if (!cur) return;
    const TLRCOffset* next = FLrc->NextLineAt(static_cast<uint32_t>(position));
    const int64_t span = next ? static_cast<int64_t>(next->Time) - cur->Time : 0;
    if (FHighlighted && FHighlighted != cur)
        reLyric->ColorBytes(FHighlighted->Start, FHighlighted->Length,
                            wnd::ColorFromRef(Config->LyricDColor));
    if (cur != FHighlighted) {
        reLyric->ColorBytes(cur->Start, cur->Length, wnd::ColorFromRef(Config->LyricHColor));
        FHighlighted = cur;
    }
    reLyric->PlaceCaret(cur->Start);
    const int64_t per = reLyric->ScrollMax() / (reLyric->LineCount() + 1);
    const int64_t y = reLyric->CaretLine();
    // 64-bit arithmetic: a large offset tag must not overflow the interpolation.
    int64_t p = per * y;
    if (span != 0) p += per * (static_cast<int64_t>(position) - cur->Time) / span;
    const int64_t pos = p - reLyric->ClientHeight() / 2;
    reLyric->SetScrollPos(static_cast<int>(std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX)));
}

void TfrmSongInfo::SetLyricColor(uint32_t color) {
    reLyric->ColorAll(wnd::ColorFromRef(color));
    if (FHighlighted && !FSyncSuspended)
        reLyric->ColorBytes(FHighlighted->Start, FHighlighted->Length,
                            wnd::ColorFromRef(Config->LyricHColor));
}

void TfrmSongInfo::AlbumLoaded() {
    // A look-up that was still running when the song changed to one without an album.
    if (IsBlank(FLastAlbum)) return;
    const plat::TJPEGImage& pic = FAlbumClient->Picture;
    if (pic.Height() != 0)
        AlbumImage->resize(pic.Width() * AlbumImage->height() / pic.Height(), AlbumImage->height());
    AlbumImage->setPixmap(ToPixmap(pic));
    AlbumImage->setToolTip(wnd::ToQ(FAlbumClient->Album + "-" + FAlbumClient->Artist));
    lbTracks->clear();
    for (const auto& t : FAlbumInfo->Tracks)
        lbTracks->addItem(wnd::ToQ(t));
}

void TfrmSongInfo::ArtistLoaded() {
    if (IsBlank(FLastArtist)) return; // a late answer for the previous song's artist
    smArtistContext->setPlainText(MemoText(FArtistInfo->Summary));
    lbSimArtist->clear();
    for (size_t i = 0; i < FArtistInfo->SimilarCount(); ++i)
        lbSimArtist->addItem(wnd::ToQ(FArtistInfo->SimilarName(i)));
}

void TfrmSongInfo::pAlbumImageResize() {
    // A panel not laid out yet (height 0) would fix the width at 0 for good.
    if (FResizing || pAlbumImage->height() <= 0) return;
    FResizing = true;
    int width = pAlbumImage->width();
    if (AlbumImage->height() != 0) {
        width = pAlbumImage->height() * AlbumImage->width() / AlbumImage->height();
        pAlbumImage->setFixedWidth(std::max(1, width));
    }
    AlbumImage->setGeometry(0, 0, std::max(1, width), pAlbumImage->height());
    FResizing = false;
}

void TfrmSongInfo::lbSimArtistListBoxDblClick() {
    QListWidgetItem* item = lbSimArtist->currentItem();
    if (!item || !item->isSelected()) return;
    const int row = lbSimArtist->row(item);
    if (row < 0 || static_cast<size_t>(row) >= FArtistInfo->SimilarCount()) return;
    plat::ShellOpenURL(FArtistInfo->SimilarURL(static_cast<size_t>(row)));
}

bool TfrmSongInfo::eventFilter(QObject* o, QEvent* e) {
    // Events arrive while the constructor is still building the controls.
    if (o == pAlbumImage && AlbumImage && e->type() == QEvent::Resize) pAlbumImageResize();
    if (lbSimArtist && o == lbSimArtist->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        lbSimArtistListBoxDblClick();
        return true;
    }
    return tk::TSkinForm::eventFilter(o, e);
}
