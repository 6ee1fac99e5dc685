// The scripts window: the script list, the source view and imports.
#include "windows/window-scripts.h"

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "scripting/luau.h"
#include "shell/file-picker.h"
#include "shell/fonts.h"
#include "shell/keys.h"
#include "shell/ui.h"
#include "windows/windows.h"

using namespace ImGui;

ScriptsWindowState& scriptsWindowState() {
  static ScriptsWindowState state;
  return state;
}

namespace {

// Asks before a gui read that failed for a reason that may pass is read
// again, at most: about half a minute of frames.
constexpr int longestWait = 2048;

// Whether a read that failed for a reason that may pass is due again.
bool readAgain(WindowScripts::GuiRead& read, lua_State* L) {
  if (!read.passing) return false;
  return luauMemoryFree(L) > read.memoryFree || ++read.waited >= read.wait;
}

// The stored script's gui, read when its version is not the one read last,
// or when the last read failed for a reason that has passed.
const WindowScripts::GuiRead& guiOf(ControlPanelAPI& api, const std::string& name) {
  WindowScripts::GuiRead& read = windows.scripts.guis[name];
  int version = api.scripts.at(name).version;
  if (read.version == version && !readAgain(read, api.L)) return read;
  const int wait = read.version == version && read.passing ? std::min(read.wait * 2, longestWait) : 1;
  const uint64_t outside = luauCallsFailedFromOutside(api.L);
  Result<nlohmann::json> gui = api.scriptGUI(name);
  read = {version, gui.ok, "", "", ""};
  if (!gui.ok && luauCallsFailedFromOutside(api.L) != outside) {
    read.passing = true;
    read.memoryFree = luauMemoryFree(api.L);
    read.wait = wait;
  }
  if (gui.ok) {
    read.title = gui.value.at("title").get<std::string>();
    read.description = gui.value.at("description").get<std::string>();
  } else {
    read.error = gui.value.is_string() ? gui.value.get<std::string>() : "no gui";
  }
  return read;
}

}  // namespace

std::vector<WindowScripts::Script> scriptList(kvpool<std::string, std::string>* failed) {
  ControlPanelAPI& api = game->controlPanelAPI;
  std::vector<std::string> names(api.scripts.keys().begin(), api.scripts.keys().end());
  std::vector<WindowScripts::Script> list;
  for (const std::string& name : names) {
    const WindowScripts::GuiRead& gui = guiOf(api, name);
    if (!gui.ok) {
      if (failed) (*failed)[name] = gui.error;
      continue;
    }
    list.push_back({name, gui.title, gui.description, api.scripts.at(name).bundled});
  }
  // Every stored script has its entry now: any more are of scripts gone from
  // the store, and go too, so a script of that name added later is read anew.
  kvpool<std::string, WindowScripts::GuiRead>& guis = windows.scripts.guis;
  if (guis.size() > api.scripts.size())
    guis.erase_if([&](const std::string& name, const WindowScripts::GuiRead&) { return !api.scripts.has(name); });
  std::sort(list.begin(), list.end(), [](const WindowScripts::Script& a, const WindowScripts::Script& b) {
    return a.title != b.title ? a.title < b.title : a.name < b.name;
  });
  return list;
}

void scriptImported(const std::string& name, const std::string& content) {
  scriptsWindowState().iscripts.send(IScript{name, content, content.size()});
  windows.toggle(windows.scripts);
}

void scriptTooLarge(const std::string& name, uint64_t size) {
  scriptsWindowState().iscripts.send(IScript{name, "", size});
  windows.toggle(windows.scripts);
}

void scriptTakeImport() {
  ScriptsWindowState& s = scriptsWindowState();
  IScript one[1];
  if (s.iscripts.recv_any(std::span<IScript>(one)).empty()) return;
  const IScript& file = one[0];
  auto& store = game->controlPanelAPI.scripts;
  s.message.clear();
  // The game would never run it, and a save could not hold it.
  if (file.size > scriptSourceCap) {
    s.message = file.name + " is " + sizeText(file.size) + "; a script may be at most " + limitText(scriptSourceCap);
    return;
  }
  if (ControlPanelAPI::Script* old = store.find(file.name)) {
    if (old->bundled) {
      s.message = file.name + " is a bundled script. Please use a unique file name.";
      return;
    }
    old->version++;
    old->content = file.content;
    s.message = file.name + " updated to version " + std::to_string(old->version);
  } else {
    store[file.name] = ControlPanelAPI::Script{file.content, 1, false};
    s.message = file.name + " created";
  }
  s.vsname = file.name;
}

WindowScripts::WindowScripts() : Window(ImGui::LetterKey('l')) {}

namespace {

void borderedBox(int col, int row, int w, int h, bool scroll) {
  NextBorder(1);
  NextPadding(int(WindowPadding()));
  if (scroll) NextVScrollAuto();
  BeginBox(col, row, w, h);
}

void listPane(ScriptsWindowState& s, const std::vector<WindowScripts::Script>& list) {
  float pad = WindowPadding();
  BeginGrid(2, 1, ImVec2(GetContentRegionAvail().x, GetFrameHeight()), pad);
  BeginBox(0, 0);
  Checkbox("Bundled Scripts", &s.showBundled);
  EndBox();
  BeginBox(1, 0);
  Checkbox("Custom Scripts", &s.showCustom);
  EndBox();
  EndGrid();
  SpacingV(pad);
  Separator();
  SpacingV(pad - GetStyle().ItemSpacing.y);
  for (const WindowScripts::Script& row : list) {
    if (row.bundled ? !s.showBundled : !s.showCustom) continue;
    std::string label = " " + row.title + "##" + row.name;
    if (Selectable(label.c_str(), row.name == s.vsname)) s.vsname = row.name;
    SameLine();
    PrintRight(row.name + " ");
  }
}

// The chosen script's source; a script that does not run shows its error
// above it, so an import that fails is never silent.
void sourcePane(const ScriptsWindowState& s, const kvpool<std::string, std::string>& failed) {
  const ControlPanelAPI::Script* script = game->controlPanelAPI.scripts.find(s.vsname);
  if (!script) return;
  if (const std::string* error = failed.find(s.vsname)) {
    PrintError(*error);
    Separator();
  }
  PushFont(edit ? edit : GetFont());
  TextUnformatted(script->content.data(), script->content.data() + script->content.size());
  PopFont();
}

}  // namespace

void WindowScripts::draw() {
  ScriptsWindowState& s = scriptsWindowState();
  ImVec2 display = GetIO().DisplaySize;
  WindowCentered(ImVec2(display.x * 0.8f, display.y * 0.8f));
  scriptTakeImport();
  kvpool<std::string, std::string> failed;
  std::vector<Script> list = scriptList(&failed);

  if (Begin("Scripts", &active, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse)) {
    float pad = WindowPadding();
    BeginGrid(3, 1, ImVec2(GetContentRegionAvail().x, GetFrameHeight() + 2 * pad), pad);
    BeginBox(0, 0);
    if (Button("Import Custom Script", ImVec2(-1, -1))) {
      windows.toggle(windows.scripts);
      fileUpload(
          ".lua,.luau",
          [](const std::string& name, const std::string&, const std::string& content) { scriptImported(name, content); },
          scriptSourceCap, scriptTooLarge);
    }
    EndBox();
    borderedBox(1, 0, 2, 1, false);
    TextWrapped("%s", s.message.c_str());
    EndBox();
    EndGrid();
    SpacingV(pad);

    if (s.vsname.empty() && !list.empty()) s.vsname = list.front().name;
    BeginGrid(3, 1, GetContentRegionAvail(), pad);
    borderedBox(0, 0, 1, 1, true);
    listPane(s, list);
    EndBox();
    borderedBox(1, 0, 2, 1, true);
    sourcePane(s, failed);
    EndBox();
    EndGrid();
    toggleCheck();
  }
  End();
}
