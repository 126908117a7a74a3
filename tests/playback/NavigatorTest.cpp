// The play list's navigation rules without a window.
#include "playback/UPlayNavigator.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(Navigator, NextAndPrevious) {
    // Without repeat, next and previous wrap at the ends, and -1 acts as a start (next 0, previous
    // the last row). RepeatOne keeps a valid index in place but gives -1 for -1. An empty list
    // gives -1 in every case shown.
    struct Case {
        int Index, Count;
        bool Repeat;
        int Next, Prev;
    } cases[] = {
        {0, 5, false, 1, 4},   {4, 5, false, 0, 3}, {-1, 5, false, 0, 4},  {2, 5, true, 2, 2},
        {-1, 5, true, -1, -1}, {0, 1, false, 0, 0}, {0, 0, false, -1, -1}, {-1, 0, true, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.Index) + " of " + std::to_string(c.Count) +
                     (c.Repeat ? " repeat" : ""));
        TPlayNavigator n;
        n.RepeatOne = c.Repeat;
        EXPECT_EQ(n.NextIndex(c.Index, c.Count), c.Next);
        EXPECT_EQ(n.PrevIndex(c.Index, c.Count), c.Prev);
    }
}

TEST(Navigator, StartRow) {
    // An empty list has no start row. An index at or past the end, or a negative one, falls back
    // to row 0.
    EXPECT_EQ(TPlayNavigator::StartIndex(0, 0), -1);
    EXPECT_EQ(TPlayNavigator::StartIndex(5, 3), 3);
    EXPECT_EQ(TPlayNavigator::StartIndex(5, 5), 0);
    EXPECT_EQ(TPlayNavigator::StartIndex(5, -1), 0);
}

TEST(Navigator, ShuffleTouchesOnlyTheFirstQuarter) {
    for (int count : {0, 1, 3, 4, 8, 9, 100}) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::vector<int> rows(static_cast<size_t>(count));
        std::iota(rows.begin(), rows.end(), 0);
        std::vector<std::pair<int, int>> swaps;
        std::vector<int> ranges;
        TPlayNavigator n;
        // The random source always returns its upper bound, so every exchange partner is
        // predictable.
        n.SetRandom([&](int max) {
            ranges.push_back(max);
            return max; // the far end of the range
        });
        n.SetShuffle(true, count, [&](int k, int j) {
            swaps.emplace_back(k, j);
            std::swap(rows[static_cast<size_t>(k)], rows[static_cast<size_t>(j)]);
        });
        EXPECT_TRUE(n.Shuffle());
        // Q = count / 4 rows are exchanged, so lists of fewer than four rows get no exchange at
        // all.
        const int q = count / 4;
        if (count < 4) {
            EXPECT_TRUE(swaps.empty());
            continue;
        }
        // For count 9, Q is 2: rows 0 and 1 each swap with row 8, and the random source is asked
        // for values up to 9 - 2 = 7.
        ASSERT_EQ(static_cast<int>(swaps.size()), q);
        for (int k = 0; k < q; ++k) {
            EXPECT_EQ(swaps[static_cast<size_t>(k)].first, k);
            EXPECT_EQ(ranges[static_cast<size_t>(k)], count - q); // J = Q-1 + [0, Count-Q] = [Q-1, Count-1]
            EXPECT_EQ(swaps[static_cast<size_t>(k)].second, count - 1);
        }
        // Sorting the result must give 0..count-1 back, which shows the swaps only rearranged
        // rows.
        std::vector<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(sorted[static_cast<size_t>(i)], i); // nothing lost
    }
}

TEST(Navigator, EightRowsDrawFromOneToSeven) {
    TPlayNavigator n;
    std::vector<int> ks, js;
    for (int draw : {0, 6}) {
        // With eight rows Q is 2, so J = 1 + draw. A draw of 0 swaps rows 0 and 1 with row 1; a
        // draw of 6 swaps them with row 7.
        n.SetRandom([draw](int) { return draw; });
        // Each call with true shuffles again, even while shuffle is already on.
        n.SetShuffle(true, 8, [&](int k, int j) {
            ks.push_back(k);
            js.push_back(j);
        });
    }
    EXPECT_EQ(ks, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(js, (std::vector<int>{1, 1, 7, 7}));
}

TEST(Navigator, ClockSeededShuffleStaysInRangeAndOffOnlyStoresTheFlag) {
    TPlayNavigator n;
    int calls = 0;
    // With no SetRandom the navigator uses its own source. Forty rows give Q = 10, so each round
    // makes ten swaps with k in 0..9 and j in 9..39, 500 calls in all.
    for (int round = 0; round < 50; ++round)
        n.SetShuffle(true, 40, [&](int k, int j) {
            ++calls;
            ASSERT_GE(k, 0);
            ASSERT_LE(k, 9);
            ASSERT_GE(j, 9);
            ASSERT_LE(j, 39);
        });
    EXPECT_EQ(calls, 500);
    // Switching off must not exchange any row; it only clears the flag.
    n.SetShuffle(false, 40, [&](int, int) { ADD_FAILURE() << "switching off exchanges nothing"; });
    EXPECT_FALSE(n.Shuffle());
}
