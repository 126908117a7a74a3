#pragma once
// Asks sources in order until one answers: each source is started with a callback it
// calls once, with true when it delivered an answer or false for "no answer" (nothing
// found, refused, failed); false moves on to the next source. A new Run or Cancel
// abandons the running chain, and a late callback of an abandoned run does nothing.
//
// Threading: GUI thread only (sources call back from step handlers or at once).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TProviderChain {
  public:
    using TAnswer = std::function<void(bool answered)>;
    using TSource = std::function<void(TAnswer answer)>;

    // `onNone` runs when every source said "no answer".
    void Run(std::vector<TSource> sources, std::function<void()> onNone) {
        ++FGeneration;
        FSources = std::move(sources);
        FOnNone = std::move(onNone);
        FIndex = 0;
        Step(FGeneration);
    }
    void Cancel() {
        ++FGeneration;
        FSources.clear();
        FOnNone = nullptr;
    }
    bool Running() const { return FIndex < FSources.size(); }

  private:
    void Step(uint64_t generation) {
        if (generation != FGeneration) return;
        if (FIndex >= FSources.size()) {
            auto none = std::move(FOnNone);
            FSources.clear();
            if (none) none();
            return;
        }
        const size_t index = FIndex;
        auto fired = std::make_shared<bool>(false);
        TSource source = FSources[index]; // the call may end this run and clear the list
        source([this, generation, index, fired](bool answered) {
            if (*fired || generation != FGeneration || index != FIndex) return;
            *fired = true;
            if (answered) {
                FSources.clear();
                FOnNone = nullptr;
                FIndex = 0;
                return;
            }
            ++FIndex;
            Step(generation);
        });
    }

    std::vector<TSource> FSources;
    std::function<void()> FOnNone;
    size_t FIndex = 0;
    uint64_t FGeneration = 0;
};
