#pragma once
// One line of a log, stamped with the game tick it was written in.

#include <cstdint>
#include <string>
#include <string_view>

struct Message {
  uint64_t stamp = 0;
  std::string text;
};

// The log's lines that tell of a failed save. They are known by their text,
// so that one read back from a save still stands out as a failure.
inline constexpr std::string_view quicksaveFailedLine = "Quicksave failed: the previous save is kept";
inline constexpr std::string_view autosaveFailedLine = "Autosave failed: the previous save is kept";
inline bool tellsOfFailure(const Message& m) { return m.text == quicksaveFailedLine || m.text == autosaveFailedLine; }
