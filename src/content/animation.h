#pragma once
// A building type's look: coloured outlines in building coordinates, each
// optionally moved by the building's progress.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/fixed.h"
#include "geometry/geometry2D.h"

// Drawing layer; higher layers cover lower ones. The built-in content uses
// 0 belt surface, 1 belt chevrons, 2 structure shadows, 3 structure bodies.
enum RenderLayer : uint32_t {};

// Level of detail: 0 drawn close up only, 1 at middle zoom, 2 always.
enum LOD : uint32_t {};

// Colour slots of the theme; the names double as the theme file's keys.
enum class SpriteColor : uint32_t {
  Edge,
  BeltSurface,
  BeltChevron,
  BeltLauncherChevron,
  BeltCatcherChevron,
  BeltSplitterChevron,
  StructureBase,
  StructureBase2,
  EmitterBase,
  Mechanism1,
  Mechanism2,
  HubBase,
  BeamBase,
  MinerBase1,
  IOChevron,
  RailBase,
  MonorailTowerBase,
  MonorailCarBase,
  MonorailCarBase2,
  WarehouseBase,
  WifiBase,
  ControlPanelBase,
  ControlPanelScreen,
  ControlPanelCable,
  CablePacket,
  WifiPacket,
};
inline constexpr uint32_t SpriteColorCount = 26;

// The theme key of a colour slot; throws for a value outside the enumeration.
const char* spriteColorName(SpriteColor c);

// Maps an outline point and the building's progress t in [0, 1] to the point
// to draw. Must be pure: it runs for every point of every visible building.
using Mutator = std::function<P2(P2, fixed)>;

struct Animation {
  struct Component {
    RenderLayer layer{};
    LOD lod{};
    SpriteColor color{};
    Shape shape = Shape(Circle(P2(), fixed(0.5)));
    Mutator mutate = [](P2 p, fixed) { return p; };
  };

  std::vector<Component> components;

  // Appends one component; the built-in content always sets every field.
  void add(RenderLayer layer, LOD lod, SpriteColor color, Shape shape, Mutator mutate = still);

  static P2 still(P2 p, fixed t);
};

// Shape makers of the built-in content (lengths in world units, angles in
// degrees).
Box box(fixed s);
Triangle chevron(fixed s);
Shape chevronRT(fixed s, fixed angle, P2 offset);
Shape boxRT(fixed w, fixed h, fixed angle, P2 offset);
Shape hex(fixed s);
Polygon beltBase();
Shape mirror();
Shape slant(fixed angle);

// Motion functions.
P2 swing(P2 p, fixed t);
Mutator spread(P2 u);
P2 sweep(P2 p, fixed t);
P2 turn60(P2 p, fixed t);
P2 turn90(P2 p, fixed t);

// Where the chemical plant's smoke starts: 1.9 units towards the south-east
// corner. Its chimney is drawn there too, so both read this one value.
P2 chemplantSmokePos();

// The animation of the built-in type with this key; no components for a key
// that has none.
Animation animationOf(const std::string& key);
