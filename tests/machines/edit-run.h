#pragma once
// The length and seed of a run of random edits: a short loop by default,
// TALLOWFERN_EDIT_STEPS and TALLOWFERN_EDIT_SEED for a longer one; and the
// steps after which the game is saved and loaded, at least two, one in
// about every stepsPerLoad steps of a long run.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/rng.h"

struct EditRun {
  prng rng{1};
  int steps = 0;
  std::vector<int> loadAt;

  EditRun(uint64_t seed, int defaultSteps, int stepsPerLoad) {
    const char* seedText = std::getenv("TALLOWFERN_EDIT_SEED");
    const char* stepsText = std::getenv("TALLOWFERN_EDIT_STEPS");
    rng = prng(seedText ? std::strtoull(seedText, nullptr, 10) : seed);
    steps = stepsText ? std::atoi(stepsText) : defaultSteps;
    for (int k = 0, n = std::max(2, steps / stepsPerLoad); k < n; k++)
      loadAt.push_back(steps / 8 + int(choose(rng, uint64_t(steps - steps / 8))));
  }

  bool loadsAfter(int step) const { return std::find(loadAt.begin(), loadAt.end(), step) != loadAt.end(); }
};
