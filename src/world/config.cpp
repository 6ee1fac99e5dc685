// A building's settings as one JSON object: copied from one building and
// applied to another of the same type, by the settings clipboard and by
// every member of a plan.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "content/item.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "world/config.h"
#include "world/surface.h"

using json = nlohmann::json;

namespace {

// The item and script-field forms of the save file. They stand in for the
// save file's own writer and reader until persistence lands.
json itemName(const Handle<Item>& item) { return item ? json(item->name) : json("(no-item)"); }

json fieldJson(const ControlPanelAPI::ScriptField& field) {
  struct Kind {
    json operator()(const Handle<Item>& v) const { return {"item", v ? v->name : std::string("(none)")}; }
    json operator()(const std::string& v) const { return {"string", v}; }
    json operator()(int v) const { return {"int", v}; }
    json operator()(bool v) const { return {"bool", v}; }
  };
  json kv = std::visit(Kind{}, field.value);
  return json::array({field.name, kv[0], kv[1]});
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(const std::string& t) {
  for (size_t i = 0, n = t.size(); i < n;) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      i++;
      continue;
    }
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (more < 0 || c > 0xF4 || i + size_t(more) >= n) return false;
    uint32_t cp = c & (0x3F >> more);
    for (int k = 1; k <= more; k++) {
      unsigned char d = static_cast<unsigned char>(t[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += size_t(more) + 1;
  }
  return true;
}

// Text that config() will write back out: it must be valid UTF-8, or the
// JSON library refuses to write it later. A non-string fails with the
// library's own type error.
std::string textOf(const json& v, const char* what) {
  std::string t = v.get<std::string>();
  if (!validUtf8(t)) throw std::runtime_error(std::string(what) + " is not valid UTF-8");
  return t;
}

// A JSON number as a 32-bit integer, truncated as the library converts it;
// one that does not fit is refused rather than wrapped.
int32_t int32Of(const json& v, const std::string& what) {
  bool fits = true;
  if (v.is_number_unsigned())
    fits = v.get<uint64_t>() <= uint64_t(INT32_MAX);
  else if (v.is_number_integer())
    fits = v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
  else if (v.is_number_float())
    fits = v.get<double>() > double(INT32_MIN) - 1 && v.get<double>() < double(INT32_MAX) + 1;
  if (!fits) throw std::runtime_error(what + " must be a 32-bit integer, not " + v.dump());
  return v.get<int32_t>();
}

std::vector<ControlPanelAPI::ScriptField> fieldsFrom(const json& j, const Game& g) {
  if (!j.is_array()) throw json::type_error::create(302, "type must be array, but is " + std::string(j.type_name()), &j);
  std::vector<ControlPanelAPI::ScriptField> out;
  for (const json& e : j) {
    ControlPanelAPI::ScriptField field;
    field.name = textOf(e.at(0), "a script field's name");
    std::string kind = e.at(1).get<std::string>();
    const json& v = e.at(2);
    if (kind == "item")
      field.value = g.findItem(v.get<std::string>());
    else if (kind == "string")
      field.value = textOf(v, "a script field's text");
    else if (kind == "int")
      field.value = int(int32Of(v, "script field \"" + field.name + "\""));
    else if (kind == "bool")
      field.value = v.get<bool>();
    else
      continue;  // a kind this game does not know
    out.push_back(std::move(field));
  }
  return out;
}

// A member of a group, or null when absent. A group that is not an object
// fails with the JSON library's own error for it.
const json* member(const json& group, const char* key) {
  if (!group.is_object()) (void)group[key];
  auto it = group.find(key);
  return it != group.end() ? &*it : nullptr;
}

// Everything a configuration sets, read and checked in full before any of it
// is applied, so that a refused one leaves the building unchanged.
struct Settings {
  std::optional<Handle<Recipe>> recipe;
  std::optional<Handle<Item>> left, straight, right;
  std::optional<bool> leftAllow, straightAllow, rightAllow;
  std::optional<BeltSplitterRecord::Mode> mode;
  std::optional<std::string> name, target;
  std::optional<int32_t> maxShipments;
  bool panel = false;
  std::optional<std::string> script;
  std::optional<std::vector<ControlPanelAPI::ScriptField>> fields;
};

// Null when the configuration is not for this very spec.
std::optional<Settings> readSettings(const Spec& s, const Game& g, const json& cfg) {
  // Only the very type it was copied from: old names do not count.
  if (!cfg.is_object()) return {};
  auto named = cfg.find("spec");
  if (named == cfg.end() || !named->is_string() || named->get_ref<const std::string&>() != s.name) return {};
  Settings out;

  if (const json* group = s.crafter.has ? member(cfg, "crafter") : nullptr) {
    // A null recipe is as good as none given.
    if (const json* name = member(*group, "recipe"); name && !name->is_null()) {
      const Handle<Recipe>* found = g.recipeRedirect.find(name->get<std::string>());
      out.recipe = found ? *found : Handle<Recipe>();
    }
  }

  if (const json* group = s.belt.has && s.belt.splitter ? member(cfg, "splitter") : nullptr) {
    auto filter = [&](const char* key, std::optional<Handle<Item>>& to) {
      if (const json* v = member(*group, key)) to = g.findItem(v->get<std::string>());
    };
    auto flag = [&](const char* key, std::optional<bool>& to) {
      if (const json* v = member(*group, key)) to = v->get<bool>();
    };
    filter("left", out.left);
    filter("straight", out.straight);
    filter("right", out.right);
    flag("leftAllow", out.leftAllow);
    flag("straightAllow", out.straightAllow);
    flag("rightAllow", out.rightAllow);
    if (const json* v = member(*group, "mode")) {
      int32_t mode = int32Of(*v, "a splitter's mode");
      if (mode != BeltSplitterRecord::RoundRobin && mode != BeltSplitterRecord::Overflow)
        throw std::runtime_error("a splitter's mode must be 0 or 1, not " + v->dump());
      out.mode = BeltSplitterRecord::Mode(mode);
    }
  }

  if (const json* group = s.monorailTower.has ? member(cfg, "monorailTower") : nullptr) {
    if (const json* v = member(*group, "name")) out.name = textOf(*v, "a tower's name");
    if (const json* v = member(*group, "target")) out.target = textOf(*v, "a tower's target");
    if (const json* v = member(*group, "maxShipments"))
      out.maxShipments = std::max(0, int32Of(*v, "a tower's maxShipments"));
  }

  if (const json* group = s.controlPanel.has ? member(cfg, "controlPanel") : nullptr) {
    out.panel = true;
    if (const json* v = member(*group, "script")) out.script = textOf(*v, "a panel's script name");
    if (const json* v = member(*group, "fields")) out.fields = fieldsFrom(*v, g);
  }
  return out;
}

} // namespace

json Entity::config() const {
  TraceGuard _trace;
  Entity self = *this;
  const Spec& s = spec();
  json cfg = json::object();
  cfg["spec"] = s.name;

  if (s.crafter.has) {
    const CrafterRecord& r = *self.crafter().record;
    if (r.recipe) cfg["crafter"] = {{"recipe", r.recipe->name}};
  }
  if (s.belt.has && s.belt.splitter) {
    const BeltSplitterRecord& r = *self.beltSplitter().record;
    cfg["splitter"] = {
        {"left", itemName(r.left)},
        {"straight", itemName(r.straight)},
        {"right", itemName(r.right)},
        {"leftAllow", r.leftAllow},
        {"straightAllow", r.straightAllow},
        {"rightAllow", r.rightAllow},
        {"mode", int(r.mode)},
    };
  }
  if (s.monorailTower.has) {
    const MonorailTowerRecord& r = *self.monorailTower().record;
    cfg["monorailTower"] = {{"name", r.name}, {"target", r.target}, {"maxShipments", r.maxShipments}};
  }
  if (s.controlPanel.has) {
    const ControlPanelRecord& r = *self.controlPanel().record;
    json fields = json::array();
    for (const auto& field : r.fields) fields.push_back(fieldJson(field));
    cfg["controlPanel"] = {{"script", r.script}, {"fields", std::move(fields)}};
  }
  return cfg;
}

void checkConfig(const Spec& spec, const Game& game, const json& cfg) { (void)readSettings(spec, game, cfg); }

void Entity::config(const json& cfg) {
  TraceGuard _trace;
  std::optional<Settings> read = readSettings(spec(), hsurface->game, cfg);
  if (!read) return;
  Settings& in = *read;

  // Always set, even to the recipe it already runs: that empties the
  // buffers and sets the crafter back to idle.
  if (in.recipe) crafter().recipe(*in.recipe);

  if (spec().belt.has && spec().belt.splitter) {
    BeltSplitterRecord& r = *beltSplitter().record;
    if (in.left) r.left = *in.left;
    if (in.straight) r.straight = *in.straight;
    if (in.right) r.right = *in.right;
    if (in.leftAllow) r.leftAllow = *in.leftAllow;
    if (in.straightAllow) r.straightAllow = *in.straightAllow;
    if (in.rightAllow) r.rightAllow = *in.rightAllow;
    if (in.mode) r.mode = *in.mode;
  }

  if (spec().monorailTower.has) {
    MonorailTowerRecord& r = *monorailTower().record;
    if (in.name) r.name = *in.name;
    if (in.target) r.target = *in.target;
    if (in.maxShipments) r.maxShipments = *in.maxShipments;
  }

  if (in.panel) {
    ControlPanel panel = controlPanel();
    if (in.script) panel.script(*in.script);
    if (in.fields) panel.record->fields = std::move(*in.fields);
    panel.reboot();
  }
}
