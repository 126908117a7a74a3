// The skinned controls: the track bar's event order, toggle and shaped image
// buttons, the list view's sort and selection rules, skin.ini loading.
#include "../common/QtTestMain.h"
#include "../common/TempDir.h"
#include "toolkit/UImageButton.h"
#include "toolkit/UListView.h"
#include "toolkit/USkinData.h"
#include "toolkit/USkinForm.h"
#include "toolkit/UStatusBar.h"
#include "toolkit/UTrackBar.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

using namespace tk;

namespace {

struct TrackBarLog {
    std::vector<std::string> events;
    explicit TrackBarLog(TTrackBar& t) {
        t.OnStartDrag = [this] { events.emplace_back("start-drag"); };
        // Value() is read when the handler runs, so the entry carries the value after the change,
        // e.g. "change 500".
        t.OnChange = [this, &t] { events.push_back("change " + std::to_string(t.Value())); };
        t.OnLastChange = [this] { events.emplace_back("last-change"); };
        t.OnMouseUp = [this] { events.emplace_back("mouse-up"); };
    }
};

TEST(TrackBar, ClickOnTrackRaisesMouseUpThenMovesTheValue) {
    TTrackBar t;
    t.SetRange(0, 1000);
    // Travel is 410 minus the 10-pixel thumb, so 400 pixels. A click at x=205 sits 200 pixels past
    // the half-thumb start, which is half the travel, so 500 of 0..1000.
    t.resize(410, 14); // thumb 10: 400 pixels of travel
    TrackBarLog log(t);
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(205, 7)); // the middle of the travel
    // A click on the track gives mouse-up before the value moves. No start-drag or last-change
    // follows, because no drag began.
    EXPECT_EQ(log.events, (std::vector<std::string>{"mouse-up", "change 500"}));
}

TEST(TrackBar, DragDeliversStartChangesMouseUpAndLastChangeInThatOrder) {
    TTrackBar t;
    t.SetRange(0, 1000);
    t.resize(410, 14);
    // The thumb's centre is taken before the log is made, so the press lands on the thumb and
    // starts a drag rather than a track click.
    QPoint thumb = t.ThumbRect().center();
    TrackBarLog log(t);
    QTest::mousePress(&t, Qt::LeftButton, {}, thumb);
    // The move is built by hand so that its buttons state still holds the left button, which is
    // what makes the bar treat it as dragging.
    QMouseEvent move(QEvent::MouseMove, QPointF(thumb + QPoint(100, 0)),
                     QPointF(t.mapToGlobal(thumb + QPoint(100, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&t, &move);
    QTest::mouseRelease(&t, Qt::LeftButton, {}, thumb + QPoint(100, 0));
    // 100 pixels of the 400-pixel travel is a quarter of 1000, hence "change 250". Mouse-up
    // precedes last-change.
    EXPECT_EQ(log.events, (std::vector<std::string>{"start-drag", "change 250", "mouse-up", "last-change"}));
}

TEST(TrackBar, ReleaseOutsideTheControlRaisesNoMouseUp) {
    TTrackBar t;
    t.SetRange(0, 100);
    t.resize(110, 14);
    TrackBarLog log(t);
    QTest::mousePress(&t, Qt::LeftButton, {}, t.ThumbRect().center());
    // y=200 is far below the 14-pixel-high control, so no mouse-up. The drag still ends with
    // last-change, and with no move there is no change entry.
    QTest::mouseRelease(&t, Qt::LeftButton, {}, QPoint(50, 200));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start-drag", "last-change"}));
}

TEST(TrackBar, ProgramChangesRaiseOnlyChangeAndOnlyWhenTheValueMoves) {
    TTrackBar t;
    t.SetRange(0, 1000);
    TrackBarLog log(t);
    t.SetValue(10);
    // The same value again raises nothing.
    t.SetValue(10);
    t.SetValue(5000); // clamped
    EXPECT_EQ(log.events, (std::vector<std::string>{"change 10", "change 1000"}));
}

TEST(Slider, StandsUprightWithTheMaximumAtTheTop) {
    TSlider s;
    s.SetRange(0, 255);
    s.resize(18, 90);
    // The top pixel row maps to the maximum and the bottom one (89 of 90) to the minimum.
    EXPECT_EQ(s.ValueAt(QPoint(9, 0)), 255);
    EXPECT_EQ(s.ValueAt(QPoint(9, 89)), 0);
}

// Returns a w by h RGB32 image of one colour, 20 by 20 unless told.
QImage solid(QColor c, int w = 20, int h = 20) {
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

TEST(ImageButton, ToggleFlipsBeforeOnClickAndSetDownDoesNotClick) {
    TImageButton b;
    b.resize(20, 20);
    b.SetToggle(true);
    std::vector<bool> seen;
    b.OnClick = [&] { seen.push_back(b.Down()); };
    // SetDown changes the state without OnClick.
    b.SetDown(true);
    EXPECT_TRUE(seen.empty());
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    // The first click flips down from true to false before OnClick reads it, and the second flips
    // it back, so the handler sees false then true.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(ImageButton, ShowsTheImageOfItsStateAndTakesClicksOnlyInsideItsMask) {
    TImageButton b;
    b.resize(20, 20);
    b.SetImages(solid(Qt::red), solid(Qt::green), solid(Qt::blue));
    QImage mask = solid(Qt::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            mask.setPixel(x, y, qRgb(0, 0, 0)); // left half is the button
    b.SetMask(mask);
    int clicks = 0;
    b.OnClick = [&] { ++clicks; };
    EXPECT_EQ(b.CurrentImage().pixelColor(0, 0), QColor(Qt::red));
    b.SetDown(true);
    EXPECT_EQ(b.CurrentImage().pixelColor(0, 0), QColor(Qt::blue));
    b.SetDown(false);
    // x=15 lies in the white half, outside the button's shape, so no click. x=5 is inside and
    // counts once.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(15, 10));
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(clicks, 1);
    // The shape also reaches the widget's own mask region, not only click testing.
    EXPECT_TRUE(b.mask().contains(QPoint(5, 10)));
    EXPECT_FALSE(b.mask().contains(QPoint(15, 10)));
}

// Always gives exactly one sub item, so SubItems[0] exists even with no artist.
TListItem row(const std::string& caption, const std::string& artist = "") {
    TListItem i;
    i.Caption = caption;
    i.SubItems = {artist};
    return i;
}

std::vector<std::string> captions(const TListView& v) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(v.Count()));
    for (int i = 0; i < v.Count(); ++i)
        out.push_back(v.Item(i).Caption);
    return out;
}

TEST(ListView, OneOrZeroComparisonSortsCompletelyAndKeepsEqualRowsForAscending) {
    TListView v;
    v.AddColumn("Title", 100, 0);
    for (auto [c, a] : std::vector<std::pair<std::string, std::string>>{
             {"b", "1"}, {"a", "1"}, {"c", "1"}, {"a", "2"}, {"B", "1"}, {"a", "3"}})
        v.AddItem(row(c, a));
    // The rule answers 1 for greater and 0 otherwise, never -1, yet the sort must still reach a
    // full order.
    v.OnCompare = [](const TListItem& x, const TListItem& y) { return x.Caption > y.Caption ? 1 : 0; };
    v.AlphaSort();
    // Ordinal order puts "B" before "a", since upper-case letters have lower codes.
    EXPECT_EQ(captions(v),
              (std::vector<std::string>{"B", "a", "a", "a", "b", "c"})); // ordinal: upper case first
    // The three "a" rows keep their insertion order (artists 1, 2, 3) under the ascending rule.
    EXPECT_EQ(v.Item(1).SubItems[0] + v.Item(2).SubItems[0] + v.Item(3).SubItems[0], "123");
    // The descending rule answers 1 for equal texts too, so equal rows swap.
    v.OnCompare = [](const TListItem& x, const TListItem& y) { return x.Caption <= y.Caption ? 1 : 0; };
    v.AlphaSort();
    EXPECT_EQ(captions(v), (std::vector<std::string>{"c", "b", "a", "a", "a", "B"}));
}

TEST(ListView, SelectionFollowsItsRowWhenSortedAndStaysByPositionWhenSwapped) {
    TListView v;
    v.AddColumn("Title", 100, 0);
    for (const char* c : {"d", "c", "b", "a"})
        v.AddItem(row(c));
    v.SetSelectedIndex(0); // "d"
    v.OnCompare = [](const TListItem& x, const TListItem& y) { return x.Caption > y.Caption ? 1 : 0; };
    v.AlphaSort();
    // The selection follows "d" from row 0 to row 3 through the sort.
    EXPECT_EQ(v.SelectedIndex(), 3);
    EXPECT_EQ(v.Item(3).Caption, "d");
    v.SwapItems(3, 0);
    // SwapItems moves rows but leaves the selection on index 3, which now holds "a".
    EXPECT_EQ(v.SelectedIndex(), 3);
    EXPECT_EQ(v.Item(3).Caption, "a");
}

TEST(ListView, ColumnsShowTheirOwnFieldAndHeaderClicksReportTheColumn) {
    TListView v;
    v.AddColumn("Title", 100, 0);
    v.AddColumn("Album", 80, 2); // Artist hidden: the column still shows the album
    TListItem i = row("Song", "Artist");
    i.SubItems.emplace_back("Album");
    v.AddItem(i);
    // The third AddColumn argument picks the field: 0 is the caption, and 2 here gives the second
    // sub item, "Album".
    EXPECT_EQ(v.model()->data(v.model()->index(0, 1)).toString(), "Album");
    int clicked = -1;
    v.OnColumnClick = [&](int c) { clicked = c; };
    // Emitting the header's signal directly reaches OnColumnClick with the section number.
    emit v.header()->sectionClicked(1);
    EXPECT_EQ(clicked, 1);
}

TEST(SkinData, ReadsColoursInBGROrderAndKeepsDefaultsForMissingKeys) {
    TempDir dir;
    // CRLF line ends are read. 255 puts its byte in the low position, which reads as red;
    // 0x00FF0000 puts it in the third byte, which reads as blue. Hex is accepted.
    dir.write("skin.ini", "[Form]\r\nColor=255\r\nCaptionHeight=24\r\n[List]\r\nSelColor=0x00FF0000\r\n");
    TSkinColors defaults;
    SkinData().LoadFromFile(dir / "skin.ini");
    EXPECT_EQ(SkinData().Colors().FormColor, QColor(255, 0, 0));
    EXPECT_EQ(SkinData().Colors().ListSelColor, QColor(0, 0, 255));
    EXPECT_EQ(SkinData().Colors().CaptionHeight, 24);
    EXPECT_EQ(SkinData().Colors().ThumbColor, defaults.ThumbColor);
    // SkinData() is shared. Loading a file that does not exist brings the defaults back, so later
    // tests are not left with this skin.
    SkinData().LoadFromFile(dir / "missing.ini");
    EXPECT_EQ(SkinData().Colors().FormColor, defaults.FormColor);
}

TEST(StatusBar, TheFillPanelTakesTheRestWhateverBoundsItWasGiven) {
    TStatusBar bar;
    bar.resize(300, TStatusBar::DefaultHeight);
    TStatusPanel* pos = bar.AddPanel(TStatusPanel::alLeft, 76);
    TStatusPanel* info = bar.AddPanel(TStatusPanel::alClient, 0);
    // The bounds set here are overwritten by Realign.
    info->setGeometry(5, 5, 10, 10);
    bar.Realign();
    EXPECT_EQ(pos->geometry(), QRect(1, 1, 76, 19));
    // The left panel takes x 1..76. The fill panel starts at 78 after a 1-pixel gap and runs to
    // 299, leaving 1 pixel of border: 300 - 78 - 1 = 221.
    EXPECT_EQ(info->geometry(), QRect(78, 1, 221, 19));
}

} // namespace

TEST(ListView, OwnsItsModelSoNothingOutlivesTheView) {
    auto* view = new tk::TListView;
    // QPointer turns null when its object is destroyed, which shows whether deleting the view took
    // the model with it.
    QPointer<QAbstractItemModel> model = view->model();
    ASSERT_FALSE(model.isNull());
    delete view;
    EXPECT_TRUE(model.isNull());
}

TEST(ListView, RowsAreTallEnoughForCJKWhateverTheFirstRowHolds) {
    tk::TListView view;
    view.AddColumn("Title", 200, 0);
    view.AddItem(tk::TListItem{"plain latin", {}, nullptr});
    view.AddItem(
        tk::TListItem{"\xE5\xA4\x9C\xE6\x9B\xB2 \xE5\x91\xA8\xE6\x9D\xB0\xE4\xBC\xA6", {}, nullptr}); // CJK
    view.resize(300, 200);
    view.show();
    // Lets the show and layout happen before rows are measured.
    QApplication::processEvents();
    const QFontMetrics fm(view.font());
    const int cjk = fm.boundingRect(QString::fromUtf8("\xE5\xA4\x9C\xE6\x9B\xB2\xE5\x91\xA8")).height();
    EXPECT_GE(view.visualRect(view.model()->index(1, 0)).height(), cjk);
    // Both rows must share the CJK-capable height, even though the first row holds only Latin
    // text.
    EXPECT_EQ(view.visualRect(view.model()->index(0, 0)).height(),
              view.visualRect(view.model()->index(1, 0)).height());
}

namespace {
// Records the moves a form hands to the window manager instead of making them.
class TRecordingForm : public tk::TSkinForm {
  public:
    // Counts each move the form handed over and the manager accepted.
    int SystemMoves = 0;
    bool Refuse = false; // as offscreen: the form then follows the pointer itself

  protected:
    // Returning false tells the form the manager would not take the move, leaving it to follow the
    // pointer.
    bool BeginSystemMove() override {
        if (Refuse) return false;
        ++SystemMoves;
        return true;
    }
};

// Sends synchronously. The event's button is LeftButton for press and release and NoButton for a
// move, and `buttons` is the held state.
void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const QPoint global = w->mapToGlobal(local);
    QMouseEvent e(type, QPointF(local), QPointF(global),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(SkinForm, AMoveStartsOnlyWhenThePointerMovesWithTheButtonHeld) {
    struct Case {
        const char* name;
        int dx;          // pointer travel while the button is held
        bool refuse;     // the window manager refuses the move
        int systemMoves; // moves handed to the window manager
        int moved;       // pixels the form moved by itself
    };
    const Case cases[] = {
        {"short click", 0, false, 0, 0},
        {"jitter under the drag distance", 1, false, 0, 0},
        {"drag", 30, false, 1, 0},
        {"drag, manager refuses", 30, true, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingForm form;
        form.Refuse = c.refuse;
        form.SetClientSize(200, 100);
        form.move(100, 100);
        form.show();
        const QPoint start = form.pos();
        QWidget* client = form.Client();
        const QPoint p(50, 50);
        SendMouse(client, QEvent::MouseButtonPress, p, Qt::LeftButton);
        // With dx 0 no move is sent, so the click is a press and release at one point.
        if (c.dx) SendMouse(client, QEvent::MouseMove, p + QPoint(c.dx, 0), Qt::LeftButton);
        SendMouse(client, QEvent::MouseButtonRelease, p + QPoint(c.dx, 0), Qt::NoButton);
        // After the release the pointer wanders: nothing may follow it.
        SendMouse(client, QEvent::MouseMove, p + QPoint(c.dx + 40, 20), Qt::NoButton);
        EXPECT_EQ(form.SystemMoves, c.systemMoves);
        // The wandering move after release adds 40 across and 20 down. Only dx may show up, and
        // only when the form moved itself.
        EXPECT_EQ(form.pos() - start, QPoint(c.moved, 0));
    }
}

TEST(SkinForm, TooltipsOfItsControlsShowTheirTextOnAnOpaqueBox) {
    TempDir dir;
    // 2236962 is 0x222222 and 15658734 is 0xEEEEEE. Their bytes are equal, so the blue/red order
    // does not matter here.
    dir.write("skin.ini", "[Menu]\nColor=2236962\nFontColor=15658734\n"); // dark box, light text
    tk::SkinData().LoadFromFile(dir / "skin.ini");
    tk::TSkinForm form;
    form.SetClientSize(200, 100);
    auto* button = new tk::TImageButton(form.Client());
    button->setGeometry(10, 10, 40, 40);
    button->setToolTip("Play/Pause");
    form.show();
    // The tooltip help event is sent straight to the button rather than waiting for the pointer to
    // hover.
    QHelpEvent help(QEvent::ToolTip, QPoint(20, 20), button->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(button, &help);
    QWidget* tip = nullptr;
    // QTipLabel is the class name of Qt's tooltip window. The wait polls until one is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        return tip != nullptr;
    }));
    const QImage img = tip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The pixel is taken 3 pixels in from the right edge at mid height. Alpha 255 there means the
    // box is opaque.
    const QColor back = img.pixelColor(img.width() - 3, img.height() / 2);
    EXPECT_EQ(back.alpha(), 255);
    // Alpha is masked off so only the colour is compared with the skin's 0x222222.
    EXPECT_EQ(back.rgb() & 0xFFFFFF, QColor(0x22, 0x22, 0x22).rgb() & 0xFFFFFF);
    int light = 0; // text pixels
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            light += qGray(img.pixel(x, y)) > 160;
    EXPECT_GT(light, 20);
    // Reset restores the shared skin so later tests start from defaults.
    tk::SkinData().Reset();
}

int main(int argc, char** argv) {
    return RunQtGTests(argc, argv);
}
