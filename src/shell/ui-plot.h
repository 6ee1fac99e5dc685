#pragma once
// A small line-plot widget of the widget layer, drawn on the current
// window's draw list: one line per series over a fixed y range, a legend
// and a read-out of the values under the pointer.

#include <span>
#include <string>
#include <vector>

#include "shell/imgui-compat.h"

namespace ImGui {

struct PlotLine {
  std::string label;
  std::vector<float> values;  // y at x = 0, 1, 2, ...
};

struct PlotAxes {
  std::string x;  // label under the x axis
  std::string y;  // label beside the y axis
  float yMin = 0;
  float yMax = 1;
};

// The colour of series i of n: hues spread round the wheel.
ImU32 PlotColor(size_t i, size_t n);

// Draws the plot over size at the cursor (a zero or negative component takes
// the available space) and returns the x under the pointer, or -1. Samples
// outside the y range leave the visible area.
int LinePlot(const char* title, const PlotAxes& axes, std::span<const PlotLine> lines, ImVec2 size = ImVec2(0, 0));

}  // namespace ImGui
