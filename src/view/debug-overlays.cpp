// The debug switches' marks in the world and read-outs in the hover tooltip.
#include "view/debug-overlays.h"

#include <sstream>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/concat.h"
#include "foundation/trace.h"
#include "machines/belt.h"
#include "shell/ui.h"
#include "view/debug-switches.h"
#include "view/projection.h"
#include "world/coord.h"
#include "world/surface.h"

namespace {

using namespace ImGui;

// Shows the state of belts, chunks, index cells and storage while the game runs, changing none of
// it. The functions that return lines only build text, and the read-outs print that text into a
// tooltip. The two drawing functions test their own switches, whereas the read-outs test none and
// leave that to their caller. Colours are written as red, green, blue, alpha, one byte each.
const uint32_t yellow = 0xffff00ff;
const uint32_t red = 0xff0000ff;
const uint32_t green = 0x00ff00ff;
const uint32_t white = 0xffffffff;

void outline(const ::Box& b, uint32_t color) {
  // The corners go round the box, so the closed outline has no crossing edges: (0,0) to (2,1)
  // gives (0,0), (2,0), (2,1), (0,1).
  const P2 corners[] = {b.min, P2(b.max.x, b.min.y), b.max, P2(b.min.x, b.max.y)};
  ImVec2 px[4];
  for (int i = 0; i < 4; i++) px[i] = project(corners[i]);
  DrawPoly(px, ImColorLinear(color), 1);
}

std::string stackLine(const Stack& s) {
  // A stack with no item still gets a line, such as "(no-item) (0)", so empty slots stay visible.
  return cat() << (s.item ? s.item->title : std::string("(no-item)")) << " (" << s.count << ")";
}

}  // namespace

void drawBeltDebugMarks(const Surface&, Entity hovering) {
  TraceGuard _trace;
  // The handle is tested before its spec is read, and the spec before the belt is taken.
  if (!hovering || !hovering.spec().belt.has) return;
  Belt belt = hovering.belt();
  if (debugSwitches.beltPoints) {
    // A tenth of a world unit, so the dots scale with the zoom.
    float r = 0.1f * ProjectionUnit();
    DrawCircleFilled(project(belt.collect()), r, ImColorLinear(red));
    DrawCircleFilled(project(belt.deliver()), r, ImColorLinear(green));
  }
  if (debugSwitches.beltSegments) {
    Handle<BeltSegment> hseg = belt.segment();
    // This leaves the whole function, so marks added after this block would be skipped for a belt
    // without a segment.
    if (!hseg) return;
    const BeltSegment& seg = *hseg;
    outline(seg.box, yellow);
    // Red and green match the points above: red for collect and feeders, green for deliver and
    // feeding.
    for (Handle<BeltSegment> s : seg.feeders) outline(s->box, red);
    for (Handle<BeltSegment> s : seg.feeding) outline(s->box, green);
    // Grown by 0.1 so that the white ring of a cycle stands outside the yellow outline instead of
    // covering it.
    if (seg.cycle) outline(seg.box.grow(fixed(0.1)), white);
  }
}

void drawBeltRebuildBox(const Surface& surface) {
  if (!debugSwitches.beltRebuildBox) return;
  const ::Box& b = surface.rebuild.beltRebuildBox;
  DrawRect(project(b.min), project(b.max), ImColorLinear(green), 0, 0, 1);
}

std::vector<std::string> chunkLines(P2 mouse) {
  CellCoord cell(mouse);
  ChunkCoord chunk = cell.chunkCoord();
  // The last line is the cell's place within its chunk, 32 cells to a side: cell x 70 in chunk x 2
  // gives 70 - 64 = 6.
  return {cat() << "cell " << cell.x << "," << cell.y, cat() << "chunk " << chunk.x << "," << chunk.y,
          cat() << "rel " << cell.x - 32 * chunk.x << "," << cell.y - 32 * chunk.y};
}

// The entity must be a belt, since its record is read without a test.
std::vector<std::string> beltDumpLines(const Surface& surface, Entity e) {
  Belt belt = e.belt();
  const BeltRecord& r = *belt.record;
  std::vector<std::string> out = {
      cat() << "id " << e.hentity->id,
      cat() << "next " << r.next,
      cat() << "feeder " << r.feeder,
      cat() << "offset " << r.offset,
      cat() << "segment " << r.segment,
  };
  // A belt placed since the last rebuild has no segment to describe yet.
  if (!r.segment) return out;
  out.push_back(cat() << "seg feeders " << r.segment->feeders.size());
  out.push_back(cat() << "seg feeding " << r.segment->feeding.size());
  const auto& order = surface.indexes.beltSegmentOrder;
  // The place is found by a linear search on every call; a segment absent from the order adds no
  // line.
  for (size_t i = 0; i < order.size(); i++)
    if (order[i] == r.segment) out.push_back(cat() << "seg order " << i);
  return out;
}

std::vector<std::string> storageLines(Entity e) {
  std::vector<std::string> out;
  auto list = [&out](const char* heading, std::span<const Stack> stacks) {
    // The heading is added even when no stacks follow, so an empty list can be told from a missing
    // one.
    out.push_back(heading);
    for (const Stack& s : stacks) out.push_back(stackLine(s));
  };
  list("providing", e.providing());
  list("requesting", e.requesting());
  list("containing", e.containing());
  return out;
}

void chunkReadout(P2 mouse) {
  BeginTip(true, ImVec2(0, 0));
  for (const std::string& line : chunkLines(mouse)) Print(line);
  End();
}

void indexCellReadout(const Surface& surface, P2 mouse) {
  CellCoord cell(mouse);
  // Off the moon the cell may lie outside the index grid.
  if (!cell.onMoon()) return;
  const IndexCell* index = surface.indexCell(cell);
  // Leaving before the tip is opened avoids showing an empty one.
  if (!index) return;
  std::ostringstream text;
  text << *index;
  BeginTip(true, ImVec2(0, 0));
  Print(text.str());
  End();
}

void beltDump(const Surface& surface, Entity belt) {
  for (const std::string& line : beltDumpLines(surface, belt)) Print(line);
}

void storageLists(Entity e) {
  Separator();
  for (const std::string& line : storageLines(e)) Print(line);
}
