/*
 * Tests the frame-rate meter and the mapping of mouse events to the GUI pointer, both without a
 * window. The meter is fed invented time points, so its results do not depend on the machine's
 * speed. Pointer events go through seePointer one by one, and placePointer then writes the outcome
 * into ImGui's input state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/frame.h"

using namespace std::chrono;

TEST(FrameRate, ReadsSixtyUntilFiveFramesThenTheMeanOfTheLastFive) {
  FrameRate meter;
  steady_clock::time_point t{};
  meter.reset(t);
  for (int i = 0; i < 4; i++) {
    t += milliseconds(16);
    meter.presented(t);
    EXPECT_FLOAT_EQ(meter.rate, 60) << i;
  }
  // The fifth frame fills the last slot: 4 * 0.016 + 2 = 2.064 seconds over five frames is a mean
  // of 0.4128, or about 2.42 frames per second.
  t += seconds(2);
  meter.presented(t);
  EXPECT_NEAR(meter.rate, 1 / ((2 + 4 * 0.016) / 5), 0.001);
  EXPECT_EQ(meter.interval, 0u) << "the slots wrap around";
}

TEST(FrameRate, ResetStartsOver) {
  FrameRate meter;
  steady_clock::time_point t{};
  meter.reset(t);
  // Seven frames overrun the five slots, so the oldest are overwritten.
  for (int i = 0; i < 7; i++) meter.presented(t += milliseconds(10));
  EXPECT_NEAR(meter.rate, 100, 0.01);
  meter.reset(t);
  EXPECT_FLOAT_EQ(meter.rate, 60);
  EXPECT_EQ(meter.frames, 0u);
  // One frame after the reset still reads 60, so the intervals measured before it no longer count.
  meter.presented(t += milliseconds(10));
  EXPECT_FLOAT_EQ(meter.rate, 60);
}

namespace {

SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event button(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event windowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

}  // namespace

// Leaving the window hides the pointer only while no button is held; during a drag, moves outside
// still count, even at negative positions. The last place is remembered, so entering again
// restores it.
TEST(Pointer, TheWindowsOwnMouseEventsPlaceTheGuiPointerOverWhatTheBackendRead) {
  // ImGui takes this position to mean that there is no mouse.
  const ImVec2 away(-FLT_MAX, -FLT_MAX);
  const ImVec2 stale(640, 360);  // what the backend's global query still says
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    ImVec2 want;
  };
  const Case cases[] = {
      {"no mouse event yet keeps the backend's reading", {}, stale},
      {"a key alone keeps the backend's reading", {[] { SDL_Event e{}; e.type = SDL_KEYDOWN; return e; }()}, stale},
      {"the last of several moves", {motion(100, 100), motion(200, 150), motion(300, 310)}, ImVec2(300, 310)},
      {"a press places it", {motion(10, 10), button(SDL_MOUSEBUTTONDOWN, 500, 400)}, ImVec2(500, 400)},
      {"moves after a click still follow",
       {motion(300, 300), button(SDL_MOUSEBUTTONDOWN, 300, 300), button(SDL_MOUSEBUTTONUP, 300, 300),
        motion(400, 420)},
       ImVec2(400, 420)},
      {"leaving the window takes it away", {motion(5, 5), windowEvent(SDL_WINDOWEVENT_LEAVE)}, away},
      {"a drag out of the window still follows",
       {button(SDL_MOUSEBUTTONDOWN, 20, 20), windowEvent(SDL_WINDOWEVENT_LEAVE), motion(-30, 50)},
       ImVec2(-30, 50)},
      {"the drag's release outside, then the leave, takes it away",
       {button(SDL_MOUSEBUTTONDOWN, 20, 20), motion(-30, 50), button(SDL_MOUSEBUTTONUP, -30, 50),
        windowEvent(SDL_WINDOWEVENT_LEAVE)},
       away},
      {"coming back brings the last place until the next move",
       {motion(70, 80), windowEvent(SDL_WINDOWEVENT_LEAVE), windowEvent(SDL_WINDOWEVENT_ENTER)}, ImVec2(70, 80)},
  };
  ImGuiContext* context = ImGui::CreateContext();
  for (const Case& c : cases) {
    // A new one for each case, so no button or position carries over.
    Pointer pointer;
    for (const SDL_Event& e : c.events) seePointer(pointer, e);
    ImGuiIO& io = ImGui::GetIO();
    // Set before placePointer, which must run after the backend's reading to override it.
    io.MousePos = stale;
    placePointer(pointer, io);
    EXPECT_EQ(io.MousePos.x, c.want.x) << c.what;
    EXPECT_EQ(io.MousePos.y, c.want.y) << c.what;
  }
  ImGui::DestroyContext(context);
}
