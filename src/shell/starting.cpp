// The starting screen: a new game, its start-up jobs and the progress panel.
#include <algorithm>

#include <SDL2/SDL_video.h>

#include "content/game.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "persistence/calibration-file.h"
#include "scripting/script-tick.h"
#include "shell/app.h"
#include "shell/icons.h"
#include "shell/images.h"
#include "shell/music.h"
#include "shell/screens.h"
#include "shell/starfield.h"
#include "shell/ui.h"
#include "view/theme.h"
#include "windows/windows.h"

void replaceGame() {
  std::unique_ptr<Game> old = std::move(game);
  game = std::make_unique<Game>();
  // Pictures belong to the game they were loaded for.
  releaseImages();
  // A new game starts with its windows closed and nothing read from the old one.
  windowsReset();
  if (old) {
    // Its jobs must not outlive its world.
    old->crew.join();
    releaseGameTextures(*old);
    old.reset();
  }
}

Starting::Starting() {
  TraceGuard _trace;
  print() << "tallowfern" << "A250527";
  job(initMusic);
  replaceGame();
  game->init();
  Game* g = game.get();
  job([g] {
    g->loadConfig();
    scriptRememberDearestBudget(readCalibration());
  });
  job([] { theme.load(); });
  for (const Item& item : g->items.vals())
    if (!item.icon.empty()) job([name = item.icon] { loadIcon(name); });
  for (const char* name : interfaceIcons) job([name] { loadIcon(name); });
}

void Starting::job(std::function<void()> f) {
  jobs.push_back([this, f = std::move(f)] {
    f();
    done++;
  });
  total++;
}

void Starting::render() {
  TraceGuard _trace;
  if (firstRender) {
    int w = 0, h = 0;
    if (sdlWindow) SDL_GetWindowSize(sdlWindow, &w, &h);
    starfield.place(w, h);
    firstRender = false;
  }
  starfield.render();
  if (jobs.empty()) {
    flowTo(Flow::MainMenu);
  } else {
    // Moved out first: a job may not find itself freed while it runs.
    std::function<void()> next = std::move(jobs.front());
    jobs.pop_front();
    next();
  }
  waitingPanel(std::clamp(float(done) / float(std::max<size_t>(total, 10)), 0.0f, 1.0f));
}
