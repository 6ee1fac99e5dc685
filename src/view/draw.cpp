// The drawing primitives' non-template parts and the item position lists.

#include "view/draw.h"

#include <algorithm>

#include "content/game.h"
#include "shell/ui.h"

// Shapes outlines in world units and hands projected geometry to the current ImGui window's draw
// list, so the fills need an open window. Item positions are gathered by id between one clearing
// and the next. The chamfer buffer is shared state too: polyChamfer fills it, and chamferPoint
// reads it later, as the returned view is walked.
std::array<std::vector<P2>, 256> itemPositions;

void clearItemPositions() {
  // maxItemId must stay below 256, the size of the array.
  for (int i = 1; i <= int(game->maxItemId); i++) itemPositions[i].clear();
}

void shrinkItemPositions() {
  for (int i = 1; i <= int(game->maxItemId); i++) {
    itemPositions[i].clear();
    // The memory can go only because the list was cleared first: shrinking reduces capacity
    // towards the current size.
    itemPositions[i].shrink_to_fit();
  }
}

void pushItemPosition(Handle<Item> item, P2 pos) {
  if (!item) return;
  itemPositions[item->id].push_back(pos);
}

void draw_detail::fillConvex(std::span<const ImVec2> points, ImU32 color) {
  if (points.size() < 3) return;
  ImGui::GetWindowDrawList()->AddConvexPolyFilled(points.data(), int(points.size()), color);
}

void fillRect(const Box& box, ImU32 color) { ImGui::DrawRectFilled(project(box.min), project(box.max), color, 0); }

void fillPixels(std::span<const P2> points, ImU32 color) {
  if ((color & IM_COL32_A_MASK) == 0) return;
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Projected points are relative to the window but the draw list takes screen coordinates, so
  // this offset is added to each.
  ImVec2 screen = ImGui::WindowToScreen(ImVec2(0, 0));
  Projector project;
  ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // One reservation per batch: the draw list opens a new command at a new
  // vertex offset between reservations, never inside one. Each square is
  // written as the draw list's own rectangles are: two triangles, 0-1-2 and
  // 0-2-3, over its four corners clockwise from the top left.
  constexpr size_t batch = 4096;
  for (size_t from = 0; from < points.size(); from += batch) {
    // The last batch takes what is left: 10000 points go out as 4096, 4096 and 1808.
    size_t n = std::min(batch, points.size() - from);
    // Six indices and four vertices a square, exactly what the loop writes. A full batch has 16384
    // vertices, which 16-bit indices can address.
    list->PrimReserve(int(n) * 6, int(n) * 4);
    for (const P2& p : points.subspan(from, n)) {
      ImVec2 a = project(p) + screen;
      // Read before the four vertices are written, because each write advances the counter.
      auto i = ImDrawIdx(list->_VtxCurrentIdx);
      for (int k : {0, 1, 2, 0, 2, 3}) list->PrimWriteIdx(ImDrawIdx(i + k));
      list->PrimWriteVtx(a, uv, color);
      list->PrimWriteVtx(ImVec2(a.x + 1, a.y), uv, color);
      list->PrimWriteVtx(ImVec2(a.x + 1, a.y + 1), uv, color);
      list->PrimWriteVtx(ImVec2(a.x, a.y + 1), uv, color);
    }
  }
}

namespace {
const fixed inset = fixed(0.05);
}  // namespace

std::array<P2, 8> basePoly(const Box& box) {
  Box b = box.grow(-inset);
  fixed cut = fixed(0.1);
  P2 s = South * cut, e = East * cut, w = West * cut, n = North * cut;
  P2 tl = b.min, br = b.max;
  P2 tr(br.x, tl.y), bl(tl.x, br.y);
  // Two points a corner, clockwise from the left edge: a box from (0,0) to (2,2) starts with
  // (0.05,0.15), (0.15,0.05).
  return {tl + s, tl + e, tr + w, tr + s, br + n, br + w, bl + e, bl + n};
}

Box baseRect(const Box& box) {
  P2 d(inset, inset);
  return Box(box.min + d, box.max - d);
}

std::vector<P2> draw_detail::chamferPoints;

P2 draw_detail::chamferPoint(int i, fixed distance) {
  int n = int(chamferPoints.size());
  int v = i / 2;
  const P2& at = chamferPoints[v];
  // Even i looks back and odd i looks ahead, wrapping at the ends. With 4 vertices, i = 0 cuts
  // vertex 0 towards 3 and i = 7 cuts vertex 3 towards 0. Adding n keeps the remainder from going
  // negative.
  const P2& toward = chamferPoints[i % 2 == 0 ? (v + n - 1) % n : (v + 1) % n];
  return at + scale(normalize(toward - at), distance);
}

std::vector<ImVec2> pixelsAround(const std::vector<P2>& points) {
  // A projection must be on the stack, as back() on an empty one is undefined.
  const ImGui::Cartesian& c = ImGui::projections.back();
  std::vector<ImVec2> out;
  out.reserve(points.size());
  for (const P2& p : points)
    out.emplace_back(float(p.x.raw_value()) / 65536.0f * c._unit + c._origin.x,
                     float(p.y.raw_value()) / 65536.0f * c._unit + c._origin.y);
  return out;
}
