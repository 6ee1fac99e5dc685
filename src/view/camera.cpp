// The frame's world input before the build input: pan, hover, link chain
// and selection upkeep, speed keys.

#include "view/camera.h"

#include <algorithm>

#include "content/game.h"
#include "foundation/trace.h"
#include "shell/keys.h"
#include "view/render.h"
#include "view/visible.h"
#include "world/surface.h"

// Turns keys and the pointer into camera movement, game speed and the frame's hover and link
// results. The two key readers only sample the keyboard; the steps that act take those samples as
// arguments, so they can run on any key state. The pan and the tidying change the game itself, the
// speed step just returns a number for its caller to store, and the hover test writes only to the
// frame.
fixed panStep(float fps, float zoom, float panSpeed) {
  return ((fixed(0.75) / fixed(fps)) * fixed(zoom)) * fixed(panSpeed);
}

PanKeys heldPanKeys() {
  using namespace ImGui;
  return {KeyDown(LetterKey('w')), KeyDown(LetterKey('a')), KeyDown(LetterKey('s')), KeyDown(LetterKey('d'))};
}

void keyboardPan(Game& g, PanKeys keys, float fps) {
  TraceGuard _trace;
  // The step shrinks as the frame rate rises, so the pan covers 0.75 * zoom * panSpeed units a
  // second: at 60 fps, zoom 16 and panSpeed 1 it is about 0.2 a frame.
  fixed step = panStep(fps, g.zoom, g.config.panSpeed);
  if (keys.up) g.crossHair += North * step;
  if (keys.left) g.crossHair += West * step;
  if (keys.down) g.crossHair += South * step;
  if (keys.right) g.crossHair += East * step;
  // Normalizing only beyond the radius keeps the zero vector, which has no direction, out of it.
  if (distance(P2(), g.crossHair) > g.moon._r) g.crossHair = normalize(g.crossHair) * g.moon._r;
}

SpeedKeys releasedSpeedKeys() {
  using namespace ImGui;
  if (!NoModKeys()) return {};
  return {KeyReleased(SDL_SCANCODE_EQUALS) || KeyReleased(SDL_SCANCODE_KP_PLUS),
          KeyReleased(SDL_SCANCODE_MINUS) || KeyReleased(SDL_SCANCODE_KP_MINUS), KeyReleased(SDL_SCANCODE_PAUSE)};
}

int speedAfter(int speed, SpeedKeys keys) {
  if (keys.faster) speed = std::min(speed + 1, 10);
  // Lowering never pauses.
  if (keys.slower) speed = std::max(speed - 1, 1);
  // The earlier speed is not kept: 5 pauses to 0 and resumes at 1. Faster and pause together at 0
  // go to 1 and back to 0.
  if (keys.pause) speed = speed == 0 ? 1 : 0;
  return speed;
}

void hoverWorld(Surface& s, Frame& f) {
  TraceGuard _trace;
  const Game& g = s.game;
  const P2 mouse = f.mouse;
  // Cars come first, so one passing over a building wins the hover.
  for (const MonorailCar& car : visibleMonorailCars) {
    if (contains(car.shape(), mouse)) {
      f.hovering = car;
      return;
    }
  }
  f.hovering = s.entityAt(mouse);
  if (f.hovering) return;
  // Mine and pit sites are hit over their square, crystal sites over their disc.
  for (const MineSite& site : s.queryMineSites(Circle(mouse, g.mineRadius))) {
    if (contains(Circle(site.pos, g.mineRadius).boundingBox(), mouse)) {
      f.hoveringMineSite = site;
      return;
    }
  }
  for (const CrystalSite& site : s.queryCrystalSites(Circle(mouse, g.crystalRadius))) {
    if (contains(Circle(site.pos, g.crystalRadius), mouse)) {
      f.hoveringCrystalSite = site;
      return;
    }
  }
  for (const PitSite& site : s.queryPitSites(Circle(mouse, g.pitRadius))) {
    if (contains(Circle(site.pos, g.pitRadius).boundingBox(), mouse)) {
      f.hoveringPitSite = site;
      return;
    }
  }
}

void tidyLinksAndSelection(Surface& s, Frame& f) {
  TraceGuard _trace;
  Game& g = s.game;
  // A stale id must be zeroed before the frame's linking is looked up from it.
  if (g.linking != 0 && !s.find(g.linking)) g.linking = 0;
  f.linking = g.linking != 0 ? s.find(g.linking) : Entity();
  for (auto it = g.selected.begin(); it != g.selected.end();) it = s.find(*it) ? std::next(it) : g.selected.erase(it);
}
