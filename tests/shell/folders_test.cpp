// The installation and per-user folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/folders.h"

namespace {

TEST(Folders, InstalledIsTheExecutablesFolderEveryTime) {
  std::string a = installed(), b = installed();
  EXPECT_EQ(a, b);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.back(), '/');
  // Finding api.lua there shows that the path is the real folder, not just a well-formed string.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(a) / "api.lua"));
}

TEST(Folders, MountedLiesUnderTheUsersDataFolder) {
  namespace fs = std::filesystem;
  // The process id keeps simultaneous runs apart.
  fs::path data = fs::temp_directory_path() / ("tallowfern-folders-" + std::to_string(::getpid()));
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  std::string a = mounted(), b = mounted();
  // An unset variable differs from an empty one, so it is removed again.
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, (data / "quillmarsh" / "tallowfern").string() + "/");
  // Nothing here made the folder, so mounted must have created it.
  EXPECT_TRUE(fs::is_directory(a));
  fs::remove_all(data);
}

}  // namespace
