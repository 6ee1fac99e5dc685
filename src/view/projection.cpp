// project and unproject over the top projection of the widget layer.

#include "view/projection.h"

#include "content/game.h"
#include "shell/ui.h"

namespace {

constexpr float rawUnit = 1.0f / 65536.0f;

long long rawRound(float v) {
  float r = v * 65536.0f;
  return static_cast<long long>(r >= 0 ? r + 0.5f : r - 0.5f);
}

}  // namespace

ImVec2 project(const P2& p) {
  const ImGui::Cartesian& c = ImGui::projections.back();
  const P2& at = game->crossHair;
  float dx = float(p.x.raw_value() - at.x.raw_value());
  float dy = float(p.y.raw_value() - at.y.raw_value());
  return ImVec2(dx * rawUnit * c._unit + c._origin.x, dy * rawUnit * c._unit + c._origin.y);
}

P2 unproject(const ImVec2& px) {
  const ImGui::Cartesian& c = ImGui::projections.back();
  float vx = (px.x - c._origin.x) / c._unit;
  float vy = (px.y - c._origin.y) / c._unit;
  return game->crossHair + P2(fixed::from_raw_value(rawRound(vx)), fixed::from_raw_value(rawRound(vy)));
}

float pixelLength(fixed length) { return float(length.raw_value()) * rawUnit * ImGui::ProjectionUnit(); }
