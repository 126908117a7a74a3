/*
 * Builds the information window and keeps its three panes in step with the song shown. ShowSong
 * compares the title, artist and album with the last ones it saw, clears the pane whose key
 * changed and starts only that look-up. The finders report back through LyricsFound, AlbumFound
 * and ArtistFound, each counting into FResults. Lyrics then pass through FLrc, whose OnLoaded
 * brings LyricLoaded to redraw the view and lift FSyncSuspended. After that, SyncLyric maps a play
 * position to a lyric line, recolours it and scrolls it to mid-view; FHighlighted points into
 * FLrc's current document, so each new load resets it.
 */
#include "ui/UFrmSongInfo.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "info/UAlbum.h"
#include "info/UAlbumFinder.h"
#include "info/UArtist.h"
#include "info/UArtistFinder.h"
#include "lyrics/ULRC.h"
#include "lyrics/ULyricsFinder.h"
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

// True for an empty string as well; every byte at or below space, control bytes included, counts
// as blank, so "  \t" is blank while any printable or high byte is not.
bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Reads the pixel buffer as tightly packed 24-bit RGB rows of width*3 bytes. The copy makes the
// image own its pixels instead of pointing into jpeg's buffer. An empty image gives a null pixmap.
QPixmap ToPixmap(const plat::TJPEGImage& jpeg) {
    if (jpeg.Empty()) return {};
    QImage img(jpeg.Pixels().data(), jpeg.Width(), jpeg.Height(), static_cast<qsizetype>(jpeg.Width()) * 3,
               QImage::Format_RGB888);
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
    // Lets the docking helper follow the window's moves relative to the main window.
    OnMoved = [this] { FDocking.Moved(this); };

    QWidget* content = wnd::SkinnedContent(Client());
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
    auto* albumPage = new QWidget;
    pcAudioInfo->AddPage("&Album")->layout()->addWidget(albumPage);
    auto* albumLayout = new QHBoxLayout(albumPage);
    albumLayout->setContentsMargins(2, 2, 2, 2);
    pAlbumImage = new QWidget(albumPage);
    pAlbumImage->setFixedWidth(193);
    // The filter turns this panel's resize events into pAlbumImageResize, which sets the panel's
    // width from the cover's aspect.
    pAlbumImage->installEventFilter(this);
    AlbumImage = new QLabel(pAlbumImage);
    AlbumImage->setScaledContents(true);
    // Initial cover size; AlbumFound later keeps this height and sets the width from the loaded
    // picture's aspect.
    AlbumImage->setGeometry(0, 0, 188, 157);
    albumLayout->addWidget(pAlbumImage);
    bsSkinExPanel2 = new QGroupBox("Tracks", albumPage);
    auto* tracksLayout = new QVBoxLayout(bsSkinExPanel2);
    tracksLayout->setContentsMargins(2, 2, 2, 2);
    lbTracks = new QListWidget(bsSkinExPanel2);
    tracksLayout->addWidget(lbTracks);
    albumLayout->addWidget(bsSkinExPanel2, 1);
    lAlbumSource = new QLabel(bsSkinExPanel2);
    lAlbumSource->setWordWrap(true);
    tracksLayout->addWidget(lAlbumSource);

    // Artist page: the summary, the similar artists on the right.
    auto* artistPage = new QWidget;
    pcAudioInfo->AddPage("A&rtist")->layout()->addWidget(artistPage);
    auto* artistLayout = new QHBoxLayout(artistPage);
    artistLayout->setContentsMargins(2, 2, 2, 2);
    smArtistContext = new QTextEdit(artistPage);
    smArtistContext->setReadOnly(true);
    smArtistContext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* summaryColumn = new QVBoxLayout;
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->addWidget(smArtistContext, 1);
    lArtistSource = new QLabel(artistPage);
    lArtistSource->setWordWrap(true);
    summaryColumn->addWidget(lArtistSource);
    artistLayout->addLayout(summaryColumn, 1);
    bsSkinExPanel1 = new QGroupBox("Similar Artists", artistPage);
    bsSkinExPanel1->setFixedWidth(122);
    auto* simLayout = new QVBoxLayout(bsSkinExPanel1);
    simLayout->setContentsMargins(2, 2, 2, 2);
    lbSimArtist = new QListWidget(bsSkinExPanel1);
    lbSimArtist->setCursor(Qt::PointingHandCursor);
    // The filter sits on the viewport because the list's mouse events arrive there; a double click
    // opens the row's URL.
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
    spLyricSource = sbInfo->AddPanel(tk::TStatusPanel::alLeft, 8);
    spLyricInfo = sbInfo->AddPanel(tk::TStatusPanel::alClient, 0);
    root->addWidget(sbInfo);

    SetClientSize(342, 386);
    // A place stored in slot 2, the slot the destructor writes, restores the size, never below the
    // layout's minimum hint.
    if (const QRect r = tk::StoredPlace(2); !r.isNull()) resize(r.size().expandedTo(minimumSizeHint()));
    // The lower pane gets what is left of the 386-pixel client height after the 185-pixel top
    // pane, the 10-pixel handle and the status bar.
    bsSkinSplitter1->setSizes({185, 386 - 185 - 10 - tk::TStatusBar::DefaultHeight});

    // FormCreate.
    FLrc = std::make_unique<TLRC>();
    FLrc->OnLoaded = [this] { LyricLoaded(); };
    FAlbumClient = std::make_unique<TAmazonAWS>();
    FAlbumInfo = std::make_unique<TAlbumInfo>();
    FArtistInfo = std::make_unique<TArtist>();
    // The finder is given FLrc's lyric record, so FLrc must exist first and outlive the finder.
    FLyricsFinder = std::make_unique<TLyricsFinder>(FLrc->Lyric());
    FLyricsFinder->OnResult = [this](const TLyricsResult& r) { LyricsFound(r); };
    // The album finder works on the client and record created just before it; the destructor frees
    // the finders before them.
    FAlbumFinder = std::make_unique<TAlbumFinder>(*FAlbumClient, *FAlbumInfo);
    FAlbumFinder->OnResult = [this](const TAlbumResult& r) { AlbumFound(r); };
    FArtistFinder = std::make_unique<TArtistFinder>(*FArtistInfo);
    FArtistFinder->OnResult = [this](const TArtistResult& r) { ArtistFound(r); };
    FHighlighted = nullptr;
    pcAudioInfo->setCurrentIndex(0);
}

// Stores the window place in slot 2, then frees the finders before the records and client they
// were given, the reverse of their creation.
TfrmSongInfo::~TfrmSongInfo() {
    tk::StorePlace(this, 2);
    FArtistFinder.reset();
    FAlbumFinder.reset();
    FLyricsFinder.reset();
    FArtistInfo.reset();
    FAlbumInfo.reset();
    FAlbumClient.reset();
    FLrc.reset();
}

void TfrmSongInfo::showEvent(QShowEvent* e) {
    tk::TSkinForm::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only a show asked for by the program fetches the play list's selected song.
    if (e->spontaneous()) return;
    std::string title, artist, album;
    if (!OnSelectedSong || !OnSelectedSong(title, artist, album)) return;
    std::string fileName;
    int durationSec = 0;
    // Without OnSelectedFile, fileName stays empty and durationSec 0, the same as ShowSong's
    // defaults.
    if (OnSelectedFile) OnSelectedFile(fileName, durationSec);
    ShowSong(title, artist, album, fileName, durationSec);
}

void TfrmSongInfo::SetLyricType(const QString& text) {
    spLyricType->SetText(text);
    // An empty text shrinks the panel to 8 pixels, its width at creation; otherwise it takes the
    // text's width plus 2.
    spLyricType->SetPanelWidth(text.isEmpty() ? 8 : tk::TStatusPanel::TextWidth(text) + 2);
    sbInfo->Realign();
}

void TfrmSongInfo::SetLyricSource(const QString& text) {
    spLyricSource->SetText(text);
    spLyricSource->SetPanelWidth(
        text.isEmpty() ? 8 : QFontMetrics(spLyricSource->font()).horizontalAdvance(text) + 12);
    sbInfo->Realign();
}

void TfrmSongInfo::ShowFallbackPicture() {
    AlbumImage->setPixmap(ToPixmap(Config->NoAlbumImage));
}

void TfrmSongInfo::ShowSong(const std::string& title, const std::string& artist, const std::string& album,
                            const std::string& fileName, int durationSec) {
    TSongRef song{title, artist, album, fileName, durationSec};
    if (!IsOnline()) {
        // No network: what the song's own folder and tags hold is shown all the same.
        SetLyricType("Offline");
        FOffline = true;
        // Without a file there is nothing local to search. FAlbumAsked is set so that AlbumFound
        // accepts the answer. The FLast* keys are left untouched here.
        if (!fileName.empty()) {
            FAlbumAsked = true;
            FLyricsFinder->Find(song, false);
            FAlbumFinder->Find(song, false);
        }
        return;
    }
    FOffline = false;
    // A blank album still has the song's own cover: the folder then tells songs apart.
    const std::string albumKey = album + '\x1f' + (IsBlank(album) ? fileName : std::string());
    if (album != FLastAlbum || albumKey != FLastAlbumKey) {
        FLastAlbum = album;
        FLastAlbumKey = albumKey;
        lbTracks->clear();
        ShowFallbackPicture();
        lAlbumSource->clear();
        AlbumImage->setToolTip(QString()); // the previous song's cover is gone, its name too
        // Nothing is asked when the album is blank and no file is known; the false flag then makes
        // AlbumFound drop any answer still coming for the previous album.
        FAlbumAsked = !IsBlank(album) || !fileName.empty();
        if (FAlbumAsked) FAlbumFinder->Find(song);
    }
    bool artistChanged = false;
    if (artist != FLastArtist) {
        artistChanged = true;
        FLastArtist = artist;
        lbSimArtist->clear();
        FSimilarURLs.clear();
        lArtistSource->clear();
        if (!IsBlank(artist)) {
            smArtistContext->setPlainText(kSearchingArtist);
            FArtistFinder->Find(artist, TArtistFinder::LocaleLanguage());
        } else {
            smArtistContext->clear(); // no artist: nothing of the previous one stays
        }
    }
    // A new artist restarts the lyrics even under the same title, because the song handed to the
    // finder carries the artist. FSyncSuspended keeps SyncLyric from painting the searching text
    // until LyricLoaded clears it.
    if (title != FLastTitle || artistChanged) {
        FSyncSuspended = true;
        FLastTitle = title;
        SetLyricType("");
        spLyricInfo->SetText("");
        SetLyricSource("");
        reLyric->SetAnsiText(kSearchingLyric, wnd::ColorFromRef(Config->LyricDColor));
        // A blank title cancels any running look-up; the searching text stays and sync stays
        // suspended until some later lyric loads.
        if (!IsBlank(title))
            FLyricsFinder->Find(song);
        else
            FLyricsFinder->Cancel();
    }
}

void TfrmSongInfo::LyricsFound(const TLyricsResult& r) {
    ++FResults;
    // Offline misses and failed look-ups return without touching the view. An online miss that is
    // no failure goes on: its text, possibly empty, is loaded and replaces the searching message.
    if (!r.Found && (FOffline || r.Failed)) {
        // Offline without local lyrics, or no service could answer: the pane keeps what it shows.
        if (!FOffline) SetLyricSource(wnd::ToQ(r.Source));
        return;
    }
    // Kept for LyricLoaded, which FLrc's OnLoaded calls once the text is loaded.
    FInstrumental = r.Instrumental;
    SetLyricSource(wnd::ToQ(r.Source));
    FLrc->LoadText(r.Text);
}

void TfrmSongInfo::LyricLoaded() {
    // The old entry belonged to the previous document.
    FHighlighted = nullptr;
    // An instrumental answer with no text shows "(Instrumental)", otherwise the loaded document's
    // text.
    reLyric->SetAnsiText(FInstrumental && FLrc->Text.empty() ? std::string("(Instrumental)") : FLrc->Text,
                         wnd::ColorFromRef(Config->LyricDColor));
    reLyric->SetScrollPos(0);
    // A document with time lines is LRC, anything else plain TEXT.
    SetLyricType(FLrc->HasTimeLines() ? "LRC" : "TEXT");
    spLyricInfo->SetText(
        wnd::ToQ("<Title> - " + FLrc->Title + " <Artist> - " + FLrc->Artist + " <Author> - " + FLrc->Author));
    FSyncSuspended = false;
}

void TfrmSongInfo::SyncLyric(int32_t position) {
    // Negative positions are dropped before the cast to unsigned.
    if (FSyncSuspended || position < 0) return;
    const TLRCOffset* cur = FLrc->LineAt(static_cast<uint32_t>(position));
    if (!cur) return;
    const TLRCOffset* next = FLrc->NextLineAt(static_cast<uint32_t>(position));
    // span is the time from this line to the next, 0 on the last line, where no interpolation is
    // done.
    const int64_t span = next ? static_cast<int64_t>(next->Time) - cur->Time : 0;
    // Repainting happens only when the line changes: the old line goes back to the default colour
    // and the new one takes the highlight. The caret and the scroll move on every call.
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
    // Clamped to int range; the scroll bar itself keeps the value within its own minimum and
    // maximum.
    reLyric->SetScrollPos(static_cast<int>(std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX)));
}

void TfrmSongInfo::SetLyricColor(uint32_t color) {
    reLyric->ColorAll(wnd::ColorFromRef(color));
    // While sync is suspended the view holds another text, so the old line is not repainted in the
    // highlight.
    if (FHighlighted && !FSyncSuspended)
        reLyric->ColorBytes(FHighlighted->Start, FHighlighted->Length,
                            wnd::ColorFromRef(Config->LyricHColor));
}

void TfrmSongInfo::AlbumFound(const TAlbumResult& r) {
    ++FResults;
    if (!FAlbumAsked) return; // a late answer for the previous song's album
    // An offline miss leaves the source label as it was.
    if (!r.Found) {
        if (!FOffline) lAlbumSource->setText(wnd::ToQ(r.Source));
        return;
    }
    lAlbumSource->setText(wnd::ToQ(r.Source));
    QImage picture;
    // An empty or undecodable picture keeps the cover already shown, which is normally the
    // fallback that ShowSong set.
    if (!r.Picture.empty() && picture.loadFromData(reinterpret_cast<const uchar*>(r.Picture.data()),
                                                   static_cast<int>(r.Picture.size()))) {
        // Keeps the label height and scales the width by the picture's aspect: a 500x400 picture
        // at height 157 gives 500*157/400 = 196.
        if (picture.height() != 0)
            AlbumImage->resize(picture.width() * AlbumImage->height() / picture.height(),
                               AlbumImage->height());
        AlbumImage->setPixmap(QPixmap::fromImage(picture));
    }
    // The tooltip reads "title-artist", falling back to the names the song was shown with.
    AlbumImage->setToolTip(wnd::ToQ((r.Title.empty() ? FLastAlbum : r.Title) + "-" +
                                    (r.Artist.empty() ? FLastArtist : r.Artist)));
    lbTracks->clear();
    for (const auto& t : r.Tracks)
        lbTracks->addItem(wnd::ToQ(t));
}

void TfrmSongInfo::ArtistFound(const TArtistResult& r) {
    ++FResults;
    if (IsBlank(FLastArtist)) return; // a late answer for the previous song's artist
    lArtistSource->setText(wnd::ToQ(r.Source));
    if (!r.Found) {
        // A failure keeps the searching text; a clean miss empties the summary.
        if (!r.Failed) smArtistContext->setPlainText("");
        return;
    }
    smArtistContext->setPlainText(MemoText(r.Summary));
    lbSimArtist->clear();
    FSimilarURLs.clear();
    // Names and URLs are pushed in step, so row i opens FSimilarURLs[i].
    for (const auto& link : r.Similar) {
        lbSimArtist->addItem(wnd::ToQ(link.Name));
        FSimilarURLs.push_back(link.URL);
    }
}

void TfrmSongInfo::pAlbumImageResize() {
    // A panel not laid out yet (height 0) would fix the width at 0 for good.
    if (FResizing || pAlbumImage->height() <= 0) return;
    // FResizing stops re-entry: setFixedWidth and setGeometry can resize the panel and send
    // another Resize through the filter.
    FResizing = true;
    int width = pAlbumImage->width();
    if (AlbumImage->height() != 0) {
        // The panel width is its height times the cover's aspect: a 200-pixel-high panel with a
        // 196x157 label gives 200*196/157 = 249.
        width = pAlbumImage->height() * AlbumImage->width() / AlbumImage->height();
        pAlbumImage->setFixedWidth(std::max(1, width));
    }
    // The label fills the panel; max(1, ...) keeps it from collapsing to zero width.
    AlbumImage->setGeometry(0, 0, std::max(1, width), pAlbumImage->height());
    FResizing = false;
}

void TfrmSongInfo::lbSimArtistListBoxDblClick() {
    QListWidgetItem* item = lbSimArtist->currentItem();
    // Only a current row that is also selected counts; the bounds check keeps the index inside
    // FSimilarURLs.
    if (!item || !item->isSelected()) return;
    const int row = lbSimArtist->row(item);
    if (row < 0 || static_cast<size_t>(row) >= FSimilarURLs.size()) return;
    plat::ShellOpenURL(FSimilarURLs[static_cast<size_t>(row)]);
}

bool TfrmSongInfo::eventFilter(QObject* o, QEvent* e) {
    // Events arrive while the constructor is still building the controls.
    if (o == pAlbumImage && AlbumImage && e->type() == QEvent::Resize) pAlbumImageResize();
    if (lbSimArtist && o == lbSimArtist->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        lbSimArtistListBoxDblClick();
        // The double click is consumed so the list does not handle it as well.
        return true;
    }
    return tk::TSkinForm::eventFilter(o, e);
}
