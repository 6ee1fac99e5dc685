// The waiting screens: a new world made, or a save loaded, on a background
// thread behind the title and a progress bar.
#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "content/game.h"
#include "foundation/print.h"
#include "foundation/trace.h"
#include "persistence/save-load.h"
#include "shell/screens.h"
#include "shell/starfield.h"
#include "shell/ui.h"

namespace fs = std::filesystem;

namespace {

// Runs the long work of making or loading a world on a background thread while the screen keeps
// drawing. Each screen starts its thread in the constructor; the thread leaves its result in error
// and failed and sets done last. render looks at done on each call, then either moves on to play
// or shows the failure with a way back. Both leave and the destructor join the thread, so it does
// not outlive the screen whose members it uses.
float fraction(const StageProgress& p) {
  // A total of at least 10 avoids dividing by zero while the total is still 0, and keeps a short
  // job from filling the bar: 3 of 5 stages show as 0.3.
  uint64_t total = std::max<uint64_t>(p.total.load(), 10);
  return std::clamp(float(double(p.stage.load()) / double(total)), 0.0f, 1.0f);
}

void printLog(const std::vector<std::string>& log) {
  for (const std::string& line : log) ImGui::Print(line);
}

// The log, what went wrong and a way back to the start: the general line,
// then the first problem found, wrapped within the screen.
void failure(const std::vector<std::string>& log, const std::string& error, const char* reason) {
  float pad = ImGui::WindowPadding();
  ImGui::Indent(pad);
  printLog(log);
  ImGui::Print(reason);
  if (!error.empty()) {
    ImGui::PushTextWrapPos(ImGui::ScreenSize().x - pad);
    ImGui::TextUnformatted(error.c_str(), error.c_str() + error.size());
    ImGui::PopTextWrapPos();
  }
  if (ImGui::Button("Restart?")) flowTo(Flow::Starting);
  ImGui::Unindent(pad);
}

void join(std::thread& thread) {
  // A thread that has been joined is no longer joinable, so when leave has run, the destructor's
  // call does nothing.
  if (thread.joinable()) thread.join();
}

}  // namespace

void waitingPanel(float fraction) {
  const char* title = "tallowfern";
  float w = ImGui::CalcTextSize(title).x * 1.5f;
  float row = ImGui::GetFrameHeight();
  float pad = ImGui::WindowPadding();
  float h = 2 * row + 3 * pad;
  ImVec2 tl = (ImGui::ScreenSize() - ImVec2(w, h)) * 0.5f;
  ImGui::DrawRectFilled(tl - ImVec2(pad, pad), tl + ImVec2(w, h) + ImVec2(pad, pad), ImGui::ImColorLinear(0x11111199));
  // The grid moves the cursor, so it is put back for whatever the caller draws next.
  ImGui::PushCursor();
  ImGui::SetCursorPos(tl);
  ImGui::BeginGrid(1, 2, ImVec2(w, h), pad);
  ImGui::BeginBox(0, 0);
  ImGui::DrawTextCenteredOn(ImGui::GetContentRegionAvail() * 0.5f, ImGui::ImColorLinear(0xFFFFFFFF), title);
  ImGui::EndBox();
  ImGui::BeginBox(0, 1);
  ImGui::Progress(fraction, ImGui::ImColorLinear(0x009900FF), row);
  ImGui::EndBox();
  ImGui::EndGrid();
  ImGui::PopCursor();
}

Creating::Creating() {
  thread = std::thread([this] {
    try {
      game->create();
    } catch (const std::exception& e) {
      // An exception that left the thread function would end the program, so it is turned into a
      // message for render.
      error = sentence(e.what());
      failed = true;
    }
    done = true;
  });
}

Creating::~Creating() { join(thread); }
void Creating::leave() { join(thread); }

void Creating::render() {
  TraceGuard _trace;
  starfield.render();
  if (done && failed) {
    failure(log, error, "The new world could not be made.");
  } else {
    if (done) flowTo(Flow::Playing);
    float pad = ImGui::WindowPadding();
    ImGui::Indent(pad);
    printLog(log);
    ImGui::Unindent(pad);
  }
  waitingPanel(fraction(game->creating));
}

// Taking importing and leaving an empty one in its place makes an import run once; without a new
// one, a later Loading reads the game's own save.
Loading::Loading() : imported(std::exchange(importing, PendingImport())) {
  log.push_back("Loading save file: " + (imported.aside.empty() ? game->path() : imported.picked).string());
  thread = std::thread([this] { body(); });
}

Loading::~Loading() { join(thread); }
void Loading::leave() { join(thread); }

void Loading::body() {
  bool ok = false;
  try {
    const fs::path& aside = imported.aside;
    if (aside.empty()) {
      error = loadSave(*game, game->path(), game->oldPath());
      ok = error.empty();
    } else {
      bool packed = aside.extension() == ".gz";
      // The file's kind decides which of the two path arguments it takes; the other stays empty.
      error = packed ? loadSave(*game, aside, fs::path()) : loadSave(*game, fs::path(), aside);
      ok = error.empty();
      std::error_code ec;
      if (ok) {
        // Only a save that loaded replaces the one there was.
        fs::path target = packed ? game->path() : game->oldPath();
        fs::path other = packed ? game->oldPath() : game->path();
        // The order matters: the import takes its place first, and the other save is removed only
        // if that worked, so a failed move does not cost the player that save.
        fs::rename(aside, target, ec);
        if (ec) print() << "import: cannot move" << aside << "to" << target << ":" << ec.message();
        else fs::remove(other, ec);
      } else {
        fs::remove(aside, ec);
        print() << "import:" << imported.picked << "did not load";
      }
    }
  } catch (const std::exception& e) {
    error = sentence(e.what());
    ok = false;
  }
  failed = !ok;
  done = true;
}

void Loading::render() {
  TraceGuard _trace;
  starfield.render();
  // The thread writes failed before done: only a finished load can fail.
  if (done && failed) failure(log, error, loadFailedText);
  else if (done) flowTo(Flow::Playing);
  waitingPanel(fraction(game->loading));
}
