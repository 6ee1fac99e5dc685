#pragma once
// The process's peak resident memory, which a measurement resets before the
// part it measures (Linux: /proc/self/status and clear_refs).

#include <fstream>
#include <string>

// The peak resident memory since the last reset, in MiB.
inline double peakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
