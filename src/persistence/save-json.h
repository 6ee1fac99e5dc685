#pragma once
// How the world's values and machine records stand in the save document.
// Every composite value is a positional JSON array; fixed-point numbers are
// their raw 48.16 integers; items, specs and recipes go by name. Readers
// throw the JSON library's errors on a value of the wrong type or an array
// too short for its encoding; names that match nothing are not errors.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/kvset.h"
#include "foundation/rng.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "persistence/save-caps.h"
#include "scripting/control-panel-api.h"
#include "world/buffer.h"
#include "world/coord.h"
#include "world/entity.h"
#include "world/stack.h"


struct Game;
struct Item;
struct CrafterRecord;
struct BeltSplitterRecord;
struct MonorailTowerRecord;
struct ControlPanelRecord;

using json = nlohmann::json;
using ItemBag = kvset<Handle<Item>, Stack>;

namespace savejson {

// Element i of an array; a non-array or a shorter one throws.
const json& el(const json& j, size_t i);
// j itself when it is an array; otherwise throws.
const json& list(const json& j);
// A member of an object that must be there; a missing one throws.
const json& key(const json& j, const char* name);

// Any JSON number (a fraction truncated toward zero) or a boolean, which
// must fit T; anything else throws.
int64_t integer(const json& j, int64_t lo, int64_t hi);
uint64_t unsignedInteger(const json& j);
inline uint32_t id(const json& j) { return uint32_t(integer(j, 0, UINT32_MAX)); }
inline int count(const json& j) { return int(integer(j, INT32_MIN, INT32_MAX)); }
bool boolean(const json& j);
const std::string& string(const json& j);
// Raw 48.16; a magnitude above limit units throws, so later arithmetic on
// the value cannot overflow.
fixed fixedRaw(const json& j, int64_t limit);

// Coordinates and directions of a save lie within this many units.
inline constexpr int64_t positionLimit = 4096;

// Every array iterates its elements, null none, an object its values.
template <typename F>
void each(const json& j, F&& f) {
  if (j.is_null()) return;
  if (!j.is_object()) list(j);
  for (const json& e : j) f(e);
}

}  // namespace savejson

// --- values: writers -----------------------------------------------------
void to_json(json& j, const P2& p);
void to_json(json& j, const Handle<Item>& item);
void to_json(json& j, const Stack& s);
void to_json(json& j, const ItemBag& bag);
void to_json(json& j, const Claim& c);
void to_json(json& j, const vset<unsigned>& s);
void to_json(json& j, const InputOutput& io);
void to_json(json& j, const InputOnly& io);
void to_json(json& j, const ChunkCoord& c);
void to_json(json& j, const prng& r);
json stateJson(EntityState state);

// --- values: readers, resolving names in g's catalogue -------------------
P2 readP2(const json& j);
Handle<Item> readItem(const json& j, const Game& g);
// A stack of an item g does not know has no item.
Stack readStack(const json& j, const Game& g);
// Stacks of unknown items are dropped; the rest are sorted and merged.
ItemBag readBag(const json& j, const Game& g);
std::vector<Claim> readClaims(const json& j, const Game& g);
// Adds to what the set holds.
void readIds(const json& j, vset<unsigned>& out);
InputOutput readInputOutput(const json& j, const Game& g);
InputOnly readInputOnly(const json& j, const Game& g);
EntityState readState(const json& j);

// The same readers as the JSON library calls them, against the global game.
void from_json(const json& j, P2& p);
void from_json(const json& j, Handle<Item>& item);
void from_json(const json& j, Stack& s);
void from_json(const json& j, vset<unsigned>& s);
void from_json(const json& j, InputOutput& io);
void from_json(const json& j, prng& r);

// --- machine records -----------------------------------------------------
void to_json(json& j, const CrafterRecord& r);
void to_json(json& j, const BeltSplitterRecord& r);
void to_json(json& j, const MonorailTowerRecord& r);
void to_json(json& j, const ControlPanelRecord& r);
void to_json(json& j, const ControlPanelAPI::ScriptField& f);

// Each overwrites only the saved members of a record Surface::create made.
void readCrafter(const json& j, CrafterRecord& r, const Game& g);
void readSplitter(const json& j, BeltSplitterRecord& r, const Game& g);
void readTower(const json& j, MonorailTowerRecord& r, const Game& g);
void readPanel(const json& j, ControlPanelRecord& r, const Game& g);
std::vector<ControlPanelAPI::ScriptField> readFields(const json& j, const Game& g);

void from_json(const json& j, CrafterRecord& r);
void from_json(const json& j, BeltSplitterRecord& r);
void from_json(const json& j, MonorailTowerRecord& r);
void from_json(const json& j, ControlPanelRecord& r);

// The whole surface document; the reader expects a surface without chunks
// or entities and leaves it for Surface::loaded.
struct Surface;
void to_json(json& j, const Surface& s);
void from_json(const json& j, Surface& s);
