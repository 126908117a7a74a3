/*
 * Index arithmetic for stepping through a play list, plus a partial shuffle done through
 * caller-supplied exchange and random callbacks.
 */
#include "playback/UPlayNavigator.h"

#include <chrono>

int TPlayNavigator::StartIndex(int Count, int LastAudio) {
    if (Count <= 0) return -1;
    return LastAudio >= 0 && LastAudio < Count ? LastAudio : 0;
}

int TPlayNavigator::NextIndex(int Index, int Count) const {
    if (Count <= 0) return -1;
    if (RepeatOne) return Index;
    // Index -1 gives 0, and the last row wraps to 0.
    return (Index + 1) % Count;
}

int TPlayNavigator::PrevIndex(int Index, int Count) const {
    if (Count <= 0) return -1;
    if (RepeatOne) return Index;
    return Index > 0 ? Index - 1 : Count - 1;
}

void TPlayNavigator::ShuffleFirstQuarter(int Count, const TExchange& Exchange, const TRandom& Random) {
    const int q = Count / 4;
    if (Count < 4) return;
    for (int k = 0; k <= q - 1; ++k) {
        // With Count 10, q is 2, so rows 0 and 1 each exchange with a row in [1, 9].
        const int j = q - 1 + Random(Count - q);
        Exchange(k, j);
    }
}

void TPlayNavigator::SetShuffle(bool On, int Count, const TExchange& Exchange) {
    FShuffle = On;
    if (!On) return;
    if (FRandom) {
        ShuffleFirstQuarter(Count, Exchange, FRandom);
        return;
    }
    // Seeded from the clock at each shuffle; uniform_int_distribution's bounds are inclusive,
    // matching TRandom's [0, N].
    std::mt19937 gen(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    ShuffleFirstQuarter(Count, Exchange,
                        [&gen](int n) { return std::uniform_int_distribution<int>(0, n)(gen); });
}
