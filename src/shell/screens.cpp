// Placeholder screens until the starting screen, the main menu, the creating
// and loading screens and the playing screen land: each shows what it is.
#include <deque>
#include <functional>
#include <stdexcept>

#include "content/game.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "shell/app.h"
#include "shell/flow.h"
#include "shell/fonts.h"
#include "shell/music.h"
#include "shell/ui.h"
#include "windows/windows.h"

namespace {

void title(const char* line) {
  using namespace ImGui;
  ImVec2 size = ScreenSize();
  PushFont(bold ? bold : GetFont());
  DrawTextCenteredOn(ImVec2(size.x / 2, size.y / 3), ImColorLinear(0xE8E0C8FF), "tallowfern");
  PopFont();
  DrawTextCenteredOn(ImVec2(size.x / 2, size.y / 3 + GetFontSize() * 1.5f), ImColorLinear(0x666666FF), line);
}

// Placeholder: builds the game and runs the music job, one job a frame.
struct Starting : Screen {
  std::deque<std::function<void()>> jobs;
  size_t done = 0;
  size_t total = 0;

  Starting() {
    TraceGuard _trace;
    print() << "tallowfern" << "A250527";
    jobs.push_back(initMusic);
    if (game) game->crew.join();
    game = std::make_unique<Game>();
    game->init();
    windowsReset();
    total = jobs.size();
  }

  void render() override {
    title("A250527");
    ImVec2 size = ImGui::ScreenSize();
    ImGui::SetCursorPos(ImVec2(size.x / 3, size.y / 2));
    ImGui::BeginGrid(1, 1, ImVec2(size.x / 3, ImGui::GetFontSize()), 0);
    ImGui::BeginBox(0, 0);
    ImGui::Progress(total ? float(done) / float(total) : 1.0f, ImGui::ImColorLinear(0x4488CCFF),
                    ImGui::GetFontSize());
    ImGui::EndBox();
    ImGui::EndGrid();
    if (jobs.empty()) {
      flowTo(Flow::MainMenu);
      return;
    }
    jobs.front()();
    jobs.pop_front();
    done++;
  }
};

// Placeholder: the product, the version and a way out.
struct Menu : Screen {
  const char* name;
  explicit Menu(const char* n) : name(n) {}

  void render() override {
    musicFrame(true);
    title(name);
    ImVec2 size = ImGui::ScreenSize();
    float f = ImGui::GetFontSize();
    ImGui::SetCursorPos(ImVec2(size.x / 2 - 6 * f, size.y / 2));
    ImGui::BeginGrid(3, 1, ImVec2(12 * f, 2 * f), f / 2);
    ImGui::BeginBox(0, 0);
    if (BoxButtonUI("Menu")) flowTo(Flow::MainMenu);
    ImGui::EndBox();
    ImGui::BeginBox(1, 0);
    if (BoxButtonUI("Play")) flowTo(Flow::Playing);
    ImGui::EndBox();
    ImGui::BeginBox(2, 0);
    if (BoxButtonUI("Exit")) run = false;
    ImGui::EndBox();
    ImGui::EndGrid();
  }
};

// Placeholder: a new moon made on the main thread, one tick a frame while
// the speed is above 0, the world view, and the game windows over it.
struct Playing : Screen {
  Playing() {
    if (game->surface.pools.chunks.empty()) game->create();
  }
  void render() override {
    musicFrame(game->config.music);
    game->surface.render();
    windowsToggleKeys(false);
  }
  void overlay() override { windowsOverlay(false); }
  void interim() override {
    if (game->speed > 0) game->update();
  }
};

}  // namespace

std::unique_ptr<Screen> makeScreen(Flow flow) {
  switch (flow) {
    case Flow::Starting: return std::make_unique<Starting>();
    case Flow::MainMenu: return std::make_unique<Menu>("A250527");
    case Flow::Creating: return std::make_unique<Menu>("Creating");
    case Flow::Loading: return std::make_unique<Menu>("Loading");
    case Flow::Playing: return std::make_unique<Playing>();
  }
  throw std::runtime_error(stackTrace());
}
