#include "world/buffer.h"

using Bag = kvset<Handle<Item>, Stack>;

// Drops the entries that hold nothing, keeping the order of the rest.
static void dropEmpty(Bag& bag) {
  for (auto it = bag.begin(); it != bag.end();)
    it = it->count <= 0 ? bag.erase(it) : it + 1;
}

// What is wanted less what is on its way and what is already in.
static void wanted(Bag& out, const Bag& levels, const std::vector<Claim>& promised, const Bag& inputs) {
  out = levels;
  for (const Claim& c : promised) out.insert(c.stack.item).count -= c.stack.count;
  for (const Stack& s : inputs) out.insert(s.item).count -= s.count;
  dropEmpty(out);
}

void InputOutput::regen() {
  wanted(view.requesting, levels, promised, inputs);

  view.providing = outputs;
  for (const Claim& c : claimed) view.providing.insert(c.stack.item).count -= c.stack.count;
  dropEmpty(view.providing);

  // Everything held, kept as it adds up.
  view.containing = inputs;
  for (const Stack& s : outputs) view.containing.insert(s.item).count += s.count;
}

void InputOnly::regen() { wanted(view.requesting, levels, promised, inputs); }
