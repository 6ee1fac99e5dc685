#pragma once
// Keyed set: a sorted vector of entries that carry their own key as their
// first field, at most one entry per key. The system's ordered map (item
// bags, the indexes of keyed pools). Searched as vset is: scanned while
// small, bisected above.

#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/vset.h"

// Converts to anything: used only to count an aggregate's fields.
struct AnyField {
  template <typename T>
  operator T() const;
};

template <typename E, std::size_t... I>
constexpr bool bracesTake(std::index_sequence<I...>) {
  return requires { E{(void(I), AnyField{})...}; };
}

template <typename E, std::size_t N = 8>
constexpr std::size_t fieldCount() {
  if constexpr (N == 0)
    return 0;
  else if constexpr (bracesTake<E>(std::make_index_sequence<N>{}))
    return N;
  else
    return fieldCount<E, N - 1>();
}

// The first field of a plain entry struct (its key).
template <typename E>
constexpr auto& firstField(E& e) {
  constexpr std::size_t n = fieldCount<std::remove_const_t<E>>();
  static_assert(n >= 1 && n <= 8, "keyed entries are plain structs of one to eight fields");
  if constexpr (n == 1) {
    auto& [k] = e;
    return k;
  } else if constexpr (n == 2) {
    auto& [k, a] = e;
    return k;
  } else if constexpr (n == 3) {
    auto& [k, a, b] = e;
    return k;
  } else if constexpr (n == 4) {
    auto& [k, a, b, c] = e;
    return k;
  } else if constexpr (n == 5) {
    auto& [k, a, b, c, d] = e;
    return k;
  } else if constexpr (n == 6) {
    auto& [k, a, b, c, d, f] = e;
    return k;
  } else if constexpr (n == 7) {
    auto& [k, a, b, c, d, f, g] = e;
    return k;
  } else {
    auto& [k, a, b, c, d, f, g, h] = e;
    return k;
  }
}

template <typename K, typename E>
class kvset {
  std::vector<E> entries;

  struct KeyOf {
    const K& operator()(const E& e) const noexcept { return firstField(e); }
  };

 public:
  using value_type = E;
  using iterator = typename std::vector<E>::iterator;
  using const_iterator = typename std::vector<E>::const_iterator;

  iterator find(const K& key) { return sortedFind(entries.begin(), entries.end(), key, KeyOf{}); }
  const_iterator find(const K& key) const { return sortedFind(entries.cbegin(), entries.cend(), key, KeyOf{}); }
  bool has(const K& key) const { return find(key) != entries.cend(); }

  // The creating lookup: the entry of key, made zeroed in its place when new.
  E& insert(const K& key) {
    auto it = sortedLowerBound(entries.begin(), entries.end(), key, KeyOf{});
    if (it != entries.end() && keyEqual(firstField(*it), key)) return *it;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    // The key alone; every other field takes its zero value.
    return *entries.insert(it, E{key});
#pragma GCC diagnostic pop
  }
  E& operator[](const K& key) { return insert(key); }

  iterator erase(const_iterator pos) { return entries.erase(pos); }
  // Erases every entry the predicate accepts, in one pass, in key order.
  template <typename Pred>
  std::size_t erase_if(Pred pred) {
    return std::erase_if(entries, pred);
  }

  void clear() noexcept { entries.clear(); }
  void reserve(std::size_t n) { entries.reserve(n); }
  std::size_t size() const noexcept { return entries.size(); }
  bool empty() const noexcept { return entries.empty(); }

  // Callers may change an entry's other fields in place, never its key.
  iterator begin() noexcept { return entries.begin(); }
  iterator end() noexcept { return entries.end(); }
  const_iterator begin() const noexcept { return entries.cbegin(); }
  const_iterator end() const noexcept { return entries.cend(); }
  std::span<E> span() noexcept { return entries; }
  std::span<const E> span() const noexcept { return entries; }
};
