// The hover tooltip over the world: buildings by role, sites and selection counts.
#include "view/tooltips.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "content/game.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "foundation/concat.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/miner.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "machines/network.h"
#include "machines/warehouse.h"
#include "machines/wifi-tower.h"
#include "scripting/control-panel.h"
#include "shell/fonts.h"
#include "shell/ui.h"
#include "view/debug-overlays.h"
#include "view/debug-switches.h"
#include "view/plan-preview.h"
#include "view/render.h"
#include "view/theme.h"
#include "windows/widgets.h"
#include "world/surface.h"

namespace {

using namespace ImGui;

// Draws at most one tooltip window per frame, from what the frame found under the pointer or from
// the current selection. drawTooltips picks the subject, and buildingTip then hands a building to
// one body function by its spec's role. The bodies share a small set of row helpers (beamBox,
// itemRow, bar), which draw at the ImGui cursor, so the order of calls is the layout from top to
// bottom. Game state is read through the global game and is not changed here. The counts, labels
// and shares are worked out by the functions after the unnamed namespace, which draw nothing.
const uint32_t green = 0x009900ff;
// These constants hold red in the top byte and alpha in the lowest, as 0xcc6600ff shows, so they
// go through ImColorLinear before they are drawn. Theme colours are already ImU32 and skip that
// step.
const uint32_t orange = 0xcc6600ff;
const uint32_t grey = 0x888888ff;
const uint32_t darkRed = 0xaa0000ff;
const uint32_t lightRed = 0xff6666ff;
const uint32_t darkGrey = 0x222222ff;

// The one unit of spacing for all the tips; gaps are written as fractions of it, so they scale
// together.
float pad() { return WindowPadding(); }
void bar(float fill, uint32_t color) { Progress(fill, ImColorLinear(color), FramePadding()); }

// A font pushed for one piece of text; the default font when the shell
// has not built that one (headless).
void printIn(ImFont* font, const std::string& text) {
  PushFont(font);
  Print(text);
  PopFont();
}
// A wrap position of 0 makes ImGui break lines at the right edge of the window's content. Both
// pushes are undone before returning, so the next text is neither wrapped nor set in this font.
void wrappedIn(ImFont* font, const std::string& text) {
  PushFont(font);
  PushTextWrapPos(0);
  Print(text);
  PopTextWrapPos();
  PopFont();
}

// A row grid of five columns at the cursor: the first four hold the label,
// then the figure.
void rowGrid() { BeginGrid(5, 1, ImVec2(GetContentRegionAvail().x, GetFontSize()), pad()); }

// One row with the beam's icon and name, and at the right a tick or a cross by mark. Given
// beamNoCheck, it leaves the last column empty, for tips where there is no building to compare
// with.
void beamBox(Beam beam, int mark) {
  rowGrid();
  BeginBox(0, 0, 4, 1);
  beamIcon(beam, false);
  PrintInline(cat() << " " << beamName(beam) << " beam");
  EndBox();
  BeginBox(4, 0);
  if (mark == beamPresent) {
    PushStyleColor(ImGuiCol_Text, ImColorLinear(green));
    PrintRight("\u2714", 0);
    PopStyleColor();
  } else if (mark == beamNotPresent) {
    PushStyleColor(ImGuiCol_Text, ImColorLinear(lightRed));
    PrintRight("\u2716", 0);
    PopStyleColor();
  }
  EndBox();
  EndGrid();
}

// One item row: icon and title, the figure at the right, then a fill bar.
void itemRow(Handle<Item> item, const std::string& figure, float fill) {
  // The label box covers columns 0 to 3 and the figure box columns 3 and 4, so they share column
  // 3: a figure such as "120 / 400" needs more than one column. The row ends with a full pad,
  // which callers take back after their last row.
  rowGrid();
  BeginBox(0, 0, 4, 1);
  itemIcon(item, false);
  PrintEllipsis(cat() << " " << item->title);
  EndBox();
  BeginBox(3, 0, 2, 1);
  PrintRight(figure, 0);
  EndBox();
  EndGrid();
  SpacingV(pad() * 0.5f);
  bar(fill, green);
  SpacingV(pad());
}

// An item missing from the buffer and one with a negative count both read as 0, so the figures and
// bars never go below empty.
int held(const kvset<Handle<Item>, Stack>& buffer, Handle<Item> item) {
  auto it = buffer.find(item);
  return it != buffer.end() && it->count > 0 ? it->count : 0;
}

// Shows what the crafter holds against what one run of the recipe takes: 3 held of 12 needed reads
// "3 / 12" with the bar a quarter full.
void ingredient(const CrafterRecord& crafter, const Stack& stack) {
  int n = held(crafter.io.inputs, stack.item);
  itemRow(stack.item, cat() << n << " / " << stack.count, fillShare(n, stack.count));
}

// An output with a weight of 99 or less shows that weight as a percentage instead of its stock:
// weight 30 reads "30%". With no weight, or one of 100, it reads held / count like an ingredient.
// The bar shows the stock in either case.
void product(const CrafterRecord& crafter, const Recipe& recipe, const Stack& stack) {
  int n = held(crafter.io.outputs, stack.item);
  const int* weight = recipe.weights.find(stack.item);
  std::string figure = weight && *weight <= 99 ? std::string(cat() << *weight << "%") : std::string(cat() << n << " / " << stack.count);
  itemRow(stack.item, figure, fillShare(n, stack.count));
}

// A stock row against a capacity of so many stacks; nothing for an empty stack.
void resource(const Stack& stack, int stacks) {
  if (!stack.item || stack.count <= 0) return;
  // The figure printed is the capacity, while the stock shows only as the bar: 100 items with a
  // stack size of 50 and room for 5 stacks read "250" with the bar at 0.4.
  int capacity = stacks * stack.item->stackSize;
  itemRow(stack.item, cat() << capacity, fillShare(stack.count, capacity));
}

// Draws the status light in the top right corner, on the title's line. It is placed from the
// window's content edge and not from the cursor, so it takes no room in the layout.
void tipLED(Entity e) {
  ImU32 color = ImColorLinear(grey);
  switch (tipActivity(e)) {
    case Activity::Idle: color = ImColorLinear(grey); break;
    case Activity::Working: color = ImColorLinear(green); break;
    case Activity::Waiting: color = ImColorLinear(darkRed); break;
  }
  float f = GetFontSize();
  DrawCircleFilled(ImVec2(GetWindowContentRegionMax().x - 0.5f * f, pad() + 0.5f * f), 0.45f * f, color);
}

// Shared by the wifi and the cable networks; keys that name an item are shown by its title.
void signalLines(const kvpool<std::string, int>& signals) {
  for (auto [key, value] : signals.each()) Print(cat() << signalName(key) << " " << value);
}

// Lists each stack of the current goal with a bar for how much of it the hub contains. The figure
// is the amount wanted, rounded by roughCount, and the bar uses the exact counts.
void hubBody(Entity e, float igap) {
  const Game& g = *game;
  const Goal& goal = g.goal();
  SpacingV(igap);
  Separator();
  PrintInline("Goal");
  PrintRight(goal.title, 0);
  SpacingV(igap);
  Separator();
  SpacingV(igap);
  std::span<const Stack> contents = e.containing();
  for (const Stack& want : goal.stacks) {
    int have = std::max(0, Stack::find(contents, want.item).count);
    rowGrid();
    BeginBox(0, 0, 4, 1);
    itemIcon(want.item, true);
    PrintEllipsis(cat() << " " << want.item->title);
    EndBox();
    BeginBox(4, 0);
    PrintRight(roughCount(want.count), 0);
    EndBox();
    EndGrid();
    SpacingV(igap);
    bar(fillShare(have, want.count), green);
    SpacingV(igap);
  }
  // Takes back the gap left by the last row, so the window closes with its usual padding.
  SpacingV(-igap);
}

// False when the excavator stands off every site: it shows its title alone.
bool minerBody(Entity e) {
  Miner miner = e.miner();
  MineSite site = miner.site();
  // This test must come before anything is drawn, as the caller relies on a false result meaning
  // that only the title is there.
  if (!site.item) return false;
  const Item& item = *site.item;
  SameLine();
  // The addition binds tighter than <<, so the upgrade bonus is added to the site's rate before
  // the sum is printed.
  PrintRight(cat() << item.title << ", " << site.rate + game->increments.minerBonus << "/s", 0);
  bar(float(static_cast<double>(e.progress())), green);
  SpacingV(pad());
  BeamSet beams = e.beams();
  int lit = beams.has(item.beam) ? 1 : 0;
  // The marks are consecutive numbers: 3 - 1 gives beamPresent when the right beam hits the
  // machine, and 3 - 0 gives beamNotPresent. Renumbering them in the header would break this and
  // the same sum in crafterBody.
  beamBox(item.beam, beamNotPresent - lit);
  // The hint is for a machine with no beam at all. One lit by a beam of the wrong kind gets just
  // the cross in the row above.
  if (beams.mask == 0) {
    SpacingV(pad());
    Separator();
    wrappedIn(subtext, "Power the machine with an energy beam.");
  }
  if (miner.record->exporters.empty()) {
    // The gap is added only when the power hint was skipped, since that hint has already put space
    // below the beam row.
    if (beams.mask != 0) SpacingV(pad());
    Separator();
    wrappedIn(subtext, "Place an outgoing belt to collect resources.");
  }
  return true;
}

// Progress and status come first because they are shown even without a recipe. Everything from the
// title down reads the recipe, so a crafter without one stops at "(no recipe)".
void crafterBody(Entity e, float igap) {
  Crafter crafter = e.crafter();
  const CrafterRecord& record = *crafter.record;
  const Game& g = *game;
  tipLED(e);
  bar(float(static_cast<double>(e.progress())), green);
  if (g.increments.recipeProd > fixed(0)) {
    SpacingV(0.25f * pad());
    // Productivity is clamped to 0 to 1 for the bar, which appears only once the productivity
    // upgrade is above zero.
    bar(std::clamp(float(static_cast<double>(record.productivity)), 0.0f, 1.0f), orange);
  }
  SpacingV(0.5f * pad());
  Handle<Recipe> hrecipe = crafter.recipe();
  if (!hrecipe) {
    Print("(no recipe)");
    return;
  }
  const Recipe& recipe = *hrecipe;
  PrintInline(recipe.title);
  PrintRight(recipeDuration(recipe, g.increments.recipeSpeed), 0);
  SpacingV(igap);
  Separator();
  SpacingV(igap);
  BeamSet beams = e.beams();
  for (Beam beam : recipe.beams) {
    beamBox(beam, beamNotPresent - (beams.has(beam) ? 1 : 0));
    SpacingV(igap);
  }
  SpacingV(igap);
  Separator();
  SpacingV(igap);
  for (const Stack& s : recipe.inputs) ingredient(record, s);
  Separator();
  SpacingV(igap);
  for (const Stack& s : recipe.outputs) product(record, recipe, s);
  SpacingV(-igap);
}

// Draws a 3 by 3 diagram: the splitter as it stands in the world in the middle cell, and the
// filter item of each output in the cell on that output's side.
void splitterBody(Entity e) {
  BeltSplitter splitter = e.beltSplitter();
  const Spec& spec = e.spec();
  fixed dir = e.hentity->dir;
  float f = GetFontSize();
  float gap = 0.5f * pad();
  // Three cells, each one line of text high with a gap of padding on both sides, plus the two gaps
  // between them. A font size of 16 and a pad of 8 give a gap of 4 and 48 + 24 + 8 = 80.
  float size = 3 * f + 6 * gap + 2 * gap;
  ImVec2 at = GetCursorPos();
  // The dark square goes down first; the cells are painted over it, and what stays visible between
  // them forms the grid lines.
  DrawRectFilled(at, at + ImVec2(size, size), ImColorLinear(darkGrey), 0);
  BeginGrid(3, 3, ImVec2(size, size), gap);
  ImU32 land = theme.color(Terrain::Land);

  NextPadding(int(gap));
  NextBackground(land);
  BeginBox(1, 1);
  ImVec2 avail = GetContentRegionAvail();
  // The width is measured after turning the building by dir, and a tenth is added as a margin
  // around the preview.
  float width = float(static_cast<double>(spec.rotmov(spec.select, P2(), dir).boundingBox().width())) * 1.1f;
  // Pixels per world unit, so that the widened building fits the shorter side of the cell. A spec
  // without width gets 0 in place of a division by zero.
  float unit = width > 0 ? std::min(avail.x, avail.y) / width : 0;
  // The preview needs its own projection, centred in the cell. It must be popped before the box
  // ends, or later drawing would use it too.
  projections.push_back(Cartesian{avail, avail * 0.5f, unit});
  fillSpecPreview(spec, dir, avail * 0.5f, unit);
  PopProjection();
  EndBox();

  const std::pair<P2, Handle<Item>> outputs[] = {
      {South, splitter.straight()}, {East, splitter.left()}, {West, splitter.right()}};
  for (const auto& [out, filter] : outputs) {
    // The outputs are named as seen from an unturned building; splitterCell turns them by dir so
    // that the icons match the preview.
    auto [col, row] = splitterCell(out, dir);
    NextPadding(int(gap));
    NextBackground(land);
    BeginBox(col, row);
    if (filter) itemIcon(filter, false);
    EndBox();
  }
  EndGrid();
  // Two spaces right of the diagram widen the window past it.
  PushCursor();
  SetCursorPos(ImVec2(size, GetCursorPosY() - f));
  Print("  ");
  PopCursor();
}

// The name, the target and the incoming cars each get a line only when there is something to show.
// Stocks on the input and the output side form separate blocks, measured in monorail stacks.
void towerBody(Entity e, float igap) {
  MonorailTower tower = e.monorailTower();
  const MonorailTowerRecord& r = *tower.record;
  SpacingV(igap);
  Separator();
  SpacingV(igap);
  if (!r.name.empty()) PrintEllipsis(r.name);
  if (!r.target.empty()) PrintEllipsis(cat() << "\u2192 " << r.target);
  if (!r.shipments.empty()) PrintEllipsis(cat() << "\u2190 " << r.shipments.size() << " cars");
  SpacingV(igap);
  int stacks = game->increments.monorailCapacity;
  if (!r.io.inputs.empty()) {
    Separator();
    SpacingV(igap);
    for (const Stack& s : r.io.inputs) resource(s, stacks);
  }
  if (!r.io.outputs.empty()) {
    Separator();
    SpacingV(igap);
    for (const Stack& s : r.io.outputs) resource(s, stacks);
  }
  // Each resource row ends with a full pad, so a full pad is taken back here, and not igap as in
  // the hub and crafter bodies.
  SpacingV(-pad());
}

// An empty car shows only the separator, as resource draws nothing for an empty stack.
void carBody(Entity e, float igap) {
  SpacingV(igap);
  Separator();
  SpacingV(igap);
  resource(e.monorailCar().stack(), game->increments.monorailCapacity);
  SpacingV(-pad());
}

void warehouseBody(Entity e, float igap) {
  SpacingV(igap);
  std::span<const Stack> stacks = e.warehouse().stacks();
  if (!stacks.empty()) {
    Separator();
    SpacingV(igap);
    for (const Stack& s : stacks) resource(s, game->increments.warehouseCapacity);
  }
  SpacingV(-pad());
}

void wifiBody(Entity e) {
  // A tower placed since the last network rebuild has no network yet.
  if (Handle<WifiNetwork> net = e.wifiTower().record->network) signalLines(net->signals);
}

void panelBody(Entity e) {
  ControlPanel panel = e.controlPanel();
  Separator();
  Print("Log");
  // as_const selects the read-only access to the log. Only the newest message is printed, and the
  // empty test guards back(), which is undefined on an empty span.
  std::span<const Message> log = std::as_const(panel).log();
  if (!log.empty()) Print(log.back().text);
  Separator();
  Print("LAN");
  // Likewise a panel waits for the next rebuild for its cable network.
  if (Handle<CableNetwork> net = panel.cableNetwork()) signalLines(net->signals);
}

void beltItem(Entity e) {
  if (Handle<Item> item = std::as_const(e).belt().item()) Print(item->title);
}

// A tenth of the width of the window that is current, so drawTooltips must call it before a tip
// opens its own window.
ImVec2 tipSite() { return ImVec2(0.1f * GetContentRegionAvail().x, 0); }

// The first matching role decides the body, so the order of the chain matters for a spec with
// several roles. minerBody draws as part of its condition; when it returns false, the empty branch
// after it keeps the excavator from reaching the later roles. The roles in sized get the fixed
// width that their bars and grids fill.
void buildingTip(Surface& surface, Entity e, ImVec2 site) {
  const Spec& spec = e.spec();
  bool sized = spec.hub.has || spec.miner.has || spec.crafter.has || spec.monorailTower.has ||
               spec.monorailCar.has || spec.warehouse.has;
  BeginTip(true, sized ? site : ImVec2(0, 0));
  printIn(bold, spec.title);
  // ImGui adds ItemSpacing.y after each item by itself; igap is the rest needed to make the
  // distance one full pad.
  float igap = pad() - GetStyle().ItemSpacing.y;
  if (spec.hub.has) {
    hubBody(e, igap);
  } else if (spec.miner.has && minerBody(e)) {
  } else if (spec.miner.has) {
    // Off every site the excavator shows its title alone.
  } else if (spec.crafter.has) {
    crafterBody(e, igap);
  } else if (spec.belt.has && spec.belt.splitter) {
    splitterBody(e);
    beltItem(e);
  } else if (spec.belt.has) {
    if (debugSwitches.beltDump) beltDump(surface, e);
    beltItem(e);
  } else if (spec.monorailTower.has) {
    towerBody(e, igap);
  } else if (spec.monorailCar.has) {
    carBody(e, igap);
  } else if (spec.warehouse.has) {
    warehouseBody(e, igap);
  } else if (spec.wifiTower.has) {
    wifiBody(e);
  } else if (spec.controlPanel.has) {
    panelBody(e);
  }
  if (debugSwitches.entityStorage) storageLists(e);
  End();
}

void mineTip(const MineSite& site, ImVec2 size) {
  BeginTip(true, size);
  printIn(bold, "Excavation");
  float igap = pad() - GetStyle().ItemSpacing.y;
  Separator();
  Print(cat() << site.item->title << ", " << site.rate + game->increments.minerBonus << "/s");
  Separator();
  SpacingV(igap);
  // No building stands here yet, so the beam is named without a tick or a cross.
  beamBox(site.item->beam, beamNoCheck);
  SpacingV(pad());
  Separator();
  wrappedIn(subtext, "Place an Excavator here to supply resources. Power it with an energy beam.\n\nNote that beams may not cross!");
  End();
}

void crystalTip(const CrystalSite& site, ImVec2 size) {
  BeginTip(true, size);
  printIn(bold, "Crystal");
  float igap = pad() - GetStyle().ItemSpacing.y;
  Separator();
  SpacingV(igap);
  // The crystal itself supplies this beam, so the row carries the tick.
  beamBox(site.beam, beamPresent);
  SpacingV(pad());
  Separator();
  wrappedIn(subtext, "Place an Emitter here to generate an energy beam.\n\nNote that beams may not cross!");
  End();
}

void pitTip(ImVec2 size) {
  BeginTip(true, size);
  printIn(bold, "Pit");
  Separator();
  wrappedIn(subtext, "Place a Dump here to discard products.");
  End();
}

void countsTip(const TypeCounts& counts) {
  BeginTip(true, ImVec2(0, 0));
  for (const TypeCount& c : counts) Print(cat() << c.spec->title << " " << c.count);
  End();
}

// Counts per type of the given buildings, listed in the catalogue's order.
template <typename Range>
TypeCounts countByType(Range&& entities) {
  kvset<Handle<Spec>, TypeCount> counted;
  for (Entity e : entities) counted[Handle<Spec>(e.spec())].count++;
  TypeCounts out;
  // Walking the catalogue and looking each type up gives a stable order, whatever order the
  // entities came in. Types with no building are skipped, so no line reads 0.
  for (Spec& s : game->specs.vals())
    if (auto it = counted.find(Handle<Spec>(s)); it != counted.end()) out.push_back(*it);
  return out;
}

}  // namespace

// The switches have no default, so a state outside the known ones drops out to the throw below
// them. For a crafter, loading and unloading both count as waiting.
Activity tipActivity(Entity e) {
  const Spec& spec = e.spec();
  if (spec.miner.has) {
    switch (e.miner().record->state) {
      case MinerRecord::Idle: return Activity::Idle;
      case MinerRecord::Excavating: return Activity::Working;
      case MinerRecord::Unloading: return Activity::Waiting;
    }
    throw std::runtime_error(std::string(cat() << "miner state " << uint32_t(e.miner().record->state) << "\n" << stackTrace()));
  }
  if (spec.crafter.has) {
    switch (e.crafter().record->state) {
      case CrafterRecord::Idle: return Activity::Idle;
      case CrafterRecord::Loading:
      case CrafterRecord::Unloading: return Activity::Waiting;
      case CrafterRecord::Crafting: return Activity::Working;
    }
    throw std::runtime_error(std::string(cat() << "crafter state " << uint32_t(e.crafter().record->state) << "\n" << stackTrace()));
  }
  return Activity::Idle;
}

// The result is not capped: 30 held of 20 needed gives 1.5. Taking doubles keeps integer counts
// from being divided as integers.
float fillShare(double n, double d) { return d == 0 ? 0.0f : float(n / d); }

std::string recipeDuration(const Recipe& recipe, fixed recipeSpeed) {
  // Sixty ticks make a second. The conversion to double comes before the division, so that 150
  // ticks give 2.5 and not 2.
  return twoDigits(double(recipe.runTicks(recipeSpeed)) / 60) + "s";
}

std::string signalName(const std::string& key) {
  if (Handle<Item> item = game->findItem(key)) return item->title;
  return key;
}

std::pair<int, int> splitterCell(P2 out, fixed dir) {
  P2 v = rotate(out, radians(dir));
  // A turned unit vector may miss a whole number by a rounding error; adding one half before
  // taking the cell puts 0.9999 in the same cell as 1. The cells -1 to 1 then shift to the grid's
  // 0 to 2, with the building at (1, 1).
  CellCoord c(P2(v.x + fixed(0.5), v.y + fixed(0.5)));
  return {c.x + 1, c.y + 1};
}

// Selected ids may outlive their buildings; those that find no longer resolves are left out of the
// counts.
TypeCounts selectedCounts(const Surface& surface) {
  std::vector<Entity> live;
  for (Id id : game->selected)
    if (Entity e = surface.find(id)) live.push_back(e);
  return countByType(live);
}

// The area query may hand back the same building more than once, so ids already seen are skipped;
// without that, a building could be counted twice.
TypeCounts selectingCounts(const Surface& surface) {
  const Game& g = *game;
  vset<Id> seen;
  std::vector<Entity> once;
  for (Entity e : surface.queryEntities(Shape(::Box(g.selecting.start, g.selecting.finish))))
    if (!seen.has(e.hentity->id)) {
      seen.insert(e.hentity->id);
      once.push_back(e);
    }
  return countByType(once);
}

void drawTooltips(Surface& surface, const Frame& f) {
  TraceGuard _trace;
  Game& g = *game;
  ImVec2 site = tipSite();
  Entity hovering = f.hovering;
  // A pit site at the origin stands for no pit. The squared distance is compared with 0.01, so a
  // site has to lie more than 0.1 from the origin to count.
  bool pitPresent = static_cast<double>(f.hoveringPitSite.pos.x) * static_cast<double>(f.hoveringPitSite.pos.x) +
                        static_cast<double>(f.hoveringPitSite.pos.y) * static_cast<double>(f.hoveringPitSite.pos.y) >
                    0.01;
  // The first case that holds wins, and the chunk read-out replaces every other tip. While the
  // left button is down the building case is passed over, so dragging a selection across buildings
  // can still reach the counts. The selection cases come last and show only where no site lies
  // under the pointer.
  if (debugSwitches.chunks) {
    chunkReadout(f.mouse);
  } else if (hovering && !IsMouseDown(ImGuiMouseButton_Left)) {
    buildingTip(surface, hovering, site);
  } else if (f.hoveringMineSite.item) {
    mineTip(f.hoveringMineSite, site);
  } else if (f.hoveringCrystalSite.beam != Beam::None) {
    crystalTip(f.hoveringCrystalSite, site);
  } else if (pitPresent) {
    pitTip(site);
  } else if (!g.selected.empty()) {
    countsTip(selectedCounts(surface));
  } else if (g.selecting.active) {
    countsTip(selectingCounts(surface));
  }
  // Outside the chain, so this read-out can appear together with a tip.
  if (debugSwitches.indexCells) indexCellReadout(surface, f.mouse);
}
