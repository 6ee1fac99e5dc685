#pragma once
// A building type: what it is called, whether it may be built yet, what it
// does (the roles it has) and what it looks like.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "content/animation.h"
#include "content/psprite.h"
#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/vset.h"
#include "geometry/geometry2D.h"
#include "machines/rail.h"

struct Recipe;

struct Spec {
  // Placement layer: entities of layer 0 block placement over them, others
  // never do. The built-in content uses 0, and 1 for the monorail car.
  enum Layer : int32_t {};

  // The variant the build tool switches to when the player cycles it.
  struct Cycle {
    Handle<Spec> next;
    Handle<Spec> prev;
  };

  // Every role opens with its flag; a role whose flag is false is absent,
  // whatever its other fields hold.
  struct Role {
    bool has = false;
  };
  struct CrafterRole {
    bool has = false;
    std::vector<Handle<Recipe>> recipes;
    bool smoke = false;
    bool gameOfLife = false;
    bool matrixRain = false;
    P2 smokePos;  // in building coordinates, turned with the building
  };
  struct BeltRole {
    bool has = false;
    bool launcher = false;
    bool catcher = false;
    bool splitter = false;
  };
  struct ModifierRole {
    bool has = false;
    bool terminate = false;
    bool deflect = false;
    bool combine = false;
    bool separate = false;
    bool branch = false;
  };
  struct RangeRole {
    bool has = false;
    fixed range = fixed(10);
  };
  struct MonorailTowerRole {
    bool has = false;
    fixed range;     // longest rail to another tower
    fixed platform;  // nothing reads it
    Handle<Spec> car;
  };
  struct MonorailCarRole {
    bool has = false;
    fixed length;
  };

  std::string name;
  vset<std::string> oldNames;
  std::string title;
  std::string blurb;
  Layer layer{};
  bool locked = true;
  std::string order;
  Cycle cycle;
  CrafterRole crafter;
  Role miner;
  Role dump;
  BeltRole belt;
  Role plasmatic;
  Role emitter;
  ModifierRole modifier;
  Role warehouse;
  RangeRole wifiTower;
  RangeRole controlPanel;  // cable reach between two panels
  Role source;             // no built-in type has source, importer, crystal or enemy
  Role sink;
  Role hub;
  Role importer;
  Role crystal;
  MonorailTowerRole monorailTower;
  MonorailCarRole monorailCar;
  Role enemy;
  Shape select = Shape(Circle(P2(), fixed(0.5)));
  Animation animation;

  // Whether entities of this type keep the direction they are given.
  bool turns() const;

  // The snapped position of a building of this type requested at pos.
  P2 align(P2 pos) const;
  // The direction a building of this type gets when dir is requested.
  fixed orient(fixed dir) const;
  // A shape in building coordinates placed in the world at pos and dir.
  Shape rotmov(const Shape& shape, P2 pos, fixed dir) const;

  // The coloured polygons that draw this type centred at pos, turned by dir
  // degrees, at the game's current zoom (callers drawing beside the world
  // set the zoom to 16 around the call to get every detail). The span points
  // into one buffer shared by every spec: it is valid until the next call.
  // Drawn with the theme's colours, so defined on the GUI side.
  std::span<const PSprite> preview(P2 pos, fixed dir) const;

  using RailSearch = std::function<Rail::Path(const Rail&)>;

  // The rail from a tower of type `from` to a tower at toPos; `to` is not read.
  static Rail towerRail(Handle<Spec> from, P2 fromPos, fixed fromDir, Handle<Spec> to, P2 toPos, fixed toDir);
  // The same with the path search supplied by the caller.
  static Rail towerRail(Handle<Spec> from, P2 fromPos, fixed fromDir, Handle<Spec> to, P2 toPos, fixed toDir,
                        const RailSearch& search);
};
