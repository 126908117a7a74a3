/*
 * Builds three checkable, reorderable provider lists, five address edits, a cache-size spin box
 * and a save-lyrics check box, and keeps them in step with Services(). Load copies Services() into
 * the widgets with FLoading set, so the change signals that this copying fires do not write back
 * half-filled values. Each user edit (editing finished, spin change, toggle, row check, Up/Down)
 * calls Store, which reads every widget back into Services() and calls SaveServices. Each row
 * keeps its provider name apart from its caption, so captions can change without changing what is
 * stored.
 */
#include "ui/UServicesPage.h"

#include "core/UCommon.h"
#include "net/Services.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

namespace {
// Item data slot holding the provider's stored name; Read uses it rather than the shown text,
// since e.g. "lrclib" is shown as "LRCLIB".
const int kNameRole = Qt::UserRole;
}

// An unknown name is shown as itself, so a provider without a caption still appears and is saved
// back under the same name.
QString TServicesPage::ProviderCaption(const std::string& name) {
    if (name == "file") return "File beside the song (.lrc)";
    if (name == "embedded") return "Song's tags";
    if (name == "folder") return "Picture in the album folder";
    if (name == "cache") return "Cache";
    if (name == "lrclib") return "LRCLIB";
    if (name == "musicbrainz") return "MusicBrainz + Cover Art Archive";
    if (name == "wikipedia") return "Wikipedia + ListenBrainz";
    if (name == "legacy") return "Older service ([Services] host)";
    return QString::fromStdString(name);
}

// Load runs last because it dereferences every widget pointer; the signals connected before it
// fire during Load and are stopped by FLoading.
TServicesPage::TServicesPage(QWidget* parent) : QWidget(parent) {
    auto* root = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    lists->addWidget(ProviderBox("Lyrics", lbLyricsProviders));
    lists->addWidget(ProviderBox("Album", lbAlbumProviders));
    lists->addWidget(ProviderBox("Artist", lbArtistProviders));
    root->addLayout(lists, 1);

    auto* form = new QFormLayout;
    // The pointer is taken by reference so the new edit lands in the member, e.g. edLrclibURL.
    auto addEdit = [&](const char* caption, QLineEdit*& edit) {
        edit = new QLineEdit(this);
        form->addRow(caption, edit);
        // editingFinished fires on Return or focus loss, so typing an address saves once, not per
        // keystroke.
        connect(edit, &QLineEdit::editingFinished, this, [this] { Store(); });
    };
    addEdit("LRCLIB", edLrclibURL);
    addEdit("MusicBrainz", edMusicBrainzURL);
    addEdit("Cover Art Archive", edCoverArtURL);
    addEdit("Wikipedia ({lang})", edWikipediaURL);
    addEdit("Similar artists", edSimilarArtistsURL);
    seCacheMB = new QSpinBox(this);
    seCacheMB->setRange(0, 100000);
    seCacheMB->setSuffix(" MB");
    form->addRow("Cache size", seCacheMB);
    connect(seCacheMB, &QSpinBox::valueChanged, this, [this] { Store(); });
    cbSaveLyrics = new QCheckBox("Save downloaded lyrics beside the song", this);
    form->addRow(cbSaveLyrics);
    connect(cbSaveLyrics, &QCheckBox::toggled, this, [this] { Store(); });
    root->addLayout(form);
    Load();
}

QWidget* TServicesPage::ProviderBox(const QString& title, QListWidget*& list) {
    auto* box = new QGroupBox(title, this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    list = new QListWidget(box);
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    auto* up = new QPushButton("Up", box);
    auto* down = new QPushButton("Down", box);
    buttons->addWidget(up);
    buttons->addWidget(down);
    layout->addLayout(buttons);
    QListWidget* l = list;
    // Copies of this lambda serve both buttons; it holds the list pointer by value.
    auto move = [this, l](int by) {
        const int row = l->currentRow();
        const int to = row + by;
        // Ignores no selection (row -1) and moves past either end, e.g. Up on row 0 gives to = -1.
        if (row < 0 || to < 0 || to >= l->count()) return;
        // Taking the row out and reinserting at `to` swaps neighbours: A,B,C with C current and Up
        // gives A,C,B; keeping C current lets repeated clicks carry it further.
        QListWidgetItem* item = l->takeItem(row);
        l->insertItem(to, item);
        l->setCurrentRow(to);
        Store();
    };
    connect(up, &QPushButton::clicked, this, [move] { move(-1); });
    connect(down, &QPushButton::clicked, this, [move] { move(1); });
    // Fires when a row's check box is toggled; the same signal during Fill is blocked by FLoading.
    connect(list, &QListWidget::itemChanged, this, [this] { Store(); });
    return box;
}

void TServicesPage::Fill(QListWidget* list, const std::vector<TProviderSetting>& providers) {
    list->clear();
    for (const auto& p : providers) {
        auto* item = new QListWidgetItem(ProviderCaption(p.Name), list);
        item->setData(kNameRole, QString::fromStdString(p.Name));
        // Makes the check box clickable; the explicit check state below is what shows it.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(p.Enabled ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<TProviderSetting> TServicesPage::Read(const QListWidget* list) {
    std::vector<TProviderSetting> out;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        // A row counts as enabled only when fully Checked.
        out.push_back({item->data(kNameRole).toString().toStdString(), item->checkState() == Qt::Checked});
    }
    return out;
}

void TServicesPage::Load() {
    FLoading = true;
    const TServices& s = Services();
    Fill(lbLyricsProviders, s.LyricsProviders);
    Fill(lbAlbumProviders, s.AlbumProviders);
    Fill(lbArtistProviders, s.ArtistProviders);
    edLrclibURL->setText(QString::fromStdString(s.LrclibURL));
    edMusicBrainzURL->setText(QString::fromStdString(s.MusicBrainzURL));
    edCoverArtURL->setText(QString::fromStdString(s.CoverArtURL));
    edWikipediaURL->setText(QString::fromStdString(s.WikipediaURL));
    edSimilarArtistsURL->setText(QString::fromStdString(s.SimilarArtistsURL));
    seCacheMB->setValue(s.CacheMB);
    cbSaveLyrics->setChecked(s.SaveLyrics);
    FLoading = false;
}

void TServicesPage::Store() {
    // Skips the writes triggered by Load's own setText, setValue and Fill.
    if (FLoading) return;
    TServices& s = Services();
    // Every field is rewritten whichever widget changed, so Services() always matches the whole
    // page.
    s.LyricsProviders = Read(lbLyricsProviders);
    s.AlbumProviders = Read(lbAlbumProviders);
    s.ArtistProviders = Read(lbArtistProviders);
    // Surrounding spaces are dropped; an all-blank edit stores an empty address.
    s.LrclibURL = edLrclibURL->text().trimmed().toStdString();
    s.MusicBrainzURL = edMusicBrainzURL->text().trimmed().toStdString();
    s.CoverArtURL = edCoverArtURL->text().trimmed().toStdString();
    s.WikipediaURL = edWikipediaURL->text().trimmed().toStdString();
    s.SimilarArtistsURL = edSimilarArtistsURL->text().trimmed().toStdString();
    s.CacheMB = seCacheMB->value();
    s.SaveLyrics = cbSaveLyrics->isChecked();
    // A failed save leaves the new values in Services() for this run and only logs the reason.
    try {
        SaveServices();
    } catch (const std::exception& e) {
        // The choice holds for this run; say why it will not survive a restart.
        WriteLog(std::string("Services: ") + e.what());
    }
}
