#pragma once
// The process's peak resident memory, which a measurement resets before the
// part it measures (Linux: /proc/self/status and clear_refs).

#include <fstream>
#include <string>

// A memory line of /proc/self/status ("VmHWM:", "VmRSS:"), in MiB.
inline double statusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024;
  return 0;
}

// The peak resident memory since the last reset, in MiB.
inline double peakMiB() { return statusMiB("VmHWM:"); }
// The resident memory now, in MiB.
inline double residentMiB() { return statusMiB("VmRSS:"); }

inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
