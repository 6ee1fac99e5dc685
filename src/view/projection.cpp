// project and unproject over the top projection of the widget layer.

#include "view/projection.h"

#include "content/game.h"
#include "shell/ui.h"

namespace {

constexpr float rawUnit = Projector::rawUnit;

long long rawRound(float v) {
  float r = v * 65536.0f;
  // The cast truncates toward zero, so the half is added away from zero: r = -1.5 becomes -2.0 and
  // gives -2.
  return static_cast<long long>(r >= 0 ? r + 0.5f : r - 0.5f);
}

}  // namespace

// Needs a projection on the stack. The values are a snapshot, so make a new Projector after the
// cross-hair or the projection changes.
Projector::Projector() {
  const ImGui::Cartesian& c = ImGui::projections.back();
  x0 = game->crossHair.x.raw_value();
  y0 = game->crossHair.y.raw_value();
  unit = c._unit;
  origin = c._origin;
}

ImVec2 project(const P2& p) { return Projector()(p); }

P2 unproject(const ImVec2& px) {
  const ImGui::Cartesian& c = ImGui::projections.back();
  float vx = (px.x - c._origin.x) / c._unit;
  float vy = (px.y - c._origin.y) / c._unit;
  // Only the offset from the cross-hair goes through float; the cross-hair itself is added in
  // fixed point and keeps its exact value.
  return game->crossHair + P2(fixed::from_raw_value(rawRound(vx)), fixed::from_raw_value(rawRound(vy)));
}

float pixelLength(fixed length) { return float(length.raw_value()) * rawUnit * ImGui::ProjectionUnit(); }
