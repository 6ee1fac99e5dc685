#pragma once
// The plane figures of the world: boxes, circles, triangles, polygons, the
// Shape variant over those four, and segments. Each figure yields its outline
// as points, which is how figures of different kinds meet.

#include <concepts>
#include <ranges>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/register/box.hpp>
#include <boost/geometry/geometries/segment.hpp>

#include "geometry/geometry2D-points.h"

// Outline interface: count(n) points at resolution n, point i of them.
struct P2Gen {
  P2Gen() = default;
  P2Gen(const P2Gen&) = default;
  P2Gen(P2Gen&&) = default;
  P2Gen& operator=(const P2Gen&) = default;
  P2Gen& operator=(P2Gen&&) = default;
  virtual ~P2Gen() = default;

  virtual int count(int n) const = 0;
  virtual P2 index(int i, int n) const = 0;

  // Lazy: the figure must outlive the sequence.
  auto points(int n) const {
    return std::views::iota(0, count(n)) | std::views::transform([this, n](int i) { return index(i, n); });
  }
  // The outline collected into a vector.
  std::vector<P2> outline(int n) const;
};

// The closed figures.
struct PolyGen : P2Gen {};

struct Circle;

struct Box : PolyGen {
  P2 min{fixed::from_raw_value(-32768), fixed::from_raw_value(-32768)};
  P2 max{fixed::from_raw_value(32768), fixed::from_raw_value(32768)};

  Box() = default;
  // Opposite corners in any order.
  Box(P2 p, P2 q);
  // Centred; h = 0 means square. Odd raw sizes come out one raw step larger.
  Box(P2 centre, fixed w, fixed h = fixed(0));

  int count(int n) const override;
  P2 index(int i, int n) const override;

  fixed width() const { return max.x - min.x; }
  fixed height() const { return max.y - min.y; }
  Box boundingBox() const { return *this; }
  P2 centroid() const;
  Circle boundingCircle() const;
  // Negative n shrinks; an over-shrunk box keeps its corners in order.
  Box grow(fixed n) const;
};

BOOST_GEOMETRY_REGISTER_BOX(Box, P2, min, max)

// Clockwise (y down) and open: the last point is not repeated.
using BoostPolygon = boost::geometry::model::polygon<P2, true, false>;

struct Polygon : PolyGen {
  BoostPolygon bpoly;

  Polygon() = default;
  explicit Polygon(std::vector<P2> outer, const std::vector<std::vector<P2>>& holes = {});
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, P2> &&
             (!std::same_as<std::remove_cvref_t<R>, std::vector<P2>>)
  explicit Polygon(R&& points) {
    for (auto&& p : points) bpoly.outer().push_back(P2(p));
  }

  const std::vector<P2>& outer() const { return bpoly.outer(); }
  const BoostPolygon::inner_container_type& holes() const { return bpoly.inners(); }

  int count(int n) const override;
  P2 index(int i, int n) const override;

  P2 centroid() const;
  Circle boundingCircle() const;
  // The box of the bounding circle, not the tight box of the points.
  Box boundingBox() const;
  // Holes are dropped.
  Polygon grow(fixed n) const;
};

struct Triangle : PolyGen {
  P2 _p0, _p1, _p2;

  Triangle() = default;
  Triangle(P2 p0, P2 p1, P2 p2) : _p0(p0), _p1(p1), _p2(p2) {}

  int count(int n) const override;
  P2 index(int i, int n) const override;

  P2 centroid() const;
  Circle boundingCircle() const;
  Box boundingBox() const;
  Triangle grow(fixed n) const;
};

// A segment: a ray, a wall, part of a rail or a beam. Not closed.
struct Line : P2Gen {
  boost::geometry::model::segment<P2> seg;

  Line() = default;
  Line(P2 a, P2 b) : seg(a, b) {}

  int count(int n) const override;
  P2 index(int i, int n) const override;

  // Padded by raw 66 on every side.
  Box boundingBox() const;
  // Rounded band of half-width w round the segment; each end is a half circle
  // of `steps` points (60-degree steps for the usual 3). The segment must
  // have a length.
  Polygon capsule(fixed w, int steps = 3) const;
};

struct Circle : PolyGen {
  P2 _c;
  fixed _r;

  Circle() = default;
  Circle(P2 c, fixed r) : _c(c), _r(r) {}

  // n points (at least 3) from the southern point, turning toward West.
  int count(int n) const override;
  P2 index(int i, int n) const override;

  Box boundingBox() const;
  P2 centroid() const { return _c; }
  Circle boundingCircle() const { return *this; }
  // No lower bound: a radius can go negative.
  Circle grow(fixed n) const { return Circle(_c, _r + n); }

  // Tangent segments between the circles of radius r round c1 and c2, each
  // running from the first to the second: the two outer ones, then the two
  // crossing ones when the centres are more than 2r apart.
  static std::vector<Line> tangents(P2 c1, P2 c2, fixed r);
};

struct Shape : PolyGen {
  std::variant<Box, Circle, Triangle, Polygon> type;

  Shape() = default;
  Shape(const Box& b) : type(b) {}
  Shape(const Circle& c) : type(c) {}
  Shape(const Triangle& t) : type(t) {}
  Shape(const Polygon& p) : type(p) {}
  Shape(Polygon&& p) : type(std::move(p)) {}
  // A polygon of the points in order, e.g. an outline through the adaptors.
  template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, P2> &&
             (!std::derived_from<std::remove_cvref_t<R>, P2Gen>)
  explicit Shape(R&& points) : type(Polygon(std::forward<R>(points))) {}

  int count(int n) const override;
  P2 index(int i, int n) const override;

  Box boundingBox() const;
  Circle boundingCircle() const;
  P2 centroid() const;
  Shape grow(fixed n) const;
  // The count(12) outline as a polygon.
  Polygon toPoly() const;
};
