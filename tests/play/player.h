#pragma once
// A headless player: lays out buildings, belts and beams through the plans
// and settings a person has, reading sites from the generated terrain. It
// keeps its own map of what it has built and planned, as a player would.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "world/entity.h"

namespace play {

struct Cell {
  int x = 0;
  int y = 0;
  friend bool operator==(Cell, Cell) = default;
};

// Steps of the four directions: 0 South, 1 West, 2 North, 3 East.
constexpr Cell steps[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
inline Cell add(Cell c, int dir) { return {c.x + steps[dir].x, c.y + steps[dir].y}; }
inline int64_t key(Cell c) { return (int64_t(c.x) << 32) ^ uint32_t(c.y); }
// A value per cell of the moon, kept in a flat array: the route searches
// ask about every cell they pass, many times over. Cells off the array
// (none the player builds on) fall back to a map. Reads as a map of keys
// to values and, for flags, as a set of keys.
template <class T>
struct CellGrid {
  static constexpr int half = Game::size / 2 + 64, side = 2 * half;
  std::vector<T> cells;  // empty until the first write
  std::unordered_map<int64_t, T> outside;

  static std::optional<size_t> slot(int64_t k) {
    int64_t x = int64_t(int32_t(k >> 32)) + half, y = int64_t(int32_t(uint32_t(k))) + half;
    if (x < 0 || x >= side || y < 0 || y >= side) return std::nullopt;
    return size_t(y) * side + size_t(x);
  }
  T get(int64_t k) const {
    std::optional<size_t> at = slot(k);
    if (!at) {
      auto it = outside.find(k);
      return it == outside.end() ? T() : it->second;
    }
    return cells.empty() ? T() : cells[*at];
  }
  T& operator[](int64_t k) {
    std::optional<size_t> at = slot(k);
    if (!at) return outside[k];
    if (cells.empty()) cells.assign(size_t(side) * side, T());
    return cells[*at];
  }
  void erase(int64_t k) {
    if (slot(k))
      (*this)[k] = T();
    else
      outside.erase(k);
  }
  void insert(int64_t k) { (*this)[k] = T(1); }
  size_t count(int64_t k) const { return get(k) != T() ? 1 : 0; }
};

// Where a building of one cell stands on the cell.
P2 cellCentre(Cell c);

// The cells a square building covers: top-left cell and side.
struct Rect {
  int x0 = 0;
  int y0 = 0;
  int side = 1;
  bool has(Cell c) const { return c.x >= x0 && c.x < x0 + side && c.y >= y0 && c.y < y0 + side; }
  P2 centre() const;
};

// A square of the given side centred as near the point as the grid allows.
Rect around(P2 centre, int side);

// The belts of one line, source end first.
struct Line {
  std::vector<Id> ids;
  std::vector<Cell> cells;
};

struct Player {
  enum Use : uint8_t { Free = 0, Building, Belt, Modifier };

  Game& g;
  Surface& s;
  CellGrid<Use> used;
  // Plain cells a beam of ours crosses: another beam entering one would end.
  CellGrid<uint8_t> beamed;
  // Cells touching a machine: belts keep out of them except at their ends,
  // so that no belt hands into or takes from a machine by accident.
  std::unordered_set<int64_t> nearMachine;
  // Catcher cells, and each launcher's cell, direction and throw.
  std::unordered_set<int64_t> catchers;
  std::vector<std::tuple<Cell, int, int>> launchers;
  // Whether each cell of the grid is ground, -1 until looked at.
  mutable std::vector<int8_t> ground;
  // Whether a new beam may be one of ours carried on rather than a crystal's.
  bool reuseBeams = false;
  // How far round its two ends a belt search may wander; 0 for the whole moon.
  int routeMargin = 0;
  // Crystal sites already carrying an emitter.
  std::unordered_set<int64_t> crystalsUsed;
  // Where each of our beams ends in a terminator: its cell, heading and colour.
  std::vector<std::tuple<Cell, int, Beam>> ends;

  explicit Player(Game& game);
  // The same player going on in a loaded game: what it built and planned
  // stays in its memory.
  Player(Game& game, const Player& memory);

  Use at(Cell c) const;
  bool onGround(Cell c) const;
  // Ground nothing of ours stands on and no beam of ours crosses.
  bool open(Cell c) const;

  // Builds one building through a plan; fails the test when it cannot.
  Entity build(const std::string& spec, P2 pos, int dir, nlohmann::json cfg = nullptr);
  // A machine of a square outline, with its cells claimed.
  Entity machine(const std::string& spec, Rect r, nlohmann::json cfg = nullptr);
  bool machineFits(Rect r, int margin) const;

  // A belt line from a machine to another; the first belt is a splitter
  // passing only `item` when one is given. Empty when no way was found.
  std::optional<Line> belt(Rect from, Rect to, const std::string& item = "");
  // A belt line whose first belt stands on the cell and leaves it in the
  // direction, for a line taking what a belt already there hands on.
  std::optional<Line> beltFrom(Cell start, int dir, Rect to);
  // Takes a line down again; its cells are free once the tick has run.
  void remove(const Line& line);

  // A beam of the colour lighting the rectangle, from a free crystal of that
  // colour (or two primaries joined in a combiner for a secondary). False
  // when no way was found.
  bool light(Rect target, Beam colour);

  // The nearest free site of an ore; a miner over it.
  std::optional<Rect> mine(const std::string& ore, P2 near, int skip = 0);
  // A dump over the nearest free pit.
  std::optional<Rect> pit(P2 near);
  // A spot for a machine of the side near a point, clear of everything.
  Rect spot(P2 near, int side);
  // A machine near one of our beams of the colour, lit by carrying that
  // beam on from where it ends: its terminator comes down, deflectors take
  // the beam to the machine and a new terminator ends it there. Empty when
  // no such beam reaches a spot.
  std::optional<Rect> extend(const std::string& spec, int side, nlohmann::json cfg, Beam colour);
  // One of our beams of the colour carried on from where it ends across a
  // building already standing, for a recipe that wants a second colour.
  bool relight(Rect target, Beam colour);
  // One of our beams of the colour split in two by a brancher where it
  // ends, each half ending a cell on; the end nearest the cell first when
  // one is given. False when no end has the room.
  bool branch(Beam colour, std::optional<Cell> near = {});
  // One of our secondary beams split into its two primaries by a separater
  // where it ends, each ending a cell to one side; the end nearest the cell
  // first. False when no end of the colour has the room.
  bool separate(Beam colour, std::optional<Cell> near = {});
  // A beam of the colour running from the head cell in the direction (East
  // or West) across `length` cells, whatever stands there, and ending in a
  // terminator: a row of machines lit by one beam. A primary comes into a
  // brancher at the head (its other fork ends at once in a terminator), a
  // secondary out of a combiner there. False when no beam reaches the head.
  bool lightRow(Cell head, int dir, int length, Beam colour);

 private:
  struct BeamPath {
    std::vector<Cell> cells;       // every cell crossed, in order
    std::vector<std::pair<Cell, int>> turns;  // deflector cell and its direction
    Cell end;                      // terminator or combiner cell
    int endDir = 0;                // the heading at the terminator
  };
  std::optional<Line> route(const std::vector<std::pair<Cell, int>>& starts, Rect to, const std::string& item);
  std::optional<BeamPath> routeBeam(Rect emitter, Cell first, int dir, const Rect* target, std::optional<Cell> into,
                                    int intoDir = -1);
  void layBeam(const BeamPath& path, bool terminate, Beam colour);
  struct Lay {
    P2 crystal;
    int dir = 0;
    BeamPath path;
    std::optional<Cell> fromEnd;  // carried on from our beam ending there instead
  };
  // The best beam from one of the nearest free crystals of the colour, or
  // from one of our beams of it when `reuseBeams` is set.
  std::optional<Lay> planFrom(Beam primary, const Rect* target, std::optional<Cell> into, int intoDir = -1);
  void commit(const Lay& lay, bool terminate, Beam colour);
  // Keeps what the planned beam will take out of the way of the next plan.
  void reserve(const Lay& lay);
  // Puts the modifier on the cell past one of our ends of the colour (the
  // end nearest the cell first), its two outputs, each a quarter-turn count
  // from the heading and a colour, ending a cell on in terminators.
  bool fork(Beam colour, std::optional<Cell> near, const char* spec, std::array<std::pair<int, Beam>, 2> outs);
  // Takes down the terminator of our beam that ends at the index, so that
  // the beam can go on from there.
  void takeEnd(size_t end);
  // Our ends in the order to try them: nearest the cell first when given.
  std::vector<size_t> endsNear(std::optional<Cell> near) const;
  void claim(Rect r, Use u);
  // The beam search's table of states, kept between searches so that each
  // does not allocate its own.
  std::vector<uint16_t> reach;
};

}  // namespace play
