/*
 * Turns game values and machine records into calls on an output object whose type is a template
 * parameter. Simple overloads hand over a number, text or null; composite ones open an array, call
 * write on their parts and close it, so nesting follows the types. Parts carry no names, so the
 * order written here must match the indexes read in save-json.cpp. jsonTree runs the same
 * overloads over a JsonTree and returns the finished document.
 */
#pragma once
// The save's writers, one per value and record: each feeds its encoding to
// an end of json-out.h, so the save file's text and the document form come
// from the same code. The encodings are described in save-json.h.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "content/item.h"
#include "content/recipe.h"
#include "foundation/rng.h"
#include "geometry/geometry2D.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "persistence/json-out.h"
#include "scripting/control-panel.h"
#include "world/buffer.h"
#include "world/coord.h"
#include "world/entity.h"
#include "world/stack.h"

namespace savejson {

// Indexed by the crafter's state value when writing, and searched by readCrafter to get that value
// back, so the order must match the State enum.
inline constexpr const char* crafterStates[] = {"Idle", "Loading", "Unloading", "Crafting"};

}  // namespace savejson

// Numbers, flags, text and null as themselves.
template <typename Out, std::integral T>
void write(Out& o, T n) {
  o.value(n);
}
template <typename Out>
void write(Out& o, std::string_view s) {
  // String literals and std::string convert to a view and land here; a pointer is not integral, so
  // the number overload cannot take it.
  o.value(s);
}
template <typename Out>
void write(Out& o, std::nullptr_t) {
  o.null();
}

// A positional array of the values given, and an array of a container's
// elements in its order.
template <typename Out, typename... T>
void writeArray(Out& o, const T&... values) {
  // The comma fold runs left to right, so elements appear in argument order.
  o.beginArray();
  (write(o, values), ...);
  o.endArray();
}
template <typename Out, typename C>
void writeEach(Out& o, const C& elements) {
  o.beginArray();
  for (const auto& e : elements) write(o, e);
  o.endArray();
}

template <typename Out>
void write(Out& o, const P2& p) {
  // Raw values keep the coordinates exact: 1.5 units is written as 98304.
  writeArray(o, p.x.raw_value(), p.y.raw_value());
}

template <typename Out>
void write(Out& o, const Handle<Item>& item) {
  // An empty handle still writes text, so the element stays a string, as readItem requires.
  write(o, item ? std::string_view(item->name) : std::string_view("(no-item)"));
}

template <typename Out>
void write(Out& o, const Stack& s) {
  writeArray(o, s.item, s.count);
}

template <typename Out>
void write(Out& o, const Claim& c) {
  writeArray(o, c.eid, c.stack);
}

template <typename Out>
void write(Out& o, const kvset<Handle<Item>, Stack>& bag) {
  // The elements are stacks that name their own item, so no separate key is written.
  writeEach(o, bag);
}
template <typename Out>
void write(Out& o, const std::vector<Claim>& claims) {
  writeEach(o, claims);
}
template <typename Out>
void write(Out& o, const vset<unsigned>& ids) {
  writeEach(o, ids);
}

template <typename Out>
void write(Out& o, const InputOutput& io) {
  writeArray(o, io.inputs, io.outputs, io.levels, io.promised, io.claimed);
}

template <typename Out>
void write(Out& o, const InputOnly& io) {
  writeArray(o, io.inputs, io.levels, io.promised);
}

template <typename Out>
void write(Out& o, const ChunkCoord& c) {
  writeArray(o, c.x, c.y);
}

template <typename Out>
void write(Out& o, const prng& r) {
  writeEach(o, r.state);
}

template <typename Out>
void write(Out& o, EntityState state) {
  switch (state) {
    case Extant: return write(o, "Extant");
    case Removing: return write(o, "Removing");
  }
  // Reached only by a value outside the two cases; readState takes the null as Extant.
  o.null();
}

template <typename Out>
void write(Out& o, const CrafterRecord& r) {
  o.beginArray();
  write(o, r.recipe ? std::string_view(r.recipe->name) : std::string_view("(no-recipe)"));
  // Keeps the index inside the table of four names; the null written otherwise reads back as Idle.
  if (r.state < 4)
    write(o, savejson::crafterStates[r.state]);
  else
    o.null();
  write(o, r.ticksProgress);
  write(o, r.ticksTarget);
  write(o, r.io);
  o.endArray();
}

template <typename Out>
void write(Out& o, const BeltSplitterRecord& r) {
  // The cast is needed because an enum does not satisfy std::integral and would find no write
  // overload.
  writeArray(o, r.left, r.straight, r.right, r.robin, r.leftAllow, r.straightAllow, r.rightAllow, int(r.mode));
}

template <typename Out>
void write(Out& o, const std::vector<P2>& path) {
  writeEach(o, path);
}

template <typename Out>
void write(Out& o, const MonorailTowerRecord& r) {
  // Ten parts, read back by readTower at indexes 0 to 9; a new one belongs at the end, or the
  // later indexes shift.
  writeArray(o, r.links, r.name, r.target, r.car, r.feeding, r.feeder, r.io, r.maxShipments, r.shipments, r.path);
}

template <typename Out>
void write(Out& o, const ControlPanelAPI::ScriptField& f) {
  // A visitor with one overload per type the field can hold; each writes the kind word that
  // readFields compares with, as in ["speed","int",5].
  struct Kind {
    Out& o;
    const std::string& name;
    void operator()(const Handle<Item>& v) const {
      writeArray(o, name, "item", v ? std::string_view(v->name) : std::string_view("(none)"));
    }
    void operator()(const std::string& v) const { writeArray(o, name, "string", v); }
    void operator()(int v) const { writeArray(o, name, "int", v); }
    void operator()(bool v) const { writeArray(o, name, "bool", v); }
  };
  std::visit(Kind{o, f.name}, f.value);
}

template <typename Out>
void write(Out& o, const std::vector<ControlPanelAPI::ScriptField>& fields) {
  writeEach(o, fields);
}

template <typename Out>
void write(Out& o, const ControlPanelRecord& r) {
  writeArray(o, r.links, r.script, r.autoupgrade, r.fields);
}

// The surface document (surface-json.cpp) and the whole save (save-file.cpp),
// for JsonText and JsonTree.
struct Surface;
template <typename Out>
void write(Out& o, const Surface& s);
struct Game;
template <typename Out>
void write(Out& o, const Game& g);

// The document that write(out, value) makes of a value.
template <typename T>
nlohmann::json jsonTree(const T& v) {
  JsonTree out;
  write(out, v);
  // root is a member, so without the move the return would copy the whole tree.
  return std::move(out.root);
}
