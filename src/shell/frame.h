#pragma once
// One frame of the program and the frame-rate meter the playing screen paces
// its ticks by.

#include <array>
#include <chrono>
#include <cstddef>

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

// Events, GUI frame, the current screen, drawing, swap, meter.
void draw();
