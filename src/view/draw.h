#pragma once
// The world view's drawing primitives: world point sequences projected into
// reused buffers and handed to the draw list, the two building base outlines,
// corner cutting, and the per-item position lists that batch item icons.

#include <array>
#include <cstdint>
#include <ranges>
#include <span>
#include <type_traits>
#include <vector>

#include "content/item.h"
#include "foundation/handle.h"
#include "foundation/trace.h"
#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"
#include "shell/ui.h"
#include "view/projection.h"

// Where each item kind is drawn this frame, by item id; entry 0 is unused.
extern std::array<std::vector<P2>, 256> itemPositions;

// Empties entries 1 .. maxItemId, keeping their memory.
void clearItemPositions();
// Empties them and releases their memory.
void shrinkItemPositions();
// Records where an item is drawn; an empty handle records nothing.
void pushItemPosition(Handle<Item> item, P2 pos);

namespace draw_detail {

// The scratch buffer of one type of point source, kept for the program's life.
template <typename Source>
std::vector<ImVec2>& pixtmp() {
  static std::vector<ImVec2> buffer;
  return buffer;
}

void fillConvex(std::span<const ImVec2> points, ImU32 color);

}  // namespace draw_detail

// The projected points of a source, in order. The span is valid until the
// next call for the same type of source.
template <std::ranges::input_range Source>
std::span<const ImVec2> pixels(Source&& source) {
  std::vector<ImVec2>& out = draw_detail::pixtmp<std::remove_cvref_t<Source>>();
  out.clear();
  for (const P2& p : source) out.push_back(project(p));
  return out;
}

// Fills the projected outline as a convex polygon; fewer than 3 points or a
// transparent colour draw nothing.
template <std::ranges::input_range Source>
void fillPoly(Source&& source, ImU32 color) {
  if ((color & IM_COL32_A_MASK) == 0) return;
  draw_detail::fillConvex(pixels(std::forward<Source>(source)), color);
}

// A closed outline through the projected points.
template <std::ranges::input_range Source>
void drawPoly(Source&& source, ImU32 color, float thickness) {
  if ((color & IM_COL32_A_MASK) == 0) return;
  ImGui::DrawPoly(pixels(std::forward<Source>(source)), color, thickness);
}

// A square-cornered filled rectangle between the projected corners.
void fillRect(const Box& box, ImU32 color);
// A square of one pixel from each projected point down and right: far-out
// item markers, many thousands a frame, handed to the draw list in batches.
void fillPixels(std::span<const P2> points, ImU32 color);

// A building's base: 0.05 inside the box, every corner cut by 0.1 along both
// edges. Boxes under 0.3 across fold over themselves; nothing is clamped.
std::array<P2, 8> basePoly(const Box& box);
// The box inset by 0.05, corners re-ordered when that turns it inside out.
Box baseRect(const Box& box);

namespace draw_detail {
extern std::vector<P2> chamferPoints;
P2 chamferPoint(int i, fixed distance);
}  // namespace draw_detail

// Each corner of the outline cut at the distance: two points per vertex,
// towards the previous vertex, then towards the next. The view reads a
// shared buffer: materialise it before the next call. Consecutive points
// must differ.
template <std::ranges::input_range Source>
auto polyChamfer(Source&& source, fixed distance) {
  TraceGuard _trace;
  std::vector<P2>& points = draw_detail::chamferPoints;
  points.clear();
  for (const P2& p : source) points.push_back(p);
  int n = int(points.size()) * 2;
  return std::views::iota(0, n) | std::views::transform([distance](int i) { return draw_detail::chamferPoint(i, distance); });
}

// Points given round the origin, through the top projection without the
// camera: for drawings beside the world such as the splitter tooltip.
std::vector<ImVec2> pixelsAround(const std::vector<P2>& points);
