// The world view frame over the reference factory at three zooms: CPU time of
// Surface::render per frame with a headless GUI (draw lists built, no GPU).

#include <benchmark/benchmark.h>

#include "reference-factory.h"
#include "shell/imgui-compat.h"
#include "shell/ui.h"
#include "view/visible.h"

namespace {

// One factory of about 10k buildings for every zoom, built on first use.
size_t buildings = 0;
Game& factoryGame() {
  if (buildings == 0) {
    Game& g = reference::newWorld();
    buildings = reference::buildFactory(g, 10000).buildings;
    for (int t = 0; t < 60; t++) g.update();
  }
  return *game;
}

void frame(Surface& s) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##world", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar();
  s.render();
  ImGui::End();
  ImGui::Render();
}

void BM_SurfaceRender(benchmark::State& state) {
  Game& g = factoryGame();
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1920, 1080);
  io.DeltaTime = 1.0f / 60;
  io.MousePos = ImVec2(900, 500);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

  g.zoom = float(state.range(0));
  g.crossHair = P2();
  for (int i = 0; i < 3; i++) frame(g.surface);
  size_t entities = 0;
  for (auto _ : state) frame(g.surface);
  // What the frames gathered, for the record.
  gatherVisible(g.surface, Box(P2(fixed(-g.zoom), fixed(-g.zoom)), P2(fixed(g.zoom), fixed(g.zoom))));
  entities = visibleEntities.size();
  clearVisibleLists();
  state.counters["buildings"] = double(buildings);
  state.counters["visibleNear"] = double(entities);
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_SurfaceRender)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
