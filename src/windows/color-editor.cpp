// The theme colour editor.
#include "windows/color-editor.h"

#include <filesystem>
#include <string>
#include <vector>

#include "content/game.h"
#include "shell/ui.h"

namespace {

// Draws one tab for each kind of theme colour, where a combo box picks an entry and a colour
// picker edits it live. The picked entry and the picker's float value stay in the caller's
// ColorEdit, while the colours themselves belong to the theme or, for items, to the item.
// Overloads of label, storedColor and storeColor let a single tab template serve the four kinds. A
// tab reads the stored colour only when an entry is picked, so reloadColors has to run after
// colours change elsewhere.
std::string label(Terrain t) { return terrainName(t); }
std::string label(const Handle<Item>& item) { return item ? item->name : std::string(); }
std::string label(SpriteColor s) { return spriteColorName(s); }
std::string label(UIColor u) { return uiColorName(u); }

std::vector<Terrain> terrainValues() {
  return {Terrain::Land, Terrain(1), Terrain(2), Terrain(3), Terrain(4)};
}

std::vector<Handle<Item>> itemValues() {
  std::vector<Handle<Item>> out;
  for (Item& item : game->items.vals()) out.emplace_back(item);
  return out;
}

// One tab: a combo box of the entries and the picker of the chosen one.
template <typename T>
void editTab(const char* tab, ColorEdit::Entry<T>& entry, const std::vector<T>& values) {
  if (!ImGui::BeginTabItem(tab)) return;
  // Stays empty when the active entry matches none of the values, as an empty item handle does.
  std::string preview;
  for (const T& v : values)
    if (v == entry.active) preview = label(v);
  if (ImGui::BeginCombo("##active", preview.c_str())) {
    for (const T& v : values) {
      if (ImGui::Selectable(label(v).c_str(), v == entry.active)) {
        entry.active = v;
        // Without this the picker would keep the previous entry's colour and the next edit would
        // start from it.
        entry.rgba = ImGui::ColorConvertU32ToFloat4(storedColor(v));
      }
    }
    ImGui::EndCombo();
  }
  // ColorPicker4 returns true only when the value changed, so merely looking at a tab stores
  // nothing.
  if (ImGui::ColorPicker4("##rgba", &entry.rgba.x)) storeEdited(entry);
  ImGui::EndTabItem();
}

}  // namespace

// A component of 0.5 becomes 128 (127.5 plus 0.5, truncated), and 1.7 is clamped to 255.
ImU32 packColor(ImVec4 rgba) { return ImGui::ColorConvertFloat4ToU32(rgba); }

ImU32 storedColor(Terrain t) { return theme.color(t); }
ImU32 storedColor(const Handle<Item>& item) { return item ? item->color : 0; }
ImU32 storedColor(SpriteColor s) { return theme.color(s); }
ImU32 storedColor(UIColor u) { return theme.color(u); }
void storeColor(Terrain t, ImU32 c) { theme.color(t, c); }
// An empty handle is ignored, so the item tab can be drawn with no item chosen.
void storeColor(Handle<Item> item, ImU32 c) {
  if (item) item->color = c;
}
void storeColor(SpriteColor s, ImU32 c) { theme.color(s, c); }
void storeColor(UIColor u, ImU32 c) { theme.color(u, c); }

void reloadColors(ColorEdit& edit) {
  auto reload = [](auto& entry) { entry.rgba = ImGui::ColorConvertU32ToFloat4(storedColor(entry.active)); };
  ColorEdit::Colors& c = edit.colors;
  reload(c.terrain);
  // Has to come before the item reload, which reads the colour of whichever item is active.
  if (!c.item.active && !game->items.empty()) c.item.active = Handle<Item>(*game->items.vals().begin());
  reload(c.item);
  reload(c.sprite);
  reload(c.ui);
}

void saveTheme(ColorEdit& edit) {
  edit.saveFailed = !theme.save();
  std::error_code ec;
  // The error_code overload reports trouble as false instead of throwing, so a failed check counts
  // as no old file.
  edit.oldKept = edit.saveFailed && std::filesystem::is_regular_file(themePath(), ec);
}

const char* themeFailureText(bool oldKept) {
  return oldKept ? "Theme not saved: the old theme.json is kept."
                 : "Theme not saved: theme.json could not be written, so the next start uses the default colours.";
}

void colorEditor(ColorEdit& edit) {
  if (ImGui::Button("save")) saveTheme(edit);
  // Below the button and wrapped, so the whole line shows in a narrow window.
  if (edit.saveFailed) ImGui::PrintError(themeFailureText(edit.oldKept));
  if (!ImGui::BeginTabBar("##theme")) return;
  editTab("terrain", edit.colors.terrain, terrainValues());
  editTab("item", edit.colors.item, itemValues());
  editTab("sprite", edit.colors.sprite, spriteColorValues());
  editTab("ui", edit.colors.ui, uiColorValues());
  ImGui::EndTabBar();
}
