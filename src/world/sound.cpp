// The sound table and the hook through which the simulation plays effects.
#include "world/sound.h"

Sounds sounds;
void (*soundPlayer)(size_t) = nullptr;

void soundPlay(size_t i) {
  if (i != 0 && soundPlayer) soundPlayer(i);
}
