#pragma once
// The stored state of a sink: what it received and what it still asks for.

#include "world/buffer.h"
#include "world/entity.h"

struct SinkRecord : EntityComponentRecord {
  InputOnly io;
};

struct Sink : Entity {
  Handle<SinkRecord> record;
};
