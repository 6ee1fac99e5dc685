// The colour theme: defaults, the theme file's reading and writing, the
// colour names and the bounds-checked tables.

#include "view/theme.h"

#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "content/color.h"
#include "content/game.h"
#include "content/item.h"
#include "foundation/trace.h"
#include "persistence/files.h"
#include "shell/folders.h"

using json = nlohmann::json;

Theme theme;

namespace {

// The order must match UIColor, because uiColorName indexes by the enumeration's value. A missing
// name would still compile and leave a null pointer at the end. The names are also the keys of the
// "ui" table in theme files, so renaming one makes existing files lose that colour.
constexpr std::array<const char*, UIColorCount> uiColorNames = {
    "EmitterHint", "Moon",     "Button",   "ButtonHover",  "ButtonActive", "ButtonText",
    "ButtonTextHover", "ButtonTextActive", "EntityIO", "Toolbar", "ToolbarHover", "Selection",
};

// Reading, checking and writing all walk this list, so a terrain left out of it would be ignored
// in theme files.
constexpr Terrain terrains[] = {Terrain::Land, Terrain::Crater, Terrain::Valley, Terrain::Hill, Terrain::Scar};
constexpr Beam beams[] = {Beam::None, Beam::Red, Beam::Green, Beam::Blue, Beam::Cyan, Beam::Magenta, Beam::Yellow, Beam::White};

// The colour at an index, growing the table with transparent entries.
void put(std::vector<ImU32>& table, uint32_t index, ImU32 c) {
  // Setting index 5 in an empty table makes six entries, the first five 0.
  if (index >= table.size()) table.resize(size_t(index) + 1, 0);
  table[index] = c;
}

ImU32 get(const std::vector<ImU32>& table, uint32_t index) { return index < table.size() ? table[index] : 0; }

ImU32 styleGray(float v) {
  // The alpha follows the current ImGui style, so white and black can differ from call to call.
  // Without a context it is 1, which lets the defaults be set before ImGui is running.
  float alpha = ImGui::GetCurrentContext() ? ImGui::GetStyle().Alpha : 1.0f;
  return ImGui::ColorConvertFloat4ToU32(ImVec4(v, v, v, alpha));
}

bool isColor(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= 0xFFFFFFFFull;
  if (v.is_number_integer()) return v.get<int64_t>() >= 0 && v.get<int64_t>() <= 0xFFFFFFFFll;
  // A number written with a decimal point passes if it is whole and in range: 255.0 is a colour,
  // 255.5 is not.
  if (v.is_number_float()) {
    double d = v.get<double>();
    return d >= 0 && d <= 4294967295.0 && std::floor(d) == d;
  }
  return false;
}

// Expects a value that isColor accepted. Anything else could throw or, for a float out of range,
// convert to an undefined result.
ImU32 colorOf(const json& v) { return v.is_number_float() ? ImU32(v.get<double>()) : ImU32(v.get<uint64_t>()); }

// The document of a file, or false when it cannot be opened (silently), does
// not parse, or is refused as a theme (both said on standard error).
bool readTheme(const std::filesystem::path& path, json& doc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  try {
    doc = json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return false;
  }
  // By now doc already holds the parsed file, even if it is refused, so a caller may use it only
  // after a true result.
  std::string why = themeRefusal(doc);
  if (why.empty()) return true;
  std::cerr << "theme refused: " << path << ": " << why << std::endl;
  return false;
}

}  // namespace

const char* uiColorName(UIColor c) {
  auto i = static_cast<uint32_t>(c);
  if (i >= UIColorCount) throw std::runtime_error(stackTrace());
  return uiColorNames[i];
}

namespace {

// Every value of an enumeration below count, ascending.
template <typename E>
std::vector<E> enumValues(uint32_t count) {
  // Relies on the enumerators running from 0 without gaps.
  std::vector<E> v;
  for (uint32_t i = 0; i < count; i++) v.push_back(E(i));
  return v;
}

}  // namespace

const std::vector<SpriteColor>& spriteColorValues() {
  // Built on the first call and kept, so the reference stays good for later callers.
  static const std::vector<SpriteColor> values = enumValues<SpriteColor>(SpriteColorCount);
  return values;
}

const std::vector<UIColor>& uiColorValues() {
  static const std::vector<UIColor> values = enumValues<UIColor>(UIColorCount);
  return values;
}

ImU32 white() { return styleGray(1.0f); }
ImU32 black() { return styleGray(0.0f); }

void Theme::defaults() {
  using ImGui::ImColorLinear;
  // These literals put red first and alpha last, and ImColorLinear converts them. Numbers from a
  // theme file skip that conversion: they are stored as they stand, in the form that document
  // writes.
  color(Terrain::Land, ImColorLinear(0xa4a09dff));
  color(Terrain::Scar, ImColorLinear(0x9c9895ff));
  color(Terrain::Crater, ImColorLinear(0xb4b0adff));
  color(Terrain::Hill, ImColorLinear(0x94908dff));
  color(Terrain::Valley, ImColorLinear(0x94908dff));

  color(Beam::None, ImColorLinear(0x00000000));
  color(Beam::Red, ImColorLinear(0xff4444ff));
  color(Beam::Green, ImColorLinear(0x00ff00ff));
  color(Beam::Blue, ImColorLinear(0x2288ffff));
  color(Beam::Cyan, ImColorLinear(0x00ffffff));
  color(Beam::Magenta, ImColorLinear(0xff00ffff));
  color(Beam::Yellow, ImColorLinear(0xffff00ff));
  color(Beam::White, ImColorLinear(0xffffffff));

  // The moon has no default: it stays transparent until a theme file sets it.
  color(UIColor::EmitterHint, ImColorLinear(0xffffff66));
  color(UIColor::Button, ImColorLinear(0x000000ff));
  color(UIColor::ButtonHover, ImColorLinear(0x666666ff));
  color(UIColor::ButtonActive, ImColorLinear(0xccccccff));
  color(UIColor::ButtonText, ImColorLinear(0xffffffff));
  color(UIColor::ButtonTextHover, ImColorLinear(0xffffffff));
  color(UIColor::ButtonTextActive, ImColorLinear(0x000000ff));
  color(UIColor::EntityIO, ImColorLinear(0xffff00ff));
  color(UIColor::Toolbar, ImColorLinear(0xffffffff));
  color(UIColor::ToolbarHover, ImColorLinear(0xffffffff));
  color(UIColor::Selection, ImColorLinear(0x0000ffff));

  // Sprites start white, with the style's alpha at the time of this call; a later change of alpha
  // does not reach the table.
  for (SpriteColor s : spriteColorValues()) color(s, white());
}

void Theme::load(const std::filesystem::path& user, const std::filesystem::path& installed) {
  TraceGuard _trace;
  // The defaults go in first, so a colour that the file does not name keeps its default. Item
  // colours are not part of them and stay as they are.
  defaults();
  json doc;
  // The installed file is read only when the user's file fails. The two are never merged: a user
  // theme with a single colour still replaces the installed one entirely.
  if (!readTheme(user, doc) && !readTheme(installed, doc)) return;
  apply(doc);
}

std::filesystem::path themePath() { return std::filesystem::path(mounted()) / "theme.json"; }

void Theme::load() { load(themePath(), std::filesystem::path(installed()) / "theme.json"); }

// Writes to the user's path only, the one that load tries first.
bool Theme::save() const { return save(themePath()); }

void Theme::apply(const json& doc) {
  TraceGuard _trace;
  // The check is needed because indexing a constant document by an absent key is not allowed. A
  // document without "colors" changes nothing.
  if (!doc.is_object() || !doc.contains("colors")) return;
  const json& c = doc["colors"];
  // Terrain colours lie directly under "colors", while the other groups have tables of their own.
  for (Terrain t : terrains)
    if (auto it = c.find(terrainName(t)); it != c.end()) color(t, colorOf(*it));
  // Item colours are kept in the items themselves, so they are applied only if the game exists
  // when the theme is loaded. Names that match no item are passed over.
  if (auto items = c.find("items"); items != c.end() && game) {
    for (auto& [name, value] : items->items()) {
      Handle<Item> item = game->findItem(name);
      if (item) item->color = colorOf(value);
    }
  }
  if (auto sprite = c.find("sprite"); sprite != c.end()) {
    for (SpriteColor s : spriteColorValues())
      if (auto it = sprite->find(spriteColorName(s)); it != sprite->end()) color(s, colorOf(*it));
  }
  if (auto ui = c.find("ui"); ui != c.end()) {
    for (UIColor u : uiColorValues())
      if (auto it = ui->find(uiColorName(u)); it != ui->end()) color(u, colorOf(*it));
  }
  // "beams" is written for the editor's sake but never read back.
}

json Theme::document() const {
  json c = json::object();
  for (Terrain t : terrains) c[terrainName(t)] = color(t);
  // Beam::None is left out of the file. Indexing "beams" for the first time creates the table.
  for (Beam b : beams)
    if (b != Beam::None) c["beams"][beamName(b)] = color(b);
  // Set explicitly so that "items" is present even with no game or no items.
  c["items"] = json::object();
  if (game)
    for (const Item& item : game->items.vals()) c["items"][item.name] = item.color;
  for (SpriteColor s : spriteColorValues()) c["sprite"][spriteColorName(s)] = color(s);
  for (UIColor u : uiColorValues()) c["ui"][uiColorName(u)] = color(u);
  return json{{"colors", c}};
}

bool Theme::save(const std::filesystem::path& file) const {
  TraceGuard _trace;
  json doc;
  try {
    // Building the document can throw, for one when a colour has no name. Doing it before the
    // write means that such a failure leaves the file on disk as it was.
    doc = document();
  } catch (const std::exception& e) {
    std::cerr << notWrittenText(file, e.what()) << std::endl;
    return false;
  }
  return jblurt(file, doc);
}

// An empty answer means the document is acceptable, including one with no "colors" at all.
// Otherwise the first problem found is returned, and readTheme then drops the whole file, not just
// the bad entry.
std::string themeRefusal(const json& doc) {
  if (!doc.is_object() || !doc.contains("colors")) return "";
  const json& c = doc["colors"];
  if (!c.is_object()) return "\"colors\" is not an object";
  auto check = [](const json& v, const std::string& key) { return isColor(v) ? "" : "\"" + key + "\" is not a colour number"; };
  for (Terrain t : terrains)
    if (auto it = c.find(terrainName(t)); it != c.end())
      if (std::string why = check(*it, it.key()); !why.empty()) return why;
  for (const char* table : {"beams", "items", "sprite", "ui"}) {
    auto it = c.find(table);
    if (it == c.end()) continue;
    if (!it->is_object()) return "\"" + std::string(table) + "\" is not an object";
    // Every entry is checked, known or not: an unknown sprite name with a number passes and is
    // later ignored, but with a text value it refuses the file. The same goes for beams, although
    // apply does not read them.
    for (auto& [key, value] : it->items())
      if (std::string why = check(value, key); !why.empty()) return why;
  }
  return "";
}

void Theme::color(Terrain t, ImU32 c) { put(colors.terrains, uint32_t(t), c); }
void Theme::color(Beam b, ImU32 c) { put(colors.beams, uint32_t(b), c); }
void Theme::color(SpriteColor s, ImU32 c) { put(colors.sprite, uint32_t(s), c); }
void Theme::color(UIColor u, ImU32 c) { put(colors.ui, uint32_t(u), c); }
// An index beyond the table reads as 0, fully transparent, and does not make the table grow.
ImU32 Theme::color(Terrain t) const { return get(colors.terrains, uint32_t(t)); }
ImU32 Theme::color(Beam b) const { return get(colors.beams, uint32_t(b)); }
ImU32 Theme::color(SpriteColor s) const { return get(colors.sprite, uint32_t(s)); }
ImU32 Theme::color(UIColor u) const { return get(colors.ui, uint32_t(u)); }
// Reads the item's own field, the one that apply sets, so no table is involved.
ImU32 Theme::color(const Item& item) const { return item.color; }
