#pragma once
// The settings window's "Services" page: which sources the information window asks,
// in which order, the open services' addresses, the cache size and SaveLyrics. Every
// change goes into Services() and [Services] of Quelora.ini at once. GUI thread only.
#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
struct TProviderSetting;

class TServicesPage : public QWidget {
    Q_OBJECT
  public:
    explicit TServicesPage(QWidget* parent = nullptr);
    // Shows what Services() holds now.
    void Load();

    // One list per kind: a row per provider, checked when on, in the order asked.
    QListWidget* lbLyricsProviders = nullptr;
    QListWidget* lbAlbumProviders = nullptr;
    QListWidget* lbArtistProviders = nullptr;
    QLineEdit* edLrclibURL = nullptr;
    QLineEdit* edMusicBrainzURL = nullptr;
    QLineEdit* edCoverArtURL = nullptr;
    QLineEdit* edWikipediaURL = nullptr;
    QLineEdit* edSimilarArtistsURL = nullptr;
    QSpinBox* seCacheMB = nullptr;
    QCheckBox* cbSaveLyrics = nullptr;

    // The caption a provider's row shows.
    static QString ProviderCaption(const std::string& name);

  private:
    QWidget* ProviderBox(const QString& title, QListWidget*& list);
    void Store();
    static void Fill(QListWidget* list, const std::vector<TProviderSetting>& providers);
    static std::vector<TProviderSetting> Read(const QListWidget* list);
    bool FLoading = false;
};
