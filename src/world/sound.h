#pragma once
// The sound effects the simulation asks for. The table is filled and the
// player installed by the application shell; without it nothing plays.

#include <cstddef>

struct Sounds {
  size_t GoalMet = 0;  // index of the goal sound in the shell's list, 0 until loaded
};

extern Sounds sounds;
// Plays entry i of the shell's list once; set by the shell at start-up.
extern void (*soundPlayer)(size_t i);

// Plays entry i when it is not 0 and a player is installed. Any thread.
void soundPlay(size_t i);
