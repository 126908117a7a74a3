// The skinned controls: the track bar's event order, toggle and shaped image
// buttons, the list view's sort and selection rules, skin.ini loading.
#include "../common/QtTestMain.h"
#include "../common/TempDir.h"
#include "toolkit/UImageButton.h"
#include "toolkit/UListView.h"
#include "toolkit/USkinData.h"
#include "toolkit/UStatusBar.h"
#include "toolkit/UTrackBar.h"

#include <QHeaderView>
#include <QTest>

#include <string>
#include <vector>

using namespace tk;

namespace {

struct TrackBarLog {
    std::vector<std::string> events;
    explicit TrackBarLog(TTrackBar& t) {
        t.OnStartDrag = [this] { events.push_back("start-drag"); };
        t.OnChange = [this, &t] { events.push_back("change " + std::to_string(t.Value())); };
        t.OnLastChange = [this] { events.push_back("last-change"); };
        t.OnMouseUp = [this] { events.push_back("mouse-up"); };
    }
};

TEST(TrackBar, ClickOnTrackRaisesMouseUpThenMovesTheValue) {
    TTrackBar t;
    t.SetRange(0, 1000);
    t.resize(410, 14); // thumb 10: 400 pixels of travel
    TrackBarLog log(t);
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(205, 7)); // the middle of the travel
    EXPECT_EQ(log.events, (std::vector<std::string>{"mouse-up", "change 500"}));
}

TEST(TrackBar, DragDeliversStartChangesMouseUpAndLastChangeInThatOrder) {
    TTrackBar t;
    t.SetRange(0, 1000);
    t.resize(410, 14);
    QPoint thumb = t.ThumbRect().center();
    TrackBarLog log(t);
    QTest::mousePress(&t, Qt::LeftButton, {}, thumb);
    QMouseEvent move(QEvent::MouseMove, QPointF(thumb + QPoint(100, 0)),
                     QPointF(t.mapToGlobal(thumb + QPoint(100, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&t, &move);
    QTest::mouseRelease(&t, Qt::LeftButton, {}, thumb + QPoint(100, 0));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start-drag", "change 250", "mouse-up", "last-change"}));
}

TEST(TrackBar, ReleaseOutsideTheControlRaisesNoMouseUp) {
    TTrackBar t;
    t.SetRange(0, 100);
    t.resize(110, 14);
    TrackBarLog log(t);
    QTest::mousePress(&t, Qt::LeftButton, {}, t.ThumbRect().center());
    QTest::mouseRelease(&t, Qt::LeftButton, {}, QPoint(50, 200));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start-drag", "last-change"}));
}

TEST(TrackBar, ProgramChangesRaiseOnlyChangeAndOnlyWhenTheValueMoves) {
    TTrackBar t;
    t.SetRange(0, 1000);
    TrackBarLog log(t);
    t.SetValue(10);
    t.SetValue(10);
    t.SetValue(5000); // clamped
    EXPECT_EQ(log.events, (std::vector<std::string>{"change 10", "change 1000"}));
}

TEST(Slider, StandsUprightWithTheMaximumAtTheTop) {
    TSlider s;
    s.SetRange(0, 255);
    s.resize(18, 90);
    EXPECT_EQ(s.ValueAt(QPoint(9, 0)), 255);
    EXPECT_EQ(s.ValueAt(QPoint(9, 89)), 0);
}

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
    b.SetDown(true);
    EXPECT_TRUE(seen.empty());
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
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
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(15, 10));
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b.mask().contains(QPoint(5, 10)));
    EXPECT_FALSE(b.mask().contains(QPoint(15, 10)));
}

TListItem row(const std::string& caption, const std::string& artist = "") {
    TListItem i;
    i.Caption = caption;
    i.SubItems = {artist};
    return i;
}

std::vector<std::string> captions(const TListView& v) {
    std::vector<std::string> out;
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
    v.OnCompare = [](const TListItem& x, const TListItem& y) { return x.Caption > y.Caption ? 1 : 0; };
    v.AlphaSort();
    EXPECT_EQ(captions(v),
              (std::vector<std::string>{"B", "a", "a", "a", "b", "c"})); // ordinal: upper case first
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
    EXPECT_EQ(v.SelectedIndex(), 3);
    EXPECT_EQ(v.Item(3).Caption, "d");
    v.SwapItems(3, 0);
    EXPECT_EQ(v.SelectedIndex(), 3);
    EXPECT_EQ(v.Item(3).Caption, "a");
}

TEST(ListView, ColumnsShowTheirOwnFieldAndHeaderClicksReportTheColumn) {
    TListView v;
    v.AddColumn("Title", 100, 0);
    v.AddColumn("Album", 80, 2); // Artist hidden: the column still shows the album
    TListItem i = row("Song", "Artist");
    i.SubItems.push_back("Album");
    v.AddItem(i);
    EXPECT_EQ(v.model()->data(v.model()->index(0, 1)).toString(), "Album");
    int clicked = -1;
    v.OnColumnClick = [&](int c) { clicked = c; };
    emit v.header()->sectionClicked(1);
    EXPECT_EQ(clicked, 1);
}

TEST(SkinData, ReadsColoursInBGROrderAndKeepsDefaultsForMissingKeys) {
    TempDir dir;
    dir.write("skin.ini", "[Form]\r\nColor=255\r\nCaptionHeight=24\r\n[List]\r\nSelColor=0x00FF0000\r\n");
    TSkinColors defaults;
    SkinData().LoadFromFile(dir / "skin.ini");
    EXPECT_EQ(SkinData().Colors().FormColor, QColor(255, 0, 0));
    EXPECT_EQ(SkinData().Colors().ListSelColor, QColor(0, 0, 255));
    EXPECT_EQ(SkinData().Colors().CaptionHeight, 24);
    EXPECT_EQ(SkinData().Colors().ThumbColor, defaults.ThumbColor);
    SkinData().LoadFromFile(dir / "missing.ini");
    EXPECT_EQ(SkinData().Colors().FormColor, defaults.FormColor);
}

TEST(StatusBar, TheFillPanelTakesTheRestWhateverBoundsItWasGiven) {
    TStatusBar bar;
    bar.resize(300, TStatusBar::DefaultHeight);
    TStatusPanel* pos = bar.AddPanel(TStatusPanel::alLeft, 76);
    TStatusPanel* info = bar.AddPanel(TStatusPanel::alClient, 0);
    info->setGeometry(5, 5, 10, 10);
    bar.Realign();
    EXPECT_EQ(pos->geometry(), QRect(1, 1, 76, 19));
    EXPECT_EQ(info->geometry(), QRect(78, 1, 221, 19));
}

} // namespace

int main(int argc, char** argv) {
    return RunQtGTests(argc, argv);
}
