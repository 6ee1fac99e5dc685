// The operate window: its sizes, the tower's car limit and inventory buttons,
// the crafter's recipe cells, the splitter's filters and a panel's tabs.
#include "windows/window-operate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "view/theme.h"
#include "widget-probe.h"
#include "windows-fixture.h"

namespace {

struct OperateWindow : PlayingGui {
  WindowOperate& w = windows.operate;

  void SetUp() override {
    PlayingGui::SetUp();
    theme.defaults();
  }

  static Spec& specWith(const std::function<bool(const Spec&)>& role) {
    for (Spec& spec : game->specs.vals())
      if (role(spec)) return spec;
    throw std::runtime_error("no such building type");
  }
  static Spec& towerSpec() { return specWith([](const Spec& s) { return s.monorailTower.has; }); }
  static Spec& crafterSpec() {
    return specWith([](const Spec& s) { return s.crafter.has && s.crafter.recipes.size() >= 2; });
  }
  static Spec& splitterSpec() { return specWith([](const Spec& s) { return s.belt.has && s.belt.splitter; }); }
  static Spec& panelSpec() { return specWith([](const Spec& s) { return s.controlPanel.has; }); }

  static Entity place(Spec& spec, fixed dir = fixed(0)) {
    Entity e = game->surface.create(spec);
    e.move(P2(fixed(20.5), fixed(20.5)), dir);
    return e;
  }

  // Opens the window on e as a click in the world does, and lets it lay out.
  void open(Entity e) {
    w.entity = e;
    w.activate = true;
    play(overWorld);
    play(overWorld);
  }

  ImGuiWindow* operateWindow() const { return window((w.entity.spec().title + "##entity-operate").c_str()); }

  // The game window and every window inside it, drawn in the latest frame.
  std::vector<ImGuiWindow*> inside() const {
    std::vector<ImGuiWindow*> out;
    ImGuiWindow* root = operateWindow();
    for (ImGuiWindow* win : ImGui::GetCurrentContext()->Windows)
      if (win->RootWindow == root && win->Active) out.push_back(win);
    return out;
  }

  // Where the widget of id (given the window that draws it) can be pointed
  // at: first the centres of the windows, where box-filling buttons lie, then
  // a line down the left of each tall one. (-1, -1) when nowhere.
  ImVec2 find(const std::function<ImGuiID(ImGuiWindow*)>& id) {
    std::vector<ImGuiWindow*> wins = inside();
    for (ImGuiWindow* win : wins) {
      ImVec2 c = win->InnerRect.GetCenter();
      play(c);
      if (ImGui::GetCurrentContext()->HoveredId == id(win)) return c;
    }
    for (ImGuiWindow* win : wins) {
      if (win->InnerRect.GetHeight() < 5 * ImGui::GetFrameHeight()) continue;
      float x = win->InnerRect.Min.x + 12;
      for (float y = win->InnerRect.Min.y + 1; y < win->InnerRect.Max.y; y += 4) {
        play(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredId == id(win)) return ImVec2(x, y);
      }
    }
    return ImVec2(-1, -1);
  }
  ImVec2 find(const std::string& label) {
    return find([&](ImGuiWindow* win) { return idIn(win, label.c_str()); });
  }
  // Clicks the widget of label; false when it is not drawn.
  bool press(const std::string& label) {
    ImVec2 at = find(label);
    if (at.x < 0) return false;
    click(at);
    return true;
  }
};

TEST_F(OperateWindow, ATowersWindowIsAThirdSquareAndEveryOtherKindTwiceAsTall) {
  struct Case {
    Spec& spec;
    float height;
  };
  Case cases[] = {{towerSpec(), 0.3f}, {crafterSpec(), 0.6f}, {splitterSpec(), 0.6f}, {panelSpec(), 0.6f}};
  for (const Case& c : cases) {
    open(place(c.spec));
    ImGuiWindow* win = operateWindow();
    ASSERT_NE(win, nullptr) << c.spec.name;
    EXPECT_NEAR(win->Size.x, 0.3f * 1920, 1) << c.spec.name;
    EXPECT_NEAR(win->Size.y, c.height * 1080, 1) << c.spec.name;
    EXPECT_TRUE(w.active);
  }
}

TEST_F(OperateWindow, RemovingTheBuildingClosesItsWindowInTheNextFrame) {
  Entity e = place(crafterSpec());
  open(e);
  ASSERT_TRUE(w.active);
  game->surface.destroy(e);
  play(overWorld);
  EXPECT_FALSE(w.active);
}

TEST_F(OperateWindow, ANegativeCarLimitStoresZeroWhileTheFieldKeepsTheTypedNumber) {
  MonorailTower tower = place(towerSpec()).monorailTower();
  tower.record->maxShipments = 3;
  open(tower);
  EXPECT_EQ(w.towerMaxShipments, 3);
  ImVec2 at = find([](ImGuiWindow* win) { return ImHashStr("", 0, idIn(win, "##maxcars")); });
  ASSERT_GE(at.x, 0);
  click(at);
  ASSERT_TRUE(textInputActive());
  type("-5", at);
  play(at);
  EXPECT_EQ(w.towerMaxShipments, -5);
  EXPECT_EQ(tower.record->maxShipments, 0);
  // Later frames leave the field as typed; only a new appearing frame reloads it.
  play(overWorld);
  EXPECT_EQ(w.towerMaxShipments, -5);
}

struct TowerMoves : OperateWindow {
  MonorailTower tower;
  Handle<Item> a, b;
  void SetUp() override {
    OperateWindow::SetUp();
    tower = place(towerSpec()).monorailTower();
    std::vector<Handle<Item>> items;
    for (Item& item : game->items.vals()) items.emplace_back(item);
    a = items.at(0);
    b = items.at(1);
    open(tower);
  }
  int count(kvset<Handle<Item>, Stack>& bag, Handle<Item> item) {
    auto found = bag.find(item);
    return found != bag.end() ? found->count : 0;
  }
};

TEST_F(TowerMoves, MoveRightAddsTheSendingStacksToTheReceivingOnesAndEmptiesLevels) {
  InputOutput& io = tower.io();
  io.inputs[a].count = 5;
  io.inputs[b].count = 0;  // nothing of it: dropped, not moved
  io.outputs[a].count = 2;
  io.levels[a].count = 9;
  ASSERT_TRUE(press("Move >>"));
  EXPECT_TRUE(io.inputs.empty());
  EXPECT_TRUE(io.levels.empty());
  EXPECT_EQ(count(io.outputs, a), 7);
  EXPECT_FALSE(io.outputs.has(b));
}

TEST_F(TowerMoves, MoveLeftKeepsTheLevels) {
  InputOutput& io = tower.io();
  io.outputs[b].count = 4;
  io.levels[a].count = 9;
  ASSERT_TRUE(press("<< Move"));
  EXPECT_TRUE(io.outputs.empty());
  EXPECT_EQ(count(io.inputs, b), 4);
  EXPECT_EQ(count(io.levels, a), 9);
}

TEST_F(TowerMoves, EachClearButtonHasItsOwnIdAndEmptiesOnlyItsSide) {
  InputOutput& io = tower.io();
  io.inputs[a].count = 5;
  io.levels[a].count = 9;
  io.outputs[b].count = 4;
  ASSERT_TRUE(press("Clear##receive"));
  EXPECT_TRUE(io.outputs.empty());
  EXPECT_EQ(count(io.inputs, a), 5);
  io.outputs[b].count = 4;
  ASSERT_TRUE(press("Clear##send"));
  EXPECT_TRUE(io.inputs.empty());
  EXPECT_TRUE(io.levels.empty());
  EXPECT_EQ(count(io.outputs, b), 4);
}

TEST_F(TowerMoves, SendCarIsDisabledWhileTheSendingInventoryIsEmpty) {
  press("Send Car");
  EXPECT_FALSE(tower.record->send);
  tower.io().inputs[a].count = 1;
  ASSERT_TRUE(press("Send Car"));
  EXPECT_TRUE(tower.record->send);
}

struct CrafterCells : OperateWindow {
  Crafter crafter;
  Handle<Item> held;
  void SetUp() override {
    OperateWindow::SetUp();
    crafter = place(crafterSpec()).crafter();
    held = Handle<Item>(*game->items.vals().begin());
    open(crafter);
  }
  void fill() { crafter.record->io.inputs[held].count = 5; }
  bool full() const { return crafter.record->io.inputs.has(held); }
  // A point over the first recipe cell, found by clicking down the window.
  ImVec2 firstCell() {
    ImGuiWindow* win = operateWindow();
    float x = win->InnerRect.GetCenter().x;
    for (float y = win->InnerRect.Min.y; y < win->InnerRect.Max.y; y += 6) {
      click(ImVec2(x, y));
      if (crafter.recipe()) return ImVec2(x, y);
    }
    return ImVec2(-1, -1);
  }
};

TEST_F(CrafterCells, AClickOnACellSetsItsRecipeAndEmptiesTheBuffersEvenForTheSameRecipe) {
  ImVec2 cell = firstCell();
  ASSERT_GE(cell.x, 0);
  Handle<Recipe> chosen = crafter.recipe();
  fill();
  click(cell);
  EXPECT_EQ(crafter.recipe(), chosen);
  EXPECT_FALSE(full());
}

TEST_F(CrafterCells, AStrayReleaseOverACellChangesNothing) {
  ImVec2 cell = firstCell();
  ASSERT_GE(cell.x, 0);
  crafter.recipe(Handle<Recipe>());
  fill();

  // The release that opens the window lands over a cell.
  windows.closeAll();
  play(cell);
  play(cell, {}, true);
  w.entity = crafter;
  w.activate = true;
  play(cell);
  ASSERT_TRUE(w.active);
  EXPECT_FALSE(crafter.recipe());
  EXPECT_TRUE(full());

  // A drag that starts off the cells and ends on one.
  ImVec2 off = operateWindow()->TitleBarRect().GetCenter();
  off.x -= 100;
  play(off, {}, true);
  play(cell, {}, true);
  play(cell);
  EXPECT_FALSE(crafter.recipe());
  EXPECT_TRUE(full());
}

TEST(SplitterOutputs, AtZeroDegreesStraightIsBelowLeftIsRightAndRightIsLeft) {
  std::array<CellCoord, 3> cells = splitterOutputCells(fixed(0));
  EXPECT_EQ(cells[0].x, 1);
  EXPECT_EQ(cells[0].y, 2);
  EXPECT_EQ(cells[1].x, 2);
  EXPECT_EQ(cells[1].y, 1);
  EXPECT_EQ(cells[2].x, 0);
  EXPECT_EQ(cells[2].y, 1);
  // A quarter turn moves all three a quarter round the centre.
  std::array<CellCoord, 3> turned = splitterOutputCells(fixed(90));
  for (const CellCoord& c : turned) EXPECT_TRUE(c.x >= 0 && c.x <= 2 && c.y >= 0 && c.y <= 2 && !(c.x == 1 && c.y == 1));
  EXPECT_FALSE(turned[0].x == 1 && turned[0].y == 2);
}

struct SplitterFilters : OperateWindow {
  BeltSplitter splitter;
  void SetUp() override {
    OperateWindow::SetUp();
    splitter = place(splitterSpec()).beltSplitter();
    open(splitter);
  }
  // Clicks down the window's centre line from the bottom until an output
  // cell is hit; the output it opened.
  int clickUpFromBottom() {
    ImGuiWindow* win = operateWindow();
    float x = win->InnerRect.GetCenter().x;
    for (float y = win->InnerRect.Max.y - 2; y > win->InnerRect.Min.y; y -= 6) {
      click(ImVec2(x, y));
      if (w.picking != 0) return w.picking;
    }
    return 0;
  }
  // The centre of button i of the row of three at the top of the choice view.
  ImVec2 choiceButton(int i) {
    ImGuiWindow* win = operateWindow();
    float pad = ImGui::WindowPadding();
    ImRect r = win->ContentRegionRect;
    float cell = (r.GetWidth() - 2 * pad) / 3;
    return ImVec2(r.Min.x + float(i) * (cell + pad) + cell / 2, r.Min.y + pad + ImGui::GetFontSize() / 2);
  }
};

TEST_F(SplitterFilters, TheStraightOutputIsTheBottomCentreCellAtZeroDegrees) { EXPECT_EQ(clickUpFromBottom(), 1); }

TEST_F(SplitterFilters, TheChoiceButtonsSetTheFilterAndTheAllowFlag) {
  BeltSplitterRecord& r = *splitter.record;
  Handle<Item> item(*game->items.vals().begin());
  struct Case {
    int button;  // 0 Back, 1 Any Item, 2 Block Output
    bool allowBefore;
    Handle<Item> filterAfter;
    bool allowAfter;
  };
  Case cases[] = {{0, false, item, false}, {1, false, {}, true}, {2, true, {}, false}};
  for (const Case& c : cases) {
    r.straight = item;
    r.straightAllow = c.allowBefore;
    ASSERT_EQ(clickUpFromBottom(), 1);
    play(overWorld);
    click(choiceButton(c.button));
    EXPECT_EQ(w.picking, 0) << c.button;
    EXPECT_EQ(r.straight, c.filterAfter) << c.button;
    EXPECT_EQ(r.straightAllow, c.allowAfter) << c.button;
  }
}

TEST(CommitFlash, BlinksOncePerSecondOfFramesInFloatingPoint) {
  struct Case {
    uint64_t frames;
    float fps;
    float expected;
  };
  Case cases[] = {
      {0, 60, 0.0f}, {15, 60, 0.125f}, {30, 60, 0.25f}, {45, 60, 0.375f}, {60, 60, 0.0f},
      // Below 10 frames a second the period stays at 10 frames.
      {5, 3, 0.25f}, {9, 3, 0.45f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(commitFlash(c.frames, c.fps), c.expected) << c.frames << " at " << c.fps;
  EXPECT_GT(commitFlash(40, 60), 0.25f);
}

}  // namespace
