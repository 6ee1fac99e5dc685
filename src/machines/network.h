#pragma once
// Wifi and cable networks and the signal tables they carry. A signal sent
// in one tick is readable in the next.

#include <cstdint>
#include <string>

#include "foundation/kvpool.h"
#include "foundation/vset.h"

struct WifiNetwork {
  kvpool<std::string, int> signals;      // sums of the previous tick, read by scripts
  kvpool<std::string, int> nextSignals;  // sums of this tick so far
  vset<uint32_t> towers;
  vset<uint32_t> panels;
  vset<uint32_t> participants;  // panels that have sent since the network was built
};

struct CableNetwork {
  kvpool<std::string, int> signals;
  kvpool<std::string, int> nextSignals;
  vset<uint32_t> panels;
};
