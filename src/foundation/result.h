#pragma once
// The outcome of an operation that can fail. When ok is false the value is
// the default one, except for Result<std::string>, which then carries the
// error text.

template <typename T>
struct Result {
  bool ok = false;
  T value{};
};
