#pragma once
// The program's own file picker, drawn inside the game's window: the shared
// browsing state (current folder, listing, sort, options), and the upload
// and download pickers built on it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct FileWindow {
  // One entry of the current folder, as read by the last scan.
  struct Entry {
    std::filesystem::path path;
    bool folder = false;
    bool file = false;  // a regular file (a link is followed)
    uint64_t size = UINT64_MAX;  // UINT64_MAX when it cannot be read (folders)
    std::filesystem::file_time_type time = std::filesystem::file_time_type::min();
  };

  bool active = false;            // the window is open
  std::vector<std::string> exts;  // extensions shown, with their dot; empty: all

  // Shared by both pickers for the whole run.
  static std::filesystem::path path;   // the current folder
  static std::vector<Entry> entries;   // its entries, sorted
  static int order;                    // 0 name, 1 size, 2 modification time
  static bool ascending;
  static bool hidden;                  // show names starting with "."
  static bool allTypes;                // ignore exts

  FileWindow();
  virtual ~FileWindow() = default;
  // The player clicked a regular file.
  virtual void pick(std::filesystem::path file) = 0;

  // The location bar, then the scan of the current folder.
  void location();
  // The table of the visible entries.
  void listing();
  // The options below the listing; error text when not empty.
  void options(const std::string& error);

  // Whether an entry is listed with the current options.
  bool visible(const Entry& entry) const;
};

// Lists a folder (nothing when it cannot be listed) and sorts it.
std::vector<FileWindow::Entry> scanFolder(const std::filesystem::path& folder, int order, bool ascending);
// A size in bytes as the listing shows it, in the units of limitText and
// rounded up: 1023 bytes, 1 KiB, 2 KiB for 1025 bytes, 40 MiB ...
std::string sizeText(uint64_t bytes);
// A limit in bytes in the largest binary unit that counts it whole, as the
// README gives limits: 32 MiB, 64 KiB, 1000 bytes.
std::string limitText(uint64_t bytes);
// A time as date and minute in UTC: 2025-05-27 14:03.
std::string timeText(std::filesystem::file_time_type time);
// Sets order to the clicked column and reverses the direction.
void sortBy(int column);

struct Uploading : FileWindow {
  // file name, mime type, bytes
  std::function<void(const std::string&, const std::string&, const std::string&)> cb;
  uint64_t most = UINT64_MAX;  // the largest file the callback takes, in bytes
  // When set, takes a file over most instead of the picker's own line: its
  // name and its size (or, when it grew while read, the bytes read).
  std::function<void(const std::string&, uint64_t)> refused;
  std::string error;           // why the last pick was refused; empty after a good one
  // A file over most is refused unread: the picker closes and hands it to
  // refused, or without refused stays open with the reason.
  void pick(std::filesystem::path file) override;
};

struct Downloading : FileWindow {
  char edit[100] = {};  // the file name being typed, at most 99 bytes
  std::string filename;  // the suggested name
  std::string mime;
  std::string buffer;    // the bytes to write
  std::string error;     // why the last save failed; empty after a success
  void pick(std::filesystem::path file) override;
  // The file-name row with its save button.
  void nameRow();
  // Writes buffer to the current folder / edit; closes on success, else
  // keeps the picker open with the reason in error.
  bool save();
};

extern Uploading uploading;
extern Downloading downloading;

// Opens the upload picker for the comma-separated extensions and files of
// at most most bytes; refused, when given, takes the larger ones.
void fileUpload(const std::string& exts,
                std::function<void(const std::string&, const std::string&, const std::string&)> cb,
                uint64_t most = UINT64_MAX, std::function<void(const std::string&, uint64_t)> refused = {});
// Opens the download picker offering to write buffer under filename.
void fileDownload(const std::string& filename, const std::string& mime, const std::string& buffer);
// Either picker is open.
bool pickersOpen();
// Closes both pickers, dropping the upload callback.
void closePickers();
// Draws the open pickers' windows; once per frame after the screen.
void drawPickers();
