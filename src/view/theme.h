#pragma once
// The colour theme: the colours of the terrain, the beams, the sprites and
// the program's own buttons, with built-in defaults overridden from
// "theme.json". Item colours live on the items themselves.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <imgui.h>
#include <nlohmann/json_fwd.hpp>

#include "content/animation.h"
#include "machines/beam.h"
#include "world/chunk.h"

struct Item;

// Colours of the interface; the names double as the theme file's keys.
enum class UIColor : uint32_t {
  EmitterHint,
  Moon,
  Button,
  ButtonHover,
  ButtonActive,
  ButtonText,
  ButtonTextHover,
  ButtonTextActive,
  EntityIO,
  Toolbar,
  ToolbarHover,
  Selection,
};
inline constexpr uint32_t UIColorCount = 12;

// The theme key of an interface colour; throws with the trace for a value
// outside the enumeration.
const char* uiColorName(UIColor c);

// The sprite and interface colours the theme file carries, ascending.
const std::vector<SpriteColor>& spriteColorValues();
const std::vector<UIColor>& uiColorValues();

// Opaque white and black at the style's alpha.
ImU32 white();
ImU32 black();

struct Theme {
  // Packed colours indexed by the enumeration value.
  struct Colors {
    std::vector<ImU32> terrains;
    std::vector<ImU32> beams;
    std::vector<ImU32> sprite;
    std::vector<ImU32> ui;
  };
  Colors colors;

  // Every built-in default.
  void defaults();
  // load from "theme.json" in the per-user folder, else the installation's.
  void load();
  // save to the per-user "theme.json"; the installation's copy is never
  // written. False when it could not be written: what was there is kept.
  bool save() const;
  // The defaults, then the first of the two files that reads as a theme
  // (the per-user one first). A file that does not parse, or holds a colour
  // that is not a 32-bit unsigned number, is refused with a message on
  // standard error and the next one is tried.
  void load(const std::filesystem::path& user, const std::filesystem::path& installed);
  // Overrides the tables and the catalogue's item colours from a document
  // that passed themeRefusal.
  void apply(const nlohmann::json& doc);
  // Every colour, compact with sorted keys, replacing the file through
  // jblurt; false, with the old file kept and the reason on standard error,
  // when that fails.
  bool save(const std::filesystem::path& file) const;
  nlohmann::json document() const;

  // Setters grow a table that is too short with transparent entries.
  void color(Terrain t, ImU32 c);
  void color(Beam b, ImU32 c);
  void color(SpriteColor s, ImU32 c);
  void color(UIColor u, ImU32 c);
  // Getters give transparent (draws nothing) for an entry the table lacks,
  // which only happens before the theme is loaded.
  ImU32 color(Terrain t) const;
  ImU32 color(Beam b) const;
  ImU32 color(SpriteColor s) const;
  ImU32 color(UIColor u) const;
  ImU32 color(const Item& item) const;
};

// Why a document cannot be a theme file, or empty when it can: a "colors"
// that is not an object, or a colour in it that is not a whole number from
// 0 to 4294967295.
std::string themeRefusal(const nlohmann::json& doc);

// The per-user "theme.json", which save writes.
std::filesystem::path themePath();

extern Theme theme;
