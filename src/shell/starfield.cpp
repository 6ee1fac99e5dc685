// The star field behind the screens: placing, drifting and drawing the stars.
#include "shell/starfield.h"

#include <algorithm>

#include <SDL2/SDL_video.h>

#include "foundation/trace.h"
#include "shell/app.h"
#include "shell/frame.h"
#include "shell/ui.h"

// Keeps star positions in window pixels: place scatters them, update moves them right and wraps
// them, and render converts them to screen positions. The fixed seed gives the same first scatter
// for the same window size.
StarField starfield{{}, prng(1)};

namespace {

void windowSize(int& w, int& h) {
  w = h = 0;
  if (sdlWindow) SDL_GetWindowSize(sdlWindow, &w, &h);
}

}  // namespace

// The zero checks also keep the modulo from dividing by zero.
void StarField::place(int w, int h) {
  for (Star& s : stars) {
    s.x = w > 0 ? float(rng() % uint64_t(w)) : 0.0f;
    s.y = h > 0 ? float(rng() % uint64_t(h)) : 0.0f;
  }
}

void StarField::update(int w, int h, float rate) {
  if (w == 0 || h == 0) return;
  // At 1920 pixels and 60 frames per second this is 960 / 3600, about 0.27 pixels a frame.
  float step = float(w / 2) / (60.0f * rate);
  for (Star& s : stars) {
    s.x += step;
    if (s.x >= float(w)) s.x -= float(w);
  }
}

void StarField::update() {
  TraceGuard _trace;
  int w, h;
  windowSize(w, h);
  update(w, h, _fps.rate);
}

void StarField::render() {
  TraceGuard _trace;
  int w, h;
  windowSize(w, h);
  if (!sdlWindow) w = int(ImGui::ScreenSize().x);
  // A 1920-pixel width gives about 0.74, raised to 0.75; 3840 gives about 1.48.
  float r = std::max(0.75f, float(w) / 1920.0f / 1.35f);
  ImU32 colour = ImGui::GetColorU32(ImVec4(1, 1, 1, 1));  // white at the style's alpha
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (const Star& s : stars) list->AddCircleFilled(ImGui::WindowToScreen(ImVec2(s.x, s.y)), r, colour, 0);
}
