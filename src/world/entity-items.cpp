/*
 * Puts item stacks into buildings, takes them out, and answers what a building wants, offers and
 * holds. The item methods test the spec's roles in a fixed order and the first one with an answer
 * wins, so the order of the tests decides for a spec with several roles. Sinks, crafters and
 * towers answer queries largely from io.view, while belts and warehouses answer from their own
 * records. After changing a sink's or crafter's bags, insert() and remove() call io.regen() before
 * returning. The rest finds the belts and beams around a building, measures progress and empties
 * buffers.
 */
#include <algorithm>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

namespace {

using Bag = kvset<Handle<Item>, Stack>;

Game& gameOf(const Entity& e) { return e.hsurface->game; }

// The count of the first entry of the item with a positive count.
int countOf(std::span<const Stack> stacks, Handle<Item> item) { return Stack::find(stacks, item).count; }

int total(std::span<const Stack> stacks) {
  int n = 0;
  for (const Stack& s : stacks) n += s.count;
  return n;
}

fixed clamp01(fixed v) { return std::clamp(v, fixed(0), fixed(1)); }

} // namespace

// Sinks and crafters take the whole stack with no upper limit, so a caller that wants one asks
// accepting() first. A belt takes a single item: offered 5, an empty belt returns 4 and an
// occupied one returns all 5.
Stack Entity::insert(Stack stack) {
  TraceGuard _trace;
  const Spec& s = spec();
  if (stack.empty()) return stack;
  if (s.sink.has) {
    InputOnly& io = sink().record->io;
    io.inputs.insert(stack.item).count += stack.count;
    io.regen();
    return {};
  }
  if (s.belt.has) {
    BeltRecord& b = *belt().record;
    if (!b.item) {
      b.item = stack.item;
      b.offset = fixed();
      b.delay = beltDelay(gameOf(*this).increments.beltSpeed);
      stack.count -= 1;
    }
    // A stack used up by the belt goes back as an empty Stack, not as an item with count 0.
    return stack.count > 0 ? stack : Stack{};
  }
  if (s.crafter.has) {
    InputOutput& io = crafter().record->io;
    io.inputs.insert(stack.item).count += stack.count;
    io.regen();
    return {};
  }
  // Towers and warehouses fill their stores in their own exchange step.
  return stack;
}

// A crafter gives up outputs only, never its inputs. Warehouses and towers return nothing here,
// even for stacks that providing() lists.
Stack Entity::remove(Stack stack) {
  TraceGuard _trace;
  const Spec& s = spec();
  if (stack.empty()) return {};
  if (s.belt.has) return belt().remove(stack);
  if (s.crafter.has) {
    InputOutput& io = crafter().record->io;
    Stack taken = Stack::remove(io.outputs, stack);
    io.regen();
    return taken;
  }
  return {};
}

int Entity::requesting(Handle<Item> item) const {
  TraceGuard _trace;
  spec();
  return countOf(requesting(), item);
}

std::span<const Stack> Entity::requesting() const {
  TraceGuard _trace;
  const Spec& s = spec();
  if (s.sink.has) return sink().record->io.view.requesting.span();
  if (s.crafter.has) return crafter().record->io.view.requesting.span();
  if (s.monorailTower.has) return monorailTower().record->io.view.requesting.span();
  return {};
}

std::span<const Stack> Entity::providing() const {
  TraceGuard _trace;
  const Spec& s = spec();
  if (s.crafter.has) return crafter().record->io.view.providing.span();
  if (s.belt.has) {
    // A belt offers its item only once the item has waited its delay.
    const BeltRecord& b = *belt().record;
    if (b.item && b.delay == 0) {
      // The belt record holds an item but no stack, so the span borrows the game's shared entry
      // for that item.
      const Bag& singles = gameOf(*this).singleStacks;
      auto it = singles.find(b.item);
      if (it != singles.end()) return std::span<const Stack>(&*it, 1);
    }
  }
  if (s.monorailTower.has) return monorailTower().record->io.view.providing.span();
  if (s.warehouse.has) return warehouse().record->stacks.span();
  return {};
}

std::span<const Stack> Entity::containing() const {
  TraceGuard _trace;
  const Spec& s = spec();
  if (s.sink.has) return sink().record->io.inputs.span();
  if (s.crafter.has) return crafter().record->io.view.containing.span();
  // Going through providing() means that a belt's item counts only once its delay has run out.
  if (s.belt.has) return providing();
  if (s.monorailTower.has) return monorailTower().record->io.view.containing.span();
  if (s.warehouse.has) return providing();
  return {};
}

int Entity::accepting(Handle<Item> item) const {
  TraceGuard _trace;
  const Spec& s = spec();
  if (int wanted = requesting(item); wanted > 0) return wanted;
  if (s.belt.has) {
    Belt b = belt();
    if (b.record && !b.record->item) return 1;
  }
  // A sink with no requests takes up to one stack of anything; one with requests refuses every
  // item not among them.
  if (s.sink.has) return sink().record->io.view.requesting.empty() ? item->stackSize : 0;
  if (s.warehouse.has) {
    // The capacity is counted in stacks and applies to each item separately: with capacity 4,
    // stack size 50 and 170 held, 30 more fit.
    int cap = gameOf(*this).increments.warehouseCapacity * item->stackSize;
    int have = countOf(warehouse().record->stacks.span(), item);
    return have < cap ? cap - have : 0;
  }
  return 0;
}

void Entity::scanIO(vset<Id>& importers, vset<Id>& exporters) const {
  TraceGuard _trace;
  importers.clear();
  exporters.clear();
  Shape own = shape();
  // Tests the centre of the cell: cell 3 gives raw 3 * 65536 + 32768, which is 3.5. The product is
  // widened to 64 bits because it would overflow 32 bits from cell 32768 on.
  auto inside = [&](CellCoord c) {
    return contains(own, P2(fixed::from_raw_value(int64_t(c.x) * 65536 + 0x8000),
                            fixed::from_raw_value(int64_t(c.y) * 65536 + 0x8000)));
  };
  // The outline is grown by half a unit to reach belts standing just outside it. One belt can land
  // in both sets.
  for (Belt b : hsurface->queryBelts(own.grow(fixed(0.5)))) {
    Id id = b.hentity->id;
    if (b.spec().belt.splitter) {
      if (std::ranges::any_of(b.feederCells(), inside)) exporters.insert(id);
      if (std::ranges::any_of(b.feedingCells(), inside)) importers.insert(id);
    } else {
      if (contains(own, b.collect())) exporters.insert(id);
      if (inside(b.deliverCellCoord())) importers.insert(id);
    }
  }
}

BeamSet Entity::beams() const {
  TraceGuard _trace;
  BeamSet lit;
  if (!spec().plasmatic.has) return lit;
  // Shrunk so that the cells the outline merely touches do not count.
  Box under = bounds().grow(fixed(-0.25));
  // The cells queryIndexCells(under) visits, found by arithmetic: those whose
  // closed boxes meet the box shaved by the overlap test's 66 raw units,
  // less those outside the grid.
  constexpr int64_t unit = 65536, shave = 66, half = Game::size / 2;
  // Plain division rounds towards zero, which would put raw -1 in cell 0; this gives -1.
  auto floorDiv = [](int64_t a) { return a >= 0 ? a / unit : -((-a + unit - 1) / unit); };
  // The negated floorDiv is a ceiling. For bounds from 2 to 5, the shrunk box runs from 2.25 to
  // 4.75, giving x0 = 3 - 1 = 2 and x1 = 4, so cells 2, 3 and 4.
  int64_t x0 = -floorDiv(-(under.min.x.raw_value() + shave)) - 1, x1 = floorDiv(under.max.x.raw_value() - shave);
  int64_t y0 = -floorDiv(-(under.min.y.raw_value() + shave)) - 1, y1 = floorDiv(under.max.y.raw_value() - shave);
  // Keeps the row indexing below inside the array; a box wholly off the grid leaves an empty
  // range.
  x0 = std::max(x0, -half), x1 = std::min(x1, half - 1);
  y0 = std::max(y0, -half), y1 = std::min(y1, half - 1);
  const IndexCell* cells = hsurface->indexes.indexCells.data();
  for (int64_t y = y0; y <= y1; y++) {
    // Points at the row's cell for x = 0, so negative x values index backwards from it.
    const IndexCell* row = cells + (y + half) * Game::size + half;
    for (int64_t x = x0; x <= x1; x++) lit.mask |= row[x].beams.mask;
  }
  return lit;
}

fixed Entity::progress() const {
  TraceGuard _trace;
  const Spec& s = spec();
  Game& g = gameOf(*this);
  if (s.hub.has) {
    int goal = 0;
    for (const Stack& st : g.goal().stacks) goal += st.count;
    // Id 1 is the hub. The sum covers all items held, whatever their kind, and may exceed the
    // goal, hence the clamp.
    int have = total(hsurface->find(1).containing());
    // A goal that asks for nothing is met.
    if (goal <= 0) return fixed(1);
    return clamp01(fixed(have) / fixed(goal));
  }
  if (s.crafter.has) {
    const CrafterRecord& c = *crafter().record;
    if (c.state != CrafterRecord::Crafting) return fixed(0);
    // A batch with no length is done.
    if (c.ticksTarget == 0) return fixed(1);
    return std::min(fixed(1), fixed(int64_t(c.ticksProgress)) / fixed(int64_t(c.ticksTarget)));
  }
  if (s.miner.has) {
    // miner() has no const form; the record is only read.
    const MinerRecord& m = *const_cast<Entity&>(*this).miner().record;
    return m.state == MinerRecord::Excavating ? fixed(int64_t(m.progress)) / fixed(60) : fixed(0);
  }
  // Shows the last digit of the item count: 37 items give 0.7 and 40 give 0. The count comes from
  // the sink record, so a dump needs the sink role too.
  if (s.dump.has) return fixed(total(sink().record->io.inputs.span()) % 10) / fixed(10);
  if (s.wifiTower.has) return fixed(int64_t(g.tick % 60)) / fixed(60);
  return fixed(0);
}

namespace {

// Inputs, wants and outputs go; so do the reservations against the gone
// outputs. Items promised on their way in still come.
void flushIO(InputOutput& io) {
  io.levels.clear();
  io.inputs.clear();
  io.regen();
  io.outputs.clear();
  io.claimed.clear();
  io.regen();
}

}  // namespace

// Unlike the item queries, this tests each role independently, so a spec with several has each of
// those buffers emptied.
void Entity::flush() {
  TraceGuard _trace;
  const Spec& sp = spec();
  if (sp.crafter.has) flushIO(crafter().record->io);
  if (sp.belt.has) {
    Belt b = belt();
    BeltRecord& r = *b.record;
    if (r.item) {
      b.remove(Stack{r.item, r.item->stackSize});
      // A claim on the next belt would keep its other feeders waiting for
      // an item that is gone.
      Entity next = hsurface->find(r.next);
      // Another belt's claim is left alone; only one naming this belt is reset to 0, the id of no
      // entity.
      if (next && next.spec().belt.has && next.belt().record->feeder == hentity->id) next.belt().record->feeder = 0;
    }
  }
  if (sp.monorailTower.has) flushIO(monorailTower().io());
  if (sp.warehouse.has) warehouse().record->stacks.clear();
}
