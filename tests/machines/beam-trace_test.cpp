#include <gtest/gtest.h>

#include <vector>

#include "world/machine-fixture.h"

namespace {

struct Piece {
  Beam beam;
  P2 from, to;
  bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << beamName(p.beam) << " " << p.from << " -> " << p.to;
}

P2 centre(int x, int y) { return pt(x + 0.5, y + 0.5); }

struct BeamTrace : MachineTest {
  Spec combiner, separater, brancher;

  BeamTrace() {
    for (Spec* s : {&combiner, &separater, &brancher}) {
      s->select = box(-0.5, -0.5, 0.5, 0.5);
      s->modifier.has = true;
    }
    combiner.modifier.combine = true;
    separater.modifier.separate = true;
    brancher.modifier.branch = true;
  }

  void TearDown() override {
    // Take every beam out of the shared grid again.
    surface.pools.emitters.clear();
    surface.rebuildBeams();
    MachineTest::TearDown();
  }

  // A one-cell emitter in cell (x, y) sending the colour.
  Entity emit(Id id, int x, int y, double dir, Beam beam) {
    Entity e = make(id, emitter, centre(x, y), dir);
    e.emitter().record->beam = beam;
    return e;
  }
  // A modifier standing in cell (x, y).
  Entity mod(Id id, Spec& spec, int x, int y, double dir = 0) {
    Entity e = make(id, spec, centre(x, y), dir);
    setCell({x, y}, id);
    return e;
  }

  std::vector<Piece> trace() {
    surface.rebuild.beams = true;
    surface.rebuildBeams();
    EXPECT_FALSE(surface.rebuild.beams);
    std::vector<Piece> out;
    for (const BeamInstance& b : surface.indexes.beamInstances) out.push_back({b.beam, b.line.seg.first, b.line.seg.second});
    return out;
  }

  uint8_t lit(int x, int y) const { return surface.indexCell({x, y})->beams.mask; }
};

constexpr uint8_t R = 0x01, G = 0x02, B = 0x04, Y = 0x20, M = 0x10;

TEST_F(BeamTrace, DeflectedThenTerminated) {
  emit(10, 0, 0, 270, Beam::Red);
  mod(11, deflector, 5, 0, 0);
  mod(12, terminator, 5, -4);
  EXPECT_EQ(trace(), (std::vector<Piece>{{Beam::Red, centre(0, 0), centre(5, 0)},
                                         {Beam::Red, centre(5, 0), centre(5, -4)}}));
  for (int x = 0; x <= 5; x++) EXPECT_EQ(lit(x, 0), R) << x;
  for (int y = -4; y <= -1; y++) EXPECT_EQ(lit(5, y), R) << y;
  EXPECT_EQ(lit(6, 0), 0);
  EXPECT_EQ(lit(5, -5), 0);
  EXPECT_EQ(lit(4, -1), 0);
}

TEST_F(BeamTrace, TheCellAheadOfTheEmitterIsNeverExamined) {
  emit(10, 0, 0, 0, Beam::Green);
  mod(11, terminator, 0, 1);
  mod(12, terminator, 0, 2);
  EXPECT_EQ(trace(), (std::vector<Piece>{{Beam::Green, centre(0, 0), centre(0, 2)}}));
}

TEST_F(BeamTrace, EmittersThatSendNothing) {
  emit(10, 0, 0, 0, Beam::None);
  Entity going = emit(11, 2, 0, 0, Beam::Red);
  going.remove();
  EXPECT_TRUE(trace().empty());
}

TEST_F(BeamTrace, RetracingWipesTheOldCells) {
  Entity e = emit(10, 0, 0, 270, Beam::Red);
  mod(11, terminator, 4, 0);
  trace();
  EXPECT_EQ(lit(2, 0), R);
  // Turned to face down, it lights another row and the old one goes dark.
  e.hentity->dir = fixed(0);
  mod(12, terminator, 0, 4);
  trace();
  EXPECT_EQ(lit(2, 0), 0);
  EXPECT_EQ(lit(0, 2), R);
}

TEST_F(BeamTrace, CrossingBeamsTheFirstToArrivePasses) {
  struct Case {
    int blueFromY;  // the blue emitter stands above the crossing at (3, 0)
    uint8_t below;  // what lights the cell under the crossing
    uint8_t after;  // and the cell after it along the red row
  };
  // From 3 above, both reach the crossing in the same pass and red, earlier
  // in the list, goes on; from 2 above blue is first.
  for (Case c : {Case{-3, 0, R}, Case{-2, B, 0}}) {
    emit(10, 0, 0, 270, Beam::Red);
    emit(11, 3, c.blueFromY, 0, Beam::Blue);
    mod(12, terminator, 6, 0);
    mod(13, terminator, 3, 3);
    trace();
    EXPECT_EQ(lit(3, 0), R | B) << c.blueFromY;
    EXPECT_EQ(lit(3, 1), c.below) << c.blueFromY;
    EXPECT_EQ(lit(4, 0), c.after) << c.blueFromY;
    TearDown();
  }
}

TEST_F(BeamTrace, ABeamComingBackOverItsPathEndsThere) {
  emit(10, 0, 0, 270, Beam::Red);
  mod(11, deflector, 4, 0, 0);    // east to north
  mod(12, deflector, 4, -2, 90);  // north to west
  mod(13, deflector, 2, -2, 0);   // west to south
  std::vector<Piece> pieces = trace();
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces.back(), (Piece{Beam::Red, centre(2, -2), centre(2, 0)}));
  EXPECT_EQ(lit(2, 1), 0);
}

TEST_F(BeamTrace, OpenSpaceEndsPastTheMoonsDiameter) {
  emit(10, 0, 0, 270, Beam::Blue);
  std::vector<Piece> pieces = trace();
  ASSERT_EQ(pieces.size(), 1u);
  // 2000 across: the piece stops at its first length beyond that.
  EXPECT_EQ(pieces[0].to, centre(2001, 0));
  EXPECT_EQ(lit(Game::size / 2 - 1, 0), B);
}

TEST_F(BeamTrace, DeflectorsAreDiagonalMirrors) {
  struct Case {
    double deflector, incoming, out;
  };
  const Case cases[] = {{0, 0, 90},  {0, 90, 0},   {0, 180, 270}, {0, 270, 180},
                        {90, 0, 270}, {90, 90, 180}, {90, 180, 90}, {90, 270, 0},
                        {180, 270, 180}, {270, 270, 0}};
  for (Case c : cases) {
    // The emitter two cells before the deflector at (0, 0).
    CellCoord back = add(add(CellCoord(0, 0), Cardinal(fixed(c.incoming + 180))), Cardinal(fixed(c.incoming + 180)));
    emit(10, back.x, back.y, c.incoming, Beam::Red);
    mod(11, deflector, 0, 0, c.deflector);
    std::vector<Piece> pieces = trace();
    ASSERT_EQ(pieces.size(), 2u) << c.deflector << " " << c.incoming;
    CellCoord next = add(CellCoord(0, 0), Cardinal(fixed(c.out)));
    EXPECT_EQ(lit(next.x, next.y), R) << c.deflector << " " << c.incoming;
    EXPECT_EQ(pieces[1].from, centre(0, 0));
    TearDown();
  }
}

TEST_F(BeamTrace, CombinerMixesWhatArrivedInOneWave) {
  emit(10, 0, 0, 270, Beam::Red);
  emit(11, 4, -4, 0, Beam::Blue);
  mod(12, combiner, 4, 0, 0);
  mod(13, terminator, 4, 3);
  std::vector<Piece> pieces = trace();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[2], (Piece{Beam::Magenta, centre(4, 0), centre(4, 3)}));
  EXPECT_EQ(lit(4, 2), M);
  EXPECT_EQ(lit(5, 0), 0);
}

TEST_F(BeamTrace, ACombinerWithOneColourSendsNothing) {
  emit(10, 0, 0, 270, Beam::Red);
  mod(11, combiner, 4, 0, 0);
  EXPECT_EQ(trace(), (std::vector<Piece>{{Beam::Red, centre(0, 0), centre(4, 0)}}));
}

TEST_F(BeamTrace, LaterWavesStillCombine) {
  emit(10, 0, 0, 270, Beam::Red);
  emit(11, 3, -3, 0, Beam::Green);
  emit(12, 0, 6, 180, Beam::Red);
  mod(13, combiner, 3, 0, 0);   // red and green: yellow, down
  mod(14, separater, 3, 3, 0);  // yellow: red east, green west
  mod(15, terminator, 5, 3);
  mod(16, combiner, 0, 3, 90);  // red at once, green two waves later: yellow, west
  mod(17, terminator, -3, 3);
  EXPECT_EQ(trace(), (std::vector<Piece>{{Beam::Red, centre(0, 0), centre(3, 0)},
                                         {Beam::Green, centre(3, -3), centre(3, 0)},
                                         {Beam::Red, centre(0, 6), centre(0, 3)},
                                         {Beam::Yellow, centre(3, 0), centre(3, 3)},
                                         {Beam::Red, centre(3, 3), centre(5, 3)},
                                         {Beam::Green, centre(3, 3), centre(0, 3)},
                                         {Beam::Yellow, centre(0, 3), centre(-3, 3)}}));
  EXPECT_EQ(lit(-2, 3), Y);
  EXPECT_EQ(lit(4, 3), R);
  EXPECT_EQ(lit(1, 3), G);
}

TEST_F(BeamTrace, ASeparaterSpendsAPrimary) {
  emit(10, 0, 0, 270, Beam::Red);
  mod(11, separater, 3, 0, 0);
  EXPECT_EQ(trace().size(), 1u);
}

TEST_F(BeamTrace, BrancherForksTheFirstBeamAndPassesTheNext) {
  emit(10, 0, -4, 0, Beam::Red);   // from above, reaches the brancher first
  emit(11, 6, 0, 90, Beam::Blue);  // from the east, later
  mod(12, brancher, 0, 0, 90);
  mod(13, terminator, -3, 0);
  mod(14, terminator, 0, 3);
  EXPECT_EQ(trace(), (std::vector<Piece>{{Beam::Red, centre(0, -4), centre(0, 0)},
                                         {Beam::Blue, centre(6, 0), centre(-1, 0)},
                                         {Beam::Red, centre(0, 0), centre(-3, 0)},
                                         {Beam::Red, centre(0, 0), centre(0, 3)}}));
  EXPECT_EQ(lit(-1, 0), R | B);
  EXPECT_EQ(lit(1, 0), B);
}

TEST_F(BeamTrace, ALoopOfModifiersStillEnds) {
  // Deflectors on the corners of a 3 x 2 block, branchers between them:
  // once both branchers have fired, a beam can run round it for ever.
  mod(11, deflector, 0, 0, 0);
  mod(12, brancher, 1, 0, 270);
  mod(13, deflector, 2, 0, 90);
  mod(14, deflector, 0, 1, 90);
  mod(15, brancher, 1, 1, 90);
  mod(16, deflector, 2, 1, 0);
  emit(10, 1, -3, 0, Beam::Red);
  std::vector<Piece> pieces = trace();
  EXPECT_LT(pieces.size(), 20u);
  for (int x = 0; x <= 2; x++)
    for (int y = 0; y <= 1; y++) EXPECT_EQ(lit(x, y), R) << x << "," << y;
  // The lower brancher's other fork leaves the block southwards.
  EXPECT_EQ(lit(1, 5), R);
}

TEST_F(BeamTrace, ABeamInNoLoopIsTracedAsWrittenWhereAnotherPassedTheSameWay) {
  // The first red fires the brancher, whose fork is deflected west into the
  // combiner. The second red passes the fired brancher and reaches the
  // deflector a pass later, the same way as the fork: it is in no loop, so
  // it is deflected too, and the combiner mixes red and green into yellow.
  mod(11, brancher, 0, 0, 0);
  mod(12, deflector, 0, 1, 0);
  mod(13, combiner, -1, 1, 180);
  emit(20, -3, 0, 270, Beam::Red);
  emit(21, 0, -4, 0, Beam::Red);
  emit(22, -1, 5, 180, Beam::Green);
  emit(23, -8, 1, 270, Beam::Blue);
  std::vector<Piece> pieces = trace();
  int redsIntoCombiner = 0;
  for (const Piece& p : pieces)
    if (p.beam == Beam::Red && p.from == centre(0, 1) && p.to == centre(-1, 1)) redsIntoCombiner++;
  EXPECT_EQ(redsIntoCombiner, 2);
  EXPECT_EQ(lit(-1, 0), R | Y);
  EXPECT_EQ(pieces.back().beam, Beam::Yellow);
  EXPECT_EQ(pieces.back().from, centre(-1, 1));
}

TEST_F(BeamTrace, LitCellsReachThePlasmaticBuildingsOnThem) {
  emit(10, 0, 0, 270, Beam::Red);
  emit(11, 3, 3, 180, Beam::Green);
  mod(12, terminator, 8, 0);
  mod(13, terminator, 3, -5);
  // 2 x 2 with its corner at (3, 0): two of its cells on the red row and
  // two under the green column's cells, no further.
  Entity lamp = make(20, plasmaSpec, pt(4, 1));
  Entity dark = make(21, plasmaSpec, pt(7, 3));
  trace();
  EXPECT_EQ(lamp.beams().mask, R | G);
  EXPECT_EQ(dark.beams().mask, 0);
}

TEST(BeamColours, Combine) {
  struct Case {
    Beam a, b, c, out;
  };
  const Beam N = Beam::None, r = Beam::Red, g = Beam::Green, b = Beam::Blue;
  const Case cases[] = {
      {r, b, N, Beam::Magenta}, {b, r, N, Beam::Magenta}, {r, g, N, Beam::Yellow}, {g, b, N, Beam::Cyan},
      {r, g, b, Beam::Cyan},    {r, r, N, N},             {r, N, N, N},            {N, N, N, N},
      {Beam::Cyan, r, N, N},    {Beam::Yellow, b, N, N},  {r, r, g, Beam::Yellow},
  };
  for (Case c : cases)
    EXPECT_EQ(combineBeams(c.a, c.b, c.c), c.out) << beamName(c.a) << beamName(c.b) << beamName(c.c);
}

TEST(BeamColours, Separate) {
  using P = std::pair<Beam, Beam>;
  EXPECT_EQ(separateBeam(Beam::Cyan), (P{Beam::Green, Beam::Blue}));
  EXPECT_EQ(separateBeam(Beam::Magenta), (P{Beam::Red, Beam::Blue}));
  EXPECT_EQ(separateBeam(Beam::Yellow), (P{Beam::Red, Beam::Green}));
  for (Beam b : {Beam::None, Beam::Red, Beam::Green, Beam::Blue, Beam::White}) EXPECT_FALSE(separateBeam(b)) << beamName(b);
}

}  // namespace
