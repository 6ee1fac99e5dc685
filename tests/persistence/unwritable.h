#pragma once
// Ways to make the rewriting of a file fail. A read-only folder stops every
// user but root, so two ways that stop root too stand beside it: the
// temporary name beside the file taken by a folder (it cannot be created)
// and a link from that name to /dev/full (every write finds the disk full).

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

struct Unwritable {
  const char* what;
  enum How { TempIsFolder, DiskFull, ReadOnlyFolder } how;

  static std::vector<Unwritable> all() {
    return {{"the temporary name is a folder", TempIsFolder},
            {"the disk is full", DiskFull},
            {"the folder is read-only", ReadOnlyFolder}};
  }

  static std::filesystem::path temp(const std::filesystem::path& target) { return target.string() + ".tmp"; }

  // Makes rewriting target fail; false when this way cannot stop the
  // user the test runs as (a read-only folder does not stop root).
  bool make(const std::filesystem::path& target) const {
    switch (how) {
      case TempIsFolder: return std::filesystem::create_directory(temp(target));
      case DiskFull: std::filesystem::create_symlink("/dev/full", temp(target)); return true;
      case ReadOnlyFolder:
        if (::geteuid() == 0) return false;
        return ::chmod(target.parent_path().c_str(), 0555) == 0;
    }
    return false;
  }

  // Puts the folder back as it was, but for the file.
  void undo(const std::filesystem::path& target) const {
    ::chmod(target.parent_path().c_str(), 0755);
    std::error_code ec;
    std::filesystem::remove(temp(target), ec);
  }
};
