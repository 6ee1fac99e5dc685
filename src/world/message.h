#pragma once
// One line of a log, stamped with the game tick it was written in.

#include <cstdint>
#include <string>
#include <string_view>

struct Message {
  uint64_t stamp = 0;
  std::string text;
};

// Why the last save wrote nothing, as far as the player can act on it, and
// whether a save from before was on disk then to be kept.
enum class SaveFailure : uint8_t { none, unwritten, tooLarge };
struct SaveOutcome {
  SaveFailure failure = SaveFailure::none;
  bool oldKept = false;
};

// The log's lines that tell of a failed save. They are known by their text,
// so that one read back from a save still stands out as a failure.
inline constexpr std::string_view tooLargeToSave = "the world is too large to save; ";
inline constexpr std::string_view previousKept = "the previous save is kept";
inline constexpr std::string_view nothingSaved = "nothing was saved";

// The failure's line of a quicksave or autosave ("Quicksave", "Autosave").
inline std::string saveFailedLine(std::string_view which, SaveOutcome outcome) {
  std::string line = std::string(which) + " failed: ";
  if (outcome.failure == SaveFailure::tooLarge) line += tooLargeToSave;
  line += outcome.oldKept ? previousKept : nothingSaved;
  return line;
}

inline bool tellsOfFailure(const Message& m) {
  std::string_view rest = m.text;
  auto take = [&](std::string_view head) {
    if (!rest.starts_with(head)) return false;
    rest.remove_prefix(head.size());
    return true;
  };
  if (!take("Quicksave failed: ") && !take("Autosave failed: ")) return false;
  take(tooLargeToSave);
  return rest == previousKept || rest == nothingSaved;
}
