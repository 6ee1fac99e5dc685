#pragma once
// Lazy views over what lies under a shape: grid coordinates, chunks, sites,
// index cells, craters and entities, and the pipeable views that turn ids
// into live entities. Every view holds a copy of its query shape and walks
// the world only while it is iterated, so it must not outlive a change to
// what it reads.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <utility>
#include <vector>

#include "geometry/geometry2D.h"
#include "world/chunk.h"
#include "world/coord.h"
#include "world/entity.h"

struct Surface;

namespace query_detail {

// Corners of a box through its outline: top-left, then bottom-right.
inline P2 lowCorner(const Box& b) { return b.index(0, 4); }
inline P2 highCorner(const Box& b) { return b.index(2, 4); }

// Element i of a rectangle walked row by row from its top-left coordinate.
template <typename Coord>
struct RectAt {
  using Field = decltype(Coord::x);
  Coord tl;
  int64_t width = 1;
  Coord operator()(int64_t i) const { return Coord(Field(tl.x + i % width), Field(tl.y + i / width)); }
};

template <typename Coord>
auto rect(Coord tl, int64_t width, int64_t height) {
  return std::views::iota(int64_t(0), width * height) | std::views::transform(RectAt<Coord>{tl, width});
}

// The grid element's box against the query shape, the element first.
template <typename Coord>
struct BoxOverlaps {
  Shape shape;
  bool operator()(Coord c) const { return overlaps(Shape(c.box()), shape); }
};

template <typename Coord>
using RectView = decltype(rect(Coord(), 1, 1));
template <typename Coord>
using ShapeCoords = decltype(std::declval<RectView<Coord>>() | std::views::filter(BoxOverlaps<Coord>{}));

// The grid element holding a world coordinate: floor(floor(v) / 2^shift).
template <typename Coord, int Shift>
Coord gridOf(P2 p) {
  using Field = decltype(Coord::x);
  return Coord(Field(cellOf(p.x) >> Shift), Field(cellOf(p.y) >> Shift));
}

// The elements of a grid of side 2^Shift whose boxes overlap the shape, over
// the shape's bounding box grown by one element on every side.
template <typename Coord, int Shift>
ShapeCoords<Coord> under(Shape shape) {
  Box bb = shape.boundingBox().grow(fixed(1 << Shift));
  Coord lo = gridOf<Coord, Shift>(lowCorner(bb));
  Coord hi = gridOf<Coord, Shift>(highCorner(bb));
  int64_t w = lo.x < hi.x ? int64_t(hi.x) - lo.x : 1;
  int64_t h = lo.y < hi.y ? int64_t(hi.y) - lo.y : 1;
  return rect(lo, w, h) | std::views::filter(BoxOverlaps<Coord>{std::move(shape)});
}

// --- pieces of the surface's views; the surface defines the calls ---------

struct IsLive {
  bool operator()(const Entity& e) const { return bool(e); }
};

struct FindIn {
  const Surface* surface = nullptr;
  Entity operator()(Id id) const;
};

// An entity without a record fails with the empty-handle error.
struct StateIs {
  EntityState state = Extant;
  bool operator()(const Entity& e) const { return e.hentity->state == state; }
};

struct ChunkIn {
  const Surface* surface = nullptr;
  Chunk* operator()(ChunkCoord c) const;
};
struct ChunkMade {
  bool operator()(const Chunk* c) const { return c != nullptr; }
};
struct ChunkHandle {
  Handle<Chunk> operator()(Chunk* c) const { return Handle<Chunk>(c); }
};

struct HasCrystal {
  bool operator()(const Chunk* c) const { return c && c->crystalSite.beam != Beam::None; }
};
struct HasMine {
  bool operator()(const Chunk* c) const { return c && c->mineSite.item; }
};
// A pit at (or within 0.1 of) the origin is the empty site.
struct HasPit {
  bool operator()(const Chunk* c) const { return c && distance(P2(), c->pitSite.pos).raw_value() > 6554; }
};
struct CrystalOf {
  const CrystalSite& operator()(const Chunk* c) const { return c->crystalSite; }
};
struct MineOf {
  const MineSite& operator()(const Chunk* c) const { return c->mineSite; }
};
struct PitOf {
  const PitSite& operator()(const Chunk* c) const { return c->pitSite; }
};

// Inside the index grid of side `size` centred on the origin.
struct InGrid {
  int size = 0;
  bool operator()(CellCoord c) const {
    int64_t x = int64_t(c.x) + size / 2, y = int64_t(c.y) + size / 2;
    return x >= 0 && x < size && y >= 0 && y < size;
  }
};
struct IndexCellOf {
  const Surface* surface = nullptr;
  const IndexCell& operator()(CellCoord c) const;
};
struct IndexEntityOf {
  const Surface* surface = nullptr;
  Entity operator()(CellCoord c) const;
};

struct CraterHit {
  Shape shape;
  bool operator()(const Circle& crater) const { return overlaps(shape, Shape(crater)); }
};

struct HasControlPanelRole {
  bool operator()(const Entity& e) const;
};

} // namespace query_detail

// The rectangle from tl (inclusive) to br (exclusive), row by row; at least
// one column and one row.
inline query_detail::RectView<CellCoord> queryCellCoords(CellCoord tl, CellCoord br) {
  int64_t w = std::max<int64_t>(1, int64_t(br.x) - tl.x);
  int64_t h = std::max<int64_t>(1, int64_t(br.y) - tl.y);
  return query_detail::rect(tl, w, h);
}

// The cells, chunks (made or not) and regions whose boxes overlap the shape,
// row by row. Touching an edge is not overlapping.
inline query_detail::ShapeCoords<CellCoord> queryCellCoords(const Shape& shape) {
  return query_detail::under<CellCoord, 0>(shape);
}
inline query_detail::ShapeCoords<ChunkCoord> queryChunkCoords(const Shape& shape) {
  return query_detail::under<ChunkCoord, 5>(shape);
}
inline query_detail::ShapeCoords<RegionCoord> queryRegionCoords(const Shape& shape) {
  return query_detail::under<RegionCoord, 10>(shape);
}

// The entities whose shapes overlap a query shape, found through the chunk
// index, chunk by chunk and ascending ids within a chunk. An entity listed
// under several chunks comes from the first of them (row order) that also
// overlaps the query; no set of seen ids is kept. A car, listed under the
// chunks round it rather than those of its shape, can come again from such
// a chunk.
class EntityQuery : public std::ranges::view_interface<EntityQuery> {
 public:
  class iterator {
   public:
    using value_type = Entity;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::forward_iterator_tag;

    iterator() = default;

    Entity operator*() const { return current; }
    iterator& operator++() {
      ++cur;
      satisfy();
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.chunk == b.chunk && a.cur == b.cur; }
    friend bool operator==(const iterator& a, std::default_sentinel_t) { return a.chunk >= a.query->chunkCount; }

   private:
    friend class EntityQuery;
    const EntityQuery* query = nullptr;
    int64_t chunk = 0;         // index into the query's chunk rectangle
    ChunkCoord at;             // that chunk
    const Id* cur = nullptr;   // position in the chunk's id set
    const Id* last = nullptr;
    Entity current;

    // Move to the next kept entity at or after cur, or to the end.
    void satisfy();
    // Whether the entity's shape can reach the query's bounds at all: a
    // cheap test on its position before its shape is placed.
    bool mayReach(const EntityRecord& r) const;
    // Whether the entity is yielded from chunk `at` rather than an earlier one.
    bool firstHere(const Box& bounds, Shape shape) const;
  };

  EntityQuery() = default;
  EntityQuery(const Surface* s, Shape q);

  iterator begin() const;
  std::default_sentinel_t end() const { return {}; }

  const Surface* surface = nullptr;
  Shape query;
  P2 low, high;  // the query's bounding box
  ChunkCoord tl;
  int64_t width = 1;
  int64_t chunkCount = 0;
};

namespace query_detail {

template <typename R>
concept IdRange = std::ranges::viewable_range<R> && std::convertible_to<std::ranges::range_reference_t<R>, Id>;
template <typename R>
concept EntityRange = std::ranges::viewable_range<R> && std::same_as<std::ranges::range_value_t<R>, Entity>;

// The closure of Surface::find(): ids | surface.find().
struct FindIds {
  const Surface* surface = nullptr;
};

// The closure of by(state): entities | by(Extant).
struct ByState {
  EntityState state = Extant;
};

template <IdRange R>
auto operator|(R&& ids, FindIds f) {
  return std::views::all(std::forward<R>(ids)) | std::views::transform(FindIn{f.surface}) |
         std::views::filter(IsLive{});
}

template <EntityRange R>
auto operator|(R&& entities, ByState b) {
  return std::views::all(std::forward<R>(entities)) | std::views::filter(StateIs{b.state});
}

} // namespace query_detail

// Keeps the entities whose record is in the given state.
inline query_detail::ByState by(EntityState state) { return {state}; }

// The result types of the surface's queries.
using ChunkQuery = decltype(std::declval<query_detail::ShapeCoords<ChunkCoord>>() |
                            std::views::transform(query_detail::ChunkIn{}) |
                            std::views::filter(query_detail::ChunkMade{}) |
                            std::views::transform(query_detail::ChunkHandle{}));
template <typename Has, typename Of>
using SiteQuery = decltype(std::declval<query_detail::ShapeCoords<ChunkCoord>>() |
                           std::views::transform(query_detail::ChunkIn{}) | std::views::filter(Has{}) |
                           std::views::transform(Of{}));
using CrystalSiteQuery = SiteQuery<query_detail::HasCrystal, query_detail::CrystalOf>;
using MineSiteQuery = SiteQuery<query_detail::HasMine, query_detail::MineOf>;
using PitSiteQuery = SiteQuery<query_detail::HasPit, query_detail::PitOf>;
using IndexCellQuery = decltype(std::declval<query_detail::ShapeCoords<CellCoord>>() |
                                std::views::filter(query_detail::InGrid{}) |
                                std::views::transform(query_detail::IndexCellOf{}));
using IndexEntityQuery = decltype(std::declval<query_detail::ShapeCoords<CellCoord>>() |
                                  std::views::filter(query_detail::InGrid{}) |
                                  std::views::transform(query_detail::IndexEntityOf{}) |
                                  std::views::filter(query_detail::IsLive{}));
using CraterQuery = decltype(std::views::all(std::declval<const std::vector<Circle>&>()) |
                             std::views::filter(query_detail::CraterHit{}));
using ControlPanelQuery = decltype(std::declval<EntityQuery>() |
                                   std::views::filter(query_detail::HasControlPanelRole{}));
