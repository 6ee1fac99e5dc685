// The tick drivers: Game::update, one tick of the whole game, and
// Surface::update, the world's phases in their fixed order.

#include <algorithm>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "content/game.h"
#include "foundation/workers.h"
#include "foundation/trace.h"
#include "world/sound.h"
#include "world/surface.h"

namespace {

// Autosave period: five minutes at 60 ticks a second.
constexpr uint64_t autosaveTicks = 18000;

// One phase under its own trace guard, its duration added to its series.
template <typename F>
void timed(TimeSeries<uint64_t>& series, F&& work, std::source_location loc = std::source_location::current()) {
  TraceGuard _trace(loc);
  TimeTracker _timer(series);
  work();
}

}  // namespace

void Game::update() {
  TraceGuard _trace;
  tick++;

  // Due lines move in their scheduled order; later ones stay. Both steps
  // are skipped when they would change nothing, so that a quiet tick
  // allocates no sort buffers.
  auto isDue = [&](const Message& m) { return m.stamp <= tick; };
  if (std::any_of(logAt.begin(), logAt.end(), isDue)) {
    auto due = std::stable_partition(logAt.begin(), logAt.end(), isDue);
    std::move(logAt.begin(), due, std::back_inserter(log));
    logAt.erase(logAt.begin(), due);
  }
  // Stable: lines stamped alike keep the order they were written in.
  auto byStamp = [](const Message& a, const Message& b) { return a.stamp < b.stamp; };
  if (!std::is_sorted(log.begin(), log.end(), byStamp)) std::stable_sort(log.begin(), log.end(), byStamp);

  for (Item& item : items.vals()) {
    item.production.update();
    item.consumption.update();
  }

  surface.update();
  goalCheck();

  if (tick != 0 && tick % autosaveTicks == 0) {
    // A failed save keeps the previous one; the notice and the log say so.
    autosaveFailed = save().empty();
    if (autosaveFailed) logFailure(saveFailedLine("Autosave", lastSave));
    autosaved = tick;
  }
}

void Game::logFailure(std::string_view text) {
  for (Message& m : logAt) log.push_back({tick, std::move(m.text)});
  logAt.clear();
  log.push_back({tick, std::string(text)});
}

void Game::goalCheck() {
  TraceGuard _trace;
  // An edited or imported world may lack the hub; then there is nothing to meet.
  Entity hub = surface.find(1);
  SinkRecord* sink = surface.pools.sinks.find(1);
  if (!hub || !sink || goals.empty()) return;

  auto& inputs = sink->io.inputs;
  const Goal& wanted = goal();
  for (const Stack& s : wanted.stacks)
    if (Stack::find(inputs.span(), s.item).count < s.count) return;

  for (const Stack& s : wanted.stacks) Stack::remove(inputs, s);
  // The hub asks again for its levels less what is promised and held.
  sink->io.regen();

  soundPlay(sounds.GoalMet);
  toGoal(current + 1);
  speed = 1;
}

void Surface::update() {
  TraceGuard _trace;
  auto enter = [&](std::string_view phase) {
    if (hooks.phase) hooks.phase(phase);
  };

  stats.eachUpdate([](TimeSeries<uint64_t>& series) { series.update(); });

  enter("limbo");
  timed(stats.updateLimbo, [&] { updateLimbo(); });

  enter("chunkJobs");
  timed(stats.updateChunkJobs, [&] {
    size_t n = std::min<size_t>(4, chunkJobs.size());
    for (size_t i = 0; i < n; i++) chunkAt(chunkJobs[i]);
    chunkJobs.erase(chunkJobs.begin(), chunkJobs.begin() + n);
  });

  auto rebuilds = [&] {
    enter("rebuildBelts");
    timed(stats.updateRebuildBelts, [&] {
      if (rebuild.belts) rebuildBeltsInc();
    });
    enter("rebuildBeams");
    timed(stats.updateRebuildBeams, [&] {
      if (rebuild.beams) rebuildBeams();
    });
    enter("rebuildMonorails");
    timed(stats.updateRebuildMonorails, [&] {
      if (rebuild.monorails || !rebuild.towersMoved.empty()) {
        relinkMoved();
        rebuild.monorails = false;
        indexes.monorailRoutes.clear();
        indexes.railShapes.clear();
      }
    });
    enter("rebuildWifi");
    timed(stats.updateRebuildWifi, [&] {
      if (rebuild.wifi) rebuildWifi();
    });
    enter("rebuildCables");
    timed(stats.updateRebuildCables, [&] {
      if (rebuild.cables) rebuildCables();
    });
  };
  rebuilds();

  // Chunks have no work of their own each tick; the phase keeps its place.
  enter("chunks");
  timed(stats.updateChunks, [] {});

  // What was sent last tick becomes readable; this tick's sums start empty.
  auto swapSignals = [](auto& networks) {
    for (auto& network : networks) {
      // Most panels of a large factory send nothing: their networks stay
      // empty without a copy.
      if (network.signals.empty() && network.nextSignals.empty()) continue;
      network.signals = network.nextSignals;
      network.nextSignals.clear();
    }
  };
  enter("wifiNetworks");
  timed(stats.updateWifiNetworks, [&] { swapSignals(indexes.wifiNetworks); });
  enter("cableNetworks");
  timed(stats.updateCableNetworks, [&] { swapSignals(indexes.cableNetworks); });

  enter("io");
  timed(stats.updateIO, [&] { updateIO(); });
  // What the panels may read of the belts and towers the parallel part moves.
  panelView.take(*this);

  // The parallel part. Until the join the entity pool and the chunk index
  // stay as they are: job B queues its structural changes (see Deferred).
  // Job B is offered to the crew and runs on this thread if no crew thread
  // has started it by the end of the belt pass. Job A, the longest with
  // panels, runs on this thread at once: waking a crew thread can take as
  // long as the job itself, and a job a late thread claims holds up the
  // join. Whoever is free meanwhile moves the belts.
  enter("fork");
  workers& crew = game.crew;
  // Job B runs even when job A or the belt pass throws, so no job outlives
  // the tick.
  struct Join {
    workers& crew;
    bool done = false;
    void wait() {
      crew.take(1);
      done = true;
    }
    ~Join() {
      if (!done) wait();
    }
  } join{crew};
  // Each job, its own steps done, helps move the belts that are left.
  openBeltPass();
  crew.offer(1, [this] {
    TraceGuard _trace;
    timed(stats.updateMonorailTowers, [&] { updateMonorailTowers(); });
    timed(stats.updateMonorailCars, [&] { updateMonorailCars(); });
    if (hooks.jobB) hooks.jobB();
    helpBelts();
  });
  {
    TraceGuard _trace;
    timed(stats.updateMiners, [&] { updateMiners(); });
    timed(stats.updateCrafters, [&] { updateCrafters(); });
    timed(stats.updateWifiTowers, [&] { updateWifiTowers(); });
    timed(stats.updateControlPanels, [&] { updateControlPanels(); });
    if (hooks.jobA) hooks.jobA();
  }

  enter("belts");
  timed(stats.updateBelts, [&] {
    updateBelts();
    if (hooks.belts) hooks.belts();
  });

  enter("join");
  join.wait();

  enter("deferred");
  applyDeferred();
  panelView.apply(*this);

  enter("removing");
  timed(stats.updateRemoving, [&] { updateRemoving(); });

  rebuilds();
}

Id Surface::createLater(const Spec& spec, std::function<void(Entity)> init) {
  TraceGuard _trace;
  // As create(spec) would choose once the earlier creations are made: the
  // lowest free slot out of limbo, else past the pool's end.
  Id id = pools.limbo.lowestOpen(pools.entities);
  while (deferred.reserved.has(id)) id = pools.limbo.lowestOpen(pools.entities, id + 1);
  deferred.reserved.insert(id);
  deferred.edits.push_back({Deferred::Kind::Create, id, Handle<Spec>(const_cast<Spec*>(&spec)), {}, {}, std::move(init)});
  return id;
}

void Surface::moveLater(Id id, const P2& pos, fixed dir) {
  deferred.edits.push_back({Deferred::Kind::Move, id, {}, pos, dir, {}});
}

void Surface::removeLater(Id id) { deferred.edits.push_back({Deferred::Kind::Remove, id, {}, {}, {}, {}}); }

void Surface::applyDeferred() {
  TraceGuard _trace;
  for (Deferred::Edit& edit : deferred.edits) {
    switch (edit.kind) {
      case Deferred::Kind::Create: {
        Entity e = create(edit.id, *edit.spec);
        if (edit.init) edit.init(e);
        e.index();
        break;
      }
      case Deferred::Kind::Move:
        if (Entity e = find(edit.id)) e.move(edit.pos, edit.dir);
        break;
      case Deferred::Kind::Remove:
        if (Entity e = find(edit.id)) e.remove();
        break;
    }
  }
  deferred.edits.clear();
  deferred.reserved.clear();
}
