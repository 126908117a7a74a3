#pragma once
// The play list's navigation rules, apart from any window: which row comes next or
// before, repeat-one, the start row, and the shuffle of the first quarter of the rows.
// The play-list window owns one and applies its answers to its list view.
#include <functional>
#include <random>

class TPlayNavigator {
  public:
    // Exchanges the whole contents of rows K and J.
    using TExchange = std::function<void(int K, int J)>;
    // A uniform random integer in [0, N].
    using TRandom = std::function<int(int N)>;

    bool RepeatOne = false;
    bool Shuffle() const { return FShuffle; }

    // Row to select once the list is shown: 0, or LastAudio when it names a row; -1 when empty.
    static int StartIndex(int Count, int LastAudio);
    // Row after Index (-1: none selected); the last wraps to the first; Index itself with RepeatOne.
    // -1 when the list is empty.
    int NextIndex(int Index, int Count) const;
    // Row before Index; the first (or none) goes to the last; Index itself with RepeatOne.
    int PrevIndex(int Index, int Count) const;

    // Stores the flag; switching on exchanges each of the first Count div 4 rows with a row
    // drawn from [Q-1, Count-1] (lists of fewer than 4 rows keep their order). Switching off
    // only stores the flag: the window sorts by its column.
    void SetShuffle(bool On, int Count, const TExchange& Exchange);
    // Tests put a fixed sequence here; by default a generator seeded from the clock at each shuffle.
    void SetRandom(TRandom Random) { FRandom = std::move(Random); }

    static void ShuffleFirstQuarter(int Count, const TExchange& Exchange, const TRandom& Random);

  private:
    bool FShuffle = false;
    TRandom FRandom;
};
