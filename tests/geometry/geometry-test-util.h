#pragma once
// Shorthands for writing points in tests by raw value or by whole units.

#include "geometry/geometry2D.h"

inline fixed raw(long long v) { return fixed::from_raw_value(v); }
inline P2 rawP(long long x, long long y) { return P2(raw(x), raw(y)); }
inline P2 pt(double x, double y) { return P2(fixed(x), fixed(y)); }
inline std::pair<long long, long long> raws(P2 p) { return {p.x.raw_value(), p.y.raw_value()}; }
using RawPair = std::pair<long long, long long>;
