// The calibration file: read at start-up, written once a start has
// measured in full.

#include "persistence/calibration-file.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "persistence/files.h"
#include "shell/folders.h"

using json = nlohmann::json;

namespace {

constexpr const char* key = "dearestBudgetNanoseconds";
// A file of eight figures takes some 150 bytes; anything far larger is not
// ours and is not read.
constexpr uintmax_t largestFile = 4096;

bool plausible(const json& v) {
  return v.is_number_integer() && v.get<int64_t>() >= 1'000 && v.get<int64_t>() <= 1'000'000'000;
}

// The plausible figures the file holds, oldest first.
std::vector<int64_t> figures() {
  std::vector<int64_t> out;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(calibrationPath(), error);
  if (error || size > largestFile) return out;
  json doc;
  if (!jslurp(calibrationPath(), doc) || !doc.is_object() || !doc.contains(key) || !doc[key].is_array()) return out;
  for (const json& v : doc[key])
    if (plausible(v)) out.push_back(v.get<int64_t>());
  return out;
}

}  // namespace

std::filesystem::path calibrationPath() { return std::filesystem::path(mounted()) / "calibration.json"; }

int64_t readCalibration() {
  std::vector<int64_t> held = figures();
  return held.empty() ? 0 : *std::min_element(held.begin(), held.end());
}

bool writeCalibration(int64_t nanoseconds) {
  std::vector<int64_t> held = figures();
  held.push_back(nanoseconds);
  if (held.size() > calibrationStarts) held.erase(held.begin(), held.end() - calibrationStarts);
  return jblurt(calibrationPath(), json{{key, held}});
}
