// The program's spine: start-up, the frame loop and shutdown.
#include "shell/app.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>

#include <SDL2/SDL_mixer.h>

#include "content/game.h"
#include "shell/die.h"
#include "shell/flow.h"
#include "shell/fonts.h"
#include "shell/file-picker.h"
#include "shell/frame.h"
#include "shell/images.h"
#include "shell/music.h"

bool run = true;
SDL_Window* sdlWindow = nullptr;
SDL_GLContext glContext = nullptr;
ImGuiStyle styleDefault;

namespace {

// Adaptive vertical sync when the driver has it, else plain, else none.
void swapInterval() {
  for (int interval : {-1, 1, 0})
    if (SDL_GL_SetSwapInterval(interval) == 0) return;
}

// The game's worker threads may still run a tick over its world: stop them
// before the world goes.
void endGame() {
  if (!game) return;
  game->crew.join();
  releaseGameTextures(*game);
  game.reset();
}

}  // namespace

void stop() {
  // A screen's destructor waits for the work it handed out (the tick job).
  screen.reset();
  closePickers();
  // Textures go while the GL context is still there.
  releaseImages();
  endGame();
}

int appMain() {
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0) {
    std::printf("Error: %s\n", SDL_GetError());
    return -1;
  }
  SDL_SetHint("SDL_RENDER_BATCHING", "1");
  SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "1");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

  // The desktop's size rather than 0 x 0: without a window manager (Xvfb)
  // nothing else makes the window cover the screen.
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop.w = desktop.h = 0;
  sdlWindow = SDL_CreateWindow("tallowfern", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desktop.w, desktop.h,
                               SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdlWindow) die(SDL_GetError());
  glContext = SDL_GL_CreateContext(sdlWindow);
  if (!glContext) die(SDL_GetError());
  if (SDL_GL_MakeCurrent(sdlWindow, glContext) != 0) die(SDL_GetError());

  ImGui::CreateContext();
  // No settings file: window positions are not remembered between runs.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsDark();
  styleDefault = ImGui::GetStyle();

  ImGui_ImplSDL2_InitForOpenGL(sdlWindow, glContext);
  // Without the loaded GL functions nothing could be drawn.
  if (!ImGui_ImplOpenGL3_Init("#version 130")) die("OpenGL loader failed");
  swapInterval();

  int w = 0, h = 0;
  SDL_GetWindowSize(sdlWindow, &w, &h);
  glViewport(0, 0, w, h);
  glClearDepth(1.0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glEnable(0x809D);  // GL_MULTISAMPLE

  scale();

  if (Mix_OpenAudio(48000, AUDIO_S16LSB, 2, 4096) != 0) {
    std::printf("Error: %s\n", SDL_GetError());
    return -1;
  }
  initAudioHooks();

  start();
  while (run) draw();

  stop();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  freeAudio();
  Mix_CloseAudio();
  SDL_DestroyWindow(sdlWindow);
  SDL_Quit();
  return 0;
}
