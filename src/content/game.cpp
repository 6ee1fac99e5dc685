#include "content/game.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "foundation/trace.h"
#include "machines/sink.h"

std::unique_ptr<Game> game;

namespace {

int64_t clockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The hub's sink buffer; null when the world has no hub (an edited or
// imported world may lack it), which then holds nothing.
InputOnly* hubBuffer(const Game& g) {
  // Read by the const readiness test as well as changed by buying.
  Surface& s = const_cast<Surface&>(g.surface);
  SinkRecord* sink = s.pools.sinks.find(1);
  return s.find(1) && sink ? &sink->io : nullptr;
}

}  // namespace

Game::Game(size_t crewThreads)
    : seed(clockSeconds()), rng(uint64_t(seed)), moon(P2(), fixed(size / 2)), surface(*this, seed) {
  // The camera starts with the whole moon in view, with a margin.
  zoom = zoomTarget = float(moon._r) * 2.0f * 1.2f;
  crew.spawn(crewThreads);
}

void Game::init() {
  TraceGuard _trace;

  // Items, recipes, building types, upgrades and goals, each table referring
  // only to records created before it.
  initItems();
  initRecipes();
  initSpecs();
  initUpgrades();
  initGoals();

  // Ids follow key order, so they depend only on the set of keys.
  maxItemId = 0;
  for (auto& item : items.vals()) {
    item.id = ++maxItemId;
    idToItem[item.id] = &item;
  }

  auto redirect = [](auto& table, auto& pool) {
    for (auto& record : pool.vals()) {
      table[record.name] = &record;
      for (auto& old : record.oldNames) table[old] = &record;
    }
  };
  redirect(itemRedirect, items);
  redirect(specRedirect, specs);
  redirect(recipeRedirect, recipes);

  singleStacks.clear();
  for (auto& item : items.vals()) {
    item.stackSize = std::max(1, 100 / item.mass);
    singleStacks.insert(&item).count = 1;
  }

  ores.clear();
  for (auto& item : items.vals()) {
    if (item.title.empty()) item.title = item.name;
    if (item.ore) ores.insert(&item);
  }
  for (auto& recipe : recipes.vals())
    if (recipe.title.empty()) recipe.title = recipe.name;
  for (auto& goal : goals)
    if (goal.title.empty()) goal.title = goal.name;

  miners.clear();
  emitters.clear();
  for (auto& spec : specs.vals()) {
    if (spec.title.empty()) spec.title = spec.name;
    if (spec.miner.has) miners.insert(&spec);
    if (spec.emitter.has) emitters.insert(&spec);
  }

  // Scripts see the finished items through api.items.
  controlPanelAPI.init();

  // The order-group tables lived only inside their table builders.
}

Spec& Game::getSpec(const std::string& name) {
  auto found = specRedirect.find(name);
  if (!found || !*found) throw std::runtime_error("unknown spec " + name + "\n" + stackTrace());
  return **found;
}

Handle<Item> Game::findItem(const std::string& name) const {
  auto found = itemRedirect.find(name);
  return found ? *found : Handle<Item>();
}

void Game::upgradeApply(Handle<Upgrade> upgrade) {
  using C = Upgrade::Category;
  fixed increment = upgrade->increment;
  auto raise = [&](fixed& setting) { setting = std::max(setting, increment); };
  auto raiseWhole = [&](int& setting) { setting = std::max(setting, int(increment)); };
  switch (upgrade->category) {
    case C::monorailSpeed: raise(increments.monorailSpeed); break;
    case C::monorailCapacity: raiseWhole(increments.monorailCapacity); break;
    case C::warehouseCapacity: raiseWhole(increments.warehouseCapacity); break;
    case C::minerBonus: raiseWhole(increments.minerBonus); break;
    case C::beltSpeed: raise(increments.beltSpeed); break;
    case C::recipeSpeed: raise(increments.recipeSpeed); break;
    case C::recipeProd: raise(increments.recipeProd); break;
  }
}

int hubHolds(const Game& g, Handle<Item> item) {
  InputOnly* io = hubBuffer(g);
  return io ? Stack::find(io->inputs.span(), item).count : 0;
}

Handle<Upgrade> nextUpgrade(Game& g, Upgrade::Category category) {
  std::vector<Upgrade>* tiers = g.upgrades.find(category);
  if (!tiers) return {};
  for (Upgrade& tier : *tiers)
    if (!tier.bought) return Handle<Upgrade>(tier);
  return {};
}

bool Game::upgradeReady(Handle<Upgrade> upgrade) const {
  for (const Stack& cost : upgrade->stacks)
    if (hubHolds(*this, cost.item) < cost.count) return false;
  return true;
}

void Game::upgradeBuy(Handle<Upgrade> upgrade) {
  if (InputOnly* io = hubBuffer(*this)) {
    for (const Stack& cost : upgrade->stacks) {
      Stack::remove(io->inputs, cost);
      // The hub asks again for its levels less what is promised and held.
      io->regen();
    }
  }
  upgradeApply(upgrade);
  upgrade->bought = true;
}

Goal& Game::goal() { return goals[current]; }
const Goal& Game::goal() const { return goals[current]; }

void Game::toGoal(size_t i) {
  current = 0;
  size_t n = goals.size();
  size_t j = 0;
  for (; j < n && j != i; j++) {
    Goal& g = goals[j];
    for (auto recipe : g.recipes) recipe->locked = false;
    for (auto spec : g.specs) spec->locked = false;
    g.met = true;
    current = j + 1;
  }
  current = std::min(j, n - 1);
}
