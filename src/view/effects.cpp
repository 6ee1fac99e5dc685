// Smoke effects: their upkeep and their drawing.

#include "view/effects.h"

#include <algorithm>

#include "content/spec.h"
#include "foundation/trace.h"
#include "shell/ui.h"
#include "view/projection.h"
#include "view/theme.h"

// Keeps smoke as plain records in one list and derives a puff's whole look from its age. The
// update is the only step here that changes the list; drawing just reads it.
std::vector<Effect> effects;

namespace {
constexpr uint32_t smokeLife = 60;
constexpr uint64_t smokeEvery = 20;
}  // namespace

void updateEffects(std::vector<Effect>& list, const std::vector<Crafter>& crafters, uint64_t tick) {
  TraceGuard _trace;
  // Capping the age at the life lets the equality test below catch every finished puff, even one
  // with a life of 0, which would otherwise divide by zero in puffOf.
  for (Effect& e : list) e.age = std::min(e.age + 1, e.life);
  std::erase_if(list, [](const Effect& e) { return e.age == e.life; });
  if (tick % smokeEvery != 0) return;
  for (const Crafter& c : crafters) {
    const Spec& spec = c.spec();
    if (!spec.crafter.smoke || c.record->state != CrafterRecord::Crafting || !c.powered()) continue;
    const EntityRecord& r = *c.hentity;
    // Added after the ageing, so a new puff starts at age 0.
    list.push_back({Effect::Smoke, r.pos + rotate(spec.crafter.smokePos, radians(r.dir)), 0, smokeLife});
  }
}

Puff puffOf(const Effect& e) {
  // At age 30 of 60, t is 0.5: the puff has risen 0.75, its radius is 0.375 and its alpha 0.5.
  float t = float(e.age) / float(e.life);
  Puff p;
  p.centre = e.pos + North * (fixed(t) * fixed(1.5));
  p.radius = fixed(t * 0.75f);
  p.alpha = 1 - t;
  return p;
}

void drawEffects(const std::vector<Effect>& list) {
  TraceGuard _trace;
  for (const Effect& e : list) {
    if (e.type != Effect::Smoke) continue;
    Puff p = puffOf(e);
    ImGui::DrawCircleFilled(project(p.centre), pixelLength(p.radius), ImGui::Translucent(black(), p.alpha));
  }
}
