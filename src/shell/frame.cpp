// The frame loop's one frame, draw, and the frame-rate meter.
#include "shell/frame.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <numeric>

#include "shell/app.h"
#include "shell/file-picker.h"
#include "shell/flow.h"
#include "shell/fonts.h"
#include "shell/keys.h"

// Runs one pass of the main loop: draw empties SDL's event queue, opens a GUI frame, lets the
// current screen and the pickers fill it, then renders and swaps. Events update the pointer and
// key state first, and that state is copied into the GUI's input just before ImGui::NewFrame. The
// swap ends the interval that the frame-rate meter records.
FrameRate _fps;
Pointer _pointer;

void FrameRate::reset(std::chrono::steady_clock::time_point now) {
  rate = 60;
  frames = 0;
  interval = 0;
  intervals.fill(0);
  since = now;
}

void FrameRate::presented(std::chrono::steady_clock::time_point now) {
  frames++;
  auto elapsed = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now - since).count());
  intervals[interval] = double(elapsed) / 1000000.0;
  interval = (interval + 1) % intervals.size();
  since = now;
  // Before the fifth frame some slots still hold the zeros from reset, so rate stays at 60. Five
  // frames of 0.02 s sum to 0.1, a mean of 0.02, which gives 50.
  if (frames > 4) rate = float(1.0 / (std::accumulate(intervals.begin(), intervals.end(), 0.0) / 5.0));
}

void seePointer(Pointer& pointer, const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      // Motion comes only while the pointer is over the window or captured.
      pointer.known = pointer.inside = true;
      pointer.pos = ImVec2(float(event.motion.x), float(event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
      pointer.known = pointer.inside = true;
      pointer.pos = ImVec2(float(event.button.x), float(event.button.y));
      pointer.buttons |= SDL_BUTTON(event.button.button);
      break;
    case SDL_MOUSEBUTTONUP:
      pointer.known = true;
      pointer.pos = ImVec2(float(event.button.x), float(event.button.y));
      pointer.buttons &= ~SDL_BUTTON(event.button.button);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_ENTER) {
        pointer.inside = true;
      } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        // A drag goes on outside the window: it still follows the pointer.
        pointer.inside = pointer.buttons != 0;
      }
      break;
    default:
      break;
  }
}

void placePointer(const Pointer& pointer, ImGuiIO& io) {
  if (!pointer.known) return;
  // -FLT_MAX is the GUI's mark for having no mouse, so nothing stays hovered after the pointer
  // leaves.
  io.MousePos = pointer.inside ? pointer.pos : ImVec2(-FLT_MAX, -FLT_MAX);
}

void draw() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    seePointer(_pointer, event);
    // Key and text events stop here, so the backend cannot set the key state a second time beside
    // feedKeys.
    if (seeKey(_keys, event)) continue;
    if (event.type == SDL_QUIT) {
      run = false;
    } else if (event.type == SDL_WINDOWEVENT) {
      // The GUI takes its display size from the backend each frame instead.
      if (event.window.event == SDL_WINDOWEVENT_RESIZED) scale();
    } else {
      ImGui_ImplSDL2_ProcessEvent(&event);
    }
  }

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // Must follow the backend, which writes its own MousePos, and precede ImGui::NewFrame, which
  // derives hovering and key durations from these values.
  placePointer(_pointer, ImGui::GetIO());
  feedKeys(_keys, ImGui::GetIO());
  ImGui::NewFrame();
  glClear(GL_COLOR_BUFFER_BIT);

  render();
  drawPickers();

  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(sdlWindow);
  _fps.presented(std::chrono::steady_clock::now());
}
