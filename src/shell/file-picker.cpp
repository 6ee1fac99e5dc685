// The file picker: the shared folder state, scan and sort, the location bar,
// the listing, and the upload and download pickers.
#include "shell/file-picker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "shell/folders.h"
#include "shell/imgui-compat.h"
#include "shell/ui.h"

namespace fs = std::filesystem;

// Static, so the upload and download pickers share one folder, listing, sort order and set of
// filters: a folder chosen in one is where the other opens next.
fs::path FileWindow::path;
std::vector<FileWindow::Entry> FileWindow::entries;
// The column sorted by, numbered as in listing(): 0 name, 1 size, 2 time. With ascending false the
// start is newest first.
int FileWindow::order = 2;
bool FileWindow::ascending = false;
bool FileWindow::hidden = false;
bool FileWindow::allTypes = false;

// Defined below the statics on purpose: objects in one source file are initialised in order, and
// the FileWindow constructor reads and sets path.
Uploading uploading;
Downloading downloading;

namespace {

// The player's home folder, else the per-user data folder.
fs::path home() {
  const char* env = std::getenv("HOME");
  // A HOME that is set but empty counts as unset.
  fs::path start = env && *env ? fs::path(env) : fs::path(mounted());
  std::error_code ec;
  // Made absolute first, since weakly_canonical can leave a relative path relative when nothing of
  // it exists. Each failing step falls back to the result of the one before.
  fs::path absolute = fs::absolute(start, ec);
  if (ec) return start;
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  return ec ? absolute : canonical;
}

// A folder made canonical where possible, as it was otherwise.
fs::path normal(const fs::path& p) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(p, ec);
  return ec ? p : canonical;
}

// Reads everything about an entry once, for the sort and the rows. No query throws: where the size
// or time cannot be read, the field keeps its default and the entry is still listed.
FileWindow::Entry readEntry(const fs::directory_entry& de) {
  FileWindow::Entry e;
  e.path = de.path();
  std::error_code ec;
  e.folder = de.is_directory(ec);
  e.file = de.is_regular_file(ec);
  if (e.file) {
    uint64_t size = de.file_size(ec);
    if (!ec) e.size = size;
  }
  auto time = de.last_write_time(ec);
  if (!ec) e.time = time;
  return e;
}

// Cuts a name to 99 bytes and always ends it with a zero. The name goes through "%s" because it
// may itself contain percent signs.
void copyName(char (&edit)[100], const std::string& name) { std::snprintf(edit, sizeof edit, "%s", name.c_str()); }

}  // namespace

FileWindow::FileWindow() {
  if (path.empty()) path = home();
}

// Lists a folder without filtering; visible() does that when the rows are drawn. A folder that
// cannot be opened gives an empty list.
std::vector<FileWindow::Entry> scanFolder(const fs::path& folder, int order, bool ascending) {
  std::vector<FileWindow::Entry> list;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // A vanished folder, or an entry that goes while listing, ends the list quietly.
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) list.push_back(readEntry(*it));
  // The values were read once above, so the order stays consistent while files change.
  std::sort(list.begin(), list.end(), [order, ascending](const FileWindow::Entry& a, const FileWindow::Entry& b) {
    // Descending order swaps the operands rather than negating the result: a negated < would call
    // equal entries less than each other, which std::sort does not allow.
    const FileWindow::Entry& x = ascending ? a : b;
    const FileWindow::Entry& y = ascending ? b : a;
    if (order == 2) return x.time < y.time;
    if (order == 1) return x.size < y.size;
    // Any order other than 1 or 2 sorts by path, which within one folder means by name, byte by
    // byte.
    return x.path.string() < y.path.string();
  });
  return list;
}

namespace {

// The binary units of sizes and limits, largest first, by their power of two.
constexpr std::pair<const char*, int> binaryUnits[] = {{"GiB", 30}, {"MiB", 20}, {"KiB", 10}};

std::string bytesText(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

std::string sizeText(uint64_t n) {
  // Rounded up, so that a file listed at a limit or under it is taken and
  // one listed over it refused.
  for (size_t i = 0; i < std::size(binaryUnits); i++) {
    auto [name, shift] = binaryUnits[i];
    uint64_t unit = uint64_t(1) << shift;
    if (n < unit) continue;
    // Shifts out the whole units and adds one for any remainder: 1537 bytes is 1 KiB and 513 over,
    // so it shows as 2 KiB, while 1024 is exactly 1 KiB.
    uint64_t count = (n >> shift) + ((n & (unit - 1)) != 0);
    // 1023.5 KiB rounds to 1024 KiB, which is 1 MiB.
    if (count == 1024 && i > 0) return std::string("1 ") + binaryUnits[i - 1].first;
    return std::to_string(count) + " " + name;
  }
  return bytesText(n);
}

// Exact where sizeText rounds: 1536 is no whole number of KiB, so it reads "1536 bytes", and
// 1048576 reads "1 MiB".
std::string limitText(uint64_t n) {
  // The largest binary unit that counts it whole.
  for (auto [name, shift] : binaryUnits) {
    uint64_t unit = uint64_t(1) << shift;
    if (n >= unit && n % unit == 0) return std::to_string(n >> shift) + " " + name;
  }
  return bytesText(n);
}

std::string timeText(fs::file_time_type time) {
  // The earliest possible time stands for an unknown one and shows as blank.
  if (time == fs::file_time_type::min()) return "";
  auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time));
  std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm tm{};
  // The time is given in UTC, in the form 2001-02-03 04:05.
  if (!gmtime_r(&t, &tm)) return "";
  char text[64];
  size_t n = std::strftime(text, sizeof text, "%F %R", &tm);
  return std::string(text, n);
}

// Only records the choice; the rows change when location() next scans the folder. Each click turns
// the direction round, whichever column it falls on.
void sortBy(int column) {
  FileWindow::ascending = !FileWindow::ascending;
  FileWindow::order = column;
}

bool FileWindow::visible(const Entry& entry) const {
  std::string name = entry.path.filename().string();
  // Comes before the folder test below, so dot folders are hidden along with dot files.
  if (!hidden && name.starts_with(".")) return false;
  // Folders pass whatever the extensions, or the player could not walk through them to a matching
  // file.
  if (allTypes || exts.empty() || entry.folder) return true;
  std::string ext = entry.path.extension().string();
  // The extension includes its dot and must match an entry of exts exactly.
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

// Draws the path as a row of buttons, one for each parent folder, then scans the folder. It has to
// run before listing() in a frame, which draws the entries it leaves.
void FileWindow::location() {
  if (ImGui::SmallButton("/")) path = normal(path.root_path());
  fs::path prefix = path.root_path();
  int i = 0;
  // relative_path() returns a new path that lives as long as the loop, so a click may assign path
  // without disturbing the walk.
  for (const fs::path& segment : path.relative_path()) {
    if (segment.empty()) continue;
    prefix /= segment;
    ImGui::SameLine();
    if (prefix == path) {
      ImGui::TextUnformatted(segment.c_str());
    } else {
      // The position serves as ID, since two folders along a path can have the same name, as in
      // /a/b/a, and ImGui would take their buttons for one.
      ImGui::PushID(i);
      if (ImGui::SmallButton(segment.c_str())) path = normal(prefix);
      ImGui::PopID();
    }
    i++;
  }
  // Scanned on every frame the picker is drawn, after the buttons, so a click here shows its
  // folder in the same frame and changes on disk or in the sort order appear by themselves.
  entries = scanFolder(path, order, ascending);
}

void FileWindow::listing() {
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
  if (!ImGui::BeginTable("##listing", 3, flags)) return;
  ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 0.7f);
  ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthStretch, 0.15f);
  ImGui::TableSetupColumn("Modified", ImGuiTableColumnFlags_WidthStretch, 0.15f);
  ImGui::TableNextRow();
  const char* headers[] = {"Name", "Size", "Modified"};
  for (int c = 0; c < 3; c++) {
    ImGui::TableSetColumnIndex(c);
    if (ImGui::Button(headers[c], ImVec2(-FLT_MIN, 0))) sortBy(c);
  }
  float frame = ImGui::GetFrameHeight();
  // A click acts at once, but this frame's rows come from the list as it was.
  std::vector<Entry> shown = entries;
  int i = 0;
  for (const Entry& e : shown) {
    if (!visible(e)) continue;
    // Numbers the rows shown, not the entries, to keep the IDs of their widgets apart.
    ImGui::PushID(i++);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    std::string name = e.path.filename().string();
    if (e.folder) {
      ImGui::TextUnformatted("\u25B6");
      ImGui::SameLine(frame);
      // Takes effect at the next location(); the remaining rows still belong to the old folder.
      if (ImGui::Selectable(name.c_str(), false, ImGuiSelectableFlags_SpanAllColumns)) path = normal(e.path);
    } else if (e.file) {
      ImGui::TextUnformatted("\u25CB");
      ImGui::SameLine(frame);
      if (ImGui::Selectable(name.c_str(), false, ImGuiSelectableFlags_SpanAllColumns)) pick(e.path);
    }
    ImGui::TableSetColumnIndex(1);
    if (e.file && e.size != UINT64_MAX) ImGui::TextUnformatted(sizeText(e.size).c_str());
    ImGui::TableSetColumnIndex(2);
    ImGui::TextUnformatted(timeText(e.time).c_str());
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void FileWindow::options(const std::string& error) {
  ImGui::Separator();
  ImGui::Checkbox("Show hidden files", &hidden);
  ImGui::Checkbox("Show all file types", &allTypes);
  // Passed through "%s" because the message can hold a file name with percent signs in it.
  if (!error.empty()) ImGui::TextColored(ImGui::errorTextColor, "%s", error.c_str());
}

// Ends in one of three ways: the contents go to cb, the name and size go to refused, or, without a
// refused callback, the picker stays open showing the error.
void Uploading::pick(fs::path file) {
  std::string name = file.filename().string();
  auto tooLarge = [&](uint64_t known) {
    if (!refused) {
      error = name + " is too large: at most " + limitText(most) + " can be read.";
      return;
    }
    error.clear();
    active = false;
    // A copy, because the callback may call fileUpload, which replaces refused while it runs.
    auto callback = refused;
    callback(name, known);
  };
  std::error_code ec;
  uint64_t size = fs::file_size(file, ec);
  // A failed file_size returns the largest value there is, so the size counts only when ec is
  // clear. A file of exactly most bytes is accepted.
  if (!ec && size > most) return tooLarge(size);
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  if (in && !ec) bytes.reserve(size_t(size));
  // In steps, so that a file grown since it was measured stops just past the limit.
  char step[1 << 16];
  while (in) {
    in.read(step, sizeof step);
    bytes.append(step, size_t(in.gcount()));
    if (bytes.size() > most) return tooLarge(bytes.size());
  }
  // The last short read sets the fail bit along with eof, so eof tells a finished file from a
  // failed one. After a failure the callback gets empty contents, not a part of the file.
  if (!in && !in.eof()) bytes.clear();
  error.clear();
  active = false;
  // The callback may open the picker again and replace cb while it runs.
  auto callback = cb;
  if (callback) callback(name, "application/octet-stream", bytes);
}

// Clicking a listed file only takes over its name; nothing is written until the button in
// nameRow() is pressed.
void Downloading::pick(fs::path file) { copyName(edit, file.filename().string()); }

bool Downloading::save() {
  fs::path target = path / edit;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(buffer.data(), std::streamsize(buffer.size()));
    // Closed before the check below, since an error such as a full disk may show only when the
    // buffered bytes are flushed.
    out.close();
  }
  if (!out) {
    // The picker stays active, so the player can choose another name or folder; buffer is still
    // there for the next try.
    error = "Could not write " + target.string();
    return false;
  }
  error.clear();
  active = false;
  return true;
}

void Downloading::nameRow() {
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
  if (ImGui::BeginTable("##input", 2, flags)) {
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 0.85f);
    ImGui::TableSetupColumn("Save", ImGuiTableColumnFlags_WidthStretch, 0.15f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##filename", edit, sizeof edit);
    ImGui::TableSetColumnIndex(1);
    bool empty = edit[0] == 0;
    ImGui::BeginDisabled(empty);
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::ImColorLinear(0x009900FF));
    // An empty name skips the lookup: path / "" names the folder itself, which exists, and the
    // button would read Overwrite.
    if (empty) {
      ImGui::Button("Save", ImVec2(-FLT_MIN, 0));
    } else {
      std::error_code ec;
      // symlink_status does not follow links, so a link whose target is gone still counts as
      // existing. A lookup that fails counts as not existing.
      bool exists = fs::symlink_status(path / edit, ec).type() != fs::file_type::not_found && !ec;
      if (ImGui::Button(exists ? "Overwrite" : "Save", ImVec2(-FLT_MIN, 0))) save();
    }
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
    ImGui::EndTable();
  }
  float gap = ImGui::GetStyle().ItemSpacing.y;
  ImGui::SpacingV(gap);
  ImGui::Separator();
  ImGui::SpacingV(gap);
}

void fileUpload(const std::string& exts,
                std::function<void(const std::string&, const std::string&, const std::string&)> cb, uint64_t most,
                std::function<void(const std::string&, uint64_t)> refused) {
  uploading.exts.clear();
  size_t from = 0;
  // Splits at the commas: ".png,.jpg" gives ".png" and ".jpg". The break at the last piece ends
  // the loop; an empty string skips it, and an empty list lets every file type through.
  while (!exts.empty()) {
    size_t comma = exts.find(',', from);
    uploading.exts.push_back(exts.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  uploading.active = true;
  uploading.cb = std::move(cb);
  uploading.most = most;
  uploading.refused = std::move(refused);
  uploading.error.clear();
}

void fileDownload(const std::string& filename, const std::string& mime, const std::string& buffer) {
  downloading.active = true;
  downloading.filename = filename;
  downloading.mime = mime;
  // A copy is kept, as the player may save many frames after this call.
  downloading.buffer = buffer;
  downloading.error.clear();
  copyName(downloading.edit, filename);
}

bool pickersOpen() { return uploading.active || downloading.active; }

// Neither callback is called. stop() runs this before the game goes, so whatever the upload
// callbacks captured is released while the game still exists.
void closePickers() {
  uploading.active = false;
  uploading.cb = nullptr;
  uploading.refused = nullptr;
  downloading.active = false;
  downloading.buffer.clear();
}

namespace {

template <typename Picker, typename Row>
void pickerWindow(const char* title, Picker& picker, const std::string& error, Row row) {
  if (!picker.active) return;
  ImVec2 display = ImGui::ScreenSize();
  // Set on every frame, so the window keeps half the screen's size, centred, and follows a change
  // of resolution.
  ImGui::SetNextWindowSize(display * 0.5f, ImGuiCond_Always);
  ImGui::SetNextWindowPos(display * 0.25f, ImGuiCond_Always);
  // The window's close button clears active through this pointer, which drops the picker from the
  // next frame on without calling back.
  if (ImGui::Begin(title, &picker.active, ImGuiWindowFlags_NoCollapse)) {
    picker.location();
    row();
    picker.listing();
    picker.options(error);
  }
  // ImGui wants End after every Begin, even one that returned false.
  ImGui::End();
}

}  // namespace

void drawPickers() {
  pickerWindow("Upload", uploading, uploading.error, [] {});
  // The name row goes between the location and the listing, so a name picked from the listing
  // appears in it on the next frame.
  pickerWindow("Download", downloading, downloading.error, [] { downloading.nameRow(); });
}
