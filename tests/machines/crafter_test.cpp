/*
 * Drives single crafters by hand and checks state, counts and random draws after an exact number
 * of updates. A test sets a recipe, puts items straight into the inputs, calls update() and reads
 * the record; no belts or whole surface ticks take part. The recipe is held by handle, so a test
 * can go on changing it after the crafter has it. Speed and productivity come from
 * surface.game.increments and output draws from surface.rng, so these are set or copied before the
 * updates they bear on.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "content/game.h"
#include "machines/work-fixture.h"

// Crafters working through their batches, one update per tick.
struct CrafterWork : WorkTest {
  Recipe smelt;  // 2 ore -> 1 plate

  CrafterWork() {
    smelt.name = "smelt";
    smelt.inputs = {st(ore, 2)};
    smelt.outputs = {st(plate, 1)};
    smelt.ticks = 4;
  }

  // The recipe must outlive the crafter's use of it, as only its address is passed on. The id also
  // sets the place: id 1 lands at x 4.5, id 2 would land at 8.5.
  Crafter at(Id id, Recipe& recipe, Spec* spec = nullptr) {
    Crafter c = make(id, spec ? *spec : crafter, pt(id * 4 + 0.5, 0.5)).crafter();
    c.recipe(Handle<Recipe>(&recipe));
    return c;
  }
  // Adds to the count already there, then calls regen() so that the lists in io.view, such as
  // requesting, follow the changed inputs.
  static void give(Crafter c, Item& item, int count) {
    c.record->io.inputs.insert(Handle<Item>(&item)).count += count;
    c.record->io.regen();
  }
  static void run(Crafter c, int ticks) {
    for (int i = 0; i < ticks; i++) c.update();
  }
  // Counts what lies in the outputs now, not what was made in all: items removed or cleared no
  // longer show.
  static int made(Crafter c, Item& item) { return countIn(c.record->io.outputs.span(), item); }
};

TEST_F(CrafterWork, ARecipeTakesItsTicksAndYieldsItsOutputs) {
  Crafter c = at(1, smelt);
  give(c, ore, 3);
  // Starting costs no tick of its own: the first update takes 2 ore and already counts as tick 1.
  run(c, 3);
  EXPECT_EQ(c.record->state, CrafterRecord::Crafting);
  EXPECT_EQ(c.record->ticksProgress, 3u);
  EXPECT_EQ(countIn(c.record->io.inputs.span(), ore), 1);
  // It keeps asking for a full batch while it works.
  EXPECT_EQ(countIn(c.record->io.view.requesting.span(), ore), 1);
  EXPECT_EQ(made(c, plate), 0);

  run(c, 1);
  EXPECT_EQ(made(c, plate), 1);
  EXPECT_EQ(countIn(c.record->io.view.providing.span(), plate), 1);
  EXPECT_EQ(c.record->state, CrafterRecord::Loading);  // one ore short of the next batch
  run(c, 10);
  EXPECT_EQ(made(c, plate), 1);
}

TEST_F(CrafterWork, RecipeSpeedShortensTheBatch) {
  struct Case {
    uint32_t ticks;
    int64_t speedRaw;
    uint32_t target;
  };
  // Raw 65536 is 1, and the speed takes its share off the ticks: 16384 is 0.25, so 60 - 15 = 45.
  // The target stays at least 1, even at 98304 (1.5) or for a recipe of 0 ticks.
  for (Case k : {Case{60, 0, 60}, Case{60, 16384, 45}, Case{60, 65536, 1}, Case{60, 98304, 1},
                 Case{10, 3277, 9} /* 0.50003 rounds up */, Case{0, 0, 1}}) {
    surface.game.increments.recipeSpeed = fixed::from_raw_value(k.speedRaw);
    smelt.ticks = k.ticks;
    Crafter c = at(1, smelt);
    give(c, ore, 2);
    c.update();
    EXPECT_EQ(c.record->ticksTarget, k.target) << k.ticks << " at " << k.speedRaw;
    run(c, int(k.target) - 1);
    EXPECT_EQ(made(c, plate), 1) << k.ticks << " at " << k.speedRaw;
    // Each case makes id 1 again, so it needs a new world; ending on SetUp() leaves one for the
    // framework's own TearDown().
    TearDown();
    SetUp();
  }
}

TEST_F(CrafterWork, AOneTickBatchFinishesAndStartsTheNextInOneUpdate) {
  smelt.ticks = 1;
  Crafter c = at(1, smelt);
  give(c, ore, 4);
  c.update();
  EXPECT_EQ(made(c, plate), 1);
  EXPECT_EQ(c.record->state, CrafterRecord::Crafting);
  // The update that finished the first batch also took the other 2 ore for the second, which makes
  // no progress until the next update.
  EXPECT_EQ(countIn(c.record->io.inputs.span(), ore), 0);
  c.update();
  EXPECT_EQ(made(c, plate), 2);
  EXPECT_EQ(c.record->state, CrafterRecord::Loading);
}

TEST_F(CrafterWork, BackedUpOutputsHoldTheCrafterWithoutProductivityOrDraws) {
  surface.game.increments.recipeProd = fixed(0.25);
  smelt.ticks = 1;
  Crafter c = at(1, smelt);
  give(c, ore, 10);
  run(c, 2);
  ASSERT_EQ(made(c, plate), 2);  // twice the recipe's count
  fixed kept = c.record->productivity;
  prng before = surface.rng;
  // Six ore are still unused, so it is the outputs alone that hold it.
  run(c, 5);
  EXPECT_EQ(c.record->state, CrafterRecord::Unloading);
  EXPECT_EQ(made(c, plate), 2);
  EXPECT_EQ(c.record->productivity, kept);
  EXPECT_EQ(surface.rng.state, before.state);

  // Once an exporter takes one, it goes on.
  Stack::remove(c.record->io.outputs, st(plate, 1));
  // One plate is under the limit of two, so a batch starts and finishes here: 1 + 1 = 2 plates,
  // and productivity goes from 0.5 to 0.75.
  c.update();
  EXPECT_EQ(made(c, plate), 2);
  EXPECT_EQ(c.record->productivity, fixed(0.75));
  EXPECT_NE(surface.rng.state, before.state);
}

TEST_F(CrafterWork, ProductivityDoublesABatchOnceItAddsUpToOne) {
  struct Case {
    int64_t prodRaw;
    int every;        // batches per doubled batch; 0 for never within the run
    int64_t leftRaw;  // productivity right after a doubled batch
  };
  Recipe noInputs;  // a batch every update
  noInputs.outputs = {st(plate, 3)};
  noInputs.ticks = 1;
  // Five times 13107 is 65535, one raw unit short of 1, yet the fifth batch is doubled and leaves
  // 0, not -1. Ten times 6554 is 65540, which leaves 4.
  for (Case k : {Case{0, 0, 0}, Case{13107, 5, 0}, Case{6554, 10, 4}, Case{32768, 2, 0}, Case{65536, 1, 0}}) {
    surface.game.increments.recipeProd = fixed::from_raw_value(k.prodRaw);
    Crafter c = at(1, noInputs);
    for (int batch = 1; batch <= 12; batch++) {
      c.update();
      bool doubled = k.every && batch % k.every == 0;
      EXPECT_EQ(made(c, plate), doubled ? 6 : 3) << k.prodRaw << " batch " << batch;
      if (doubled) {
        EXPECT_EQ(c.record->productivity.raw_value(), k.leftRaw) << k.prodRaw;
      }
      // Left in place, a doubled batch of 6 would be twice the recipe's count and hold up the next
      // one.
      c.record->io.outputs.clear();
      c.record->io.regen();
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CrafterWork, WeightedOutputsComeOutOnTheirDrawsAndEveryOutputDraws) {
  Recipe sift;
  sift.outputs = {st(plate, 1), st(gear, 1), st(ore, 1)};
  sift.weights[Handle<Item>(&plate)] = 100;
  sift.weights[Handle<Item>(&gear)] = 0;
  sift.weights[Handle<Item>(&ore)] = 25;
  sift.ticks = 1;
  Crafter c = at(1, sift);
  // The same draws, made beside the crafter: three per batch, in output order.
  prng twin = surface.rng;
  int gears = 0, ores = 0;
  const int batches = 4000;
  for (int i = 0; i < batches; i++) {
    // An item comes out when its draw is at most its weight / 100: plate passes at any draw up to
    // 1, gear only at exactly 0. The plate's draw is made although its outcome is settled, or the
    // twin would fall out of step.
    EXPECT_LE(choose(twin), fixed(1));
    gears += choose(twin) == fixed(0);
    ores += choose(twin) <= fixed(0.25);
  }
  int plates = 0, gearsMade = 0, oresMade = 0;
  for (int i = 0; i < batches; i++) {
    c.update();
    plates += made(c, plate);
    gearsMade += made(c, gear);
    oresMade += made(c, ore);
    c.record->io.outputs.clear();
    c.record->io.regen();
  }
  EXPECT_EQ(plates, batches);
  EXPECT_EQ(gearsMade, gears);
  EXPECT_EQ(oresMade, ores);
  EXPECT_EQ(surface.rng.state, twin.state);
  EXPECT_GT(ores, 900);  // 251 in 1000
  EXPECT_LT(ores, 1110);
}

TEST_F(CrafterWork, ABeamRecipeWorksOnlyWhileEveryColourIsLit) {
  smelt.beams.insert(Beam::Green);
  smelt.beams.insert(Beam::Red);
  Crafter c = at(1, smelt, &litCrafter);
  give(c, ore, 2);
  EXPECT_FALSE(c.powered());
  run(c, 10);
  // The batch starts without light; only its progress waits for the beams.
  EXPECT_EQ(c.record->state, CrafterRecord::Crafting);
  EXPECT_EQ(c.record->ticksProgress, 0u);

  light(c, {Beam::Green, Beam::Blue});
  run(c, 3);
  EXPECT_EQ(c.record->ticksProgress, 0u);

  light(c, {Beam::Green, Beam::Red});
  EXPECT_TRUE(c.powered());
  run(c, 2);
  light(c, {});  // the beam goes out mid-batch: progress is kept
  run(c, 5);
  EXPECT_EQ(c.record->ticksProgress, 2u);
  light(c, {Beam::Red, Beam::Green});
  // Two lit ticks before the gap and two after make up the recipe's four.
  run(c, 2);
  EXPECT_EQ(made(c, plate), 1);
}

TEST_F(CrafterWork, PoweredAsksForEveryColourAndRejectsNone) {
  Crafter c = at(1, smelt, &litCrafter);
  EXPECT_TRUE(c.powered());  // a recipe without beams
  smelt.beams.insert(Beam::None);
  light(c, {Beam::Red, Beam::Green, Beam::Blue});
  EXPECT_FALSE(c.powered());
  smelt.beams.clear();
  // A colour powered() does not know must throw, not just count as unlit.
  smelt.beams.insert(Beam(8));
  EXPECT_THROW(c.powered(), std::runtime_error);

  Crafter none = make(2, litCrafter, pt(20.5, 0.5)).crafter();
  EXPECT_FALSE(none.powered());
  run(none, 5);
  EXPECT_EQ(none.record->state, CrafterRecord::Idle);
}

TEST_F(CrafterWork, ChangingTheRecipeLosesItemsAndProgressButNotProductivity) {
  Crafter c = at(1, smelt);
  give(c, ore, 5);
  put(c.record->io.outputs, plate, 1);
  c.record->productivity = fixed(0.5);
  run(c, 2);
  // An equal copy still counts as a change of recipe, because it lies at another address.
  Recipe other = smelt;
  c.recipe(Handle<Recipe>(&other));
  EXPECT_EQ(c.record->state, CrafterRecord::Idle);
  EXPECT_EQ(c.record->ticksProgress, 0u);
  EXPECT_TRUE(c.record->io.view.containing.empty());
  EXPECT_EQ(c.record->productivity, fixed(0.5));
}

TEST_F(CrafterWork, ACrafterMarkedForRemovalDoesNothing) {
  Crafter c = at(1, smelt);
  give(c, ore, 2);
  c.hentity->state = Removing;
  run(c, 10);
  EXPECT_EQ(c.record->state, CrafterRecord::Idle);
  EXPECT_EQ(countIn(c.record->io.inputs.span(), ore), 2);
}

TEST_F(CrafterWork, StateNamesForScripts) {
  EXPECT_STREQ(stateName(CrafterRecord::Idle), "idle");
  EXPECT_STREQ(stateName(CrafterRecord::Loading), "loading");
  EXPECT_STREQ(stateName(CrafterRecord::Unloading), "unloading");
  EXPECT_STREQ(stateName(CrafterRecord::Crafting), "crafting");
  EXPECT_STREQ(stateName(MinerRecord::Excavating), "excavating");
  for (int kind = 0; kind < 2; kind++) {
    try {
      // Neither number belongs to a named state, so stateName must throw for both kinds.
      kind == 0 ? stateName(CrafterRecord::State(4)) : stateName(MinerRecord::State(3));
      ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
      std::string text = e.what();
      EXPECT_TRUE(text.starts_with("invalid crafter state") || text.starts_with("invalid excavator state")) << text;
      EXPECT_NE(text.find("--- TRACE ---"), std::string::npos);
    }
  }
}
