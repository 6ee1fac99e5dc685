#pragma once
// The playing screen: the tick job handed to the game's crew every frame,
// the wheel zoom, the quicksave key and the world and windows drawn between
// two tick jobs.

#include <cstdint>
#include <functional>

#include "foundation/channel.h"
#include "shell/flow.h"

struct Game;

struct Playing : Screen {
  uint64_t frames = 0;         // interim calls since the screen was made
  bool updating = false;       // a tick job is in flight
  channel<bool, 1> updated;    // the tick job reports here

  Playing() = default;
  // Waits for the tick job in flight: it runs over the game's world.
  ~Playing() override;
  void leave() override;
  void render() override;
  void overlay() override;
  void interim() override;

  // Waits for the report of the job in flight, if any.
  void collect();
  // interim at a given frame rate.
  void handOut(float rate);
};

// What the playing screen needs of the game windows. The windows layer
// installs these; with none installed there are no game windows.
struct WindowHooks {
  // A game window is open and modal: the wheel leaves the world alone.
  std::function<bool()> modalOpen;
  // The windows' toggle keys; called while the world is hovered and no
  // file picker is open.
  std::function<void()> keys;
  // The per-frame pass over the windows; the argument is whether a file
  // picker is open (which closes the game windows).
  std::function<void(bool)> overlay;
};
extern WindowHooks windowHooks;

// F5: saves g, whatever else is going on, and stamps the notice with the
// tick. A save that wrote nothing keeps the previous one; the notice and
// the log then say it failed.
void quicksave(Game& g);

// One frame of the wheel zoom on g: the target after wheel notches (when
// wheel is not 0), then the zoom eased towards it at the frame rate. Never
// steps past the target. True when the target was changed.
bool zoomFrame(Game& g, float wheel, float rate);
