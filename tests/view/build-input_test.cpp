// The build input driven frame by frame with synthetic keys and buttons:
// the pipette, turning, variants, placing and dragging, removal, the tower
// and panel chains, the box selection, the clipboard, flush and the copied
// building settings.

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build-fixture.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "machines/warehouse.h"
#include "scripting/control-panel.h"
#include "shell/keys.h"
#include "view/build-input.h"
#include "view/camera.h"
#include "view/render.h"
#include "windows/windows.h"

using json = nlohmann::json;

namespace {

// Feeds synthetic key and mouse state through the real build input and checks what it does to the
// world and to the game's plan, clipboard, selection and link chain. stepWith is one frame: it
// sets the ImGui input, finds what is hovered, tidies links and selection, runs the input and then
// the postponed actions. The other helpers are built from it, with a key or click taking two
// frames so that both the press and the release are seen. State carries over from frame to frame,
// so the order of steps within a test matters, and a held plan must be dropped before a drag can
// select.
struct BuildInputTest : BuildTest {
  // Adjusts the hover results of a frame, for sites the test does not generate.
  std::function<void(Frame&)> hover;

  void SetUp() override {
    BuildTest::SetUp();
    g->speed = 1;
  }
  void TearDown() override {
    // The windows are global, so one opened by a click would otherwise still be open in the next
    // test.
    windowsReset();
    BuildTest::TearDown();
  }

  // One frame of the real input with these keys and buttons held and the
  // pointer over the world point; the postponed actions run at its end.
  void stepWith(P2 mouse, const std::vector<SDL_Scancode>& keys, bool left = false, bool right = false) {
    ImGuiIO& io = ImGui::GetIO();
    // ImGui keeps the key array between frames; clearing it makes the held keys exactly those
    // passed in, and leaving a key out releases it.
    for (bool& k : io.KeysDown) k = false;
    for (SDL_Scancode k : keys) io.KeysDown[k] = true;
    io.MouseDown[0] = left;
    io.MouseDown[1] = right;
    // Twenty pixels a unit, so that a step of half a unit is a drag.
    io.MousePos = ImVec2(960 + float(mouse.x) * 20, 540 + float(mouse.y) * 20);
    // NewFrame works out presses, releases and drags by comparing the input with the previous
    // frame's, so keys, buttons and pointer have to be set before it.
    ImGui::NewFrame();
    Frame f;
    f.mouse = mouse;
    // No item and no beam stand for no site under the pointer, so sites are hovered only when a
    // test sets the hover function.
    f.hoveringMineSite = MineSite{Handle<Item>(), P2(), 1};
    f.hoveringCrystalSite = CrystalSite{Beam::None, P2()};
    hoverWorld(*s, f);
    tidyLinksAndSelection(*s, f);
    // Runs after the real hover results are in, so the test's values win, and before buildInput
    // reads them.
    if (hover) hover(f);
    f.reset = [this] { resetBuild(*g); };
    buildInput(*s, f);
    // Removal and turning of buildings are put off to this point; running them here lets a test
    // check their effect as soon as the step returns.
    for (auto& action : f.postpone) action();
    ImGui::EndFrame();
  }
  // A key pressed and released with the modifiers held throughout.
  void key(P2 mouse, SDL_Scancode k, std::initializer_list<SDL_Scancode> mods = {}) {
    std::vector<SDL_Scancode> down(mods);
    down.push_back(k);
    // The second frame keeps the modifiers and drops the key, so a shortcut sees its modifier both
    // at the press and at the release.
    stepWith(mouse, down);
    stepWith(mouse, std::vector<SDL_Scancode>(mods));
  }
  void letter(P2 mouse, char c, std::initializer_list<SDL_Scancode> mods = {}) { key(mouse, ImGui::LetterKey(c), mods); }
  // A click: pressed in one frame, released in the next.
  void click(P2 mouse, std::initializer_list<SDL_Scancode> mods = {}, bool right = false) {
    // Exactly one button goes down: the left one unless right is set.
    stepWith(mouse, std::vector<SDL_Scancode>(mods), !right, right);
    stepWith(mouse, std::vector<SDL_Scancode>(mods));
  }

  void hold(Handle<Spec> sp, fixed dir = fixed(0)) {
    resetBuild(*g);
    // The direction given here is the member's own. The plan's direction is separate and is added
    // to it when the plan is laid out.
    g->plan.add(sp, P2(), dir, nullptr);
  }
  static bool removing(Entity e) { return e.hentity->state == Removing; }
  // Towers the tower links to, as entities.
  std::vector<Id> linksOf(Entity tower) {
    auto span = tower.monorailTower().links();
    // Copied out of the span, so the result can be compared or kept while the tower's links
    // change.
    return std::vector<Id>(span.begin(), span.end());
  }
};

constexpr SDL_Scancode ctrl = SDL_SCANCODE_LCTRL;

// --- placing and the plan --------------------------------------------------

TEST_F(BuildInputTest, RTurnsThePlanAQuarterAndFrom270BackTo0) {
  hold(spec("belt"), fixed(270));
  // Set apart from the member's 270, so the first turn shows the plan's own wrap: 270 + 90 = 360,
  // which is 0.
  g->plan.dir = fixed(270);
  letter(pt(10.5, 10.5), 'r');
  EXPECT_EQ(g->plan.dir, fixed(0));
  // The member keeps its own 270: after one turn it lies at 0, after two at 90.
  letter(pt(10.5, 10.5), 'r');
  EXPECT_EQ(g->plan.dir, fixed(90));
  EXPECT_EQ(g->plan.members[0].dir, fixed(270));
  // Member and plan directions add up modulo 360: 270 + 90 gives 0 here, and after the next turn
  // 270 + 180 gives 90.
  EXPECT_EQ(g->plan.layout(pt(10.5, 10.5))[0].dir, fixed(0));
  letter(pt(10.5, 10.5), 'r');
  EXPECT_EQ(g->plan.layout(pt(10.5, 10.5))[0].dir, fixed(90));
}

TEST_F(BuildInputTest, ThePipettePicksSitesAndBuildingsButNeitherHubNorCars) {
  Entity crafter = place("washer", 20.5, 20.5);
  // The washer gets a recipe so that the null settings checked below show the pipette leaving them
  // behind, not a building that had none.
  crafter.config(json{{"spec", "washer"}, {"crafter", {{"recipe", "machine_washing"}}}});
  place("belt", 30.5, 30.5, 270);
  place("hub", -20.5, -20.5);
  place("monorail_car", -40, 40, 90);

  letter(pt(20.7, 20.2), 'q');
  ASSERT_EQ(g->plan.members.size(), 1u);
  EXPECT_EQ(&*g->plan.members[0].spec, &g->getSpec("washer"));
  EXPECT_TRUE(g->plan.members[0].cfg.is_null());  // no settings come along

  letter(pt(30.5, 30.5), 'q');
  EXPECT_EQ(&*g->plan.members[0].spec, &g->getSpec("belt"));
  EXPECT_EQ(g->plan.members[0].dir, fixed(270));

  // Over the hub or a car Q is no command: the plan stays.
  letter(pt(-20.5, -20.5), 'q');
  letter(pt(-40, 40), 'q');
  EXPECT_EQ(&*g->plan.members[0].spec, &g->getSpec("belt"));

  hover = [&](Frame& f) { f.hoveringMineSite = MineSite{g->findItem("dirt"), pt(60, 60), 1}; };
  letter(pt(60, 60), 'q');
  // A mine site gives the first of the game's miners, and a crystal site likewise the first of its
  // emitters.
  EXPECT_EQ(g->plan.members[0].spec, *g->miners.begin());
  hover = [&](Frame& f) { f.hoveringCrystalSite = CrystalSite{Beam::Red, pt(60, 60)}; };
  letter(pt(60, 60), 'q');
  EXPECT_EQ(g->plan.members[0].spec, *g->emitters.begin());
  // Without this the crystal site would still count as hovered and the last step would not be over
  // empty ground.
  hover = nullptr;

  // Over empty ground Q drops the plan.
  letter(pt(80.5, 80.5), 'q');
  EXPECT_TRUE(g->plan.members.empty());
}

TEST_F(BuildInputTest, CStepsAOneBeltPlanToTheNextUnlockedVariantAndDropsItsSettings) {
  struct Case {
    const char* what;
    bool splitterUnlocked;
    const char* expect;
  };
  const Case cases[] = {{"splitter unlocked", true, "belt-splitter"}, {"all locked: no change", false, "belt"}};
  for (const Case& c : cases) {
    g->getSpec("belt-splitter").locked = !c.splitterUnlocked;
    hold(spec("belt"));
    // Gives the member settings to lose: they must go when the variant changes and stay when it
    // does not, which is why the null check below equals splitterUnlocked.
    g->plan.members[0].cfg = json{{"spec", "belt"}};
    letter(pt(10.5, 10.5), 'c');
    EXPECT_EQ(g->plan.members[0].spec->name, c.expect) << c.what;
    EXPECT_EQ(g->plan.members[0].cfg.is_null(), c.splitterUnlocked) << c.what;
  }
  // The next variant after the splitter; unlocking it lets the same key step on from there.
  g->getSpec("belt-launcher").locked = false;
  hold(spec("belt-splitter"));
  letter(pt(10.5, 10.5), 'c');
  EXPECT_EQ(g->plan.members[0].spec->name, "belt-launcher");
  // Two members or a spec without variants: nothing.
  hold(spec("washer"));
  letter(pt(10.5, 10.5), 'c');
  EXPECT_EQ(g->plan.members[0].spec->name, "washer");
  // Now the plan has two members, and the belt could step to a variant by itself, so its staying a
  // belt shows that the key needs a plan of one.
  g->plan.add(spec("belt"), pt(5, 0), fixed(0), nullptr);
  letter(pt(10.5, 10.5), 'c');
  EXPECT_EQ(g->plan.members[1].spec->name, "belt");
}

TEST_F(BuildInputTest, HoldingTheLeftButtonWithAPlainBeltPlacesOneBeltPerFreeCell) {
  hold(spec("belt"), fixed(90));
  // Three steps per cell across six cells, the button held throughout.
  for (int i = 0; i < 18; i++) stepWith(pt(0.2 + i / 3.0, 0.5), {}, true);
  // The 18 held frames ran from x = 0.2 to about 5.87, three in each cell. This release is over
  // the sixth cell, already filled, and must not add a belt.
  stepWith(pt(5.9, 0.5), {});
  std::vector<Entity> belts = all("belt");
  ASSERT_EQ(belts.size(), 6u);
  for (int i = 0; i < 6; i++) {
    // all() lists by id, which here is the order of placing, so belt i is expected in cell i.
    EXPECT_EQ(belts[i].hentity->pos, pt(i + 0.5, 0.5));
    EXPECT_EQ(belts[i].hentity->dir, fixed(90));
  }

  // A crafter plan waits for the release.
  hold(spec("washer"));
  for (int i = 0; i < 5; i++) stepWith(pt(20.5 + i * 6, 20.5), {}, true);
  EXPECT_TRUE(all("washer").empty());
  // The five held frames passed over five spots without placing anything; the release alone
  // places, and just once.
  stepWith(pt(44.5, 20.5), {});
  EXPECT_EQ(all("washer").size(), 1u);
}

TEST_F(BuildInputTest, ShiftOrAltBlocksPlacingAndTurning) {
  hold(spec("washer"));
  // One modifier from each side of the keyboard, so that both a left and a right key are seen to
  // block.
  for (SDL_Scancode mod : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RALT}) {
    click(pt(10.5, 10.5), {mod});
    letter(pt(10.5, 10.5), 'r', {mod});
  }
  EXPECT_TRUE(all("washer").empty());
  EXPECT_EQ(g->plan.dir, fixed(0));
}

// --- removal and turning ---------------------------------------------------

TEST_F(BuildInputTest, TheRightButtonHeldRemovesWhatItPassesEveryFrameButNotWithShift) {
  std::vector<Entity> belts;
  for (int i = 0; i < 4; i++) belts.push_back(place("belt", i + 0.5, 0.5));
  Entity hub = place("hub", -20.5, -20.5);

  // Shift protects the building even though the button is down over it, and either Shift key will
  // do.
  stepWith(pt(0.5, 0.5), {SDL_SCANCODE_LSHIFT}, false, true);
  stepWith(pt(1.5, 0.5), {SDL_SCANCODE_RSHIFT}, false, true);
  EXPECT_FALSE(removing(belts[0]));
  EXPECT_FALSE(removing(belts[1]));

  // The button has been down since the Shift frames, so there is no new press here: being held is
  // enough to remove.
  for (int i = 0; i < 3; i++) stepWith(pt(i + 0.5, 0.5), {}, false, true);
  EXPECT_TRUE(removing(belts[0]));
  EXPECT_TRUE(removing(belts[1]));
  EXPECT_TRUE(removing(belts[2]));
  EXPECT_FALSE(removing(belts[3]));
  // Held over the same building again: still just marked.
  stepWith(pt(2.5, 0.5), {}, false, true);
  // Marking is not a toggle. A second frame over the same building must not bring it back, or
  // resting the pointer on it would flicker.
  EXPECT_TRUE(removing(belts[2]));
  stepWith(pt(-20.5, -20.5), {}, false, true);
  EXPECT_FALSE(removing(hub));
}

TEST_F(BuildInputTest, RTurnsAHoveredTurningBuildingAtTheEndOfTheFrame) {
  Entity belt = place("belt", 0.5, 0.5, 270);
  Entity crafter = place("washer", 10.5, 10.5);
  // The plan is empty, so the key goes to the building under the pointer: 270 + 90 wraps to 0.
  letter(pt(0.5, 0.5), 'r');
  EXPECT_EQ(belt.hentity->dir, fixed(0));
  letter(pt(0.5, 0.5), 'r');
  EXPECT_EQ(belt.hentity->dir, fixed(90));
  letter(pt(10.5, 10.5), 'r');
  // The washer is a building that does not turn, so the same key leaves it at 0.
  EXPECT_EQ(crafter.hentity->dir, fixed(0));
}

TEST_F(BuildInputTest, AClickOnAnOperableBuildingOpensTheOperateWindowOnIt) {
  Entity crafter = place("washer", 10.5, 10.5);
  // Half a unit off the centre, so the building is found by its area and not by its exact
  // position.
  click(pt(11, 11));
  EXPECT_TRUE(windows.operate.activate);
  EXPECT_EQ(windows.operate.entity.hentity->id, idOf(crafter));
}

// --- tower and panel chains ------------------------------------------------

struct TowerChain : BuildInputTest {
  // The start of the chain, placed through a real click. SetUp leaves the tower plan held and
  // linking set to this tower, which the tests below rely on.
  Entity first;
  void SetUp() override {
    BuildInputTest::SetUp();
    hold(spec("monorail_tower"));
    click(pt(0.3, 0.2));
    std::vector<Entity> towers = all("monorail_tower");
    ASSERT_EQ(towers.size(), 1u);
    first = towers[0];
    ASSERT_EQ(g->linking, idOf(first));
  }
};

TEST_F(TowerChain, AReleaseStraightAheadBeyondTheRangePlacesAWholeLinkedRow) {
  // Too far for one rail, so the row is filled in with a tower at 30 and one at 60; the pointer's
  // 0.2 and 60.3 are aligned to whole positions.
  click(pt(0.2, 60.3));
  std::vector<Entity> towers = all("monorail_tower");
  ASSERT_EQ(towers.size(), 3u);
  EXPECT_EQ(towers[1].hentity->pos, pt(0, 30));
  EXPECT_EQ(towers[2].hentity->pos, pt(0, 60));
  EXPECT_EQ(linksOf(towers[0]), std::vector<Id>{idOf(towers[1])});
  // Links run one way, from the earlier tower to the later: the middle one lists the last but not
  // the first.
  EXPECT_EQ(linksOf(towers[1]), std::vector<Id>{idOf(towers[2])});
  EXPECT_EQ(g->linking, idOf(towers[2]));
}

TEST_F(TowerChain, AReleaseWithinRangePlacesOneLinkedTower) {
  click(pt(0, 20));
  std::vector<Entity> towers = all("monorail_tower");
  ASSERT_EQ(towers.size(), 2u);
  EXPECT_EQ(linksOf(first), std::vector<Id>{idOf(towers[1])});
  EXPECT_EQ(g->linking, idOf(towers[1]));
}

TEST_F(TowerChain, AnExistingTowerIsLinkedAndUnlinkedWhereverOverItThePointerIs) {
  Entity other = place("monorail_tower", 0, 20, 0);
  // The pointer is 1.6 and 1.7 units from the centre but still over the tower, so the click links
  // it and places nothing new.
  click(pt(1.6, 21.7));  // off its centre
  EXPECT_EQ(linksOf(first), std::vector<Id>{idOf(other)});
  EXPECT_EQ(g->linking, idOf(other));

  // Linking moved the chain on to the other tower, so it is put back to click that same pair a
  // second time.
  g->linking = idOf(first);
  // The pair is already linked, so this click takes the link away.
  click(pt(-1.8, 18.4));
  EXPECT_TRUE(linksOf(first).empty());
  EXPECT_EQ(g->linking, idOf(first));  // the chain stays
  // Over the linking tower itself: nothing.
  click(pt(0.5, 0.5));
  EXPECT_TRUE(linksOf(first).empty());
  EXPECT_EQ(all("monorail_tower").size(), 2u);
}

TEST_F(TowerChain, ARowToAnOffCentrePointerOverATowerEndsOnThatTower) {
  Entity end = place("monorail_tower", 0, 60, 0);
  // Aligned by itself this point would miss the tower's centre; the row has to take the position
  // of the tower under the pointer and link to it.
  click(pt(1.7, 61.8));
  std::vector<Entity> towers = all("monorail_tower");
  ASSERT_EQ(towers.size(), 3u);
  // Index 2 although it stands between the other two: all() sorts by id, and this tower was placed
  // last.
  Entity middle = towers[2];
  EXPECT_EQ(middle.hentity->pos, pt(0, 30));
  EXPECT_EQ(linksOf(first), std::vector<Id>{idOf(middle)});
  EXPECT_EQ(linksOf(middle), std::vector<Id>{idOf(end)});
  EXPECT_EQ(g->linking, idOf(end));
}

TEST_F(TowerChain, ARowWhoseRailAnotherTowerObstructsIsRefusedWhole) {
  // Stands at 15, inside the first rail from 0 to 30. The spots at 30 and 60 are free, yet the row
  // must not be placed in part.
  place("monorail_tower", 0, 15, 90);
  click(pt(0, 60));
  EXPECT_EQ(all("monorail_tower").size(), 2u);
  EXPECT_TRUE(linksOf(first).empty());
  EXPECT_EQ(g->linking, idOf(first));
}

TEST_F(BuildInputTest, APanelChainLinksWithinReachAndMovesToWhateverIsClicked) {
  hold(spec("control_panel"));
  click(pt(0.5, 0.5));
  std::vector<Entity> panels = all("control_panel");
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(g->linking, idOf(panels[0]));
  const fixed range = g->getSpec("control_panel").controlPanel.range;

  // One unit past the range read from the spec, so the test holds whatever that range is. Nothing
  // is placed.
  click(pt(0.5, 0.5 + double(range) + 1));
  EXPECT_EQ(all("control_panel").size(), 1u);
  click(pt(0.5, 5.5));
  panels = all("control_panel");
  ASSERT_EQ(panels.size(), 2u);
  // Unlike tower links, a cable is recorded at both ends, so linking and unlinking have to change
  // both records.
  EXPECT_TRUE(panels[0].controlPanel().record->links.has(idOf(panels[1])));
  EXPECT_TRUE(panels[1].controlPanel().record->links.has(idOf(panels[0])));
  EXPECT_EQ(g->linking, idOf(panels[1]));

  // Clicked again from the first: both ends drop the cable.
  g->linking = idOf(panels[0]);
  click(pt(0.5, 5.5));
  EXPECT_FALSE(panels[0].controlPanel().record->links.has(idOf(panels[1])));
  EXPECT_FALSE(panels[1].controlPanel().record->links.has(idOf(panels[0])));

  Entity crafter = place("washer", 6.5, 0.5);
  click(pt(6.5, 0.5));
  // The chain's end need not be a panel: linking takes the id of the washer that was clicked.
  EXPECT_EQ(g->linking, idOf(crafter));
}

// --- box selection, clipboard, flush ---------------------------------------

struct Selection : BuildInputTest {
  // Click on empty ground at a, drag to b, release.
  void box(P2 a, P2 b, std::initializer_list<SDL_Scancode> releaseMods = {}) {
    // Needs an empty plan and free ground at a, as the press would otherwise place or act on a
    // building. Four held frames then move by quarters of the way, and the last frame lets go.
    stepWith(a, {}, true);
    for (int i = 1; i <= 4; i++) stepWith(a + scale(b - a, fixed(i) / fixed(4)), {}, true);
    stepWith(b, std::vector<SDL_Scancode>(releaseMods));
  }
};

TEST_F(Selection, ADraggedBoxSelectsEveryBuildingItMeetsCarsTooButNeverTheHub) {
  Entity a = place("washer", 10.5, 10.5);
  Entity b = place("belt", 14.5, 14.5);
  Entity car = place("monorail_car", 16, 10, 0);
  Entity hub = place("hub", 0.5, 0.5);
  Entity outside = place("belt", 40.5, 40.5);
  // Dragged towards smaller coordinates, so the corners arrive in reverse order and must be sorted
  // to find anything. Shift is down at the release and must not stop the selection.
  box(pt(30, 30), pt(4, 4), {SDL_SCANCODE_LSHIFT});
  EXPECT_FALSE(g->selecting.active);
  EXPECT_EQ(g->selected, (vset<Id>{idOf(a), idOf(b), idOf(car)}));
  EXPECT_FALSE(g->selected.has(idOf(hub)));
  EXPECT_FALSE(g->selected.has(idOf(outside)));

  // A plain click clears it, even over a building.
  click(pt(10.5, 10.5));
  EXPECT_TRUE(g->selected.empty());
}

TEST_F(Selection, RightControlIsNotControl) {
  place("washer", 10.5, 10.5);
  box(pt(4, 4), pt(20, 20));
  ASSERT_EQ(g->selected.size(), 1u);
  letter(pt(30, 30), 'c', {SDL_SCANCODE_RCTRL});
  // Left Control is down as well, so the right one does more than count for nothing: it blocks the
  // shortcut.
  letter(pt(30, 30), 'c', {ctrl, SDL_SCANCODE_RCTRL});
  EXPECT_TRUE(g->plan.members.empty());
  EXPECT_TRUE(g->clip.members.empty());
  EXPECT_EQ(g->selected.size(), 1u);
  letter(pt(30, 30), 'c', {ctrl});
  EXPECT_EQ(g->plan.members.size(), 1u);
  // Copying turns the selection into the held plan, so the selection is given up.
  EXPECT_TRUE(g->selected.empty());
}

TEST_F(Selection, CutLeavesCarsAndEscapeThenPasteBringsThePlanBackWithSettings) {
  Entity crafter = place("washer", 10.5, 10.5);
  crafter.config(json{{"spec", "washer"}, {"crafter", {{"recipe", "weapon_cleaning"}}}});
  Entity car = place("monorail_car", 16, 10, 0);
  box(pt(4, 4), pt(20, 20));
  ASSERT_EQ(g->selected.size(), 2u);
  letter(pt(30, 30), 'x', {ctrl});
  EXPECT_TRUE(removing(crafter));
  // Two were selected, but cutting passes over the car: it is neither marked for removal nor taken
  // into the plan, which has one member.
  EXPECT_FALSE(removing(car));
  EXPECT_TRUE(g->selected.empty());
  ASSERT_EQ(g->plan.members.size(), 1u);
  EXPECT_EQ(g->plan.members[0].cfg["crafter"]["recipe"], "weapon_cleaning");

  // Escape drops the held plan but not the clipboard, from which the paste below brings it back
  // with its recipe.
  key(pt(30, 30), SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(g->plan.members.empty());
  letter(pt(30, 30), 'v', {ctrl});
  ASSERT_EQ(g->plan.members.size(), 1u);
  EXPECT_EQ(g->plan.members[0].cfg["crafter"]["recipe"], "weapon_cleaning");

  // Placed elsewhere, the copy runs the same recipe.
  click(pt(60.5, 60.5));
  std::vector<Entity> crafters = all("washer");
  // The washer that was cut still waits for removal, and all() counts standing buildings alone, so
  // the one found is the copy.
  ASSERT_EQ(crafters.size(), 1u);
  EXPECT_EQ(crafters[0].hentity->pos, g->getSpec("washer").align(g->clip.members[0].pos + pt(60.5, 60.5)));
  EXPECT_EQ(crafters[0].crafter().recipe()->name, "weapon_cleaning");
}

TEST_F(Selection, TwoLinkedTowersCopiedTogetherAreLinkedAgainButNotToOneLeftOut) {
  Entity a = place("monorail_tower", 0, 0, 0);
  Entity b = place("monorail_tower", 0, 20, 0);
  Entity c = place("monorail_tower", 0, 40, 0);
  ASSERT_TRUE(a.monorailTower().link(b));
  ASSERT_TRUE(b.monorailTower().link(c));
  // Covers y from -5 to 25: the towers at 0 and 20 are inside, the one at 40 is not.
  box(pt(-5, -5), pt(5, 25));
  ASSERT_EQ(g->selected.size(), 2u);
  letter(pt(60, 0), 'c', {ctrl});
  ASSERT_EQ(g->plan.members.size(), 2u);
  EXPECT_EQ(g->plan.members[0].links.size(), 1u);
  EXPECT_TRUE(g->plan.members[1].links.empty());  // the link to c is dropped

  click(pt(60.3, 0.3));
  std::vector<Entity> towers = all("monorail_tower");
  ASSERT_EQ(towers.size(), 5u);
  // Three originals and two copies in id order make indices 3 and 4 the copies. The link must join
  // these two and not lead back to an original.
  EXPECT_EQ(linksOf(towers[3]), std::vector<Id>{idOf(towers[4])});
  EXPECT_EQ(towers[4].hentity->pos - towers[3].hentity->pos, pt(0, 20));
}

TEST_F(Selection, TheCopyOriginIsTheCentreOfTheCellHoldingTheMidpoint) {
  // Belts at 10.5 and 11.5 span 10 to 12: midpoint 11, origin 11.5.
  place("belt", 10.5, 0.5);
  place("belt", 11.5, 0.5);
  box(pt(9.7, 0.1), pt(12.3, 0.9));
  letter(pt(30, 30), 'c', {ctrl});
  ASSERT_EQ(g->plan.members.size(), 2u);
  // Member positions are offsets from the origin: 10.5 - 11.5 = -1 and 11.5 - 11.5 = 0.
  EXPECT_EQ(g->plan.members[0].pos, pt(-1, 0));
  EXPECT_EQ(g->plan.members[1].pos, pt(0, 0));

  // One belt spanning -3 to -2: midpoint -2.5, origin -2.5.
  resetBuild(*g);
  place("belt", -2.5, 5.5);
  box(pt(-4.5, 4.5), pt(-1.5, 6.5));
  letter(pt(30, 30), 'c', {ctrl});
  ASSERT_EQ(g->plan.members.size(), 1u);
  // The cell must be found by rounding down: -2.5 lies in the cell from -3 to -2. Rounding towards
  // zero would give origin -1.5 and an offset of -1.
  EXPECT_EQ(g->plan.members[0].pos, pt(0, 0));
}

TEST_F(Selection, DeleteRemovesAtTheEndOfTheFrameAndKeepsTheSelection) {
  Entity a = place("washer", 10.5, 10.5);
  Entity car = place("monorail_car", 16, 10, 0);
  box(pt(4, 4), pt(20, 20));
  key(pt(30, 30), SDL_SCANCODE_DELETE);
  EXPECT_TRUE(removing(a));
  EXPECT_FALSE(removing(car));
  // The washer is marked and the car is spared, but both stay selected, unlike after a cut.
  EXPECT_EQ(g->selected.size(), 2u);
}

// Deleted or cut, then pasted back on the same cells with no tick between
// (a paused game, or two frames to one tick): the buildings stand on with
// their settings and carry items as before.
TEST_F(Selection, APasteOverBuildingsOnTheirWayOutKeepsThemStanding) {
  struct Case {
    const char* what;
    bool cut;
    double y;
  };
  // The rows are 20 apart, so the second case does not touch buildings left by the first.
  const Case cases[] = {{"deleted", false, 0.5}, {"cut", true, 20.5}};
  for (const Case& c : cases) {
    std::vector<Entity> row;
    for (int i = 0; i < 5; i++) row.push_back(place("belt", 10.5 + i, c.y, 270));
    row.push_back(place("washer", 17.5, c.y));
    row.back().config(json{{"spec", "washer"}, {"crafter", {{"recipe", "machine_washing"}}}});
    // A function because the deleted case selects twice: copying clears the selection, and the
    // delete needs it again.
    auto select = [&] { box(pt(9.7, c.y - 2.7), pt(20.3, c.y + 2.7)); };
    select();
    ASSERT_EQ(g->selected.size(), row.size()) << c.what;
    if (c.cut) {
      letter(pt(50, 50), 'x', {ctrl});
    } else {
      letter(pt(50, 50), 'c', {ctrl});
      // The copy leaves a plan in hand, with which the next drag would place buildings instead of
      // selecting them.
      key(pt(50, 50), SDL_SCANCODE_ESCAPE);
      select();
      key(pt(50, 50), SDL_SCANCODE_DELETE);
      letter(pt(50, 50), 'v', {ctrl});
    }
    for (Entity e : row) EXPECT_TRUE(removing(e)) << c.what;
    ASSERT_EQ(g->plan.members.size(), row.size()) << c.what;
    // The pointer where the copy lies over its originals.
    click(row[0].hentity->pos - g->plan.members[0].pos);
    // Checked before any tick, so the click itself must have taken the removal marks back.
    for (Entity e : row) EXPECT_FALSE(removing(e)) << c.what;

    std::vector<P2> cells;
    // Positions are kept because the checks after the tick look buildings up by place, not through
    // the entities held from before.
    for (Entity e : row) cells.push_back(e.hentity->pos);
    g->update();
    for (size_t i = 0; i < cells.size(); i++) {
      Entity e = s->entityAt(cells[i]);
      ASSERT_TRUE(e && e.hentity->state == Extant) << c.what << ' ' << i;
      EXPECT_EQ(e.hentity->dir, e.spec().turns() ? fixed(270) : fixed(0)) << c.what << ' ' << i;
    }
    Crafter washer = s->entityAt(cells.back()).crafter();
    EXPECT_EQ(washer.recipe()->name, "machine_washing") << c.what;
    // An item set on the first belt has to ride the whole row into the washer within 60 ticks,
    // which shows that the belts are still joined to each other and to the washer.
    s->entityAt(cells[0]).belt().record->item = g->findItem("machine");
    for (int t = 0; t < 60; t++) g->update();
    const InputOutput& io = washer.record->io;
    auto in = io.inputs.find(g->findItem("machine"));
    EXPECT_TRUE(in != io.inputs.end() && in->count == 1) << c.what;
    // Drops the plan still held after the click, so that the next case can drag a selection box.
    resetBuild(*g);
  }
}

TEST_F(Selection, FlushEmptiesBuffersReleasesClaimsAndClearsTheSelection) {
  Entity crafter = place("washer", 10.5, 10.5);
  crafter.config(json{{"spec", "washer"}, {"crafter", {{"recipe", "machine_washing"}}}});
  Handle<Item> item = g->findItem("dirt");
  // A reference into the live record, so the checks after the flush read the emptied buffers and
  // not a copy.
  InputOutput& io = crafter.crafter().record->io;
  io.inputs.insert(item).count = 5;
  io.outputs.insert(item).count = 3;
  io.claimed.push_back(Claim{99, Stack{item, 2}});
  io.promised.push_back(Claim{98, Stack{item, 1}});
  // The lists were filled by hand. This brings the levels and the view in line with them, so that
  // finding those empty later means something.
  io.regen();
  Entity warehouse = place("warehouse", 30.5, 10.5);
  warehouse.warehouse().record->stacks.insert(item).count = 40;
  Entity up = place("belt", 20.5, 20.5, 90);
  Entity down = place("belt", 19.5, 20.5, 90);
  up.belt().record->item = item;
  up.belt().record->next = idOf(down);
  // Both ends of the handover are set by hand: the flush takes the item from one belt and must
  // also clear the feeder on the other, which would otherwise wait for an item that is gone.
  down.belt().record->feeder = idOf(up);

  box(pt(4, 4), pt(36, 22));
  ASSERT_EQ(g->selected.size(), 4u);
  letter(pt(50, 50), 'f', {SDL_SCANCODE_RCTRL});
  EXPECT_EQ(g->selected.size(), 4u);  // right Control does nothing
  letter(pt(50, 50), 'f', {ctrl});
  EXPECT_TRUE(g->selected.empty());
  EXPECT_TRUE(io.inputs.empty());
  EXPECT_TRUE(io.outputs.empty());
  EXPECT_TRUE(io.levels.empty());
  EXPECT_TRUE(io.claimed.empty());
  EXPECT_EQ(io.promised.size(), 1u);  // still on its way in
  EXPECT_TRUE(io.view.providing.empty());
  EXPECT_TRUE(io.view.containing.empty());
  EXPECT_TRUE(warehouse.warehouse().record->stacks.empty());
  EXPECT_FALSE(up.belt().record->item);
  EXPECT_EQ(down.belt().record->feeder, 0u);
}

// --- copied building settings ----------------------------------------------

TEST_F(BuildInputTest, ControlRightClickPrintsTheSettingsAsOneCompactLine) {
  Entity crafter = place("washer", 10.5, 10.5);
  crafter.config(json{{"spec", "washer"}, {"crafter", {{"recipe", "machine_washing"}}}});
  // The settings are printed during the click, so the capture has to start before it.
  testing::internal::CaptureStdout();
  click(pt(10.5, 10.5), {ctrl}, true);
  std::string out = testing::internal::GetCapturedStdout();
  // The JSON library keeps object keys sorted, so crafter comes before spec although the settings
  // were given the other way round.
  EXPECT_EQ(out, R"({"crafter":{"recipe":"machine_washing"},"spec":"washer"})"
                 "\n");
  EXPECT_EQ(g->enconfig, crafter.config());
}

TEST_F(BuildInputTest, CopiedSettingsWithBytesThatAreNotUtf8PrintReplaced) {
  Entity tower = place("monorail_tower", 0, 0, 0);
  tower.monorailTower().record->name = "north\xff";
  testing::internal::CaptureStdout();
  // The byte ff cannot occur in UTF-8, and the JSON library throws on such a string by default, so
  // the printing has to ask for replacement.
  EXPECT_NO_THROW(click(pt(0.5, 0.5), {ctrl}, true));
  std::string out = testing::internal::GetCapturedStdout();
  // These three bytes are the UTF-8 form of U+FFFD, the replacement character.
  EXPECT_NE(out.find("north\xef\xbf\xbd"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST_F(BuildInputTest, ControlLeftClickPastesOnlyOntoTheSameType) {
  Entity from = place("washer", 10.5, 10.5);
  from.config(json{{"spec", "washer"}, {"crafter", {{"recipe", "weapon_cleaning"}}}});
  Entity same = place("washer", 20.5, 10.5);
  Entity other = place("computer", 30.5, 10.5);
  other.config(json{{"spec", "computer"}, {"crafter", {{"recipe", "ai_training"}}}});
  // Captured and thrown away just to keep the printed settings out of the test's own output.
  testing::internal::CaptureStdout();
  click(pt(10.5, 10.5), {ctrl}, true);
  testing::internal::GetCapturedStdout();
  // The copied settings are a washer's, so the computer must keep the recipe it has.
  click(pt(30.5, 10.5), {ctrl});
  EXPECT_EQ(other.crafter().recipe()->name, "ai_training");
  click(pt(20.5, 10.5), {ctrl});
  // This washer started without a recipe, so the pointer is checked before its name is read.
  ASSERT_TRUE(same.crafter().recipe());
  EXPECT_EQ(same.crafter().recipe()->name, "weapon_cleaning");
}

TEST_F(BuildInputTest, EscapeClearsThePlanTheSelectionAndTheChainAtOnce) {
  Entity tower = place("monorail_tower", 0, 0, 0);
  hold(spec("belt"));
  g->selected.insert(idOf(tower));
  g->linking = idOf(tower);
  g->plan.dir = fixed(90);
  g->plan.checkOverlap = true;
  key(pt(30, 30), SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(g->plan.members.empty());
  EXPECT_EQ(g->plan.dir, fixed(0));
  // Set before the key press and still set after it: Escape empties the plan and resets its
  // direction but leaves this option alone.
  EXPECT_TRUE(g->plan.checkOverlap);
  EXPECT_TRUE(g->selected.empty());
  EXPECT_EQ(g->linking, 0u);
}

}  // namespace
