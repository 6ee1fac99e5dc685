// Surface::render: the world view frame's skeleton with its sections in
// order, each timed into its series, and the layout and input flags.

#include "view/render.h"

#include <algorithm>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/timeseries.h"
#include "foundation/trace.h"
#include "shell/frame.h"
#include "shell/keys.h"
#include "shell/ui.h"
#include "view/beams.h"
#include "view/belts.h"
#include "view/build-input.h"
#include "view/camera.h"
#include "view/debug-overlays.h"
#include "view/debug-switches.h"
#include "view/draw.h"
#include "view/effects.h"
#include "view/hud.h"
#include "view/packets.h"
#include "view/plan-preview.h"
#include "view/projection.h"
#include "view/rails.h"
#include "view/screensaver.h"
#include "view/stacks.h"
#include "view/structures.h"
#include "view/terrain.h"
#include "view/tooltips.h"
#include "view/visible.h"
#include "windows/windows.h"
#include "world/surface.h"

// Runs one frame of the world view and works out the values its sections share. Surface::render
// first repaints changed regions, then fills a Frame with layout, input flags, view and pointer.
// It gathers the visible entities before anything that walks them, takes input next, and draws
// from the ground upwards. The HUD follows once the projection is popped, and edits put off by the
// build input run after the last drawing. The layout and flag functions work from their arguments
// alone.
BuildBarLayout buildBarLayout(ImVec2 avail, float pad, float spacing, float font, int buttons) {
  BuildBarLayout b;
  b.buttons = buttons;
  b.size = avail.y * 0.05f;
  // For an area of 1000 x 800, padding 8 and 10 buttons, a cell is 40, the bar 480 wide, its top
  // left (260, 752) and its bottom right (740, 792).
  b.toolbarSize = ImVec2(float(buttons) * b.size + float(buttons) * pad, b.size);
  b.toolbarTopLeft = ImVec2((avail.x - b.toolbarSize.x) * 0.5f, avail.y - b.size - pad);
  b.toolbarBottomRight = ImVec2(b.toolbarTopLeft.x + b.toolbarSize.x, b.toolbarTopLeft.y + b.size);
  // With the same bar, spacing 4 and font 16, the hint is centred at x = 260 + (736 - 260) / 2 =
  // 498 and y = 752 - 10 = 742.
  float hintRight = b.toolbarBottomRight.x - spacing;
  b.hintCenter = ImVec2(b.toolbarTopLeft.x + (hintRight - b.toolbarTopLeft.x) * 0.5f,
                        b.toolbarTopLeft.y - (font + spacing) * 0.5f);
  return b;
}

InputFlags inputFlags(bool hoveringToolbar, bool windowHovered, bool anyWindow, bool modalWindow, int speed) {
  InputFlags f;
  f.hoveringToolbar = hoveringToolbar;
  f.hoveringWorld = !hoveringToolbar && windowHovered;
  f.anyWindowActive = anyWindow;
  f.modalWindowActive = modalWindow;
  // Panning works over the build bar, beside an open non-modal window and while paused; editing,
  // below, is refused in all three cases.
  f.worldNavigationInput = !modalWindow && (f.hoveringWorld || hoveringToolbar);
  f.worldInteractionInput = !modalWindow && !anyWindow && f.hoveringWorld && speed > 0;
  return f;
}

int unlockedSpecs(const Game& g) {
  return int(std::ranges::count_if(g.specs.vals(), [](const Spec& s) { return !s.locked; }));
}

namespace {

bool anyGameWindowActive(const Game&) {
  for (Window* w : windows.all())
    if (w->active) return true;
  return false;
}
bool modalGameWindowActive(const Game&) { return windows.modal(); }
void closeGameWindows(Game&) { windows.closeAll(); }

// Runs one section under a trace guard, timed into its series.
template <typename F>
void timed(TimeSeries<uint64_t>& series, F&& section) {
  TraceGuard _trace;
  TimeTracker<uint64_t> time(series);
  section();
}

}  // namespace

void Surface::render() {
  TraceGuard _trace;
  Game& g = game;
  stats.eachRender([](TimeSeries<uint64_t>& s) { s.update(); });

  Frame f;

  updateScreenSavers(g.zoom, g.speed);

  // Stands ahead of the frame timer, so a region rebuild counts in its own series and not in
  // renderFrame.
  if (!rebuild.chunks.empty()) timed(stats.renderRegionRebuild, [this] { rebuildRegions(); });

  TimeTracker<uint64_t> frameTime(stats.renderFrame);

  ImVec2 avail = ImGui::GetContentRegionAvail();
  f.bar = buildBarLayout(avail, ImGui::WindowPadding(), ImGui::GetStyle().ItemSpacing.y, ImGui::GetFontSize(),
                         unlockedSpecs(g));

  // The layout is local to the window while the hover test takes screen coordinates, hence the
  // conversion of both corners.
  bool overBar = ImGui::IsMouseHoveringRect(ImGui::WindowToScreen(f.bar.toolbarTopLeft),
                                            ImGui::WindowToScreen(f.bar.toolbarBottomRight));
  f.input = inputFlags(overBar, ImGui::IsWindowHovered(), anyGameWindowActive(g), modalGameWindowActive(g), g.speed);

  // The unproject calls below and the world drawing depend on this projection; it stays pushed
  // until PopProjection, just before the HUD.
  ImGui::PushProjection(avail, g.zoom);
  ImGui::ImBox shown = ImGui::ProjectionBox();
  f.view = Box(unproject(ImVec2(shown.x, shown.y)), unproject(ImVec2(shown.x + shown.w, shown.y + shown.h)));
  ImVec2 scroll(ImGui::GetScrollX(), ImGui::GetScrollY());
  f.mouse = unproject(ImGui::GetMousePos() - ImGui::GetWindowPos() + scroll);

  // Sections such as the cars read the hover results even when the pointer is off the world, so
  // they start as none and hoverWorld fills them only over it.
  f.hovering = Entity();
  f.linking = Entity();
  f.hoveringMineSite = MineSite{Handle<Item>(), P2(), 1};
  f.hoveringCrystalSite = CrystalSite{Beam::None, P2()};
  f.hoveringPitSite = PitSite{P2()};

  clearItemPositions();
  clearVisibleLists();

  gatherVisible(*this, f.view);

  // Effects are stepped at every zoom, though drawn only close in, and need the crafters gathered
  // just above.
  updateEffects(effects, visibleCrafters, g.tick);
  if (f.input.modalWindowActive && ImGui::KeyReleased(SDL_SCANCODE_ESCAPE)) closeGameWindows(g);
  // The input flags were taken before this, so the click that closes a window still counts as made
  // with a window open and does not also edit the world.
  if (f.input.hoveringWorld && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) closeGameWindows(g);
  if (f.input.worldNavigationInput) keyboardPan(g, heldPanKeys(), _fps.rate);
  if (f.input.hoveringWorld) {
    hoverWorld(*this, f);
    tidyLinksAndSelection(*this, f);
    // worldInteractionInput was computed from the old speed, so editing follows a pause or resume
    // from the next frame on.
    g.speed = speedAfter(g.speed, releasedSpeedKeys());
  }

  f.reset = [&g] { resetBuild(g); };
  if (f.input.hoveringWorld && f.input.worldInteractionInput) buildInput(*this, f);

  timed(stats.renderChunks, [&] { drawGround(*this, f.view, f.mouse); });
  if (debugSwitches.craters) drawCraters(*this, f.view);

  fillPacketPattern();

  // Later sections cover earlier ones. Rails run over the items of crafters and warehouses, while
  // the items of towers, in the second icon pass, lie over the rails. The outer series includes
  // the time of the inner ones.
  timed(stats.renderEntities, [&] {
    timed(stats.renderEntitiesCables, [&] { renderEntitiesCables(*this); });
    timed(stats.renderEntitiesBelts, [&] { renderEntitiesBelts(*this, f.view); });
    renderBeltDebug(*this, f.hovering);
    timed(stats.renderEntitiesStructures, [&] { renderEntitiesStructures(*this); });
    timed(stats.renderEntitiesScreensavers, [] { drawScreenSavers(); });
    timed(stats.renderEntitiesMechanisms, [] { renderEntitiesMechanisms(); });
    timed(stats.renderEntitiesIcons1, [&] { renderEntitiesIcons1(*this, f.view); });
    if (g.zoom < lodFar) timed(stats.renderEntitiesEffects, [] { drawEffects(effects); });
    timed(stats.renderEntitiesRails, [] { renderEntitiesRails(); });
    timed(stats.renderEntitiesIcons2, [] { renderEntitiesIcons2(); });
    timed(stats.renderEntitiesCars, [&] { renderEntitiesCars(*this, f.hovering); });
    timed(stats.renderEntitiesWifi, [&] { renderEntitiesWifi(*this); });
  });

  timed(stats.renderBeams, [] { renderBeams(); });

  if (f.input.hoveringWorld) {
    drawHoverHighlights(*this, f.hovering);
    drawTooltips(*this, f);
    drawLinkPreviews(*this, g.plan, f.linking, f.hovering, f.mouse);
    drawSelection(*this);
    drawBeltRebuildBox(*this);
  }

  ImGui::PopProjection();

  drawHud(g, f);

  // Runs after every section has read the world. An action must not append to postpone, since
  // growing the vector would break this loop.
  for (auto& action : f.postpone) action();

  clearItemPositions();
  clearVisibleLists();
}
