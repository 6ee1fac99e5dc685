#pragma once
// What every world the game makes holds, for worlds read from files, which
// can state more than the game ever makes.

#include <string>

struct Surface;

// Drops the references a world may hold but never follows: ids in records
// and links that name no live entity of the right kind, tower links longer
// than any rail of the tower, a panel's cable to itself or to another type,
// claims of no car. The game itself leaves some behind (a splitter's last
// output after the belt went, a car whose tower went this tick), and its
// ticks treat each as none.
void dropDangling(Surface& s);

// The first thing in the world that no game could make, as a sentence;
// empty when there is none. Holds for every world dropDangling has seen
// that the game could make: one hub, buildings only on generated ground and
// no two where placement would refuse one of them, towers on their grid
// facing a quarter turn, cars only along rails, chunks only on the moon,
// every id a live entity of its kind, item counts from 0 to what the holder
// takes at the highest tier of its upgrade.
std::string impossibility(const Surface& s);
