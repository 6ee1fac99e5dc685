#include "machines/hub.h"

#include <algorithm>

#include "content/game.h"
#include "foundation/trace.h"
#include "machines/intake.h"

void Hub::updateIO() {
  TraceGuard _trace;
  HubRecord& h = *record;
  h.importers.clear();
  const Game& g = hsurface->game;
  const Goal* goal = g.current < g.goals.size() ? &g.goals[g.current] : nullptr;
  // Automation items pay for upgrades, so they are welcome whatever the goal.
  auto wanted = [&](Handle<Item> item) {
    if (item->category == Item::Category::Automation) return true;
    return goal && std::ranges::any_of(goal->stacks, [&](const Stack& s) { return s.item == item && s.count > 0; });
  };
  eachBeltDeliveringInto(*this, [&](Belt b) {
    h.importers.insert(b.hentity->id);
    // Anything else stays on the belt and holds up the belts behind it.
    Handle<Item> item = b.record->item;
    if (item && wanted(item)) insert(b.remove(Stack{item, 1}));
  });
}
