// The window set, the toggle keys over the world and the window pass.
#include "windows/windows.h"

#include "shell/imgui-compat.h"
#include "shell/keys.h"

Windows windows;
Debug debug;
DebugSwitches& debugSwitches = debug;

void windowsReset() {
  windows = Windows();
  debug = Debug();
}

std::array<Window*, 6> Windows::all() { return {&operate, &keys, &config, &recipes, &upgrades, &scripts}; }

bool Windows::modifying() {
  for (Window* w : all())
    if (w->modifying) return true;
  return false;
}

bool Windows::modal() {
  for (Window* w : all())
    if (w->active && w->modal) return true;
  return false;
}

void Windows::closeAll() {
  for (Window* w : all())
    if (w->active) w->deactivate = true;
}

void Windows::toggle(Window& w) {
  for (Window* o : all())
    if (o != &w && o->active) o->deactivate = true;
  if (w.active)
    w.deactivate = true;
  else
    w.activate = true;
}

void windowsToggleKeys(bool picking) {
  if (picking || !ImGui::IsWindowHovered() || windows.modifying()) return;
  // Letters typed into any text field (the debug and demo windows' too)
  // are text, not commands.
  if (textInputActive()) return;
  for (Window* w : windows.all())
    if (w->toggle != SDL_SCANCODE_UNKNOWN && ImGui::NoModKeys() && ImGui::KeyReleased(w->toggle))
      windows.toggle(*w);
}

namespace {

void applyOpen(Window& w) {
  if (!w.activate) return;
  w.active = true;
  w.activate = false;
  w.deactivate = false;
  w.appearing = true;
}

void applyClose(Window& w) {
  if (!w.deactivate) return;
  w.active = false;
  w.activate = false;
  w.deactivate = false;
  w.modifying = false;
}

// Opaque copies of a style colour, whatever the style's alpha.
void pushOpaque(ImGuiCol c) {
  ImVec4 v = ImGui::GetStyle().Colors[c];
  v.w = 1;
  ImGui::PushStyleColor(c, v);
}

}  // namespace

void windowsOverlay(bool picking) {
  WindowDebug& dw = debug.window;
  if (picking) windows.closeAll();
  if (ImGui::KeyReleased(dw.toggle)) {
    if (dw.active)
      dw.deactivate = true;
    else
      dw.activate = true;
  }

  for (Window* w : windows.all()) applyOpen(*w);
  applyOpen(dw);

  pushOpaque(ImGuiCol_WindowBg);
  pushOpaque(ImGuiCol_PopupBg);
  for (Window* w : windows.all())
    if (w->active) w->draw();
  if (dw.active) dw.draw();
  ImGui::PopStyleColor(2);

  for (Window* w : windows.all()) {
    w->appearing = false;
    applyClose(*w);
  }
  // The debug window keeps appearing once opened.
  applyClose(dw);
}
