#pragma once
// The play-list window "Quelora - PlayList": the whole library's play list as a
// sortable table. Its selected row is the current song; it carries the stepping
// rules (next, previous, repeat one, shuffle) and follows library changes.
//
// The list fills after the window is made: the remembered song is read by itself at
// once (so the main window shows it, and AutoPlay plays it, without the rest), then,
// once the main window has painted (or this window is shown), the loader thread hands
// the rows over in batches. Until the last batch, what needs the
// whole list waits for it: shuffle, sorting and library changes run when loading ends,
// in the order they came; Next and Previous run at once when their row is already
// there, and otherwise then.
//
// The list view shows the play list's entries directly (owner data): row k is entry k
// of PlayList(), and RowText formats a cell when it is drawn.
//
// Threading: GUI thread only; library changes arrive there through AudioEvents and
// the loader's batches through the GUI-thread hand-off.
#include "playback/UPlayNavigator.h"
#include "toolkit/UListView.h"
#include "toolkit/USkinForm.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAudio;
class TPlayList;
class TPlayListAudio;
struct TPlayListBatch;
struct TPlayListRow;
class TPlayListLoader;
class TPlayListSearch;
namespace tk {
class TFirstPaintWatch;
class TPageControl;
} // namespace tk

// What the play-list window asks of the main window (which lives in a layer above it).
struct TPlayListHost {
    std::function<void(const TAudio& song)> ShowCurrentSong;
    std::function<void()> PlaySelected;
    // The whole list is there (the main window's position text can count it).
    std::function<void()> ListLoaded;
    // Nothing is left to show: the song that ended was removed and no row remains.
    std::function<void()> ClearCurrentSong;
    // The player's keys (Space, seeking, previous and next); true when the key was taken.
    std::function<bool(int key, Qt::KeyboardModifiers mods)> PlayerKey;
};

class TfrmPlayList : public tk::TSkinForm {
    Q_OBJECT
  public:
    static constexpr const char* Caption = "Quelora - PlayList";
    // Row texts: the caption is the display title, then these sub-items.
    enum TSubItem { siArtist = 0, siAlbum = 1, siLength = 2, siFileName = 3 };

    // FormCreate: registers for library changes, builds the columns, reads the remembered
    // song and shows it in the main window (plays it when AutoPlay), and starts loading
    // the list; the remembered row is selected once it is there.
    explicit TfrmPlayList(TPlayListHost host, QWidget* mainWindow = nullptr);
    // FormDestroy: frees the play list.
    ~TfrmPlayList() override;

    // The selected song, or null; stores the selected index in Config.LastAudio. While the
    // remembered row is not loaded yet, the remembered song (LastAudio stays).
    TPlayListAudio* SelectedAudio();
    // The selected row (the remembered row while it is not loaded yet); -1 when none.
    int SelectedIndex() const;
    // Rows - 1 (of the rows loaded so far while loading).
    int LastIndex() const;
    bool Loading() const { return FLoading; }
    // While loading: keeps `action` to run when loading ends (after the library changes that
    // came meanwhile) and returns true; otherwise false, and the caller runs it now.
    bool Defer(std::function<void()> action);
    // The reading thread was started (it waits for the main window's first paint).
    bool ReadingStarted() const;
    // A remembered row nearer the top than this is read before the window is shown.
    static constexpr int StartRowReadHere = 1000;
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
    // Compares two rows by the sort column's text (prepared by the sort).
    int lvAllListCompare(int a, int b) const;
    void lvAllListDblClick();

    TPlayList& PlayList() { return *FPlayList; }
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }
    // The text of a row's field: 0 display title, 1 artist, 2 album, 3 length, 4 file (native).
    std::string RowText(int row, int field) const;
    int FindRowById(int32_t ID) const;

    // Asks, then removes the selected songs from the library (never from the disk).
    void DeleteSelected();
    static constexpr const char* DeleteQuestion = "Remove %1 from the library? The files stay on the disk.";

    tk::TPageControl* pcList = nullptr;
    tk::TListView* lvAllList = nullptr;
    TPlayListSearch* edSearch = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void BuildColumns();
    void SelectAndPlay(int row);
    // The first row shown by the search at or after `row` (-1: none).
    int VisibleRowFrom(int row) const;
    void StartLoading();
    void OnStartRow(const TPlayListRow& row, int index);
    void OnBatch(TPlayListBatch&& batch);
    void OnLoaded();
    // Selects the remembered row now that it is there (unless a row was chosen meanwhile).
    void ApplyStart(int row);
    void ShowStartSong();
    void SortRows(bool byClick);
    void PrepareSortKeys();
    // Column widths and order into the settings.
    void SaveColumns() const;
    bool HandleKey(QKeyEvent* k);

    TPlayListHost FHost;
    QPointer<QWidget> FMainWindow;
    std::unique_ptr<TPlayList> FPlayList;
    tk::TListView* FListView = nullptr;
    int FSortColumn = -1; // none
    bool FSortAscending = true;
    TPlayNavigator FNav; // repeat-one, shuffle and the stepping rules
    bool FSnapping = false;
    std::unique_ptr<TPlayListLoader> FLoader;
    QPointer<tk::TFirstPaintWatch> FLoaderStart; // until the loader starts after the main window's paint
    bool FLoading = false;
    bool FStartPending = false; // the remembered row is not selected yet
    int FStartIndex = -1;       // where the remembered song was read from (-1: not read)
    std::unique_ptr<TPlayListAudio> FStartSong;
    bool FAutoPlayPending = false;
    std::vector<std::function<void()>> FDeferred;
    std::vector<std::string> FSortKeys; // the sort column's texts during a sort
    int FRemovedAt = -1;                // where the selected row was until a library change removed it
    // Library changes may still be announced while the window goes away.
    std::shared_ptr<TfrmPlayList*> FSelfRef;
};

// The play-list window of the program, set when it is being created.
extern TfrmPlayList* frmPlayList;
