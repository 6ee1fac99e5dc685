// The tallowfern executable: SDL's entry point into the program's spine.
#include <SDL2/SDL_main.h>

#include <cstdlib>

#include "content/game.h"
#include "shell/app.h"
#include "shell/die.h"
#include "shell/playing.h"
#include "windows/windows.h"

namespace {

// Exit-time destruction runs after this: a die from a destructor must not
// run exit again, and the game's threads stop before its world is freed.
void atExit() {
  markExiting();
  if (game) game->crew.join();
}
}  // namespace

// SIGTERM and SIGINT end the program like the window's close button: SDL
// turns them into a quit event for the frame loop.
int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::atexit(atExit);
  windowHooks.modalOpen = [] { return windows.modal(); };
  windowHooks.keys = [] { windowsToggleKeys(false); };
  windowHooks.overlay = windowsOverlay;
  return appMain();
}
