// The debug window.
#include "windows/window-debug.h"

#include <SDL2/SDL_timer.h>

#include <array>
#include <sstream>
#include <string>
#include <utility>

#include "content/game.h"
#include "shell/frame.h"
#include "shell/imgui-compat.h"
#include "shell/ui.h"
#include "windows/windows.h"

namespace {

using Series = TimeSeries<uint64_t> Surface::Stats::*;
using Named = std::pair<const char*, Series>;
using S = Surface::Stats;

// Pairs each plot label with a pointer to a member of Surface::Stats, so the table names no
// particular stats object and is applied to one only when lines() runs. The size and the rows must
// change together: an extra row does not compile, and a missing one would leave a null label and a
// null member pointer at the end for lines() to use.
constexpr std::array<Named, 16> renderSeries = {{
    {"renderFrame", &S::renderFrame},
    {"renderChunks", &S::renderChunks},
    {"renderRegionRebuild", &S::renderRegionRebuild},
    {"renderEntities", &S::renderEntities},
    {"renderEntitiesBelts", &S::renderEntitiesBelts},
    {"renderEntitiesStructures", &S::renderEntitiesStructures},
    {"renderEntitiesScreensavers", &S::renderEntitiesScreensavers},
    {"renderEntitiesMechanisms", &S::renderEntitiesMechanisms},
    {"renderEntitiesIcons1", &S::renderEntitiesIcons1},
    {"renderEntitiesEffects", &S::renderEntitiesEffects},
    {"renderEntitiesRails", &S::renderEntitiesRails},
    {"renderEntitiesCables", &S::renderEntitiesCables},
    {"renderEntitiesIcons2", &S::renderEntitiesIcons2},
    {"renderEntitiesCars", &S::renderEntitiesCars},
    {"renderEntitiesWifi", &S::renderEntitiesWifi},
    {"renderBeams", &S::renderBeams},
}};

// The network phases are left out.
constexpr std::array<Named, 22> updateSeries = {{
    {"updateLimbo", &S::updateLimbo},
    {"updateChunkJobs", &S::updateChunkJobs},
    {"updateRebuildBelts", &S::updateRebuildBelts},
    {"updateRebuildBeams", &S::updateRebuildBeams},
    {"updateRebuildMonorails", &S::updateRebuildMonorails},
    {"updateRebuildWifi", &S::updateRebuildWifi},
    {"updateRebuildCables", &S::updateRebuildCables},
    {"updateChunks", &S::updateChunks},
    {"updateIO", &S::updateIO},
    {"updateHub", &S::updateHub},
    {"updateSinks", &S::updateSinks},
    {"updateMiners", &S::updateMiners},
    {"updateDumps", &S::updateDumps},
    {"updateBelts", &S::updateBelts},
    {"updateEmitters", &S::updateEmitters},
    {"updateCrafters", &S::updateCrafters},
    {"updateMonorailTowers", &S::updateMonorailTowers},
    {"updateMonorailCars", &S::updateMonorailCars},
    {"updateWarehouses", &S::updateWarehouses},
    {"updateWifiTowers", &S::updateWifiTowers},
    {"updateControlPanels", &S::updateControlPanels},
    {"updateRemoving", &S::updateRemoving},
}};

// N is deduced from the table passed in, so both tables go through this one function; the lines
// come out in table order, one for each row.
template <size_t N>
std::vector<ImGui::PlotLine> lines(const S& stats, const std::array<Named, N>& named, uint64_t frequency) {
  // Factor from counter ticks to milliseconds. At 10,000,000 ticks a second it is 0.0001, so a
  // sample of 50,000 ticks plots as 5 ms. A frequency of 0 gives a factor of 0, and so flat lines
  // instead of a division by zero.
  double toMs = frequency ? 1000.0 / double(frequency) : 0.0;
  std::vector<ImGui::PlotLine> out;
  out.reserve(N);
  for (const auto& [name, series] : named) {
    ImGui::PlotLine& l = out.emplace_back();
    l.label = name;
    l.values.reserve(60);
    // The product is taken in double and narrowed to float last, so a large tick count is not
    // rounded before it is scaled.
    for (uint64_t v : (stats.*series).second()) l.values.push_back(float(double(v) * toMs));
  }
  return out;
}

// One frame at 60 frames a second.
constexpr float frameMs = 1000.0f / 60.0f;

// Both tabs pass the same 0 and frameMs, about 16.67 ms, so the render and update plots can be
// compared by eye.
void plot(const char* title, const char* xLabel, const std::vector<ImGui::PlotLine>& l) {
  ImGui::LinePlot(title, ImGui::PlotAxes{xLabel, "ms", 0, frameMs}, l);
}

// Formats through the stream operator, so it takes any type that can be streamed, where
// std::to_string takes only the built-in numbers.
template <typename T>
std::string streamed(T v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace

std::vector<ImGui::PlotLine> renderLines(const S& stats, uint64_t frequency) {
  return lines(stats, renderSeries, frequency);
}

std::vector<ImGui::PlotLine> updateLines(const S& stats, uint64_t frequency) {
  return lines(stats, updateSeries, frequency);
}

void debugStep(Game& g) {
  // Pressed while the game runs, "step" therefore also pauses it.
  g.speed = 0;
  g.update();
  // Meeting a goal resumes the game; a step must not.
  g.speed = 0;
}

void rebuildChunkTextures(Surface& s) {
  // Only fills the surface's rebuild set; no texture is painted during this call.
  for (Chunk& c : s.pools.chunks.vals()) s.rebuild.chunks.insert(Handle<Chunk>(c));
}

void debugGoalsTab(Game& g) {
  for (size_t i = 0; i < g.goals.size(); i++) {
    // ImGui derives a button's id from its label, so the index is pushed to keep two goals of the
    // same name apart.
    ImGui::PushID(int(i));
    if (ImGui::Button(g.goals[i].name.c_str())) g.toGoal(i);
    ImGui::PopID();
  }
}

void debugUpgradesTab(Game& g) {
  using C = Upgrade::Category;
  for (C c : {C::minerBonus, C::beltSpeed, C::recipeSpeed, C::recipeProd, C::monorailSpeed, C::monorailCapacity,
              C::warehouseCapacity}) {
    ImGui::Print(upgradeCategoryName(c));
    // A category without an entry keeps its heading and gets no buttons.
    std::vector<Upgrade>* tiers = g.upgrades.find(c);
    if (!tiers) continue;
    for (Upgrade& u : *tiers)
      if (ImGui::Button(u.name.c_str())) g.upgradeApply(Handle<Upgrade>(u));
  }
}

void debugStuffTab(Game& g, Debug& d) {
  ImGui::Print("fps " + streamed(_fps.rate));
  ImGui::Print("zoom " + streamed(g.zoom));
  // The table is rebuilt on each draw and holds pointers into d, so a ticked box writes straight
  // into the switch and nothing has to be copied back.
  std::pair<const char*, bool*> switches[] = {
      {"chunks", &d.chunks},
      {"index cells", &d.indexCells},
      {"belt points", &d.beltPoints},
      {"belt segments", &d.beltSegments},
      {"belts affected", &d.beltsAffected},
      {"belt dump", &d.beltDump},
      {"belt feeds", &d.beltFeeds},
      {"belt rebuild box", &d.beltRebuildBox},
      {"entity storage", &d.entityStorage},
      {"rail paths", &d.railPaths},
      {"regions", &d.regions},
  };
  for (auto& [label, value] : switches) ImGui::Checkbox(label, value);
  if (ImGui::Button("step")) debugStep(g);
  // Goes to speed 1 whatever the speed was before the pause, as debugStep does not remember it.
  if (ImGui::Button("resume")) g.speed = 1;
}

void WindowDebug::tabColor() { colorEditor(edit); }

void WindowDebug::draw() {
  Game& g = *game;
  // The pass never clears this window's appearing: it reloads every frame,
  // so the picker always starts from the stored 8-bit colour.
  if (appearing) reloadColors(edit);
  // With a null open flag the demo window has no close button of its own; it is drawn whenever
  // this window is.
  ImGui::ShowDemoWindow(nullptr);

  ImVec2 display = ImGui::GetIO().DisplaySize;
  // Applies only while ImGui has no stored size for the window, so a size the player dragged is
  // kept.
  ImGui::SetNextWindowSize(ImVec2(display.x * 0.3f, display.y * 0.3f), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("debug", &active, ImGuiWindowFlags_NoCollapse)) {
    if (ImGui::BeginTabBar("tabs")) {
      uint64_t frequency = SDL_GetPerformanceFrequency();
      // BeginTabItem is true only for the selected tab, so the lines of a plot are built only
      // while it is on show. The matching end call belongs inside the branch.
      if (ImGui::BeginTabItem("render")) {
        plot("render", "frames", renderLines(g.surface.stats, frequency));
        ImGui::EndTabItem();
      }
      if (ImGui::BeginTabItem("update")) {
        plot("update", "updates", updateLines(g.surface.stats, frequency));
        ImGui::EndTabItem();
      }
      if (ImGui::BeginTabItem("goals")) {
        debugGoalsTab(g);
        ImGui::EndTabItem();
      }
      if (ImGui::BeginTabItem("upgrades")) {
        debugUpgradesTab(g);
        ImGui::EndTabItem();
      }
      if (ImGui::BeginTabItem("colors")) {
        tabColor();
        if (ImGui::Button("rebuild chunk textures")) rebuildChunkTextures(g.surface);
        ImGui::EndTabItem();
      }
      if (ImGui::BeginTabItem("stuff")) {
        debugStuffTab(g, debug);
        ImGui::EndTabItem();
      }
      ImGui::EndTabBar();
    }
    toggleCheck();
  }
  // Begin needs its End even when it returned false, for example for a window that is clipped; the
  // tab calls above need theirs only after a true.
  ImGui::End();
}
