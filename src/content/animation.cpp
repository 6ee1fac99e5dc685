/*
 * Builds the drawable parts of each built-in building type from a string key. animationOf picks a
 * branch by key and appends components to a fresh Animation, using the shape makers for outlines
 * and the motion functions for movement. Shapes are laid out around the origin at progress 0, and
 * a Mutator later shifts their points as progress runs. No state is shared between calls, so each
 * call builds its result anew. Looking up a colour slot's theme key is separate from all this.
 */
#include "content/animation.h"

#include <array>
#include <stdexcept>

#include "foundation/trace.h"

namespace {

// Looked up by the enum's numeric value, so the order must match SpriteColor exactly. Adding a
// slot means changing the enum, SpriteColorCount and this list together; too few names would leave
// null pointers at the end.
constexpr std::array<const char*, SpriteColorCount> spriteColorNames = {
    "Edge",          "BeltSurface",       "BeltChevron",        "BeltLauncherChevron", "BeltCatcherChevron",
    "BeltSplitterChevron", "StructureBase", "StructureBase2",   "EmitterBase",         "Mechanism1",
    "Mechanism2",    "HubBase",           "BeamBase",           "MinerBase1",          "IOChevron",
    "RailBase",      "MonorailTowerBase", "MonorailCarBase",    "MonorailCarBase2",    "WarehouseBase",
    "WifiBase",      "ControlPanelBase",  "ControlPanelScreen", "ControlPanelCable",   "CablePacket",
    "WifiPacket",
};

fixed num(double v) { return fixed(v); }

// Each point turned about the origin by angle degrees, then moved by offset.
Shape turned(const std::vector<P2>& points, fixed angle, P2 offset) {
  // The turn comes before the move, so the offset itself is not turned: a chevron given 90 degrees
  // and 0.3 West still sits 0.3 West.
  fixed a = radians(angle);
  std::vector<P2> out;
  out.reserve(points.size());
  for (P2 p : points) out.push_back(rotate(p, a) + offset);
  return Shape(Polygon(out));
}

// Takes the first four of 12 outline points as the corners, so it relies on Box::index handing out
// corners first.
std::vector<P2> corners(const Box& b) {
  std::vector<P2> out;
  for (int i = 0; i < 4; i++) out.push_back(b.index(i, 12));
  return out;
}

Box bar(P2 centre, double w, double h) { return Box(centre, num(w), num(h)); }
Circle disc(P2 centre, double r) { return Circle(centre, num(r)); }
P2 times(P2 v, double f) { return scale(v, num(f)); }

}  // namespace

const char* spriteColorName(SpriteColor c) {
  auto i = static_cast<uint32_t>(c);
  if (i >= SpriteColorCount) throw std::runtime_error("sprite colour without a name\n" + stackTrace());
  return spriteColorNames[i];
}

// Shape and mutator are taken by value and moved in. Components keep the order in which they were
// added.
void Animation::add(RenderLayer layer, LOD lod, SpriteColor color, Shape shape, Mutator mutate) {
  components.emplace_back();
  components.back() = Component{layer, lod, color, std::move(shape), std::move(mutate)};
}

P2 Animation::still(P2 p, fixed) { return p; }

Box box(fixed s) {
  fixed h = s / 2;
  return Box(P2(-h, -h), P2(h, h));
}

// Three vertices 120 degrees apart around the origin, the first to the South, all shifted North by
// a fifth of s. For s = 0.5 that shift is 0.1.
Triangle chevron(fixed s) {
  P2 lift = scale(North, s * num(0.2));
  auto vertex = [&](int degrees) { return scale(rotate(South, radians(fixed(degrees))), s) + lift; };
  return Triangle(vertex(0), vertex(120), vertex(240));
}

// Turns about the origin with the northward shift already applied, so that shift turns along with
// the vertices.
Shape chevronRT(fixed s, fixed angle, P2 offset) {
  Triangle t = chevron(s);
  return turned({t.index(0, 12), t.index(1, 12), t.index(2, 12)}, angle, offset);
}

// The box is built centred on the origin so that the angle spins it about its own middle before
// the offset moves it.
Shape boxRT(fixed w, fixed h, fixed angle, P2 offset) {
  fixed hw = w / 2, hh = h / 2;
  return turned(corners(Box(P2(-hw, -hh), P2(hw, hh))), angle, offset);
}

Shape hex(fixed s) {
  Circle c(P2(), s);
  std::vector<P2> points;
  for (int i = 0; i < 6; i++) points.push_back(c.index(i, 6));
  return Shape(Polygon(points));
}

// A square one unit across with its corners cut off, each cut starting 0.1 from the corner.
Polygon beltBase() {
  auto p = [](double x, double y) { return P2(num(x), num(y)); };
  return Polygon(std::vector<P2>{p(-0.5, -0.4), p(-0.4, -0.5), p(0.4, -0.5), p(0.5, -0.4), p(0.5, 0.4), p(0.4, 0.5),
                                 p(-0.4, 0.5), p(-0.5, 0.4)});
}

Shape mirror() { return turned(corners(bar(P2(), 0.1, 0.5)), fixed(45), P2()); }

Shape slant(fixed angle) { return turned(corners(bar(P2(), 6.8, 0.1)), angle, P2()); }

// One full sine wave per cycle: 1.7 East at t = 0.25, back in the middle at 0.5, 1.7 West at 0.75.
// It ends where it began, so repeated cycles join without a jump.
P2 swing(P2 p, fixed t) { return p + scale(East, sin(t * radians(fixed(360))) * num(1.7)); }

// Captures u by value, so the mutator stays valid after the caller's vector is gone. A point
// starting at u ends at three times u when t is 1.
Mutator spread(P2 u) {
  return [u](P2 p, fixed t) { return p + scale(u, t * 2); };
}

// The distance matches the classifier's bar, which starts 2.3 North and so ends 2.3 South.
P2 sweep(P2 p, fixed t) { return p + scale(South, t * num(4.6)); }

// A hexagon looks the same after a sixth of a turn, so the pit's hexagon seems to spin on without
// a jump when progress restarts.
P2 turn60(P2 p, fixed t) { return rotate(p, t * radians(fixed(60))); }

// The same idea for a figure with four equal sides, such as the wifi tower's cross and its four
// end bars.
P2 turn90(P2 p, fixed t) { return rotate(p, t * radians(fixed(90))); }

P2 chemplantSmokePos() { return scale(normalize(South + East), num(1.9)); }

Animation animationOf(const std::string& key) {
  using C = SpriteColor;
  const C M1 = C::Mechanism1, M2 = C::Mechanism2;
  Animation a;
  // Wraps plain numbers into the layer and level types, so the branches below read as layer,
  // level, colour, shape, motion.
  auto add = [&](uint32_t layer, uint32_t lod, C color, Shape shape, Mutator mutate = Animation::still) {
    a.add(RenderLayer(layer), LOD(lod), color, std::move(shape), std::move(mutate));
  };
  // Most structure parts come twice: a close-up shadow and the body.
  auto pair = [&](C color, const Shape& shape, Mutator mutate = Animation::still) {
    add(2, 0, color, shape, mutate);
    add(3, 1, color, shape, mutate);
  };
  // Adds all shadows first, then all bodies, always in Mechanism1 and without motion; four shapes
  // give eight components.
  auto pairs = [&](const std::vector<Shape>& shapes) {
    for (uint32_t layer : {2u, 3u})
      for (const Shape& s : shapes) add(layer, layer == 2 ? 0 : 1, M1, s);
  };
  auto belt = [&](C chevronColor) {
    add(0, 2, C::BeltSurface, Shape(beltBase()));
    add(1, 1, chevronColor, Shape(chevron(num(0.2))));
  };
  // Shared by the excavator and the dump. Only the turning hexagon has level 2, so it alone
  // remains at far zoom, while the crossed slants drop out.
  auto pit = [&] {
    add(2, 0, M1, slant(fixed(45)));
    add(2, 0, M1, slant(fixed(-45)));
    add(2, 2, M1, hex(fixed(2)), turn60);
    add(3, 1, M1, slant(fixed(45)));
    add(3, 1, M1, slant(fixed(-45)));
    add(3, 2, M1, hex(fixed(2)), turn60);
    add(3, 1, M2, Shape(bar(P2(), 1, 0.125)));
  };

  if (key == "washer") {
    pair(M1, Shape(bar(P2(), 0.1, 3.5)), swing);
  } else if (key == "computer") {
    const std::array<P2, 8> dips = {South, South, North, South, North, South, North, South};
    // Eight pins 1.5 South, spaced 0.2 apart from 0.2 to 1.6 East. Each also gets a zero-height
    // mark, shifted 0.08 North or South by its entry in dips and shown close up only.
    for (int i = 0; i < 8; i++) {
      P2 pos = times(South, 1.5) + times(East, 0.2) + scale(East, num(0.2) * i);
      add(2, 0, M1, Shape(bar(pos, 0.15, 0.3)));
      add(3, 1, M1, Shape(bar(pos, 0.15, 0.3)));
      add(3, 0, M2, Shape(bar(pos + times(dips[i], 0.08), 0.1, 0)));
    }
  } else if (key == "disassembler") {
    // Each diagonal gets its own spread(u), so the four bars move apart, each along its own
    // direction.
    for (P2 u : {normalize(North + East), normalize(East + South), normalize(West + North), normalize(South + West)})
      pair(M1, Shape(bar(u, 1, 0)), spread(u));
  } else if (key == "chemplant") {
    pair(M1, Shape(disc(chemplantSmokePos(), 0.25)));
  } else if (key == "classifier") {
    pair(M1, Shape(bar(times(North, 2.3), 4.7, 0.1)), sweep);
  } else if (key == "excavator") {
    pit();
    // Crosses the pit's horizontal bar to form a plus; the dump keeps the single bar, which tells
    // the two apart.
    add(3, 1, M2, Shape(bar(P2(), 0.125, 1)));
  } else if (key == "dump") {
    pit();
  } else if (key == "belt") {
    belt(C::BeltChevron);
  } else if (key == "belt-launcher") {
    belt(C::BeltLauncherChevron);
  } else if (key == "belt-catcher") {
    belt(C::BeltCatcherChevron);
  } else if (key == "belt-splitter") {
    // Does not use belt(), which would add one central chevron instead of these three smaller
    // ones.
    add(0, 2, C::BeltSurface, Shape(beltBase()));
    add(1, 1, C::BeltSplitterChevron, chevronRT(num(0.15), fixed(0), times(South, 0.3)));
    add(1, 1, C::BeltSplitterChevron, chevronRT(num(0.15), fixed(90), times(West, 0.3)));
    add(1, 1, C::BeltSplitterChevron, chevronRT(num(0.15), fixed(270), times(East, 0.3)));
  } else if (key == "emitter") {
    pair(M1, Shape(chevron(num(0.5))));
  } else if (key == "emitter-deflector") {
    pair(M1, mirror());
  } else if (key == "emitter-terminator") {
    pair(M1, Shape(box(num(0.5))));
  } else if (key == "emitter-combiner") {
    // Bars lie along the axis of their side, hence 90 degrees for East and West. Centred at 0.2
    // and 0.25 long, each reaches from 0.075 to 0.325 from the middle.
    pairs({chevronRT(num(0.15), fixed(0), times(South, 0.25)),
           boxRT(num(0.05), num(0.25), fixed(0), times(North, 0.2)),
           boxRT(num(0.05), num(0.25), fixed(90), times(East, 0.2)),
           boxRT(num(0.05), num(0.25), fixed(90), times(West, 0.2))});
  } else if (key == "emitter-separater") {
    pairs({boxRT(num(0.05), num(0.25), fixed(0), times(South, 0.2)),
           boxRT(num(0.05), num(0.25), fixed(0), times(North, 0.2)),
           chevronRT(num(0.15), fixed(270), times(East, 0.25)),
           chevronRT(num(0.15), fixed(90), times(West, 0.25))});
  } else if (key == "emitter-brancher") {
    pairs({boxRT(num(0.05), num(0.25), fixed(0), times(North, 0.2)),
           boxRT(num(0.05), num(0.25), fixed(90), times(West, 0.2)),
           chevronRT(num(0.15), fixed(270), times(East, 0.25)),
           chevronRT(num(0.15), fixed(0), times(South, 0.25))});
  } else if (key == "monorail_tower") {
    pair(M1, Shape(bar(P2(), 1, 5)));
    // Both chevrons have the same angle, so they point the same way, and they get no shadow.
    add(3, 1, M2, chevronRT(num(0.25), fixed(0), times(South, 1.5)));
    add(3, 1, M2, chevronRT(num(0.25), fixed(0), times(North, 1.5)));
  } else if (key == "wifi_tower") {
    // Shadows stay at the body's zoom level here.
    for (uint32_t layer : {2u, 3u}) {
      add(layer, 1, M2, Shape(bar(P2(), 0.1, 1.6)), turn90);
      add(layer, 1, M2, Shape(bar(P2(), 1.6, 0.1)), turn90);
      add(layer, 1, M1, Shape(bar(times(East, 0.8), 0.1, 0.8)), turn90);
      add(layer, 1, M1, Shape(bar(times(West, 0.8), 0.1, 0.8)), turn90);
      add(layer, 1, M1, Shape(bar(times(North, 0.8), 0.8, 0.1)), turn90);
      add(layer, 1, M1, Shape(bar(times(South, 0.8), 0.8, 0.1)), turn90);
    }
  }
  // A key that matched no branch arrives here with no components.
  return a;
}
