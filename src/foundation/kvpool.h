#pragma once
// Keyed pool: values that must never move, kept in a paged pool, with a keyed
// set mapping each key to its value's slot. Handles to a value stay good
// while its key is present. Every walk goes in ascending key order.

#include <cstddef>
#include <cstdint>
#include <ranges>
#include <stdexcept>
#include <utility>

#include "foundation/kvset.h"
#include "foundation/pool.h"
#include "foundation/trace.h"

template <typename K, typename V>
class kvpool {
 public:
  struct IPair {
    K key;
    std::uint32_t slot;
  };

  // An element of each(): a copy of the key and the value in its slot.
  template <typename Val>
  struct basic_epair {
    const K key;
    Val& val;
  };
  using epair = basic_epair<V>;
  using const_epair = basic_epair<const V>;

 private:
  pool<V> data;
  kvset<K, IPair> index;

  // A new key takes the lowest free slot. The value is built before the key
  // is indexed, so a throwing constructor leaves both halves untouched.
  template <typename... Args>
  V& create(const K& key, Args&&... args) {
    std::uint32_t s = data.next();
    V& v = data.emplace_at(s, std::forward<Args>(args)...);
    try {
      index.insert(key).slot = s;
    } catch (...) {
      data.erase(s);
      throw;
    }
    return v;
  }

 public:
  // The creating lookups.
  V& operator[](const K& key) {
    auto it = index.find(key);
    return it != index.end() ? data[it->slot] : create(key);
  }
  // Args are used only when the key is new.
  template <typename... Args>
  V& emplace(const K& key, Args&&... args) {
    auto it = index.find(key);
    return it != index.end() ? data[it->slot] : create(key, std::forward<Args>(args)...);
  }

  // The plain lookups never create.
  V* find(const K& key) {
    auto it = index.find(key);
    return it != index.end() ? &data[it->slot] : nullptr;
  }
  const V* find(const K& key) const {
    auto it = index.find(key);
    return it != index.end() ? &data[it->slot] : nullptr;
  }
  bool has(const K& key) const { return index.has(key); }

  // For keys the caller knows are present; a missing one (a damaged save
  // naming a record that was never made) throws for the caller to report.
  V& at(const K& key) { return const_cast<V&>(std::as_const(*this).at(key)); }
  const V& at(const K& key) const {
    auto it = index.find(key);
    if (it == index.end()) throw std::out_of_range("keyed pool has no such key\n" + stackTrace());
    return data[it->slot];
  }

  void erase(const K& key) {
    auto it = index.find(key);
    if (it == index.end()) return;
    data.erase(it->slot);
    index.erase(it);
  }

  // Erases in one pass, in key order, every entry for whose key and value
  // the predicate returns true; the predicate sees each entry once.
  template <typename Pred>
  std::size_t erase_if(Pred pred) {
    return index.erase_if([&](const IPair& e) {
      if (!pred(e.key, data[e.slot])) return false;
      data.erase(e.slot);
      return true;
    });
  }

  void clear() {
    data.clear();
    index.clear();
  }
  // Room for n keys in the index, so that filling it grows it once.
  void reserve(std::size_t n) { index.reserve(n); }

  std::size_t size() const noexcept { return index.size(); }
  bool empty() const noexcept { return index.empty(); }

  // Lazy views in key order; adding or removing a key invalidates them.
  auto keys() const {
    return std::views::transform(index, [](const IPair& e) -> const K& { return e.key; });
  }
  auto vals() {
    return std::views::transform(index, [this](const IPair& e) -> V& { return data[e.slot]; });
  }
  auto vals() const {
    return std::views::transform(index, [this](const IPair& e) -> const V& { return data[e.slot]; });
  }
  auto each() {
    return std::views::transform(index, [this](const IPair& e) { return epair{e.key, data[e.slot]}; });
  }
  auto each() const {
    return std::views::transform(index, [this](const IPair& e) { return const_epair{e.key, data[e.slot]}; });
  }
};
