// The playing screen: the tick job and its report, the wheel zoom, the
// quicksave key, and the game's render and overlay steps.
#include "shell/playing.h"

#include <algorithm>
#include <cmath>

#include "content/game.h"
#include "foundation/trace.h"
#include "persistence/calibration-file.h"
#include "scripting/script-tick.h"
#include "shell/app.h"
#include "shell/file-picker.h"
#include "shell/frame.h"
#include "shell/music.h"
#include "shell/starfield.h"
#include "shell/ui.h"
#include "view/draw.h"
#include "view/visible.h"

WindowHooks windowHooks;

namespace {

// Once this start has measured the dearest script budget in full (in the
// ticks just collected), the file keeps the figure for the next starts.
void rememberCalibration() {
  static int64_t written = 0;
  const int64_t measured = scriptDearestBudgetMeasured();
  if (measured == 0 || measured == written) return;
  written = measured;
  writeCalibration(measured);
}

}  // namespace

Playing::~Playing() { collect(); }

void Playing::leave() { collect(); }

void Playing::collect() {
  if (!updating) return;
  updated.recv();
  updating = false;
  rememberCalibration();
}


void Playing::render() {
  TraceGuard _trace;
  musicFrame(game->config.music);
  if (updating) {
    // The stars drift while the job may still run.
    starfield.update();
    collect();
  }
  starfield.render();
  game->render();
}

void Playing::overlay() {
  TraceGuard _trace;
  game->overlay();
}

void Playing::interim() {
  TraceGuard _trace;
  handOut(_fps.rate);
}

void Playing::handOut(float rate) {
  uint64_t n = frames++;
  // Above 90 frames per second a tick every second frame keeps 60 a second or more.
  if (rate > 90 && n % 2 == 1) return;
  updating = true;
  Game* g = game.get();
  g->crew.job([this, g] {
    // The speed is read before every update: a met goal resets it.
    for (int i = 0; i < g->speed; i++) g->update();
    updated.send(true);
  });
}

bool zoomFrame(Game& g, float wheel, float rate) {
  float most = float(g.moon._r) * 2.0f * 1.2f;
  bool changed = false;
  if (wheel != 0) {
    g.zoomTarget = std::max(16.0f, std::min(g.zoomTarget - wheel * 0.1f * g.zoomTarget * g.config.zoomSpeed, most));
    changed = true;
  }
  float gap = g.zoomTarget - g.zoom;
  if (rate > 10 && std::abs(gap) > 0.1f) {
    float divisor = float(g.config.zoomSmoothing) * rate / 60.0f;
    // A divisor of 1 or less would step onto or past the target.
    float step = divisor > 1 ? gap / divisor : gap;
    g.zoom = std::max(16.0f, std::min(g.zoom + step, most));
  } else {
    g.zoom = g.zoomTarget;
  }
  return changed;
}

namespace {

bool modalWindowOpen() { return windowHooks.modalOpen && windowHooks.modalOpen(); }

// Opaque window and pop-up backgrounds over the world.
void pushOpaqueBackgrounds() {
  ImVec4 window = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  ImVec4 popup = ImGui::GetStyle().Colors[ImGuiCol_PopupBg];
  window.w = popup.w = 1;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, window);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, popup);
}

}  // namespace

void quicksave(Game& g) {
  TraceGuard _trace;
  g.quicksaveFailed = g.save().empty();
  if (g.quicksaveFailed) g.logFailure(saveFailedLine("Quicksave", g.lastSave));
  g.quicksaved = g.tick;
}

void Game::render() {
  TraceGuard _trace;
  if (ImGui::IsWindowHovered() && !modalWindowOpen()) {
    if (zoomFrame(*this, ImGui::GetIO().MouseWheel, _fps.rate)) {
      shrinkItemPositions();
      shrinkVisibleLists();
    }
  }

  if (ImGui::KeyReleased(SDL_SCANCODE_F5)) quicksave(*this);

  pushOpaqueBackgrounds();
  surface.render();
  ImGui::PopStyleColor(2);

  if (ImGui::IsWindowHovered() && !pickersOpen() && windowHooks.keys) windowHooks.keys();
}

void Game::overlay() {
  TraceGuard _trace;
  if (!windowHooks.overlay) return;
  pushOpaqueBackgrounds();
  windowHooks.overlay(pickersOpen());
  ImGui::PopStyleColor(2);
}
