// The main menu: new game, continue, change log, import, export and exit,
// with the import that replaces the save only once the import has loaded.
#include <fstream>
#include <system_error>

#include "content/game.h"
#include "foundation/trace.h"
#include "persistence/files.h"
#include "persistence/save-json.h"
#include "shell/app.h"
#include "shell/file-picker.h"
#include "shell/folders.h"
#include "shell/music.h"
#include "shell/screens.h"
#include "shell/starfield.h"
#include "shell/ui.h"

namespace fs = std::filesystem;

// Draws the menu afresh each frame and turns its buttons into flow changes, downloads or the end
// of the run. An import goes from the picker's callback to importSave, which writes a copy,
// records it in importing and requests the loading screen. A refusal that has a message leaves it
// in error, which render draws under the panel until a later import clears or replaces it.
PendingImport importing;

namespace {

// Does not follow links, so a dangling link still counts as present. A path that cannot be
// examined counts as absent, and nothing is thrown.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

void tip(const char* text) {
  if (ImGui::BeginTip(ImGui::Hovering(), ImVec2(ImGui::ScreenSize().x / 10, 0))) {
    ImGui::TextWrapped("%s", text);
    ImGui::End();
  }
}

// The compressed save wins when both files exist; the old name is offered only without it. With
// neither file, nothing is downloaded.
void exportSave() {
  if (present(game->path())) fileDownload("tallowfern.json.gz", "application/gzip", slurp(game->path()));
  else if (present(game->oldPath())) fileDownload("tallowfern.json", "application/json", slurp(game->oldPath()));
}

}  // namespace

bool saveExists() { return present(game->path()) || present(game->oldPath()); }

// Only the last extension counts: "save.json.gz" gives ".gz". Another extension returns before
// error is touched, so an earlier message stays on screen.
bool importSave(const fs::path& picked, const std::string& bytes, std::string& error) {
  std::string ext = picked.extension().string();
  if (ext != ".json" && ext != ".gz") return false;
  // No bytes can mean an empty file or a failed read, hence the wording of the message.
  if (bytes.empty()) {
    error = "Nothing imported: " + picked.string() + " is empty or could not be read.";
    return false;
  }
  // Beside the save, under a name of its own: the save stays as it is
  // until the import has loaded.
  fs::path aside = fs::path(mounted()) / (ext == ".gz" ? "import.json.gz" : "import.json");
  // Truncation matters when a longer copy is left from an earlier import: its tail would otherwise
  // follow the new bytes.
  std::ofstream out(aside, std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closed before the stream is tested, because buffered bytes may reach the disk only here; a
    // full disk then shows up as a failed stream below.
    out.close();
  }
  if (!out) {
    error = "Nothing imported: " + aside.string() + " could not be written.";
    // The error code keeps a failed removal of the partial copy from throwing; the import is
    // refused either way.
    std::error_code ec;
    fs::remove(aside, ec);
    return false;
  }
  error.clear();
  // Set before the flow change is requested, so that the loading screen finds the import.
  importing = {aside, picked};
  flowTo(Flow::Loading);
  return true;
}

void MainMenu::render() {
  TraceGuard _trace;
  starfield.render();
  musicFrame(game->config.music);
  // Asked once per frame, so that the row count and the optional boxes below agree even if a save
  // appears meanwhile.
  bool saved = saveExists();
  // Title, New, Change Log, Import, Exit and version make 6; Continue and Export make 8. This must
  // match the number of boxes opened below.
  int rows = saved ? 8 : 6;
  const char* title = "tallowfern";
  float pad = ImGui::WindowPadding();
  // One more gap than rows: 8 rows of 20 pixels with a pad of 8 give 160 + 72 = 232 pixels.
  ImVec2 size(ImGui::CalcTextSize(title).x * 1.5f, float(rows) * ImGui::GetFrameHeight() + float(rows + 1) * pad);
  ImVec2 tl = (ImGui::ScreenSize() - size) * 0.5f;
  ImGui::DrawRectFilled(tl - ImVec2(pad, pad), tl + size + ImVec2(pad, pad), ImGui::ImColorLinear(0x11111199));

  ImGui::PushCursor();
  ImGui::SetCursorPos(tl);
  ImGui::BeginGrid(1, rows, size, pad);
  int row = 0;
  ImGui::BeginBox(0, row++);
  ImGui::DrawTextCenteredOn(ImGui::GetContentRegionAvail() * 0.5f, ImGui::ImColorLinear(0xFFFFFFFF), title);
  ImGui::EndBox();
  ImGui::BeginBox(0, row++);
  if (BoxButtonUI("New")) flowTo(Flow::Creating);
  ImGui::EndBox();
  if (saved) {
    ImGui::BeginBox(0, row++);
    if (BoxButtonUI("Continue")) flowTo(Flow::Loading);
    ImGui::EndBox();
  }
  ImGui::BeginBox(0, row++);
  if (BoxButtonUI("Change Log")) changeLog = true;
  ImGui::EndBox();
  ImGui::BeginBox(0, row++);
  // A file longer than any save is refused by the picker, unread.
  if (BoxButtonUI("Import"))
    fileUpload(".json,.gz", [this](const std::string& name, const std::string&, const std::string& bytes) {
      // The picker hands over the name of a file in its current folder.
      importSave(FileWindow::path / name, bytes, error);
    }, saveTextCap);
  tip("Import a previous save file.\n\nAlpha game! While old save files should work, there is no guarantee.");
  ImGui::EndBox();
  if (saved) {
    ImGui::BeginBox(0, row++);
    if (BoxButtonUI("Export")) exportSave();
    tip("Export the current save file.");
    ImGui::EndBox();
  }
  ImGui::BeginBox(0, row++);
  if (BoxButtonUI("Exit")) run = false;
  ImGui::EndBox();
  ImGui::BeginBox(0, row++);
  ImGui::DrawTextCenteredOn(ImGui::GetContentRegionAvail() * 0.5f, ImGui::ImColorLinear(0x666666FF), "A250527");
  ImGui::EndBox();
  ImGui::EndGrid();
  ImGui::PopCursor();

  if (!error.empty()) {
    ImVec2 text = ImGui::CalcTextSize(error.c_str());
    // The text is centred on its point, so half its height is added; its top then lies one pad
    // below the panel's background.
    ImGui::DrawTextCenteredOn(ImVec2(ImGui::ScreenSize().x * 0.5f, tl.y + size.y + 2 * pad + text.y * 0.5f),
                              ImGui::ImColorLinear(0xFF6666FF), error);
  }
}

void MainMenu::overlay() {
  TraceGuard _trace;
  if (!changeLog) return;
  ImVec2 display = ImGui::ScreenSize();
  WindowCentered(ImVec2(display.x / 4, display.y / 2));
  // The window's close button clears changeLog through the pointer, and the next frame returns
  // early.
  if (ImGui::Begin("Change Log", &changeLog, ImGuiWindowFlags_NoCollapse)) {
    std::string text = slurp(fs::path(installed()) / "changelog.txt");
    ImGui::TextWrapped("%s", text.c_str());
  }
  // Called whatever Begin returned, as ImGui requires; a collapsed or hidden window needs its End
  // too.
  ImGui::End();
}
