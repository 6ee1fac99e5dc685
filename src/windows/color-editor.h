#pragma once
// The theme colour editor of the debug window: pick a terrain, item, sprite
// or interface colour, change it live with a colour picker, save the theme.

#include "content/animation.h"
#include "content/item.h"
#include "foundation/handle.h"
#include "shell/imgui-compat.h"
#include "view/theme.h"
#include "world/chunk.h"

struct ColorEdit {
  template <typename T>
  struct Entry {
    T active;                         // the colour being edited
    ImVec4 rgba = ImVec4(1, 1, 1, 1);  // the picker's value
  };
  struct Colors {
    Entry<Terrain> terrain{Terrain::Land};
    Entry<Handle<Item>> item{};  // empty until the first reload
    Entry<SpriteColor> sprite{SpriteColor::BeltSurface};
    Entry<UIColor> ui{UIColor::EmitterHint};
  };
  Colors colors;
  bool saveFailed = false;  // the last "save" could not write the file
  bool oldKept = false;     // and a theme file from before is still there
};

// The picker's value as a packed colour: each component clamped to 0..1,
// times 255 plus a half, truncated. No style alpha.
ImU32 packColor(ImVec4 rgba);

// The stored colour of an entry, and storing one.
ImU32 storedColor(Terrain t);
ImU32 storedColor(const Handle<Item>& item);
ImU32 storedColor(SpriteColor s);
ImU32 storedColor(UIColor u);
void storeColor(Terrain t, ImU32 c);
void storeColor(Handle<Item> item, ImU32 c);
void storeColor(SpriteColor s, ImU32 c);
void storeColor(UIColor u, ImU32 c);

// Loads every entry's picker from its stored colour; an empty item entry
// takes the first catalogue item by name first.
void reloadColors(ColorEdit& edit);
// Stores an entry's picker value as its colour.
template <typename T>
void storeEdited(const ColorEdit::Entry<T>& entry) {
  storeColor(entry.active, packColor(entry.rgba));
}
// The "save" button's work: writes the theme, notes whether it failed and
// whether an old file is left.
void saveTheme(ColorEdit& edit);
// The line a failed save shows.
const char* themeFailureText(bool oldKept);
// The editor: the "save" button and the four tabs.
void colorEditor(ColorEdit& edit);
