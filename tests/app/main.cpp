/*
 * Picks SDL's dummy audio driver unless one is set, then runs the tests.
 */
#include "../common/QtTestMain.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    return RunQtGTests(argc, argv);
}
