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

struct ControlPanel;

// Sums wrap round in 32 bits rather than overflow.
void addWrapping(int& sum, int value);

// A panel's sends add into its own record of this step's sends and, when it
// is on such a network, into the network's sums of this tick. Reads give the
// network's sums of the previous tick, 0 without a network or such a signal.
void wifiSend(ControlPanel& panel, const std::string& name, int value);
int wifiRecv(const ControlPanel& panel, const std::string& name);
void cableSend(ControlPanel& panel, const std::string& name, int value);
int cableRecv(const ControlPanel& panel, const std::string& name);
