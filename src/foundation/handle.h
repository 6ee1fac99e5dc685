#pragma once
// A nullable, non-owning reference to an object owned elsewhere (usually a
// pool slot). Using an empty handle throws with the thread's trace.

#include <cstdint>
#include <ostream>
#include <stdexcept>

#include "foundation/trace.h"

template <typename T>
struct Handle {
  T* ptr = nullptr;

  constexpr Handle() noexcept = default;
  constexpr Handle(T* p) noexcept : ptr(p) {}
  constexpr Handle(T& r) noexcept : ptr(&r) {}
  constexpr Handle(const Handle&) noexcept = default;
  constexpr Handle& operator=(const Handle&) noexcept = default;
  constexpr Handle(Handle&& o) noexcept : ptr(o.ptr) { o.ptr = nullptr; }
  constexpr Handle& operator=(Handle&& o) noexcept {
    T* p = o.ptr;
    o.ptr = nullptr;
    ptr = p;
    return *this;
  }

  constexpr explicit operator bool() const noexcept { return ptr != nullptr; }

  friend constexpr bool operator==(const Handle& a, const Handle& b) noexcept { return a.ptr == b.ptr; }
  // By address as an unsigned number; the empty handle comes first.
  friend bool operator<(const Handle& a, const Handle& b) noexcept {
    return reinterpret_cast<std::uintptr_t>(a.ptr) < reinterpret_cast<std::uintptr_t>(b.ptr);
  }

  T* operator->() {
    if (!ptr) crash();
    return ptr;
  }
  const T* operator->() const {
    if (!ptr) crash();
    return ptr;
  }
  T& operator*() {
    if (!ptr) crash();
    return *ptr;
  }
  const T& operator*() const {
    if (!ptr) crash();
    return *ptr;
  }

  [[noreturn]] __attribute__((noinline, cold)) void crash() const {
    throw std::runtime_error("attempt to reference an empty Handle\n" + stackTrace());
  }

  friend std::ostream& operator<<(std::ostream& os, const Handle& h) {
    return os << "handle " << reinterpret_cast<std::uintptr_t>(h.ptr);
  }
};
