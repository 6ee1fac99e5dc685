#include "world/limbo.h"

int& Limbo::operator[](Id id) {
  std::size_t page = id >> 6;
  if (page >= waiting.size()) waiting.resize(page + 1);
  waiting[page] |= uint64_t(1) << (id & 63);
  return ticks[id];
}

void Limbo::erase(Id id) {
  if (!ticks.has(id)) return;
  ticks.erase(id);
  release(id);
}

void Limbo::release(Id id) {
  std::size_t page = id >> 6;
  waiting[page] &= ~(uint64_t(1) << (id & 63));
  // The slot may be free: its page is worth a look again.
  if ((page >> 6) < full.size()) full[page >> 6] &= ~(uint64_t(1) << (page & 63));
}

void Limbo::clear() {
  ticks.clear();
  waiting.clear();
  full.clear();
}

void Limbo::countDown() {
  // One pass: a mass removal's ids all leave in the same tick.
  ticks.erase_if([&](Id id, int& left) {
    if (--left > 0) return false;
    release(id);
    return true;
  });
}

void Limbo::markFull(std::size_t page) {
  if ((page >> 6) >= full.size()) full.resize((page >> 6) + 1);
  full[page >> 6] |= uint64_t(1) << (page & 63);
}
