// scale(): fonts and style rebuilt for the window's height.
#include <backends/imgui_impl_opengl3.h>

#include "shell/app.h"
#include "shell/fonts.h"
#include "shell/frame.h"

void scale() {
  int w = 0, h = 0;
  SDL_GetWindowSize(sdlWindow, &w, &h);
  buildFonts(float(h));
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  ImGui::GetStyle() = scaledStyle(styleDefault, float(h));
  _fps.reset(std::chrono::steady_clock::now());
}
