// die: the program's fatal stop.
#include "shell/die.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<bool> exiting = false;
}

void markExiting() { exiting = true; }

void die(const std::string& message) {
  std::fprintf(stderr, "die: %s\n", message.c_str());
  std::fflush(stderr);
  // exit() is not reentrant: a second call from a static destructor is undefined.
  if (exiting.exchange(true)) std::_Exit(1);
  std::exit(1);
}
