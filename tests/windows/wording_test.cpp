// What the player reads when a file cannot be written or is too large to
// read: an old file is said to be kept only when there is one, and the
// picker lists sizes in the unit its refusal uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "persistence/config-file.h"
#include "persistence/save-json.h"
#include "shell/file-picker.h"
#include "windows/color-editor.h"
#include "windows-fixture.h"

namespace {

struct Wording : PlayingGui {};

// Rewriting the file fails whoever runs the test: its temporary name is a folder.
void blockRewrite(const std::filesystem::path& file) {
  std::filesystem::create_directory(file.string() + ".tmp");
}

std::string stderrOf(const std::function<void()>& act) {
  ::testing::internal::CaptureStderr();
  act();
  return ::testing::internal::GetCapturedStderr();
}

TEST_F(Wording, AnOldFileIsKeptOnlyWhenThereWasOneAndSizesAreInTheRefusalsUnit) {
  const std::string kept = "; the old file is kept\n";
  const std::string none = "; nothing was written (there was no old file)\n";
  struct Case {
    const char* what;
    std::function<std::string()> say;  // what the player is told, lines joined by " | "
    std::string expected;
  };
  const std::filesystem::path config = configPath(), themeFile = themePath(), folder = config.parent_path();
  auto configSays = [&](bool old) {
    if (old) std::ofstream(config, std::ios::binary) << R"({"music":true})";
    blockRewrite(config);
    std::string err = stderrOf([] { EXPECT_FALSE(writeConfig(game->config)); });
    return err.substr(err.rfind(';'));
  };
  auto themeSays = [&](bool old) {
    if (old) std::ofstream(themeFile, std::ios::binary) << R"({"colors":{}})";
    blockRewrite(themeFile);
    ColorEdit edit;
    std::string err = stderrOf([&] { saveTheme(edit); });
    EXPECT_TRUE(edit.saveFailed);
    return err.substr(err.rfind(';')) + " | " + themeFailureText(edit.oldKept);
  };
  auto pickerSays = [&] {
    std::filesystem::path big = folder / "big.json.gz";
    std::ofstream(big, std::ios::binary).close();
    std::filesystem::resize_file(big, uintmax_t(50) << 20);
    std::string listed;
    for (const FileWindow::Entry& e : scanFolder(folder, 0, true))
      if (e.path.filename() == "big.json.gz") listed = sizeText(e.size);
    bool called = false;
    uploading.cb = [&](const std::string&, const std::string&, const std::string&) { called = true; };
    uploading.most = saveTextCap;
    uploading.pick(big);
    EXPECT_FALSE(called);
    return listed + " | " + uploading.error;
  };
  const Case cases[] = {
      {"config.json with an old file", [&] { return configSays(true); }, kept},
      {"config.json with none", [&] { return configSays(false); }, none},
      {"theme.json with an old file", [&] { return themeSays(true); },
       kept + " | Theme not saved: the old theme.json is kept."},
      {"theme.json with none", [&] { return themeSays(false); },
       none + " | Theme not saved: theme.json could not be written, so the next start uses the default colours."},
      {"a 50 MiB file in the picker", pickerSays, "50 MiB | big.json.gz is too large: at most 48 MiB can be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::filesystem::path> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path());
    for (const auto& p : left) std::filesystem::remove_all(p);
    EXPECT_EQ(c.say(), c.expected);
  }
}

}  // namespace
