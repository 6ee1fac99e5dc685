// The operate window and its tower, crafter and splitter bodies.
#include "windows/window-operate.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "foundation/vset.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "shell/ui.h"
#include "view/theme.h"
#include "world/chunk.h"
#include "windows/widgets.h"

using namespace ImGui;

namespace {

// Copies text into a 50-character edit buffer, cut to 49 characters.
void load(std::array<char, 50>& buffer, const std::string& text) { std::snprintf(buffer.data(), buffer.size(), "%s", text.c_str()); }

// A bordered box of the open grid.
void borderedBox(int col, int row, int w = 1, int h = 1) {
  NextBorder(1);
  NextPadding(int(WindowPadding()));
  BeginBox(col, row, w, h);
}

// A name input offering every tower name; the record's text is shown until
// the player opens the input's search.
void towerNameInput(const char* label, std::array<char, 50>& buffer, std::string& text, const vset<std::string>& names) {
  if (!IsPopupOpen(label)) load(buffer, text);
  if (InputTextSearchable(label, buffer.data(), int(buffer.size()), names.span())) text = buffer.data();
}

// One button of a tower's row. act is a plain function pointer, so its lambda cannot capture
// anything and has to reach the tower through its two arguments.
struct TowerButton {
  const char* label;
  const char* tip;
  bool enabled;
  void (*act)(InputOutput& io, MonorailTowerRecord& r);
};

void buttonRow(MonorailTowerRecord& r, const std::array<TowerButton, 3>& buttons) {
  float pad = WindowPadding();
  // Pins the row to the bottom edge of the box, however much text stands above it.
  SetCursorPos(ImVec2(0, GetWindowContentRegionMax().y - GetFrameHeight()));
  BeginGrid(3, 1, ImVec2(GetContentRegionAvail().x, GetFrameHeight()), pad);
  for (int i = 0; i < 3; i++) {
    const TowerButton& b = buttons[size_t(i)];
    BeginBox(i, 0);
    // Read from the box before the button may be disabled, so the tip explains a greyed-out button
    // as well.
    bool hovered = Hovering();
    BeginDisabled(!b.enabled);
    if (Button(b.label, ImVec2(-1, -1))) b.act(r.io, r);
    EndDisabled();
    if (BeginTip(hovered, ImVec2(0, 0))) {
      Print(b.tip);
      // Closes the tip, and is due only when BeginTip returned true.
      End();
    }
    EndBox();
  }
  EndGrid();
}

// Adds every stack with an item and a positive count into to, then empties from.
void moveStacks(InputOutput& io, kvset<Handle<Item>, Stack>& from, kvset<Handle<Item>, Stack>& to) {
  for (const Stack& s : from) {
    // Adds to what is already there: 30 of an item moved onto 20 makes 50. An entry without an
    // item or with a zero count is not carried over and goes with the clear below.
    if (s.item && s.count > 0) to[s.item].count += s.count;
    io.regen();
  }
  from.clear();
}

void towerBody(WindowOperate& w, Entity e) {
  // A reference to the tower's live record: the names, the limit and the buttons below change the
  // building itself, with no separate step to apply them.
  MonorailTowerRecord& r = *e.monorailTower().record;
  float pad = WindowPadding();

  // Collected again on each draw, from targets as well as names, so a destination typed before any
  // tower bears that name is offered too.
  vset<std::string> names;
  for (const MonorailTowerRecord& t : e.hsurface->pools.monorailTowers.vals()) {
    if (!t.name.empty()) names.insert(t.name);
    if (!t.target.empty()) names.insert(t.target);
  }
  // The limit is loaded into its edit buffer only when the window appears; loading it on each draw
  // would overwrite a number being typed.
  if (w.appearing) w.towerMaxShipments = r.maxShipments;

  float nameHeight = 3 * pad + headerHeight() + GetFrameHeight() + 2;
  BeginGrid(1, 1, ImVec2(GetContentRegionAvail().x, nameHeight), 0);
  borderedBox(0, 0);
  Section("Tower Name", "");
  SpacingV(pad);
  towerNameInput("##name", w.towerName, r.name, names);
  EndBox();
  EndGrid();

  SpacingV(pad);
  BeginGrid(2, 1, GetContentRegionAvail(), pad);
  float gap = pad - GetStyle().ItemSpacing.y;

  borderedBox(0, 0);
  Section("Send", "");
  SpacingV(gap);
  Print("Deliver to tower:");
  towerNameInput("##target", w.towerTarget, r.target, names);
  TextWrapped("%s", "Item stacks will be sent to the first available tower with the right name and a free car slot.");
  // The sending inventory is io.inputs and the receiving one io.outputs. Send Car is disabled
  // while inputs is empty and only raises the record's send flag; the other two buttons change the
  // stacks at once.
  buttonRow(r, {{
                   {"Send Car", "Dispatch a car now with largest item stack", !r.io.inputs.empty(),
                    [](InputOutput&, MonorailTowerRecord& t) { t.send = true; }},
                   // Two buttons read "Clear": the ids after ## keep them apart.
                   {"Clear##send", "Clear sending inventory", true,
                    [](InputOutput& io, MonorailTowerRecord&) {
                      // The levels are emptied together with the inputs, here and in the move
                      // below; the buttons that clear or move the outputs leave them alone.
                      io.levels.clear();
                      io.inputs.clear();
                      io.regen();
                    }},
                   {"Move >>", "Move items to receiving inventory.", true,
                    [](InputOutput& io, MonorailTowerRecord&) {
                      moveStacks(io, io.inputs, io.outputs);
                      io.levels.clear();
                      io.regen();
                    }},
               }});
  EndBox();

  borderedBox(1, 0);
  Section("Receive", "");
  SpacingV(gap);
  Print("Delivery car limit:");
  SetNextItemWidth(-1);
  // Only the stored limit is held at 0 or above, not the buffer: typing -5 stores 0 while the
  // field goes on showing -5.
  if (InputInt("##maxcars", &w.towerMaxShipments, 1, 100)) r.maxShipments = std::max(0, w.towerMaxShipments);
  TextWrapped("%s", "Cars can wait on towers but not rails. Ensure sufficient towers are placed on approach to handle the queue.");
  buttonRow(r, {{
                   {"<< Move", "Move items to sending inventory.", true,
                    [](InputOutput& io, MonorailTowerRecord&) {
                      moveStacks(io, io.outputs, io.inputs);
                      io.regen();
                    }},
                   {"Clear##receive", "Clear receiving inventory", true,
                    [](InputOutput& io, MonorailTowerRecord&) {
                      io.outputs.clear();
                      io.regen();
                    }},
                   {"Drop Car", "Remove car waiting at this station", r.car != 0,
                    [](InputOutput&, MonorailTowerRecord& t) { t.drop = true; }},
               }});
  EndBox();
  EndGrid();
}

void crafterBody(WindowOperate& w, Entity e) {
  Crafter crafter = e.crafter();
  float pad = WindowPadding();
  // The recipe box takes the upper of two rows and scrolls when the list is longer; the lower row
  // stays empty.
  BeginGrid(1, 2, GetContentRegionAvail(), pad);
  NextVScrollAuto();
  BeginBox(0, 0);
  Section("Recipe", "");
  SpacingV(pad);

  // A copy, so the sort below does not reorder the building type's own list. Recipes of equal
  // duration keep the order they have there.
  std::vector<Handle<Recipe>> recipes = e.spec().crafter.recipes;
  std::stable_sort(recipes.begin(), recipes.end(), [](Handle<Recipe> a, Handle<Recipe> b) { return a->ticks < b->ticks; });
  int n = int(recipes.size());
  if (n > 0) {
    // A recipe changes only on a release whose press was on that same cell:
    // the release that opened the window or ended a scroll-bar drag empties
    // no crafter.
    if (w.appearing) w.recipePressed = -1;
    bool released = IsMouseReleased(ImGuiMouseButton_Left);
    BeginGrid(1, n, ImVec2(GetContentRegionAvail().x, float(boxButtonRecipeRows(n))), pad);
    Handle<Recipe> current = crafter.recipe();
    for (int i = 0; i < n; i++) {
      BeginBox(0, i);
      // Remembers the press by cell index. A press on cell 2 followed by a release on cell 2 sets
      // that recipe; a release on cell 3 changes nothing.
      if (Hovering() && IsMouseClicked(ImGuiMouseButton_Left)) w.recipePressed = i;
      // Before drawing, so the button shows the new choice in its own frame.
      if (Hovering() && released && w.recipePressed == i) {
        crafter.recipe(recipes[size_t(i)]);
        current = recipes[size_t(i)];
      }
      boxButtonRecipe(recipes[size_t(i)], recipes[size_t(i)] == current);
      EndBox();
    }
    EndGrid();
    // Runs after the loop, which still needs the pressed cell, and on any release, even one
    // outside the cells, so an old press cannot pair with a later release.
    if (released) w.recipePressed = -1;
  }
  EndBox();
  EndGrid();
}

// Returns a reference into the record, so callers can assign the filter through it. The numbers
// are those of WindowOperate::picking; 0, which there means that nothing is being chosen, throws
// here.
Handle<Item>& filterOf(BeltSplitterRecord& r, int output) {
  switch (output) {
    case 1: return r.straight;
    case 2: return r.left;
    case 3: return r.right;
  }
  throw std::runtime_error(stackTrace());
}

// Uses the same output numbers as filterOf; the two must stay in step, since the callers pass one
// number to both.
bool& allowOf(BeltSplitterRecord& r, int output) {
  switch (output) {
    case 1: return r.straightAllow;
    case 2: return r.leftAllow;
    case 3: return r.rightAllow;
  }
  throw std::runtime_error(stackTrace());
}

// The numbers are the values of BeltSplitterRecord::Mode as the radio buttons use them; any other
// gives an empty text.
const char* modeBlurb(int mode) {
  if (mode == 0)
    return "Round Robin mode distributes items evenly. If a direction is backed-up or blocked it will be skipped. If a "
           "direction has a filter set, then all items of that type must exit that way.";
  if (mode == 1)
    return "Overflow Divert mode directs items straight ahead until the belt is backed-up, then diverts excess items to "
           "the sides. If a direction has a filter set, then all items of that type must exit that way.";
  return "";
}

// The splitter's own picture filling the current box.
void splitterPicture(Entity e) {
  const Spec& spec = e.spec();
  fixed dir = e.hentity->dir;
  ImVec2 size = GetContentRegionAvail();
  ::Box bounds = spec.rotmov(spec.select, P2(), dir).boundingBox();
  // Measured after turning the shape to the building's direction, with a tenth added as margin. A
  // shape 1 wide in a box of 110 pixels gets a scale of 110 / 1.1 = 100 pixels per unit; a width
  // of 0 gives scale 0 instead of a division by zero.
  float width = float(static_cast<double>(bounds.width() * fixed(1.1)));
  drawPreview(spec, dir, size, width > 0 ? std::min(size.x, size.y) / width : 0);
}

void modeAndFilters(WindowOperate& w, Entity e, BeltSplitterRecord& r) {
  float pad = WindowPadding();
  Section("Mode", "");
  SpacingV(pad);

  // Starts as the text of the mode in force; hovering over the other button shows that mode's text
  // without choosing it.
  int blurb = int(r.mode);
  BeginGrid(2, 1, ImVec2(GetContentRegionAvail().x, GetFrameHeight()), pad);
  const char* labels[] = {"Round Robin", "Overflow Divert"};
  for (int m = 0; m < 2; m++) {
    BeginBox(m, 0);
    if (RadioButton(labels[m], int(r.mode) == m)) r.mode = BeltSplitterRecord::Mode(m);
    if (Hovering() || IsItemHovered()) blurb = m;
    EndBox();
  }
  EndGrid();

  SpacingV(pad);
  // Room for three lines of text, fixed so that the filters below do not shift when the text
  // changes.
  BeginGrid(1, 1, ImVec2(GetContentRegionAvail().x, 2 * pad + 3 * GetFontSize()), 0);
  borderedBox(0, 0);
  TextWrapped("%s", modeBlurb(blurb));
  EndBox();
  EndGrid();

  SpacingV(pad);
  Section("Filters", "");
  SpacingV(pad);

  ImVec2 avail = GetContentRegionAvail();
  // Three cells, each a quarter of the shorter side, and the two gaps between them. With 400 x 300
  // available and a padding of 8 this is 3 * 75 + 16 = 241, and the next line moves the grid by
  // (79.5, 29.5) to centre it.
  float side = 3 * (0.25f * std::min(avail.x, avail.y)) + 2 * pad;
  SetCursorPos(GetCursorPos() + (avail - ImVec2(side, side)) * 0.5f);
  BeginGrid(3, 3, ImVec2(side, side), pad);
  NextBackground(theme.color(Terrain::Land));
  BeginBox(1, 1);
  splitterPicture(e);
  EndBox();
  // The cells come in the order straight, left, right, so output n of filterOf and allowOf sits at
  // index n - 1.
  std::array<CellCoord, 3> cells = splitterOutputCells(e.hentity->dir);
  for (int output = 1; output <= 3; output++) {
    CellCoord c = cells[size_t(output - 1)];
    BeginBox(c.x, c.y);
    // The choice page replaces this one on the next draw, because splitterBody has already picked
    // the page for this frame.
    if (boxButtonPickItem(filterOf(r, output), allowOf(r, output))) w.picking = output;
    EndBox();
  }
  EndGrid();
}

void outputChoice(WindowOperate& w, BeltSplitterRecord& r) {
  float pad = WindowPadding();
  // A copy, because the buttons below reset w.picking to 0 while filterOf and allowOf are still to
  // be called with the output's number.
  int output = w.picking;
  Handle<Item> current = filterOf(r, output);
  // Choosing an item, or any item, also opens an output that was blocked before.
  auto save = [&](Handle<Item> item) {
    allowOf(r, output) = true;
    filterOf(r, output) = item;
  };

  BeginGrid(3, 1, ImVec2(GetContentRegionAvail().x, 2 * pad + GetFontSize()), pad);
  BeginBox(0, 0);
  if (BoxButtonUI("Back")) w.picking = 0;
  EndBox();
  BeginBox(1, 0);
  if (BoxButtonUI("Any Item")) {
    save({});
    w.picking = 0;
  }
  EndBox();
  BeginBox(2, 0);
  if (BoxButtonUI("Block Output")) {
    // The order matters: save drops the filter but also allows the output, so the block has to be
    // set after it.
    save({});
    allowOf(r, output) = false;
    w.picking = 0;
  }
  EndBox();
  EndGrid();

  SpacingV(pad);
  Result<Handle<Item>> picked = pickItem(current);
  if (picked.ok) {
    save(picked.value);
    w.picking = 0;
  }
}

void splitterBody(WindowOperate& w, Entity e) {
  // A choice left half-way when the window closed is dropped, so the window opens on the mode and
  // filters.
  if (w.appearing) w.picking = 0;
  BeltSplitterRecord& r = *e.beltSplitter().record;
  if (w.picking == 0)
    modeAndFilters(w, e, r);
  else
    outputChoice(w, r);
}

}  // namespace

std::array<CellCoord, 3> splitterOutputCells(fixed dir) {
  fixed angle = radians(dir);
  auto cell = [&](P2 unit) {
    // The half offset puts the turned unit vector in the middle of a cell, where a small rounding
    // error cannot move it into a neighbour. The vector (1, 0) becomes (1.5, 0.5), which is cell
    // (1, 0); adding 1 to each makes it (2, 1), since the building itself sits at (1, 1).
    P2 p = rotate(unit, angle) + P2(fixed(0.5), fixed(0.5));
    CellCoord c(p);
    return CellCoord(c.x + 1, c.y + 1);
  };
  return {cell(South), cell(East), cell(West)};
}

void WindowOperate::draw() {
  frames++;
  // The building can be gone while its window is open, so this comes before anything is read from
  // it. Begin has not been called yet, so returning here needs no End.
  if (!entity || !entity.hsurface->find(entity.hentity->id)) {
    deactivate = true;
    return;
  }
  const Spec& spec = entity.spec();
  ImVec2 display = GetIO().DisplaySize;
  WindowCentered(ImVec2(display.x * 0.3f, display.y * (spec.monorailTower.has ? 0.3f : 0.6f)));
  if (appearing) SetNextWindowScroll(ImVec2(0, 0));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse;
  // The scroll bar is forced on while an output's item is chosen, so the width does not depend on
  // how long the list is.
  if (picking != 0) flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
  // ImGui shows only the part before ## but makes the window's id from the whole string, so each
  // building title has its own window state.
  std::string title = spec.title + "##entity-operate";
  if (Begin(title.c_str(), &active, flags)) {
    if (spec.monorailTower.has)
      towerBody(*this, entity);
    else if (spec.crafter.has)
      crafterBody(*this, entity);
    else if (spec.belt.has && spec.belt.splitter)
      splitterBody(*this, entity);
    else if (spec.controlPanel.has)
      operatePanel(*this, entity.controlPanel());
    toggleCheck();
  }
  End();
}
