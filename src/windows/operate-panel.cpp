// The control-panel tabs of the operate window: script choice, fields,
// Commit, log and the automatic upgrade.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "content/game.h"
#include "foundation/concat.h"
#include "scripting/control-panel.h"
#include "shell/frame.h"
#include "shell/ui.h"
#include "windows/window-operate.h"
#include "windows/window-scripts.h"
#include "windows/windows.h"

using namespace ImGui;

namespace {

using Field = ControlPanelAPI::ScriptField;
using Value = std::variant<Handle<Item>, std::string, int, bool>;

// The longest text an edit buffer holds.
constexpr size_t bufferChars = 49;

// Draws the tabs that choose an entity's script, edit its fields, show its log and set its
// automatic upgrade. operatePanel first refills the PanelBuffers when the window appears or the
// script has changed, then draws the open tab. The field editors change only those buffers, and
// Commit copies them to the script through fieldSet. Choosing a script, by contrast, takes effect
// at once and reboots. Text passes through bufferText on its way out, because the edit buffers are
// shorter than the texts may be.
void load(std::array<char, 50>& buffer, const std::string& text) { std::snprintf(buffer.data(), buffer.size(), "%s", text.c_str()); }

void reload(PanelBuffers& b, const ControlPanel& client) {
  // Remembered so that operatePanel can tell when another script has taken over and the buffers
  // are stale.
  b.clientScript = client.record->script;
  b.stringFields.clear();
  b.stringLoaded.clear();
  b.integerFields.clear();
  b.booleanFields.clear();
  b.itemFields.clear();
  for (const Field& f : client.fields()) {
    // The index is the position of the type in the variant: 0 item, 1 text, 2 integer, 3 boolean.
    // bufferValue and fieldEditor rely on the same order.
    switch (f.value.index()) {
      case 0: b.itemFields[f.name] = std::get<0>(f.value); break;
      case 1:
        load(b.stringFields[f.name], std::get<1>(f.value));
        // The full text is kept beside the buffer because load cuts it to 49 characters;
        // bufferText needs both.
        b.stringLoaded[f.name] = std::get<1>(f.value);
        break;
      case 2: b.integerFields[f.name] = std::get<2>(f.value); break;
      case 3: b.booleanFields[f.name] = std::get<3>(f.value); break;
    }
  }
}

// The text a string buffer stands for: the whole text it was loaded from
// while it still shows that text's first 49 characters, so a long value
// the player never touched is neither cut on Commit nor shown as changed.
std::string bufferText(PanelBuffers& b, const std::string& name) {
  std::string text = b.stringFields[name].data();
  const std::string* loaded = b.stringLoaded.find(name);
  // A 60-character text shows its first 49, and while those stand unchanged the full 60 are
  // returned. Delete one character and the buffer holds 48, so the edited text wins. A loaded text
  // of 49 or fewer fits whole and needs no such substitution.
  if (loaded && loaded->size() > bufferChars && loaded->compare(0, bufferChars, text) == 0 && text.size() == bufferChars)
    return *loaded;
  return text;
}

Value bufferValue(PanelBuffers& b, const Field& f) {
  switch (f.value.index()) {
    case 0: return b.itemFields[f.name];
    case 1: return bufferText(b, f.name);
    case 2: return b.integerFields[f.name];
    default: return b.booleanFields[f.name];
  }
}

// A tip of one line while show holds.
void lineTip(bool show, const char* text) {
  // End belongs inside the condition: it is called only when BeginTip returned true.
  if (BeginTip(show, ImVec2(0, 0))) {
    Print(text);
    End();
  }
}

// The description of the item just drawn, wrapped, while it is hovered.
void descriptionTip(const std::string& text) {
  if (BeginTip(IsItemHovered(), ImVec2(0, 0))) {
    // The wrap width follows the screen, for example 288 pixels on one 1920 wide. It must be
    // popped again before the tip ends.
    PushTextWrapPos(0.15f * ScreenSize().x);
    // The text goes through "%s" so that a percent sign in a description is printed and not read
    // as a format.
    TextWrapped("%s", text.c_str());
    PopTextWrapPos();
    End();
  }
}

void borderedBox(int col, int row) {
  // Border and padding are set for the box opened next, so both calls come before BeginBox.
  NextBorder(1);
  NextPadding(int(WindowPadding()));
  BeginBox(col, row);
}

void scriptChoice(PanelBuffers& b, ControlPanel client, const std::vector<WindowScripts::Script>& list) {
  float spacing = GetStyle().ItemSpacing.y;
  float pad = WindowPadding();
  Section("Script", "");
  SpacingV(spacing);
  BeginGrid(2, 1, ImVec2(GetContentRegionAvail().x, GetFrameHeight()), pad);
  BeginBox(0, 0);
  Checkbox("Bundled", &b.showBundled);
  lineTip(Hovering(), "Show bundled scripts");
  EndBox();
  BeginBox(1, 0);
  Checkbox("Custom", &b.showCustom);
  lineTip(Hovering(), "Show custom scripts");
  EndBox();
  EndGrid();
  SpacingV(spacing);
  Separator();

  BeginGrid(1, 1, GetContentRegionAvail(), 0);
  NextVScrollAuto();
  BeginBox(0, 0);
  // A copy, so that every row of this frame is compared with the same name even if a click changes
  // the record midway.
  const std::string running = client.record->script;
  if (Selectable(" -- no script --", running.empty())) {
    client.script("");
    client.reboot();
  }
  for (const WindowScripts::Script& row : list) {
    // Each row obeys only the checkbox of its own kind: a bundled script is skipped when "Bundled"
    // is off, whatever "Custom" says.
    if (row.bundled ? !b.showBundled : !b.showCustom) continue;
    // ImGui hides what follows "##" but uses it for the widget's identity, so two scripts with the
    // same title stay separate rows.
    std::string label = " " + row.title + "##" + row.name;
    if (Selectable(label.c_str(), row.name == running)) {
      client.script(row.name);
      client.reboot();
    }
    // Must directly follow the Selectable, since the hover test refers to the last item drawn. The
    // version text below would otherwise become that item.
    descriptionTip(row.description);
    if (row.name == running) {
      SameLine();
      PrintRight(cat() << "v" << client.record->version << " ");
    }
  }
  EndBox();
  EndGrid();
}

// The editor of one field; true when its buffer differs from the field's value.
bool fieldEditor(PanelBuffers& b, const Field& f) {
  // The field name after "##" keeps the identities of fields with equal titles apart.
  std::string label = f.title + "##field-" + f.name;
  switch (f.value.index()) {
    case 0: {
      Handle<Item>& buffer = b.itemFields[f.name];
      std::vector<Handle<Item>> items;
      for (Item& item : game->items.vals()) items.emplace_back(item);
      // Sorted by title for reading; items with the same title keep the catalogue's order.
      std::stable_sort(items.begin(), items.end(), [](Handle<Item> x, Handle<Item> y) { return x->title < y->title; });
      if (BeginCombo(label.c_str(), buffer ? buffer->title.c_str() : "-- item --")) {
        for (Handle<Item> item : items)
          if (Selectable((item->title + "##" + item->name).c_str(), false)) buffer = item;
        EndCombo();
      }
      descriptionTip(f.description);
      return buffer != std::get<0>(f.value);
    }
    case 1: {
      std::array<char, 50>& buffer = b.stringFields[f.name];
      if (f.options.empty()) {
        InputText(label.c_str(), buffer.data(), buffer.size());
      } else {
        // The buffer holds an option's key while the player sees its text, so the preview needs a
        // lookup. A key that is not among the options shows an empty preview.
        kvpool<std::string, std::string> texts;
        for (const auto& [key, text] : f.options) texts[key] = text;
        const std::string* preview = texts.find(buffer.data());
        if (BeginCombo(label.c_str(), preview ? preview->c_str() : "")) {
          for (const auto& [key, text] : f.options)
            if (Selectable((text + "##" + key).c_str(), key == std::get<1>(f.value))) load(buffer, key);
          EndCombo();
        }
      }
      descriptionTip(f.description);
      // Compared through bufferText, not the raw buffer, or a text longer than 49 characters would
      // count as changed without being touched.
      return bufferText(b, f.name) != std::get<1>(f.value);
    }
    case 2: {
      int& buffer = b.integerFields[f.name];
      InputInt(label.c_str(), &buffer, 1, 10);
      descriptionTip(f.description);
      return buffer != std::get<2>(f.value);
    }
    default: {
      bool& buffer = b.booleanFields[f.name];
      Checkbox(label.c_str(), &buffer);
      descriptionTip(f.description);
      return buffer != std::get<3>(f.value);
    }
  }
}

void fieldsPane(WindowOperate& w, ControlPanel client) {
  PanelBuffers& b = w.panel;
  Section("Fields", "");
  SpacingV(GetStyle().ItemSpacing.y);
  // With no script there is nothing to edit, so neither fields nor the Commit button are drawn.
  if (client.record->script.empty()) return;

  // Sorting works on a copy and leaves the client's own list in its order. Fields with equal order
  // values keep their relative places.
  std::vector<Field> fields(client.fields().begin(), client.fields().end());
  std::stable_sort(fields.begin(), fields.end(), [](const Field& x, const Field& y) { return x.order < y.order; });
  bool commit = false;
  // The call both draws the editor and reports a difference, so the loop must not stop at the
  // first changed field or the rest would vanish.
  for (const Field& f : fields)
    if (fieldEditor(b, f)) commit = true;

  const ImGuiStyle& style = GetStyle();
  // commitFlash runs from 0 up to just under 0.5, so the active colour shows in the second half of
  // each period, and only while some field differs from its buffer.
  ImVec4 colour = commit && commitFlash(w.frames, _fps.rate) > 0.25f ? style.Colors[ImGuiCol_ButtonActive]
                                                                       : style.Colors[ImGuiCol_Button];
  colour.w = 1;
  PushStyleColor(ImGuiCol_Button, colour);
  bool clicked = Button("Commit");
  PopStyleColor();
  lineTip(IsItemHovered(), "Update field values for the running script.\nDoes not trigger a reboot.");
  if (clicked) {
    // Copied before writing, so the loop does not depend on a list that fieldSet may alter. Every
    // field is written, changed or not.
    std::vector<Field> current(client.fields().begin(), client.fields().end());
    for (const Field& f : current) client.fieldSet(f.name, bufferValue(b, f));
    client.log("fields updated");
  }
}

void logPane(ControlPanel client) {
  float pad = WindowPadding();
  SpacingV(pad);
  Section("Log", "");
  SpacingV(pad);
  BeginGrid(1, 1, GetContentRegionAvail(), 0);
  NextVScrollAuto();
  borderedBox(0, 0);
  for (const Message& m : client.log()) {
    PrintInline(std::to_string(m.stamp));
    TextWrapped(": %s", m.text.c_str());
  }
  // Comes after the last message, so the view follows the end of the log. While the pointer is
  // over the box the scroll position is left to the reader.
  if (!Hovering()) SetScrollHereY(0.5f);
  EndBox();
  EndGrid();
}

void consoleTab(WindowOperate& w, ControlPanel client, const std::vector<WindowScripts::Script>& list) {
  float pad = WindowPadding();
  SpacingV(pad - GetStyle().ItemSpacing.y);
  BeginGrid(2, 1, ImVec2(GetContentRegionAvail().x, GetFrameHeight()), pad);
  BeginBox(0, 0);
  if (Button("Custom Script", ImVec2(-1, -1))) windows.toggle(windows.scripts);
  EndBox();
  BeginBox(1, 0);
  if (Button("Reboot", ImVec2(-1, -1))) client.reboot();
  EndBox();
  EndGrid();

  SpacingV(pad);
  ImVec2 avail = GetContentRegionAvail();
  // The upper boxes get 66% of the height less half the gap, and the log takes what remains. With
  // 600 pixels and a padding of 10 that is 396 - 5 = 391.
  BeginGrid(2, 1, ImVec2(avail.x, 0.66f * avail.y - 0.5f * pad), pad);
  borderedBox(0, 0);
  scriptChoice(w.panel, client, list);
  EndBox();
  borderedBox(1, 0);
  fieldsPane(w, client);
  EndBox();
  EndGrid();
  logPane(client);
}

}  // namespace

float commitFlash(uint64_t frames, float fps) {
  // The period is about one second in frames, and the floor of 10 also keeps the modulus from
  // being zero. At 60 fps, frame 45 gives 45 / 60 * 0.5 = 0.375, and frame 60 starts again at 0.
  double period = std::round(std::max(double(fps), 10.0));
  return float(double(frames % uint64_t(period)) / period * 0.5);
}

void operatePanel(WindowOperate& w, ControlPanel client) {
  PanelBuffers& b = w.panel;
  // Done before any widget reads the buffers. It discards uncommitted edits, so it must not run on
  // every frame.
  if (w.appearing || b.clientScript != client.record->script) reload(b, client);
  std::vector<WindowScripts::Script> list = scriptList();

  if (!BeginTabBar("##tabs")) return;
  if (BeginTabItem("Console")) {
    consoleTab(w, client, list);
    EndTabItem();
  }
  if (BeginTabItem("Config")) {
    SpacingV(WindowPadding() - GetStyle().ItemSpacing.y);
    // Bound directly to the record, so the change applies at once without Commit.
    Checkbox("Auto-upgrade", &client.record->autoupgrade);
    lineTip(IsItemHovered(), "Automatically reboot when a new version\nof the script is imported to any entity.");
    EndTabItem();
  }
  EndTabBar();
}
