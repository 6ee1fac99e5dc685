// The built-in building types.

#include <string>

#include "content/game.h"
#include "content/spec-table.h"

// Needs initRecipes to have run, because crafters look their recipes up by name. Types that refer
// to other types, the belt variants and the monorail tower, are linked here once their partners
// exist.
void Game::initSpecs() {
  // Build-bar group prefixes; a type's order is its group's letter and one more.
  struct {
    // As with items, the letters and not the creation order set the place: chemplant is made after
    // computer, but has "eb" against "ed".
    std::string site = "a", belt = "b", beam = "c", monorail = "d", craft = "e", warehouse = "f", wifi = "g";
  } specorder;

  // Makes the entry and fills what the types have in common; the caller adds the outline and
  // switches on parts through their has flags. The returned reference is kept while further types
  // are made, so specs must not move its entries as it grows.
  auto make = [&](const std::string& key, const char* title, std::string order, const char* blurb) -> Spec& {
    Spec& spec = specs[key];
    spec.name = key;
    spec.title = title;
    spec.order = std::move(order);
    spec.blurb = blurb;
    // Chosen by key, so renaming a type also changes which animation is asked for.
    spec.animation = animationOf(key);
    return spec;
  };
  auto square = [](double side) { return Shape(Box(P2(), fixed(side), fixed(0))); };
  // Common setup of the buildings that run recipes. They start locked, and their recipes keep the
  // order of the list.
  auto crafter = [&](Spec& spec, std::initializer_list<const char*> keys) {
    spec.locked = true;
    spec.crafter.has = true;
    // Keys must match recipe-table.cpp. Each built-in recipe belongs to exactly one crafter here,
    // so a new one has to be added to a list as well before a built-in crafter can offer it.
    for (const char* key : keys) spec.crafter.recipes.push_back(Handle<Recipe>(recipes[key]));
    spec.plasmatic.has = true;
  };

  {
    Spec& s = make("washer", "Washer", specorder.craft + "a", "Clean... make stuff less dirty");
    s.select = square(5);
    crafter(s, {"machine_washing", "weapon_cleaning"});
  }
  {
    Spec& s = make("computer", "Computer", specorder.craft + "d", "Train AIs to do stuff");
    s.select = square(5);
    crafter(s, {"ai_training", "agi_training", "asi_training", "crypto_cracking"});
    s.crafter.matrixRain = true;
  }
  {
    Spec& s = make("disassembler", "Disassembler", specorder.craft + "c", "Pull stuff apart");
    s.select = square(7);
    crafter(s, {"materials1", "materials2", "electronics1", "electronics2"});
  }
  {
    Spec& s = make("chemplant", "Chemical Plant", specorder.craft + "b", "Process fluids... and stuff");
    s.select = square(6);
    crafter(s, {"fluids1", "bio1", "bio2", "replication1"});
    s.crafter.smoke = true;
    s.crafter.gameOfLife = true;
    // The position comes from a function and not from the outline, so check it when the size of
    // the plant changes.
    s.crafter.smokePos = chemplantSmokePos();
  }
  {
    Spec& s = make("classifier", "Classifier", specorder.craft + "e", "Find stuff in junk");
    s.select = square(6);
    crafter(s, {"crypto_sorting", "database_recovery", "munitions_recovery1", "munitions_recovery2",
                "component_recovery1"});
  }
  {
    // Unlocked from the start, as are the plain belt, the emitter, the deflector and the
    // terminator: enough to mine, move goods and steer beams before a goal is met.
    Spec& s = make("excavator", "Excavator", specorder.site + "a", "Mine stuff at excavation sites");
    s.locked = false;
    s.select = square(5);
    s.miner.has = true;
    s.plasmatic.has = true;
  }
  {
    Spec& s = make("dump", "Dump", specorder.site + "b", "Drop excess stuff into pits");
    s.locked = true;
    s.select = square(5);
    // The dump shares the sink part with the hub; the dump and hub flags tell the two apart.
    s.dump.has = true;
    s.sink.has = true;
  }

  // All four variants are belts of one cell and differ in a single flag; the plain belt has none
  // set.
  auto belt = [&](const std::string& key, const char* title, const char* letter, const char* blurb) -> Spec& {
    Spec& s = make(key, title, specorder.belt + letter, blurb);
    s.select = square(1);
    s.belt.has = true;
    return s;
  };
  Spec& plain = belt("belt", "Belt", "a", "Transport stuff");
  plain.locked = false;
  Spec& launcher = belt("belt-launcher", "Belt Launcher", "c", "Throw stuff to a catcher");
  launcher.belt.launcher = true;
  Spec& catcher = belt("belt-catcher", "Belt Catcher", "d", "Receive stuff from a launcher");
  catcher.belt.catcher = true;
  Spec& splitter = belt("belt-splitter", "Belt Splitter", "b", "Sort or balance stuff");
  splitter.belt.splitter = true;
  // The variant ring: belt, splitter, launcher, catcher and back.
  plain.cycle.next = Handle<Spec>(splitter);
  // The links wait until all four variants exist, since each needs a handle to its successor.
  splitter.cycle.next = Handle<Spec>(launcher);
  launcher.cycle.next = Handle<Spec>(catcher);
  // Closes the ring. A new variant has to be linked in between two others, or cycling would not
  // reach it.
  catcher.cycle.next = Handle<Spec>(plain);

  {
    Spec& s = make("emitter", "Beam Emitter", specorder.beam + "a", "Generate energy beams at crystal sites");
    s.locked = false;
    s.select = square(3);
    s.emitter.has = true;
  }
  // Shared by the one-cell parts that act on a beam. The caller sets one action flag on the
  // result, and Spec::turns reads these flags: a terminator keeps direction 0, while the others
  // can be turned.
  auto modifier = [&](const std::string& key, const char* title, const char* letter, const char* blurb) -> Spec& {
    Spec& s = make(key, title, specorder.beam + letter, blurb);
    s.select = square(1);
    s.modifier.has = true;
    return s;
  };
  Spec& deflector = modifier("emitter-deflector", "Beam Deflector", "b", "Redirect a beam");
  deflector.locked = false;
  deflector.modifier.deflect = true;
  Spec& terminator = modifier("emitter-terminator", "Beam Terminator", "c", "Block a beam");
  terminator.locked = false;
  terminator.modifier.terminate = true;
  modifier("emitter-combiner", "Beam Combiner", "e", "Combine primary colors").modifier.combine = true;
  modifier("emitter-separater", "Beam Separater", "f", "Separate secondary colors").modifier.separate = true;
  modifier("emitter-brancher", "Beam Brancher", "d", "Split a beam").modifier.branch = true;

  // Kept as a reference outside a block because the car, made next, is stored in it.
  Spec& tower = make("monorail_tower", "Monorail Tower", specorder.monorail + "a", "");
  tower.oldNames.insert("monorailTower");
  tower.select = square(4);
  tower.monorailTower.has = true;
  // Longest usable rail, measured along its path and not in a straight line; a rail of exactly 30
  // still passes in Spec::towerRail.
  tower.monorailTower.range = fixed(30);
  tower.monorailTower.platform = fixed(5);
  {
    Spec& s = make("monorail_car", "Monorail Car", "", "");
    s.oldNames.insert("monorailCar");
    s.layer = Spec::Layer(1);
    // The one outline that is not square. Spec::align returns early for cars, so its parity rule
    // is not applied to this shape.
    s.select = Shape(Box(P2(), fixed(2), fixed(5)));
    s.monorailCar.has = true;
    s.monorailCar.length = fixed(5);
    tower.monorailTower.car = Handle<Spec>(s);
  }
  {
    Spec& s = make("warehouse", "Warehouse", specorder.warehouse + "a", "");
    s.select = square(9);
    s.warehouse.has = true;
  }
  {
    // Takes "gb", behind the control panel's "ga", although it is made first.
    Spec& s = make("wifi_tower", "Wifi Tower", specorder.wifi + "b", "");
    s.oldNames.insert("wifiTower");
    s.select = square(2);
    s.wifiTower.has = true;
    s.wifiTower.range = fixed(60);
  }
  {
    Spec& s = make("control_panel", "Control Panel", specorder.wifi + "a", "");
    s.oldNames.insert("controlPanel");
    s.select = square(1);
    s.controlPanel.has = true;
  }
  {
    Spec& s = make("hub", "Hub", "", "Deliver stuff here");
    s.select = square(11);
    s.sink.has = true;
    s.hub.has = true;
  }
}
