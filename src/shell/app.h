#pragma once
// The process-wide state of the application's spine: the window, its OpenGL
// context, the run flag and the unscaled GUI style.

#include <SDL2/SDL.h>

#include "shell/imgui-compat.h"

extern bool run;                // the frame loop runs while set
extern SDL_Window* sdlWindow;   // the one window
extern SDL_GLContext glContext; // current on sdlWindow from start-up on
extern ImGuiStyle styleDefault; // the dark style right after start-up, unscaled

// The whole life of the program: start-up, the frame loop, shutdown.
int appMain();
// The first shutdown step: the screen, the pickers and the game's pictures,
// then the game (its crew joined first).
void stop();
