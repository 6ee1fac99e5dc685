// The save document's value encodings (points, names, stacks, bags, claims,
// id sets, buffers, states, chunk coordinates, the generator) and the
// crafter, splitter, tower, panel and script-field records.

#include "persistence/save-json.h"

#include <cmath>
#include <limits>

#include "content/game.h"
#include "content/item.h"
#include "content/recipe.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "persistence/save-write.h"
#include "scripting/control-panel.h"

namespace savejson {

namespace {

// Marked noreturn so that value functions such as integer can end in this call without a return of
// their own.
[[noreturn]] void typeError(const char* want, const json& j) {
  throw json::type_error::create(302, std::string("type must be ") + want + ", but is " + j.type_name(), &j);
}

// The value is dumped on one line with invalid UTF-8 replaced, because a strict dump would throw a
// different error while this message is being built.
[[noreturn]] void rangeError(const std::string& what, const json& j) {
  throw json::out_of_range::create(406, what + " " + j.dump(-1, ' ', false, json::error_handler_t::replace) +
                                            " is out of range", &j);
}

}  // namespace

// Checked by hand because the library's const operator[] does no bounds check on arrays. The
// result refers into j, so it lives only as long as j does. Elements past those a reader asks for
// are ignored.
const json& el(const json& j, size_t i) {
  if (!j.is_array())
    throw json::type_error::create(305, std::string("cannot use operator[] with a numeric argument with ") + j.type_name(), &j);
  if (i >= j.size()) throw json::out_of_range::create(401, "array index " + std::to_string(i) + " is out of range", &j);
  return j[i];
}

const json& list(const json& j) {
  if (!j.is_array()) typeError("array", j);
  return j;
}

const json& key(const json& j, const char* name) {
  if (!j.is_object()) typeError("object", j);
  auto it = j.find(name);
  if (it == j.end()) throw json::out_of_range::create(403, std::string("key '") + name + "' not found", &j);
  return *it;
}

// Both bounds are inclusive. Callers must keep lo <= 0 <= hi: the unsigned branch tests only hi,
// and a boolean returns 0 or 1 untested.
int64_t integer(const json& j, int64_t lo, int64_t hi) {
  switch (j.type()) {
    case json::value_t::number_integer: {
      int64_t v = j.get<int64_t>();
      if (v < lo || v > hi) rangeError("number", j);
      return v;
    }
    case json::value_t::number_unsigned: {
      uint64_t v = j.get<uint64_t>();
      if (v > uint64_t(hi)) rangeError("number", j);
      return int64_t(v);
    }
    case json::value_t::number_float: {
      // Truncation comes before the test, so with bounds 0 and 10 a 10.9 passes as 10 and a -0.5
      // as 0.
      double v = std::trunc(j.get<double>());
      // Compared as doubles: a NaN fails both tests.
      if (!(v >= double(lo) && v <= double(hi))) rangeError("number", j);
      return int64_t(v);
    }
    case json::value_t::boolean: return j.get<bool>() ? 1 : 0;
    default: typeError("number", j);
  }
}

// Covers the whole 64-bit range, which integer cannot, since its result is signed.
uint64_t unsignedInteger(const json& j) {
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_float()) {
    double v = std::trunc(j.get<double>());
    // The constant is 2^64, the first double too large for uint64_t, hence the strict comparison.
    if (!(v >= 0 && v < 18446744073709551616.0)) rangeError("number", j);
    return uint64_t(v);
  }
  // What gets here is a signed integer, a boolean or no number at all; the lower bound 0 turns
  // negative integers into a range error.
  return uint64_t(integer(j, 0, std::numeric_limits<int64_t>::max()));
}

bool boolean(const json& j) {
  if (!j.is_boolean()) typeError("boolean", j);
  return j.get<bool>();
}

const std::string& string(const json& j) {
  if (!j.is_string()) typeError("string", j);
  return j.get_ref<const std::string&>();
}

// One unit is 65536 raw, so a limit of 4096 admits raw values from -268435456 to 268435456.
fixed fixedRaw(const json& j, int64_t limit) {
  int64_t bound = limit << 16;
  return fixed::from_raw_value(integer(j, -bound, bound));
}

}  // namespace savejson

using namespace savejson;

// --- values ----------------------------------------------------------------

void to_json(json& j, const P2& p) { j = jsonTree(p); }
// These overloads are what the JSON library calls when a value is assigned to a json; each runs
// the matching write overload over a tree.
void to_json(json& j, const Handle<Item>& item) { j = jsonTree(item); }
void to_json(json& j, const Stack& s) { j = jsonTree(s); }
void to_json(json& j, const ItemBag& bag) { j = jsonTree(bag); }
void to_json(json& j, const Claim& c) { j = jsonTree(c); }
void to_json(json& j, const vset<unsigned>& s) { j = jsonTree(s); }
void to_json(json& j, const InputOutput& io) { j = jsonTree(io); }
void to_json(json& j, const InputOnly& io) { j = jsonTree(io); }
void to_json(json& j, const ChunkCoord& c) { j = jsonTree(c); }
void to_json(json& j, const prng& r) { j = jsonTree(r); }
// A named function, since by default the library turns an enum into its number and not into the
// text readState compares with.
json stateJson(EntityState state) { return jsonTree(state); }

P2 readP2(const json& j) { return P2(fixedRaw(el(j, 0), positionLimit), fixedRaw(el(j, 1), positionLimit)); }

Handle<Item> readItem(const json& j, const Game& g) { return g.findItem(string(j)); }

Stack readStack(const json& j, const Game& g) { return Stack{readItem(el(j, 0), g), count(el(j, 1))}; }

// Repeated items add up: ["ore",3] and ["ore",4] leave one entry of 7. This relies on insert
// returning the entry already held for an item.
ItemBag readBag(const json& j, const Game& g) {
  list(j);
  ItemBag bag;
  for (const json& e : j) {
    Stack s = readStack(e, g);
    if (!s.item) continue;
    int& held = bag.insert(s.item).count;
    // Added in 64 bits so the check sees the true sum: 2000000000 twice gives 4000000000 and
    // throws, where an int would have overflowed.
    int64_t sum = int64_t(held) + s.count;
    if (sum < INT32_MIN || sum > INT32_MAX)
      throw json::out_of_range::create(406, "item count of " + s.item->name + " is out of range", &e);
    held = int(sum);
  }
  return bag;
}

// Each element is [id, [item, count]]. Claims on unknown items are dropped; the others keep their
// order, and repeats are not merged.
std::vector<Claim> readClaims(const json& j, const Game& g) {
  list(j);
  std::vector<Claim> out;
  for (const json& e : j) {
    Claim c{id(el(e, 0)), readStack(el(e, 1), g)};
    if (c.stack.item) out.push_back(c);
  }
  return out;
}

void readIds(const json& j, vset<unsigned>& out) {
  // Gathered, then sorted once: inserting one by one in order would cost a
  // move of the whole set per id of a list written backwards.
  each(j, [&](const json& e) { out.push(id(e)); });
  // The set is out of order between the first push and this call, so nothing may look ids up in it
  // before then.
  out.stroke();
}

// The indexes follow the argument order of the InputOutput writer in save-write.h; change both
// together.
InputOutput readInputOutput(const json& j, const Game& g) {
  InputOutput io;
  io.inputs = readBag(el(j, 0), g);
  io.outputs = readBag(el(j, 1), g);
  io.levels = readBag(el(j, 2), g);
  io.promised = readClaims(el(j, 3), g);
  io.claimed = readClaims(el(j, 4), g);
  // Called only once the bags and claims are all in place.
  io.regen();
  return io;
}

// Without outputs and claimed, levels and promised move down to positions 1 and 2, so the two
// buffer encodings are not interchangeable.
InputOnly readInputOnly(const json& j, const Game& g) {
  InputOnly io;
  io.inputs = readBag(el(j, 0), g);
  io.levels = readBag(el(j, 1), g);
  io.promised = readClaims(el(j, 2), g);
  io.regen();
  return io;
}

// Never throws: null, a number or unknown text compares unequal and gives Extant.
EntityState readState(const json& j) { return j == "Removing" ? Removing : Extant; }

void from_json(const json& j, P2& p) { p = readP2(j); }
void from_json(const json& j, Handle<Item>& item) { item = readItem(j, *game); }
void from_json(const json& j, Stack& s) { s = readStack(j, *game); }
void from_json(const json& j, vset<unsigned>& s) { readIds(j, s); }
void from_json(const json& j, InputOutput& io) { io = readInputOutput(j, *game); }

void from_json(const json& j, prng& r) {
  list(j);
  // The words use the full 64 bits, so id or integer would refuse valid ones. A short array throws
  // after the words before the gap have been replaced.
  for (size_t i = 0; i < 4; i++) r.state[i] = unsignedInteger(el(j, i));
}

// --- machine records ---------------------------------------------------------

void to_json(json& j, const CrafterRecord& r) { j = jsonTree(r); }

// Members are assigned as they are read, so a throw part way leaves the earlier ones already
// replaced.
void readCrafter(const json& j, CrafterRecord& r, const Game& g) {
  // find gives null for a name not in the table, and the crafter then has no recipe.
  const Handle<Recipe>* recipe = g.recipeRedirect.find(string(el(j, 0)));
  r.recipe = recipe ? *recipe : Handle<Recipe>();
  // Set first, so a state that matches none of the four names, null included, stays Idle.
  r.state = CrafterRecord::Idle;
  const json& state = el(j, 1);
  for (uint32_t i = 0; i < 4; i++)
    if (state == savejson::crafterStates[i]) r.state = CrafterRecord::State(i);
  r.ticksProgress = uint32_t(integer(el(j, 2), 0, UINT32_MAX));
  r.ticksTarget = uint32_t(integer(el(j, 3), 0, UINT32_MAX));
  r.io = readInputOutput(el(j, 4), g);
}

void to_json(json& j, const BeltSplitterRecord& r) { j = jsonTree(r); }

void readSplitter(const json& j, BeltSplitterRecord& r, const Game& g) {
  r.left = readItem(el(j, 0), g);
  r.straight = readItem(el(j, 1), g);
  r.right = readItem(el(j, 2), g);
  r.robin = count(el(j, 3));
  // The flags must be real JSON booleans; a 0 or 1 throws, although the number readers do accept
  // true and false.
  r.leftAllow = boolean(el(j, 4));
  r.straightAllow = boolean(el(j, 5));
  r.rightAllow = boolean(el(j, 6));
  r.mode = BeltSplitterRecord::Mode(integer(el(j, 7), INT32_MIN, INT32_MAX));
}

void to_json(json& j, const MonorailTowerRecord& r) { j = jsonTree(r); }

void readTower(const json& j, MonorailTowerRecord& r, const Game& g) {
  // readIds adds to its set, so a fresh one is filled and moved in. Old links are then replaced,
  // and a bad id throws before r.links changes.
  vset<Id> links;
  readIds(el(j, 0), links);
  r.links = std::move(links);
  r.name = string(el(j, 1));
  r.target = string(el(j, 2));
  r.car = id(el(j, 3));
  r.feeding = id(el(j, 4));
  r.feeder = id(el(j, 5));
  r.io = readInputOutput(el(j, 6), g);
  r.maxShipments = count(el(j, 7));
  vset<Id> shipments;
  readIds(el(j, 8), shipments);
  r.shipments = std::move(shipments);
  const json& path = el(j, 9);
  // Needed because a loop over a json would also walk an object's values and take null for an
  // empty path.
  list(path);
  std::vector<P2> points;
  for (const json& p : path) points.push_back(readP2(p));
  r.path = std::move(points);
}

void to_json(json& j, const ControlPanelAPI::ScriptField& f) { j = jsonTree(f); }

// Each element is [name, kind, value], and the kind decides which type the field's value holds:
// ["speed","int",5] gives an int of 5.
std::vector<ControlPanelAPI::ScriptField> readFields(const json& j, const Game& g) {
  list(j);
  std::vector<ControlPanelAPI::ScriptField> out;
  for (const json& e : j) {
    ControlPanelAPI::ScriptField f;
    f.name = string(el(e, 0));
    // With an unknown kind the third element is not read, and the field gets an empty item handle.
    const json& kind = el(e, 1);
    if (kind == "string")
      f.value = string(el(e, 2));
    else if (kind == "int")
      f.value = count(el(e, 2));
    else if (kind == "bool")
      f.value = boolean(el(e, 2));
    else if (kind == "item")
      f.value = readItem(el(e, 2), g);
    else
      f.value = Handle<Item>();
    out.push_back(std::move(f));
  }
  return out;
}

void to_json(json& j, const ControlPanelRecord& r) { j = jsonTree(r); }

void readPanel(const json& j, ControlPanelRecord& r, const Game& g) {
  const json& links = el(j, 0);
  // Stricter than readIds alone, which would take null as no links and an object as its values.
  list(links);
  vset<uint32_t> set;
  readIds(links, set);
  r.links = std::move(set);
  r.script = string(el(j, 1));
  r.autoupgrade = boolean(el(j, 2));
  r.fields = readFields(el(j, 3), g);
}

// These resolve names through the global game pointer, so it must be set before the library
// converts any record.
void from_json(const json& j, CrafterRecord& r) { readCrafter(j, r, *game); }
void from_json(const json& j, BeltSplitterRecord& r) { readSplitter(j, r, *game); }
void from_json(const json& j, MonorailTowerRecord& r) { readTower(j, r, *game); }
void from_json(const json& j, ControlPanelRecord& r) { readPanel(j, r, *game); }
