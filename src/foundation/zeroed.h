#pragma once
// A fixed-size array of records whose all-zero bytes are the empty record,
// on memory from calloc. A large array's pages are then mapped only when a
// record is first written: the moon's index grid is millions of cells of
// which a factory touches few, and a new or loaded world need not write them
// all.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class zeroed {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  T* items = nullptr;
  std::size_t count = 0;

 public:
  using value_type = T;

  zeroed() = default;
  zeroed(const zeroed&) = delete;
  zeroed& operator=(const zeroed&) = delete;
  ~zeroed() { std::free(items); }

  // n empty records on fresh memory; the old ones are gone.
  void reset(std::size_t n) {
    std::free(std::exchange(items, nullptr));
    count = 0;
    if (n == 0) return;
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    items = static_cast<T*>(p);
    count = n;
  }

  std::size_t size() const noexcept { return count; }
  T* data() noexcept { return items; }
  const T* data() const noexcept { return items; }
  T& operator[](std::size_t i) noexcept { return items[i]; }
  const T& operator[](std::size_t i) const noexcept { return items[i]; }
  const T& front() const noexcept { return items[0]; }
  const T& back() const noexcept { return items[count - 1]; }
};
