// The keys window and its table of bindings.
#include "windows/window-keys.h"

#include <array>

#include "shell/fonts.h"
#include "shell/imgui-compat.h"
#include "shell/ui.h"

namespace {

// The size and the rows must change together, as a missing row would leave null strings for draw()
// to print.
constexpr std::array<KeyBinding, 17> bindings = {{
    {"W A S D", "Move"},
    {"Wheel", "Zoom"},
    {"Q", "Pipette"},
    {"R", "Rotate"},
    {"Left Mouse", "Place"},
    {"Right Mouse", "Remove"},
    {"F5", "Save"},
    {"E", "Toggle Recipes Window"},
    {"C", "Cycle variant (belts only)"},
    {"Left Mouse + Drag", "Bulk select"},
    {"Control + C", "Copy selected"},
    {"Control + X", "Cut selected"},
    {"Control + F", "Flush selected (remove items)"},
    {"Delete", "Remove selected"},
    {"+ - Pause", "Adjust game speed"},
    {"Control + Right Mouse", "Copy entity config"},
    {"Control + Left Mouse", "Paste entity config"},
}};

}  // namespace

// The span points at the constant table itself, which lives as long as the program, so a caller
// may keep it.
std::span<const KeyBinding> keyBindings() { return bindings; }

void WindowKeys::draw() {
  if (beginCentered("Keys", *this, 0.3f, 0.3f)) {
    // The negative space pulls the table up by half the window padding.
    ImGui::SpacingV(-0.5f * ImGui::WindowPadding());
    if (ImGui::BeginTable("##keys", 2, ImGuiTableFlags_RowBg)) {
      // Equal stretch weights split the width in half between the two columns.
      ImGui::TableSetupColumn("Combo", ImGuiTableColumnFlags_WidthStretch, 0.5f);
      ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 0.5f);
      for (const KeyBinding& b : bindings) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // Without a bold font the current one is pushed again, so the PopFont below has a match
        // either way.
        ImGui::PushFont(bold ? bold : ImGui::GetFont());
        ImGui::Print(b.combo);
        ImGui::PopFont();
        ImGui::TableNextColumn();
        ImGui::Print(b.action);
      }
      ImGui::EndTable();
    }
  }
  ImGui::End();
}
