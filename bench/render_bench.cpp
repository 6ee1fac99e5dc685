// The world view frame over the 50k-building reference factory from close in
// to the whole moon: CPU time of Surface::render per frame with a headless
// GUI (draw lists built, no GPU).

#include <benchmark/benchmark.h>

#include "reference-factory.h"
#include "shell/imgui-compat.h"
#include "shell/ui.h"
#include "view/visible.h"

namespace {

// One factory for every zoom, built on first use.
size_t buildings = 0;
Game& factoryGame() {
  if (buildings == 0) {
    Game& g = reference::newWorld();
    buildings = reference::buildFactory(g, 50000).buildings;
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
  // As the game ends each frame: the grids' box names start again, so the
  // boxes are the same windows from frame to frame instead of new ones that
  // the GUI library keeps and walks every frame.
  ImGui::Sanity();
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
  // As the OpenGL 3 backend declares on GL 3.2 and later: draw lists may
  // pass 64k vertices, each command then starting at its own vertex offset.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

  g.zoom = float(state.range(0));
  g.crossHair = P2();
  for (int i = 0; i < 3; i++) frame(g.surface);
  for (auto _ : state) frame(g.surface);
  state.counters["buildings"] = double(buildings);
  state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_SurfaceRender)->Arg(16)->Arg(60)->Arg(250)->Arg(1000)->Arg(2400)->Unit(benchmark::kMicrosecond);

}  // namespace
