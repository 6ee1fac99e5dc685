// The window base: toggleCheck and the helpers every game window shares.
#include "windows/window.h"

#include "shell/imgui-compat.h"
#include "shell/keys.h"
#include "shell/ui.h"

// Focused counts only while the navigation cursor shows.
bool anyWidgetInUse() { return ImGui::IsAnyItemActive() || ImGui::IsAnyItemFocused(); }

// ImGui returns a text state only when the active id is a text field's, so a held button or slider
// gives false.
bool textInputActive() {
  ImGuiID id = ImGui::GetActiveID();
  return id != 0 && ImGui::GetInputTextState(id) != nullptr;
}

// Records modifying before any early return, because windowsToggleKeys reads it through
// Windows::modifying. Closing is only requested here; applyClose carries it out once the windows
// are drawn.
void Window::toggleCheck() {
  modifying = anyWidgetInUse();
  if (modifying || toggle == SDL_SCANCODE_UNKNOWN) return;
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) return;
  if (!ImGui::NoModKeys()) return;
  if (ImGui::KeyReleased(SDL_SCANCODE_ESCAPE) || ImGui::KeyReleased(toggle)) deactivate = true;
}

bool beginCentered(const char* title, Window& w, float widthShare, float heightShare) {
  ImVec2 display = ImGui::GetIO().DisplaySize;
  WindowCentered(ImVec2(display.x * widthShare, display.y * heightShare));
  return ImGui::Begin(title, &w.active, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
}
