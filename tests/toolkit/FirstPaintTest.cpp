// Work held back until a window's first paint: when it runs, that it runs once, and that a
// window that never paints or a context that goes does not leave it hanging or dangling.
#include "toolkit/UFirstPaint.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace tk;

namespace {

// Notes at the window's first paint how often the action had run by then.
class PaintProbe : public QObject {
  public:
    PaintProbe(QWidget* w, const int& runs) : FRuns(runs) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && RunsAtFirstPaint < 0) RunsAtFirstPaint = FRuns;
        return QObject::eventFilter(o, e);
    }
    int RunsAtFirstPaint = -1; // -1: no paint
  private:
    const int& FRuns;
};

// Stands for a system that never exposes the window: its paints never arrive.
class PaintEater : public QObject {
  public:
    bool eventFilter(QObject* o, QEvent* e) override {
        return e->type() == QEvent::Paint || QObject::eventFilter(o, e);
    }
};

TEST(FirstPaintWatch, RunsOnceAfterTheFirstPaintOrWhenThereIsNoPaintToWaitFor) {
    enum TSetup { Shown, NeverShown, ShownButNeverExposed, RunNowBeforeThePaint };
    struct Case {
        const char* name;
        TSetup setup;
        int runsAtFirstPaint; // -1: no paint arrives
    } cases[] = {
        {"shown before the event loop runs: after the paint", Shown, 0},
        {"never shown: on the loop's first turn", NeverShown, 1},
        {"shown but never exposed: at the limit", ShownButNeverExposed, -1},
        {"asked for at once: before the paint, and not again", RunNowBeforeThePaint, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(100, 60);
        QObject context;
        int runs = 0;
        PaintProbe probe(&window, runs);
        // A limit the wait below cannot reach, unless the limit is what is tested.
        const int limitMs = c.setup == ShownButNeverExposed ? 300 : 60000;
        auto* watch = new TFirstPaintWatch(
            &window, &context, [&] { ++runs; }, limitMs);
        PaintEater eater;
        if (c.setup == ShownButNeverExposed) window.installEventFilter(&eater); // seen before the watch
        if (c.setup != NeverShown) window.show();
        if (c.setup == RunNowBeforeThePaint) {
            watch->RunNow();
            EXPECT_EQ(runs, 1);
        }
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
        if (c.setup == ShownButNeverExposed) {
            EXPECT_GE(clock.elapsed(), 250) << "before its limit";
        }
        // A later paint does not run it again.
        window.show();
        window.update();
        QTest::qWait(400);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(probe.RunsAtFirstPaint, c.runsAtFirstPaint);
    }
}

TEST(FirstPaintWatch, NeverRunsOnceItsContextIsGone) {
    QWidget window;
    window.resize(100, 60);
    int runs = 0;
    auto context = std::make_unique<QObject>();
    QPointer<TFirstPaintWatch> watch = new TFirstPaintWatch(
        &window, context.get(), [&] { ++runs; }, 100);
    window.show();
    context.reset();
    EXPECT_TRUE(watch.isNull()) << "the watch goes with its context";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    EXPECT_EQ(runs, 0);
}

} // namespace
