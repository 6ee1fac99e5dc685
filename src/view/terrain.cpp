// Drawing the ground: moon, region textures, bevels, sites, debug grids.

#include "view/terrain.h"

#include <string>

#include "content/game.h"
#include "foundation/trace.h"
#include "shell/ui.h"
#include "shell/images.h"
#include "view/debug-switches.h"
#include "view/projection.h"
#include "view/theme.h"
#include "world/query.h"
#include "world/surface.h"

namespace {

// Raw values count 65536ths: 13107 is just under 0.2 and 655 just under 0.01, the leg and the
// growth of a bevel.
const fixed bevelSize = fixed::from_raw_value(13107);
const fixed bevelGrow = fixed::from_raw_value(655);
const fixed rim = fixed(0.25);
// Multiplies a site's radius, not its diameter: a site of radius 4 is 8 across and gets an icon 5
// wide.
const fixed iconScale = fixed(1.25);

ImTextureID textureId(uint64_t texture) { return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture)); }

// The square of side s pixels centred on a world point.
ImGui::ImBox imbox(P2 centre, float side) {
  ImVec2 c = project(centre);
  return {c.x - side / 2, c.y - side / 2, side, side};
}

// The terrain of a neighbour cell, or own when its chunk was never made.
// Cells inside the chunk are read straight; only edge cells look a chunk up.
Terrain neighbourTerrain(const Surface& s, const Chunk& chunk, CellCoord n, bool inside, Terrain own) {
  // The coordinate n is a world cell, not one relative to the chunk; terrainIndex of the chunk
  // that holds it turns it into an array index. Falling back to own means that no bevel is drawn
  // against a chunk not yet made, since cellBevels ignores neighbours equal to the cell.
  if (inside) return chunk.terrain[size_t(chunk.terrainIndex(n))];
  const Chunk* other = s.pools.chunks.find(n.chunkCoord());
  return other ? other->terrain[size_t(other->terrainIndex(n))] : own;
}

void fillRectWorld(const Box& b, ImU32 color) { ImGui::DrawRectFilled(project(b.min), project(b.max), color, 0); }

std::string coordText(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

void drawSites(Surface& s, const Box& view) {
  TraceGuard _trace;
  const Game& g = s.game;
  const bool icons = g.zoom < 400;
  // The test uses the chunk's box, not the outline of the mark itself.
  auto inView = [&](const Chunk& c) { return boxesOverlap(c.at.box(), view); };
  for (Handle<Chunk> h : s.indexes.crystalChunks) {
    if (!inView(*h)) continue;
    const CrystalSite& site = h->crystalSite;
    ImVec2 c = project(site.pos);
    // Each mark is a black shape with a smaller coloured one on top, which leaves a black rim 0.25
    // wide. The icon comes last, on the coloured part.
    ImGui::DrawCircleFilled(c, pixelLength(g.crystalRadius), black());
    ImGui::DrawCircleFilled(c, pixelLength(g.crystalRadius - rim), theme.color(site.beam));
    if (icons) drawIcon("crystal.png", site.pos, g.crystalRadius * iconScale, black());
  }
  for (Handle<Chunk> h : s.indexes.mineChunks) {
    if (!inView(*h)) continue;
    const MineSite& site = h->mineSite;
    Box square = Circle(site.pos, g.mineRadius).boundingBox();
    fillRectWorld(square, black());
    // The item is dereferenced unchecked, so a chunk listed in mineChunks must have a mine site
    // with an item.
    fillRectWorld(square.grow(-rim), theme.color(*site.item));
    if (icons) drawIcon(site.item->icon, site.pos, g.mineRadius * iconScale, black());
  }
  for (Handle<Chunk> h : s.indexes.pitChunks) {
    if (!inView(*h)) continue;
    const PitSite& site = h->pitSite;
    Box square = Circle(site.pos, g.pitRadius).boundingBox();
    fillRectWorld(square, black());
    fillRectWorld(square.grow(-rim), ImGui::ImColorLinear(0x666666ff));
    if (icons) drawIcon("trashcan.png", site.pos, g.pitRadius * iconScale, black());
  }
}

void drawBevels(Surface& s, const Box& view) {
  TraceGuard _trace;
  ImDrawList* list = ImGui::GetWindowDrawList();
  std::array<Bevel, 4> bevels;
  for (Handle<Chunk> h : s.queryChunks(view)) {
    const Chunk& chunk = *h;
    for (int i = 0; i < Chunk::side * Chunk::side; i++) {
      // The array is reused from cell to cell, so only its first n entries belong to this one.
      int n = cellBevels(s, chunk, i, bevels);
      for (int b = 0; b < n; b++) {
        const Triangle& t = bevels[size_t(b)].triangle;
        // The draw list works in screen coordinates, while project gives window ones, so each
        // corner needs the extra conversion.
        list->AddTriangleFilled(ImGui::WindowToScreen(project(t._p0)), ImGui::WindowToScreen(project(t._p1)),
                                ImGui::WindowToScreen(project(t._p2)), theme.color(bevels[size_t(b)].terrain));
      }
    }
  }
}

void drawChunkGrid(Surface& s, const Box& view, P2 mouse) {
  TraceGuard _trace;
  for (Handle<Chunk> h : s.queryChunks(view)) {
    ChunkCoord at = h->at;
    Box b = at.box();
    ImGui::DrawRect(project(b.min), project(b.max), white(), 0, 0, 1);
    ImGui::DrawTextCenteredOn(project(at.centroid()), white(), coordText(at.x, at.y));
  }
  // Outlines the cell under the mouse: cell (3, 7) gets a box of side 1 centred on (3.5, 7.5).
  CellCoord cell(mouse);
  Box b(P2(fixed(cell.x) + fixed(0.5), fixed(cell.y) + fixed(0.5)), fixed(1));
  ImGui::DrawRect(project(b.min), project(b.max), white(), 0, 0, 1);
}

void drawRegionGrid(const Box& view) {
  TraceGuard _trace;
  // The coordinates follow from the view alone, so regions that do not exist are outlined too.
  for (RegionCoord rc : queryRegionCoords(view)) {
    Box b = rc.box();
    ImGui::DrawRect(project(b.min), project(b.max), white(), 0, 0, 1);
    ImGui::DrawTextCenteredOn(project(rc.centroid()), white(), coordText(rc.x, rc.y));
  }
}

}  // namespace

int cellBevels(const Surface& s, const Chunk& chunk, int i, std::array<Bevel, 4>& out) {
  const int side = Chunk::side;
  // Cells are stored row by row. With a side of 32, index 37 is column 5 of row 1, and in chunk
  // (-1, 0) that is world cell (-27, 1).
  const int cx = i % side, cy = i / side;
  const CellCoord cell(side * int32_t(chunk.at.x) + cx, side * int32_t(chunk.at.y) + cy);
  const Terrain own = chunk.terrain[size_t(i)];
  const Terrain up = neighbourTerrain(s, chunk, CellCoord(cell.x, cell.y - 1), cy > 0, own);
  const Terrain down = neighbourTerrain(s, chunk, CellCoord(cell.x, cell.y + 1), cy < side - 1, own);
  const Terrain left = neighbourTerrain(s, chunk, CellCoord(cell.x - 1, cell.y), cx > 0, own);
  const Terrain right = neighbourTerrain(s, chunk, CellCoord(cell.x + 1, cell.y), cx < side - 1, own);

  const fixed x(cell.x), y(cell.y), one(1), L = bevelSize;
  const Circle& moon = s.game.moon;
  int n = 0;
  // Takes the two neighbours beside a corner, the corner, and the two legs leading into the cell.
  // A land cell with crater above and to the right gets a crater-coloured triangle over its top
  // right corner. The diagonal neighbour is not consulted.
  auto check = [&](Terrain a, Terrain b, P2 corner, P2 legA, P2 legB) {
    if (a == own || a != b) return;
    Triangle t = Triangle(corner, corner + legA, corner + legB).grow(bevelGrow);
    // The triangle is tested after growing, so the growth cannot carry it past the moon's edge.
    if (!contains(moon, t._p0) || !contains(moon, t._p1) || !contains(moon, t._p2)) return;
    out[size_t(n++)] = {t, a};
  };
  // The legs are ordered so that all four triangles wind the same way, which ImGui's smoothed
  // fills depend on; swapping two legs would turn one round. Four checks at most fill the four
  // places of out.
  check(up, right, P2(x + one, y), P2(fixed(0), L), P2(-L, fixed(0)));
  check(right, down, P2(x + one, y + one), P2(-L, fixed(0)), P2(fixed(0), -L));
  check(down, left, P2(x, y + one), P2(fixed(0), -L), P2(L, fixed(0)));
  check(left, up, P2(x, y), P2(L, fixed(0)), P2(fixed(0), L));
  return n;
}

void drawIcon(const std::string& name, P2 pos, fixed size, ImU32 tint) {
  if (name.empty()) return;
  // Uses find rather than indexing, so asking for an unknown picture adds no entry.
  auto it = images.find(name);
  // A picture that never loaded has no texture: nothing is shown for it.
  if (it == images.end() || it->second.texture == 0) return;
  ImGui::DrawIcon(imbox(pos, pixelLength(size)), textureId(it->second.texture), tint);
}

void drawGround(Surface& s, const Box& view, P2 mouse) {
  TraceGuard _trace;
  const Game& g = s.game;
  // The disc reaches 5 beyond the moon's radius and lies under everything else, so it shows where
  // a region has no texture.
  ImGui::DrawCircleFilled(project(P2()), pixelLength(g.moon._r + fixed(5)), theme.color(UIColor::Moon), 72);

  const float regionSide = pixelLength(fixed(Surface::Region::side));
  for (RegionCoord rc : queryRegionCoords(view)) {
    const Surface::Region* region = s.regions.find(rc);
    if (!region || region->texture == 0) continue;
    ImGui::DrawTexture(imbox(rc.centroid(), regionSide), textureId(region->texture));
  }

  // Every cell of each chunk in view is examined, so this is done close in only. Bevels must
  // follow the textures, which would hide them, and come before the site marks.
  if (g.zoom < 100) drawBevels(s, view);
  drawSites(s, view);
  if (debugSwitches.chunks) drawChunkGrid(s, view, mouse);
  if (debugSwitches.regions) drawRegionGrid(view);
}

// There is no switch here: the outlines are drawn whenever this is called.
void drawCraters(Surface& s, const Box& view) {
  TraceGuard _trace;
  for (const Circle& c : s.queryCraters(view))
    ImGui::DrawCircle(project(c._c), pixelLength(c._r), ImGui::ImColorLinear(0xff0000ff), 0, 1);
}
