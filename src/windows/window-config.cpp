// The configuration window.
#include "windows/window-config.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "content/game.h"
#include "persistence/config-file.h"
#include "shell/imgui-compat.h"
#include "shell/music.h"
#include "shell/ui.h"

namespace {

// A value typed in with Control-click is clamped too.
constexpr ImGuiSliderFlags clamped = ImGuiSliderFlags_AlwaysClamp;

void tip(const char* text) {
  if (ImGui::BeginTip(ImGui::IsItemHovered(), ImVec2(0, 0))) {
    ImGui::Print(text);
    ImGui::End();
  }
}

// A box's change ends its edit at once.
void checkbox(ConfigEdit& edit, const char* label, bool* value) {
  bool changed = ImGui::Checkbox(label, value);
  edit |= {changed, changed};
}

// A slider's value moves every frame of a drag; its edit ends when it is let
// go (or a typed value is entered).
void ended(ConfigEdit& edit, bool changed) { edit |= {changed, ImGui::IsItemDeactivatedAfterEdit()}; }

}  // namespace

ConfigEdit configSoundTab(Config& config) {
  ConfigEdit edit;
  checkbox(edit, "Music", &config.music);
  // The tracks scroll on their own below a header that stays, so the window
  // itself never scrolls the tab bar and the line above it out of view.
  float rows = ImGui::GetFrameHeightWithSpacing() * 3;
  ImVec2 size(0, std::max(ImGui::GetContentRegionAvail().y, rows));
  if (ImGui::BeginTable("##tracks", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, size)) {
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Tracks", ImGuiTableColumnFlags_WidthStretch, 0.7f);
    ImGui::TableSetupColumn("##play", ImGuiTableColumnFlags_WidthStretch, 0.15f);
    ImGui::TableSetupColumn("Enable", ImGuiTableColumnFlags_WidthStretch, 0.15f);
    ImGui::TableHeadersRow();
    for (Track& t : tracks) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::Print(t.file);
      if (t.id != 0 && t.id == track) {
        ImGui::SameLine();
        ImGui::PrintRight("<", 0);
      }
      ImGui::TableNextColumn();
      // Plays even a disabled track; music switched off halts it next frame.
      if (ImGui::Button(("play##play-" + t.file).c_str())) musicTrack(t.id);
      ImGui::TableNextColumn();
      ImGui::Checkbox(("##enable-" + t.file).c_str(), &t.enable);
    }
    ImGui::EndTable();
  }
  return edit;
}

ConfigEdit configMiscTab(Config& config) {
  ConfigEdit edit;
  checkbox(edit, "Toolbar hints", &config.toolbarHints);
  ended(edit, ImGui::SliderFloat("Pan Speed", &config.panSpeed, 0.5f, 2.0f, "%.2f", clamped));
  tip("[W,A,S,D] map pan speed multipler.");
  ended(edit, ImGui::SliderFloat("Zoom Speed", &config.zoomSpeed, 0.5f, 2.0f, "%.2f", clamped));
  tip("[Mouse Wheel] map zoom speed multipler.");
  ended(edit, ImGui::SliderInt("Zoom Smoothing", &config.zoomSmoothing, 1, 10, "%d", clamped));
  tip("1 = no smoothing");
  return edit;
}

const char* configFailureText(bool oldKept) {
  return oldKept ? "Settings not saved: the old config.json is kept."
                 : "Settings not saved: config.json could not be written, so the next start uses the defaults.";
}

void WindowConfig::draw() {
  ConfigEdit edit;
  if (beginCentered("Config", *this, 0.3f, 0.3f)) {
    // Above the tab bar, in view whichever tab is open.
    if (writeFailed) ImGui::PrintError(configFailureText(oldKept));
    if (ImGui::BeginTabBar("tabs")) {
      if (ImGui::BeginTabItem("Sound")) {
        edit |= configSoundTab(game->config);
        ImGui::EndTabItem();
      }
      if (ImGui::BeginTabItem("Misc")) {
        edit |= configMiscTab(game->config);
        ImGui::EndTabItem();
      }
      ImGui::EndTabBar();
    }
  }
  ImGui::End();
  unsaved |= edit.changed;
  // A window closed halfway through a drag (Escape, a file picker) ends
  // the edit too: the file always gets the value the settings hold.
  if (unsaved && (edit.ended || deactivate || !active)) {
    writeFailed = !writeConfig(game->config);
    // A failed write leaves what was there: a file of settings, or none.
    std::error_code ec;
    oldKept = writeFailed && std::filesystem::is_regular_file(configPath(), ec);
    unsaved = false;
  }
}
