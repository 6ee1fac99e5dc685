// A building's settings as one JSON object: copied from one building and
// applied to another of the same type, by the settings clipboard and by
// every member of a plan.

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
#include "persistence/save-json.h"
#include "scripting/control-panel.h"
#include "world/surface.h"

namespace {

// A member of a group, or null when absent. A group that is not an object
// fails with the JSON library's own error for it.
const json* member(const json& group, const char* key) {
  if (!group.is_object()) (void)group[key];
  auto it = group.find(key);
  return it != group.end() ? &*it : nullptr;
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
        {"left", json(r.left)},
        {"straight", json(r.straight)},
        {"right", json(r.right)},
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
    for (const auto& field : r.fields) fields.push_back(field);
    cfg["controlPanel"] = {{"script", r.script}, {"fields", std::move(fields)}};
  }
  return cfg;
}

void Entity::config(const json& cfg) {
  TraceGuard _trace;
  const Spec& s = spec();
  // Only the very type it was copied from: old names do not count.
  if (!cfg.is_object()) return;
  auto named = cfg.find("spec");
  if (named == cfg.end() || !named->is_string() || named->get_ref<const std::string&>() != s.name) return;
  const Game& g = hsurface->game;

  if (const json* group = s.crafter.has ? member(cfg, "crafter") : nullptr) {
    if (const json* name = member(*group, "recipe")) {
      const Handle<Recipe>* found = g.recipeRedirect.find(name->get<std::string>());
      Handle<Recipe> recipe = found ? *found : Handle<Recipe>();
      Crafter crafter = this->crafter();
      // Setting a recipe empties the buffers; pasting over a crafter that
      // already runs it must not throw its stock away.
      if (crafter.record->recipe != recipe) crafter.recipe(recipe);
    }
  }

  if (const json* group = s.belt.has && s.belt.splitter ? member(cfg, "splitter") : nullptr) {
    BeltSplitterRecord& r = *beltSplitter().record;
    auto filter = [&](const char* key, Handle<Item>& out) {
      if (const json* v = member(*group, key)) out = g.findItem(v->get<std::string>());
    };
    auto flag = [&](const char* key, bool& out) {
      if (const json* v = member(*group, key)) out = v->get<bool>();
    };
    filter("left", r.left);
    filter("straight", r.straight);
    filter("right", r.right);
    flag("leftAllow", r.leftAllow);
    flag("straightAllow", r.straightAllow);
    flag("rightAllow", r.rightAllow);
    if (const json* v = member(*group, "mode")) r.mode = BeltSplitterRecord::Mode(v->get<int>());
  }

  if (const json* group = s.monorailTower.has ? member(cfg, "monorailTower") : nullptr) {
    MonorailTowerRecord& r = *monorailTower().record;
    if (const json* v = member(*group, "name")) r.name = v->get<std::string>();
    if (const json* v = member(*group, "target")) r.target = v->get<std::string>();
    if (const json* v = member(*group, "maxShipments")) r.maxShipments = std::max(0, v->get<int>());
  }

  if (const json* group = s.controlPanel.has ? member(cfg, "controlPanel") : nullptr) {
    ControlPanel panel = controlPanel();
    if (const json* v = member(*group, "script")) panel.script(v->get<std::string>());
    if (const json* v = member(*group, "fields")) panel.record->fields = readFields(*v, g);
    panel.reboot();
  }
}
