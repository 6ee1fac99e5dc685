#pragma once
// One line of a log, stamped with the game tick it was written in.

#include <cstdint>
#include <string>

struct Message {
  uint64_t stamp = 0;
  std::string text;
};
