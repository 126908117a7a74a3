#pragma once
// The play-list window "Quelora - PlayList": the whole library's play list as a
// sortable table. Its selected row is the current song; it carries the stepping
// rules (next, previous, repeat one, shuffle) and follows library changes.
//
// Threading: GUI thread only; library changes arrive there through AudioEvents.
#include "playback/UPlayNavigator.h"
#include "toolkit/UListView.h"
#include "toolkit/USkinForm.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TAudio;
class TPlayList;
class TPlayListAudio;
class TPlayListSearch;
namespace tk {
class TPageControl;
}

// What the play-list window asks of the main window (which lives in a layer above it).
struct TPlayListHost {
    std::function<void(const TAudio& song)> ShowCurrentSong;
    std::function<void()> PlaySelected;
    // The player's keys (Space, seeking, previous and next); true when the key was taken.
    std::function<bool(int key, Qt::KeyboardModifiers mods)> PlayerKey;
};

class TfrmPlayList : public tk::TSkinForm {
    Q_OBJECT
  public:
    static constexpr const char* Caption = "Quelora - PlayList";
    // Row texts: the caption is the display title, then these sub-items.
    enum TSubItem { siArtist = 0, siAlbum = 1, siLength = 2, siFileName = 3 };

    // FormCreate: registers for library changes, builds the columns, loads the play
    // list, selects the remembered row, shows it in the main window, plays when AutoPlay.
    explicit TfrmPlayList(TPlayListHost host, QWidget* mainWindow = nullptr);
    // FormDestroy: frees the play list.
    ~TfrmPlayList() override;

    // The selected song, or null; stores the selected index in Config.LastAudio.
    TPlayListAudio* SelectedAudio();
    int SelectedIndex() const;
    int LastIndex() const;
    void PlayNext();
    void PlayPrev();
    void SetShuffle(bool on);
    bool Shuffle() const { return FNav.Shuffle(); }
    bool RepeatOne() const { return FNav.RepeatOne; }
    void SetRepeatOne(bool on) { FNav.RepeatOne = on; }
    // Tests fix the shuffle's random numbers here.
    TPlayNavigator& Navigator() { return FNav; }
    // The selected song as the controller sees it.
    TAudio* SelectedSong();

    // The AudioEvents handler: 0 added, 1 removed, 2 changed.
    void OnLibraryChange(int32_t ID, uint8_t kind);
    void lvAllListColumnClick(int column);
    int lvAllListCompare(const tk::TListItem& a, const tk::TListItem& b) const;
    void lvAllListDblClick();

    TPlayList& PlayList() { return *FPlayList; }
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }
    // Row texts of a song, as FillRow writes them.
    static tk::TListItem MakeRow(TPlayListAudio* song);
    int FindRowById(int32_t ID) const;

    // Asks, then removes the selected songs from the library (never from the disk).
    void DeleteSelected();
    static constexpr const char* DeleteQuestion = "Remove %1 from the library? The files stay on the disk.";

    tk::TPageControl* pcList = nullptr;
    tk::TListView* lvAllList = nullptr;
    TPlayListSearch* edSearch = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void BuildColumns();
    // Column widths and order into the settings.
    void SaveColumns() const;
    void FillRow(int row, TPlayListAudio* song);
    void SelectAndPlay(int row);
    bool HandleKey(QKeyEvent* k);

    TPlayListHost FHost;
    QPointer<QWidget> FMainWindow;
    std::unique_ptr<TPlayList> FPlayList;
    tk::TListView* FListView = nullptr;
    int FSortColumn = -1; // none
    bool FSortAscending = true;
    TPlayNavigator FNav; // repeat-one, shuffle and the stepping rules
    bool FSnapping = false;
    // Library changes may still be announced while the window goes away.
    std::shared_ptr<TfrmPlayList*> FSelfRef;
};

// The play-list window of the program, set when it is being created.
extern TfrmPlayList* frmPlayList;
