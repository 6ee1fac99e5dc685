#pragma once
// The stored state of an emitter: the colour it sends, None for nothing.

#include "machines/beam.h"
#include "world/entity.h"

struct EmitterRecord : EntityComponentRecord {
  Beam beam = Beam::None;
};

// One straight piece of a traced beam.
struct BeamInstance {
  Beam beam = Beam::None;
  Line line;
};

struct Emitter : Entity {
  Handle<EmitterRecord> record;

  // Sends the colour of the crystal site the emitter stands exactly on, else nothing.
  void checkBeam();
};
