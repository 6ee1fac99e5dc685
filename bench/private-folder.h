#pragma once
// Benchmarks that save keep their files in a folder of their own, never the
// player's.

#include <cstdlib>
#include <filesystem>
#include <string>

inline void privateFolder() {
  static std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowfern-bench-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}
