#pragma once
// The screen flow: one current screen, changed only at the start of a frame.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct Screen {
  // A screen that hands work to other threads waits for it here: the game
  // may be destroyed right after its screen.
  virtual ~Screen() = default;
  // Called by the flow before the next screen is made (which may replace
  // the game): work in flight is settled here.
  virtual void leave() {}
  // The screen's content, inside the full-screen "##app" window.
  virtual void render() {}
  // Windows of its own, after "##app" is closed.
  virtual void overlay() {}
  // Work to start once the frame's GUI is built.
  virtual void interim() {}
};

enum class Flow : uint32_t {
  Starting = 0,
  MainMenu = 1,
  Creating = 2,
  Loading = 3,
  Playing = 4,
};

std::string_view flowName(Flow flow);

struct Flowing {
  std::vector<Flow> events;   // requested since the last frame
  std::vector<Flow> process;  // being applied in this frame
};

extern std::unique_ptr<Screen> screen;
extern Flowing flowing;

// Queues a change of screen for the next frame. Main thread only.
void flowTo(Flow flow);
// Applies the queued changes, then draws the current screen's frame.
void render();
// Prints the folders and makes the first screen.
void start();

// The screen of a flow value; throws for a value outside the enumeration.
std::unique_ptr<Screen> makeScreen(Flow flow);
