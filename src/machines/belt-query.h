#pragma once
// The belts standing in the grid cells under a shape, found through the
// index cells; the surface's queryBelts yields them.

#include <ranges>

#include "machines/belt.h"
#include "world/query.h"

namespace query_detail {

// A used slot whose entity has a spec with the belt role; the state is not looked at.
struct IsBelt {
  bool operator()(const Entity& e) const;
};
struct AsBelt {
  Belt operator()(const Entity& e) const;
};

} // namespace query_detail

using BeltQuery = decltype(std::declval<query_detail::ShapeCoords<CellCoord>>() |
                           std::views::filter(query_detail::InGrid{}) |
                           std::views::transform(query_detail::IndexEntityOf{}) |
                           std::views::filter(query_detail::IsBelt{}) |
                           std::views::transform(query_detail::AsBelt{}));
