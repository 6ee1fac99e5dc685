#pragma once
// The track of one monorail link: leaves the first tower straight ahead,
// enters the second straight along its heading.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "geometry/geometry2D.h"

struct Surface;

// The points a car passes along a rail, read only. Rails of one shape share
// their points, each seeing them moved to where it stands, so a tower's
// hundred links cost a hundred small records, not a hundred polylines.
struct RailPath {
  std::shared_ptr<const std::vector<P2>> points;  // none: no points
  P2 shift;                                       // added to every point

  RailPath() = default;
  RailPath(std::vector<P2> p) : points(std::make_shared<const std::vector<P2>>(std::move(p))) {}
  RailPath(std::initializer_list<P2> p) : RailPath(std::vector<P2>(p)) {}

  size_t size() const { return points ? points->size() : 0; }
  bool empty() const { return size() == 0; }
  P2 operator[](size_t i) const { return (*points)[i] + shift; }
  P2 front() const { return (*this)[0]; }
  P2 back() const { return (*this)[size() - 1]; }
  // The same points moved by.
  RailPath moved(P2 by) const {
    RailPath out = *this;
    out.shift = shift + by;
    return out;
  }

  struct const_iterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = P2;
    using difference_type = std::ptrdiff_t;
    using pointer = const P2*;
    using reference = P2;
    const RailPath* path = nullptr;
    size_t i = 0;
    P2 operator*() const { return (*path)[i]; }
    const_iterator& operator++() {
      ++i;
      return *this;
    }
    const_iterator operator++(int) { return {path, i++}; }
    const_iterator operator+(difference_type n) const { return {path, i + size_t(n)}; }
    difference_type operator-(const const_iterator& o) const { return difference_type(i) - difference_type(o.i); }
    bool operator==(const const_iterator& o) const { return i == o.i; }
  };
  using iterator = const_iterator;
  using value_type = P2;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  bool operator==(const RailPath& o) const;
  bool operator==(const std::vector<P2>& o) const;
};

struct Rail {
  enum State : uint32_t {
    Valid = 0,
    TooLong = 1,     // longer than the first tower's range
    Obstructed = 2,  // set on build-tool previews only
    NoPath = 3,      // what a rail starts with
  };

  // Result of the path search: the polyline, plus the two curve point rings
  // kept for drawing construction guides.
  struct Path {
    std::vector<P2> points;
    std::vector<P2> pointsD;
    std::vector<P2> pointsA;
  };

  P2 origin;  // the first tower's position
  P2 depart;  // where the rail leaves the first tower
  P2 arrive;  // where it reaches the second tower
  P2 target;  // the second tower's position
  RailPath path;
  State state = NoPath;

  // False when two neighbours of origin, depart, arrive, target, origin are equal.
  bool valid() const;

  // Searches a way from depart to arrive; points is empty when there is none.
  Path findPath() const;

  // The circle of radius 5 the track bends on after leaving depart, chosen
  // from the two headings and how far apart the ends are. Its centre is
  // depart itself when no bend can work, which leaves no way round it.
  static Circle offsetCircle(P2 origin, P2 depart, P2 arrive, P2 target);

  // Whether a tower other than the two it joins stands across the track.
  // The straight runs out of and into the end towers are not checked.
  bool obstructed(const Surface& surface) const;
  // The same test against one planned building's shape.
  bool wouldBeObstructed(const Shape& shape) const;
};
