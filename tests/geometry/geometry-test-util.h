#pragma once
// Shorthands for writing points in tests by raw value or by whole units.

#include <ostream>
#include <utility>

#include "geometry/geometry2D.h"

// Failure messages show raw values, the form every expectation here uses.
namespace fpm {
inline void PrintTo(const ::fixed& f, std::ostream* os) { *os << f.raw_value() << " raw"; }
} // namespace fpm

inline fixed raw(long long v) { return fixed::from_raw_value(v); }
inline P2 rawP(long long x, long long y) { return P2(raw(x), raw(y)); }
inline P2 pt(double x, double y) { return P2(fixed(x), fixed(y)); }
inline std::pair<long long, long long> raws(P2 p) { return {p.x.raw_value(), p.y.raw_value()}; }
using RawPair = std::pair<long long, long long>;
