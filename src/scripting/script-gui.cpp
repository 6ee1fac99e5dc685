// A script's gui table read into a document (ControlPanelAPI::scriptGUI), and
// a panel's fields: their rebuild at boot, fields() and fieldSet().

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "foundation/trace.h"
#include "scripting/control-panel.h"
#include "scripting/luau.h"
#include "scripting/script-gui.h"

namespace {

using nlohmann::json;

// The errors of a script that offers no usable gui.
const char* const guiNotFound = "gui not found";
const char* const titleNotFound = "gui.title not found";
const char* const descriptionNotFound = "gui.description not found";

// A number truncated toward zero into 32 bits: out-of-range values clamp and
// NaN gives 0.
int truncate32(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return int(d);
}

// An options table's key: strings as they are; the number keys of an options
// array (1, 2, ...) as their zero-based index in decimal. Other keys have no
// text. Never converts the key in place.
bool optionKey(lua_State* L, int idx, std::string& key) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    key = luaText(L, idx);
    return true;
  }
  if (lua_type(L, idx) != LUA_TNUMBER) return false;
  double d = lua_tonumber(L, idx);
  if (d < 1 || d != std::trunc(d) || d > 4294967296.0) return false;
  key = std::to_string((long long)d - 1);
  return true;
}

// Units a gui read is charged for each entry of gui.fields (six member reads
// and a document entry of six members) and of an options table (a key and
// a text). Text costs one unit and one per 8 bytes on top.
constexpr long fieldUnits = 16;
constexpr long optionUnits = 4;

// What one gui read copies out of the script, counted against the caps and
// charged to the run's budget as it goes.
struct Copier {
  lua_State* L;
  ControlPanelAPI::GuiCopied& total;
  size_t fields = 0;
  size_t options = 0;
  size_t bytes = 0;

  void field() { entry(fields, total.fields, guiFieldsCap, "fields", fieldUnits); }
  void option() { entry(options, total.options, guiOptionsCap, "options", optionUnits); }

  void entry(size_t& n, uint64_t& counted, size_t cap, const char* what, long units) {
    if (n == cap) luaL_error(L, "gui: more than %d %s", int(cap), what);
    n++;
    counted++;
    scriptCharge(L, units);
  }

  // The text of the value at idx, as luaText gives it. A string is counted
  // before it is copied.
  std::string text(int idx) {
    bool string = lua_type(L, idx) == LUA_TSTRING;
    if (string) take(lua_objlen(L, idx));
    std::string t = luaText(L, idx);
    if (!string) take(t.size());
    return t;
  }

  void take(size_t n) {
    if (n > guiTextCap - bytes)
      luaL_error(L, "gui: more than %d bytes of text", int(guiTextCap));
    bytes += n;
    total.bytes += n;
    scriptCharge(L, 1 + long(n / 8));
  }
};

// F at index f: a field table of gui.fields. Adds its document entry to out
// unless it is left out (no title, unknown type or a default of the wrong kind).
void readField(Copier& copy, int f, const std::string& name, json& out) {
  lua_State* L = copy.L;
  int base = lua_gettop(L);
  const char* members[] = {"title", "type", "description", "order", "options", "default"};
  for (const char* m : members) lua_getfield(L, f, m);
  int title = base + 1, type = base + 2, description = base + 3, order = base + 4, options = base + 5,
      def = base + 6;
  // A number's text is never empty.
  bool emptyTitle = lua_type(L, title) == LUA_TSTRING && lua_objlen(L, title) == 0;
  if (!lua_isstring(L, title) || !lua_isstring(L, type) || emptyTitle) {
    lua_settop(L, base);
    return;
  }
  std::string typeText = copy.text(type);
  json field = {
      {"title", copy.text(title)},
      {"type", typeText},
      {"description", lua_isstring(L, description) ? copy.text(description) : ""},
      {"order", lua_isstring(L, order) ? copy.text(order) : ""},
  };
  bool valid = true;
  if (typeText == "string" && lua_isstring(L, def)) {
    field["default"] = copy.text(def);
    if (lua_istable(L, options)) {
      json choices = json::object();
      std::string key;
      lua_pushnil(L);
      while (lua_next(L, options)) {
        copy.option();
        if (lua_isstring(L, -1) && optionKey(L, -2, key)) {
          copy.take(key.size());
          choices[key] = copy.text(-1);
        }
        lua_pop(L, 1);
      }
      field["options"] = std::move(choices);
    }
  } else if (typeText == "integer" && lua_isnumber(L, def)) {
    field["default"] = truncate32(lua_tonumber(L, def));
  } else if (typeText == "boolean" && lua_isboolean(L, def)) {
    field["default"] = bool(lua_toboolean(L, def));
  } else if (typeText == "item" && lua_isstring(L, def)) {
    field["default"] = copy.text(def);
  } else {
    valid = false;
  }
  if (valid) out[name] = std::move(field);
  lua_settop(L, base);
}

// The continuation of scriptGUI: the environment is on top of the stack.
Result<std::string> readGUI(Copier& copy, json& doc) {
  lua_State* L = copy.L;
  int base = lua_gettop(L);
  lua_getfield(L, base, "gui");
  int gui = base + 1;
  Result<std::string> failed{false, ""};
  if (!lua_istable(L, gui)) {
    failed.value = guiNotFound;
  } else {
    lua_getfield(L, gui, "title");
    if (lua_isstring(L, -1)) doc["title"] = copy.text(-1);
    lua_getfield(L, gui, "description");
    if (lua_isstring(L, -1)) doc["description"] = copy.text(-1);
    if (!doc.contains("title"))
      failed.value = titleNotFound;
    else if (!doc.contains("description"))
      failed.value = descriptionNotFound;
  }
  if (!failed.value.empty()) {
    lua_settop(L, base);
    return failed;
  }

  lua_getfield(L, gui, "fields");
  int fields = lua_gettop(L);
  if (lua_istable(L, fields)) {
    json out = json::object();
    lua_pushnil(L);
    while (lua_next(L, fields)) {
      copy.field();
      // Entries that are not tables, or whose key has no text, are left out.
      int t = lua_type(L, -2);
      if (lua_istable(L, -1) && (t == LUA_TSTRING || t == LUA_TNUMBER)) {
        std::string name = copy.text(-2);
        readField(copy, lua_gettop(L), name, out);
      }
      lua_pop(L, 1);
    }
    if (!out.empty()) doc["fields"] = std::move(out);
  }
  lua_settop(L, base);
  return {true, ""};
}

// The alternative of ScriptField::value that a field type asks for.
size_t kindOf(const std::string& type) {
  return type == "item" ? 0 : type == "string" ? 1 : type == "integer" ? 2 : 3;
}

}  // namespace

Result<nlohmann::json> ControlPanelAPI::scriptGUI(const std::string& script_name) {
  TraceGuard _trace;
  json doc = json::object();
  Copier copy{L, guiCopied};
  Result<std::string> run = scriptRun(L, script_name, [&] { return readGUI(copy, doc); });
  if (!run.ok) return {false, json(run.value)};
  return {true, std::move(doc)};
}

bool guiAbsent(const Result<nlohmann::json>& gui) {
  if (gui.ok || !gui.value.is_string()) return false;
  const std::string& text = gui.value.get_ref<const std::string&>();
  return text == guiNotFound || text == titleNotFound || text == descriptionNotFound;
}

void ControlPanel::fieldsRebuild(const Result<nlohmann::json>& gui) {
  std::vector<ControlPanelAPI::ScriptField>& old = record->fields;
  std::vector<ControlPanelAPI::ScriptField> fresh;
  if (gui.ok && gui.value.is_object() && gui.value.contains("fields")) {
    for (const auto& [name, doc] : gui.value.at("fields").items()) {
      ControlPanelAPI::ScriptField& field = fresh.emplace_back();
      auto before = std::find_if(old.begin(), old.end(), [&](const auto& f) { return f.name == name; });
      if (before != old.end()) field = *before;
      field.name = name;
      field.title = doc.at("title").get<std::string>();
      field.description = doc.at("description").get<std::string>();
      field.order = doc.at("order").get<std::string>();
      field.options.clear();
      if (doc.contains("options"))
        for (const auto& [key, text] : doc.at("options").items()) field.options.emplace_back(key, text.get<std::string>());
      const std::string type = doc.at("type").get<std::string>();
      if (before != old.end() && field.value.index() == kindOf(type)) continue;
      const json& def = doc.at("default");
      if (type == "string")
        field.value = def.get<std::string>();
      else if (type == "integer")
        field.value = def.get<int>();
      else if (type == "boolean")
        field.value = def.get<bool>();
      else
        field.value = game->findItem(def.get<std::string>());
    }
  }
  record->fields = std::move(fresh);
}

std::span<const ControlPanelAPI::ScriptField> ControlPanel::fields() const { return record->fields; }

void ControlPanel::fieldSet(const std::string& name, std::variant<Handle<Item>, std::string, int, bool> val) {
  for (ControlPanelAPI::ScriptField& field : record->fields)
    if (field.name == name) {
      field.value = std::move(val);
      return;
    }
}
