#pragma once
// One frame of the program and the frame-rate meter the playing screen paces
// its ticks by.

#include <array>
#include <cfloat>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include <SDL2/SDL_events.h>
#include <imgui.h>

struct FrameRate {
  float rate = 60;            // frames per second: the mean of the last five frames; 60 until measured
  size_t interval = 0;        // slot of intervals to fill next
  std::array<double, 5> intervals{};  // seconds of the last five frames
  std::chrono::steady_clock::time_point since;  // when the previous frame was presented
  size_t frames = 0;          // frames presented since the last reset

  void reset(std::chrono::steady_clock::time_point now);
  // A frame was presented at now.
  void presented(std::chrono::steady_clock::time_point now);
};

extern FrameRate _fps;

// The pointer as the window's own mouse events place it. The GUI backend
// reads SDL's global pointer query, which on X11 is refreshed only by raw
// device input: a pointer moved by another program (a remote desktop, an
// input tool) leaves it behind while the window still gets every motion.
struct Pointer {
  bool known = false;                 // a mouse event has come
  bool inside = false;                // over the window, or held there by a pressed button
  ImVec2 pos{-FLT_MAX, -FLT_MAX};     // window coordinates of the last mouse event
  uint32_t buttons = 0;               // SDL_BUTTON masks held down
};

extern Pointer _pointer;

// Follows one event of the window.
void seePointer(Pointer& pointer, const SDL_Event& event);
// Sets the GUI's pointer position, after the backend's new frame. Until the
// first mouse event the backend's own reading stands.
void placePointer(const Pointer& pointer, ImGuiIO& io);

// Events, GUI frame, the current screen, drawing, swap, meter.
void draw();
