// The built-in items, in creation order. Creation order matters: the first
// five rows are the ores, and mine sites pick their ore by that order.

#include <cstdint>
#include <string>

#include "content/color.h"
#include "content/game.h"

namespace {

using Cat = Item::Category;

// Rows are filled by position from braced lists, so these fields must stay in the order of the
// table's columns; moving a field means moving its column in both lists. The texts are pointers to
// literals, which live as long as the program, and add copies them into the strings that the Item
// owns.
struct ItemRow {
  // Serves as the key in items and is also the word by which recipe rows ask for the item, so a
  // rename has to be made in recipe-table.cpp too. It must not be null, because strings are built
  // from it.
  const char* name;
  const char* title;
  // An order text has a meaning within its category alone: ice and dirt both have "a", one as a
  // resource and the other as waste.
  Cat category;
  // Held as a std::string, unlike the other texts, because grouped rows build it at run time from
  // a prefix and a letter. Compared as text, "ba" falls between "b" and "c", which puts
  // machine_clean right behind machine and ahead of cannister.
  std::string order;
  // Resources and waste have 2; the goods of the second list have 1, the same as the default in
  // Item.
  int mass;
  // True for the first five rows and false for the rest. The cleaned items share category, beam
  // and colour with their raw form, so this flag is what tells raw from cleaned.
  bool ore;
  // The five ores have five different beams. A cleaned item repeats the beam of its raw form, and
  // waste and made goods have None.
  Beam beam;
  // This is the input to ImColorLinear and not the form kept in Item::color, so compare colours
  // after that conversion.
  uint32_t rgba;
  // Need not be unique: both metals use plate.png, and the three candles share ai.png.
  const char* icon;
  // Empty braces in this column make the pointer null, which stands for no old name; add tests for
  // it before use.
  const char* oldName;  // at most one per item
  // Where there is nothing to say, give an empty text as sludge does, not a null pointer:
  // assigning null to a std::string is undefined behaviour.
  const char* blurb;
};

// Order prefixes of the item groups; a group's items add one letter each.
// The prefixes start again in every category, so they repeat across groups.
struct ItemGroups {
  // Prefixes of the materials. The letters decide the text order, whatever the position of the
  // rows: protomolecule_cluster is created before thiotimoline_solution, yet it gets "ga" against
  // "fa" and so sorts after it. Letters on this line must differ from each other, or the items of
  // two groups would mix.
  std::string metal = "a", plastic = "b", ceramic = "c", rubber = "d", oil = "e", acid = "f", coolant = "g", wire = "h";
  // Prefixes of the components. They begin at b and pass over h; text order needs rising letters,
  // not a run without gaps, so a new group can take a free letter without touching the others.
  std::string circuit = "b", data = "c", motor = "d", sensor = "e", battery = "f", missile = "g", laser = "i";
  // Prefix of the automation items. It gives ai_candle the order "aa", the same text as
  // neutronium_plate and project_orion, and the category keeps the three apart.
  std::string ai = "a";
  // Prefixes of the products. The z gives cryptocoin "za", behind the other products, and leaves f
  // to y for groups added later.
  std::string drive = "a", robot = "b", lifestyle = "c", energy = "d", defence = "e", crypto = "z";
};

// Cell words for the ore column, so that a row reads as ore or no. Inside ItemRow the name ore
// still means the field, as a member hides a name of the enclosing namespace.
constexpr bool ore = true, no = false;
using enum Beam;

}  // namespace

// Feeds two lists through the same add, the ungrouped items first. It has to run before
// initRecipes, which looks items up by name: the first recipe asks for machine before ice, so
// running them the other way round would upset the creation order that mine sites depend on.
void Game::initItems() {
  // Copies one row into its catalogue entry. Members without a column are not touched, so
  // stackSize, for example, stays at the 100 given in item.h.
  auto add = [&](const ItemRow& row) {
    // Looks the entry up by name and fills it through the reference. Two rows with the same name
    // would therefore write to one entry: the later row's values would replace the earlier ones,
    // while the old names of both would be kept. Names must be unique across both lists.
    Item& item = items[row.name];
    item.name = row.name;
    // The test is needed because a null pointer cannot be turned into a std::string. An item
    // without an old name ends up with an empty set, not with an empty text in it.
    if (row.oldName) item.oldNames.insert(row.oldName);
    item.title = row.title;
    item.mass = row.mass;
    item.ore = row.ore;
    item.beam = row.beam;
    item.category = row.category;
    // A copy and not a move: the elements of a braced list are const, so the row cannot give its
    // string away.
    item.order = row.order;
    // Item::color is an ImU32, ImGui's packed colour, so the table's number is converted once here
    // and drawing code can use the result directly.
    item.color = ImGui::ImColorLinear(row.rgba);
    item.icon = row.icon;
    item.blurb = row.blurb;
  };

  // Ores, cleaned ores and waste: their orders need no group.
  for (const ItemRow& row : {
    //     name             title              category       order mass ore  beam     colour      icon               old name         blurb
    ItemRow{"ice",           "Ice",             Cat::Resource, "a",  2, ore, Blue,    0xFFFFFFFF, "ore.png",         {},              "The water kind."},
    ItemRow{"machine",       "Machine",         Cat::Resource, "b",  2, ore, Red,     0x3399FFFF, "machine.png",     {"oreMachine"},  "Old and broken machinery of dubious origin and purpose."},
    ItemRow{"cannister",     "Cannister",       Cat::Resource, "c",  2, ore, Cyan,    0x644117FF, "cannister.png",   {"oreFluid"},    "Sealed canisters of something that sloshes. Best opened by a machine."},
    ItemRow{"weapon",        "Weapon",          Cat::Resource, "d",  2, ore, Green,   0xC56A39FF, "tech-weapon.png", {"oreWeapon"},   "Ancient armaments, mostly rust and bad intentions."},
    ItemRow{"biowaste",      "BioWaste",        Cat::Resource, "e",  2, ore, Magenta, 0xFFFF00FF, "biosludge.png",   {"oreBio"},      "Whatever lived here left this behind. Handle with tongs."},
    ItemRow{"machine_clean", "Machine (clean)", Cat::Resource, "ba", 2, no,  Red,     0x3399FFFF, "machine.png",     {"cleanMachine"}, "Machinery with the worst of the grime washed off. Still no manual."},
    ItemRow{"weapon_clean",  "Weapon (clean)",  Cat::Resource, "da", 2, no,  Green,   0xC56A39FF, "tech-weapon.png", {"cleanWeapon"}, "Scrubbed armaments, shiny enough to be dangerous again."},
    ItemRow{"dirt",          "Dirt",            Cat::Waste,    "a",  2, no,  None,    0xFFFFFFFF, "ore.png",         {},              "Grit. Gunge. Mud. Belly-button fluff."},
    ItemRow{"junk",          "Junk",            Cat::Waste,    "b",  2, no,  None,    0xFFFFFFFF, "junk.png",        {},              "Stuff we can't figure out yet."},
    ItemRow{"sludge",        "Sludge",          Cat::Waste,    "c",  2, no,  None,    0xFFFFFFFF, "biosludge.png",   {},              ""},
  }) add(row);

  // Has to be declared ahead of the second list, whose rows read it while they are being built.
  // Adding a letter makes a new string and leaves the prefix as it was: order.metal + "b" gives
  // "ab" for naquadah_chunk, and order.metal is still "a" for the next row.
  const ItemGroups order;

  // Materials, components, automation and products, created after the ores so that those keep the
  // first five places. New goods can be added here without moving an ore. To add one to a group,
  // take that group's prefix and its next free letter: a third metal would be order.metal + "c",
  // giving "ac". The temporary list and its strings live until the loop ends, so add can take the
  // rows by reference.
  for (const ItemRow& row : {
    //     name                     title                    category         order                  mass ore beam colour      icon                      old name              blurb
    ItemRow{"neutronium_plate",      "Neutronium Plate",      Cat::Material,   order.metal + "a",     1, no, None, 0xFFFFFFFF, "plate.png",              {"metal1"},           "Strong, dense and usually heavy, depending on its mood."},
    ItemRow{"naquadah_chunk",        "Naquadah Chunk",        Cat::Material,   order.metal + "b",     1, no, None, 0xFFFFFFFF, "plate.png",              {"metal2"},           "A lump of glittering ore that hums when nobody is listening."},
    ItemRow{"xenonite_sheet",        "Xenonite Sheet",        Cat::Material,   order.plastic + "a",   1, no, None, 0xFFFFFFFF, "plate.png",              {"plastic1"},         "Flexible, nearly unbreakable, and faintly warm to the touch."},
    ItemRow{"quantonium_blob",       "Quantonium Blob",       Cat::Material,   order.plastic + "b",   1, no, None, 0xFFFFFFFF, "flask.png",              {"plastic2"},         "A blob that is in several places at once. Keep the lid on."},
    ItemRow{"tritanium_shard",       "Tritanium Shard",       Cat::Material,   order.ceramic + "a",   1, no, None, 0xFFFFFFFF, "plate.png",              {"ceramic1"},         "Sharp, hard and stubbornly heat proof."},
    ItemRow{"bobmonium_powder",      "Bobmonium Powder",      Cat::Material,   order.ceramic + "b",   1, no, None, 0xFFFFFFFF, "bubbles.png",            {"ceramic2"},         "A fine powder that fizzes politely when wet."},
    ItemRow{"dysonium_wafer",        "Dysonium Wafer",        Cat::Material,   order.rubber + "a",    1, no, None, 0xFFFFFFFF, "plate.png",              {"rubber1"},          "Thin enough to see through, tough enough to wrap a star."},
    ItemRow{"vibranium_disc",        "Vibranium Disc",        Cat::Material,   order.rubber + "b",    1, no, None, 0xFFFFFFFF, "vibranium.png",          {"rubber2"},          "Soaks up every bump. Bounces back from nothing."},
    ItemRow{"fraudulin_oil",         "Fraudulin Oil",         Cat::Material,   order.oil + "a",       1, no, None, 0xFFFFFFFF, "droplet.png",            {"oil1"},             "Slippery in every sense. Lubricates gears and sales pitches alike."},
    ItemRow{"protomolecule_cluster", "Protomolecule Cluster", Cat::Material,   order.coolant + "a",   1, no, None, 0xFFFFFFFF, "molecule.png",           {"coolant1"},         "Self-assembling goo with ambitions. Keeps things cool, for now."},
    ItemRow{"thiotimoline_solution", "Thiotimoline Solution", Cat::Material,   order.acid + "a",      1, no, None, 0xFFFFFFFF, "droplet.png",            {"acid1"},            "Dissolves slightly before you add the water."},
    ItemRow{"scrith_wire",           "Scrith Wire",           Cat::Material,   order.wire + "a",      1, no, None, 0xFFFFFFFF, "wire.png",               {"wire1"},            "Wire spun from something that should not bend at all."},
    ItemRow{"organic_circuit",       "Organic Circuitry",     Cat::Component,  order.circuit + "a",   1, no, None, 0x009900FF, "circuit.png",            {"circuitboard"},     "Circuits grown rather than printed. Water occasionally."},
    ItemRow{"logic_pool",            "Logic Pool",            Cat::Component,  order.circuit + "b",   1, no, None, 0x009900FF, "motherboard.png",        {"motherboard"},      "A shallow pool where thoughts gather and settle into answers."},
    ItemRow{"positronic_brain",      "Positronic Brain",      Cat::Component,  order.circuit + "c",   1, no, None, 0x009900FF, "alien7.png",             {"processor"},        "A brain of light and rules. It would like to discuss the rules."},
    ItemRow{"cortical_stack",        "Cortical Stack",        Cat::Component,  order.data + "a",      1, no, None, 0x644141FF, "cortical-stack.png",     {"datadrive"},        "Stores a whole mind. Previous owner's memories not included."},
    ItemRow{"crypto_wallet",         "Cryptowallet",          Cat::Component,  order.data + "b",      1, no, None, 0xFFFFFFFF, "wallet.png",             {"cryptoWallet1"},    "Locked tight. Whatever is inside was worth a fortune once."},
    ItemRow{"ancient_database",      "Ancient Database",      Cat::Component,  order.data + "c",      1, no, None, 0x644141FF, "database.png",           {"database"},         "Records of an older civilisation, mostly spreadsheets."},
    ItemRow{"effector_module",       "Effector Module",       Cat::Component,  order.motor + "a",     1, no, None, 0xFFFFFFFF, "force-field.png",        {"field1"},           "Makes things move without touching them. Very polite."},
    ItemRow{"dradis_unit",           "DRADIS Unit",           Cat::Component,  order.sensor + "a",    1, no, None, 0x009900FF, "sensor.png",             {"sensor1"},          "Sees everything nearby, and beeps about it."},
    ItemRow{"niling_dsink",          "Niling D-Sink",         Cat::Component,  order.battery + "a",   1, no, None, 0xFFFFFFFF, "battery.png",            {"battery1"},         "Stores energy in a place that is, strictly speaking, elsewhere."},
    ItemRow{"knife_missile",         "Knife Missile",         Cat::Component,  order.missile + "a",   1, no, None, 0xFFFFFFFF, "missile.png",            {"missile1"},         "Small, smart and very keen to help."},
    ItemRow{"nano_missile",          "Nano Missile",          Cat::Component,  order.missile + "b",   1, no, None, 0xFFFFFFFF, "missile2.png",           {"missile2"},         "A knife missile's little sibling, with the same temper."},
    ItemRow{"neuralyser_bulb",       "Neuralyzer Bulb",       Cat::Component,  order.laser + "a",     1, no, None, 0xFFFFFFFF, "laser.png",              {"laser1"},           "One flash and you won't remember reading this."},
    ItemRow{"ai_candle",             "AI Candle",             Cat::Automation, order.ai + "a",        1, no, None, 0x644141FF, "ai.png",                 {"aiCandle"},         "Artificial Intelligence. Once lit, will solve a single complex problem before ascending to a higher plane of existence."},
    ItemRow{"agi_candle",            "AGI Candle",            Cat::Automation, order.ai + "b",        1, no, None, 0x644141FF, "ai.png",                 {"agiCandle"},        "Artificial General Intelligence. Burns brighter, thinks broader, and still leaves only smoke."},
    ItemRow{"asi_candle",            "ASI Candle",            Cat::Automation, order.ai + "c",        1, no, None, 0x644141FF, "ai.png",                 {"asiCandle"},        "Artificial Super Intelligence. Light it and stand well back."},
    ItemRow{"sonic_screwdriver",     "Sonic Screwdriver",     Cat::Product,    order.lifestyle + "a", 1, no, None, 0xFFFFFFFF, "sonic-screwdriver.png",  {"sonicScrewdriver"}, "Opens anything except wood. Nobody knows why."},
    ItemRow{"hoverboard",            "Hoverboard",            Cat::Product,    order.lifestyle + "b", 1, no, None, 0xFFFFFFFF, "hoverboard.png",         {},                   "Does not work on water. Works beautifully everywhere else."},
    ItemRow{"holodeck",              "Holodeck",              Cat::Product,    order.lifestyle + "c", 1, no, None, 0xFFFFFFFF, "holosphere.png",         {},                   "A room that can be anywhere. Safety settings sold separately."},
    ItemRow{"transporter",           "Transporter",           Cat::Product,    order.lifestyle + "d", 1, no, None, 0xFFFFFFFF, "transporter.png",        {},                   "Takes you apart here and puts you back together there. Mostly."},
    ItemRow{"zero_tau_pod",          "Zero Tau Pod",          Cat::Product,    order.lifestyle + "e", 1, no, None, 0xFFFFFFFF, "tau-zero-pod.png",       {"sleepPod"},         "Step in, and time politely waits outside."},
    ItemRow{"arc_reactor",           "ARC Reactor",           Cat::Product,    order.energy + "a",    1, no, None, 0xFFFFFFFF, "reactor.png",            {"arcReactor"},       "A pocket-sized power plant. Glows reassuringly."},
    ItemRow{"eye_of_ra",             "Eye of Ra",             Cat::Product,    order.energy + "b",    1, no, None, 0xFFFFFFFF, "eye-of-ra.png",          {"eyeOfRa"},          "An old sun god's power source. Do not look straight at it."},
    ItemRow{"project_orion",         "Project Orion",         Cat::Product,    order.drive + "a",     1, no, None, 0xFFFFFFFF, "orion.png",              {"drive1"},           "A ship pushed along by a great many small explosions."},
    ItemRow{"quantum_drive",         "Quantum Drive",         Cat::Product,    order.drive + "b",     1, no, None, 0xFFFFFFFF, "atom.png",               {"drive2"},           "Gets you there without strictly passing through the middle."},
    ItemRow{"combat_arbite",         "Combat Arbite",         Cat::Product,    order.robot + "a",     1, no, None, 0xFFFFFFFF, "robot1.png",             {"robot1"},           "A robot with firm opinions on law and order."},
    ItemRow{"jaeger_mk3",            "Jaeger Mk3",            Cat::Product,    order.robot + "b",     1, no, None, 0xFFFFFFFF, "robot2.png",             {"robot2"},           "A very large robot. Needs two pilots and a lot of parking."},
    ItemRow{"power_armor",           "Power Armor",           Cat::Product,    order.defence + "a",   1, no, None, 0xFFFFFFFF, "armour.png",             {"armour1"},          "A suit that lifts, shields and walks you home."},
    ItemRow{"ancient_satellite",     "Ancient Satellite",     Cat::Product,    order.defence + "b",   1, no, None, 0xFFFFFFFF, "defence-satellite.png",  {"defenceSat"},       "Still watching the skies for an enemy long gone."},
    ItemRow{"cryptocoin",            "Cryptocoin",            Cat::Product,    order.crypto + "a",    1, no, None, 0xFFFFFFFF, "currency.png",           {"cryptoCoin"},       "Old currency."},
  }) add(row);
}
