#pragma once
// A group of buildings with relative positions, directions, settings and
// links, laid out together at a point and a direction: what the build bar
// holds, what a copied selection becomes, and how anything gets built.

#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/psprite.h"
#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "world/entity.h"

struct Spec;
struct Surface;
struct PlanSprites;

struct Plan {
  struct Member {
    Handle<Spec> spec;
    P2 pos;       // offset from the plan's origin; laid out: in the world
    fixed dir;    // degrees, relative to the plan; laid out: in the world
    nlohmann::json cfg;  // the building's settings; null for a plain one
    vset<P2> links;      // towers or panels linked to, relative to pos
    Id id = 0;           // the entity placing made or reused
    size_t index = 0;    // where in members it was added
  };

  std::vector<Member> members;
  fixed dir;  // degrees the whole plan is turned by
  bool checkOverlap = false;

  void add(Handle<Spec> spec, P2 pos, fixed dir, nlohmann::json cfg);
  // Drops every member and the turn.
  void clear();

  // Every member laid out at `at`, in member order; the plan is unchanged.
  // The first member snaps to its grid as it would alone and the others keep
  // their offsets from it, so a plan is only ever moved whole.
  std::vector<Member> layout(P2 at) const;
  // Every member laid out at `at` may be placed; an empty plan fits.
  bool fits(Handle<Surface> surface, P2 at) const;
  // Whether one laid-out member may be placed; `at` lays out the others.
  bool layoutMemberFits(const Member& laidOut, Handle<Surface> surface, P2 at) const;
  // The live building the laid-out member would only repeat: same spec and
  // direction, within 0.1 of its position. Empty when there is none.
  Entity layoutMemberOverlays(const Member& laidOut, Handle<Surface> surface) const;
  // Builds the whole plan at `at` when it fits; otherwise nothing changes.
  void place(Handle<Surface> surface, P2 at);
  // The preview sprites of every member laid out at `at`, lazily, member by
  // member (see PlanSprites).
  PlanSprites render(P2 at) const;

 private:
  // Where the plan's origin lands when it is laid out at `at`.
  P2 origin(P2 at) const;
  // `snapped` is set when a member left its place relative to the others to
  // sit on its own grid.
  Member layoutMember(const Member& member, P2 origin, bool& snapped) const;
  std::vector<Member> layoutAt(P2 at, bool& snapped) const;
  // The laid-out members with their outlines, shrunk for the overlap rule
  // when it applies (asked for, or a member snapped on its own), so a
  // many-member test shapes each member once.
  struct Laid {
    std::vector<Member> members;
    std::vector<Shape> shrunk;
  };
  Laid layoutShaped(P2 at) const;
  bool memberFits(const Member& laidOut, const Laid& laid, Surface& surface) const;
};

// The preview sprites of a laid-out plan, in member order and each member's
// preview order. A member's preview is made when the sequence reaches it, in
// the buffer Spec::preview shares, so use each sprite before advancing and
// make no other preview while walking. Defined on the GUI side with the
// previews.
struct PlanSprites {
  struct End {};
  struct Iterator {
    using value_type = PSprite;
    using difference_type = std::ptrdiff_t;
    PlanSprites* owner = nullptr;
    const PSprite& operator*() const { return owner->sprites[owner->sprite]; }
    const PSprite* operator->() const { return &**this; }
    Iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(End) const { return owner->member >= owner->members.size(); }
  };

  std::vector<Plan::Member> members;  // laid out
  size_t member = 0;                  // the member being walked
  std::span<const PSprite> sprites;   // its preview
  size_t sprite = 0;

  Iterator begin();
  End end() const { return {}; }

 private:
  // From `member` on, the first member with a non-empty preview.
  void settle();
};
