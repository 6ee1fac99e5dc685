#pragma once
// Shorthands the catalogue tests share: points by raw value, set names.

#include <string>
#include <utility>
#include <vector>

#include "foundation/vset.h"
#include "geometry/geometry-test-util.h"

using Raw = std::pair<long long, long long>;

inline fixed X(P2 p) { return p.x; }
inline fixed Y(P2 p) { return p.y; }
inline Raw raw(P2 p) { return {X(p).raw_value(), Y(p).raw_value()}; }

inline std::vector<std::string> names(const vset<std::string>& set) { return {set.begin(), set.end()}; }
