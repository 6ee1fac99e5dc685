#include "world/terrain.h"

#include <algorithm>
#include <array>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "content/game.h"
#include "foundation/trace.h"
#include "foundation/workers.h"
#include "world/surface.h"

namespace {

const fixed half = fixed::from_raw_value(32768);

// The terrain noise: 4 octaves, persistence 0.5, scale 0.01; beyond +-0.25
// the ground rises to hills or sinks to valleys.
constexpr int terrainOctaves = 4;
const fixed terrainPersistence = fixed::from_raw_value(32768);
const fixed terrainScale = fixed::from_raw_value(655);
const fixed terrainRise = fixed::from_raw_value(16384);

// Multipliers of the site draws' seeds.
constexpr uint64_t crystalDraw = 1000;
constexpr uint64_t beamDraw = 2000;
constexpr uint64_t mineDraw = 3000;
constexpr uint64_t oreDraw = 4000;
constexpr uint64_t pitDraw = 4000;  // shares the ore draw's multiplier; the key differs
constexpr uint64_t rateDraw = 5000;

struct CraterParams {
  fixed persistence, scale, threshold;
  explicit CraterParams(const CraterField& f)
      : persistence(fixed(f.persistence)), scale(fixed(f.scale)), threshold(fixed(f.threshold)) {}
};

fixed sampleCrater(const CraterField& field, const CraterParams& p, CellCoord c) {
  return field.noise.noise(fixed(c.x), fixed(c.y), fixed(0), field.octaves, p.persistence, p.scale);
}

// The octaves of a noise sum as OpenSimplex::noise adds them (amplitudes
// and frequencies), what the octaves from each one on can still add at the
// most, and how a total compares with a bound on the normalised sum. The sum
// is of whole raw numbers, so the order of its terms does not matter.
struct Octaves {
  static constexpr int most = 16;
  int count = 0;
  fixed amplitude[most], frequency[most], rest[most];  // rest[i]: the most octaves i.. can add
  fixed amplitudeSum;

  Octaves(int octaves, fixed persistence, fixed scale) {
    count = std::clamp(octaves, 0, most);
    fixed a = fixed(1), fr = scale;
    for (int i = 0; i < count; i++) {
      amplitude[i] = a;
      frequency[i] = fr;
      amplitudeSum += a;
      if (i + 1 < count) {
        a = persistence * a;
        fr = fr * 2;
      }
    }
    fixed sum;
    for (int i = count - 1; i >= 0; i--) rest[i] = sum += amplitude[i] * planeNoiseBound;
  }

  // With a memo, for one of a run of nearby samples.
  fixed sample(const OpenSimplex<fixed>& noise, int i, CellCoord c, NoiseMemo* memo = nullptr) const {
    // A whole number times a fixed-point one rounds to the raw product,
    // so no multiply of the number type is needed.
    int64_t f = frequency[i].raw_value();
    const fixed x = fixed::from_raw_value(c.x * f), y = fixed::from_raw_value(c.y * f);
    return memo ? noise.osn.eval(x, y, fixed(0), *memo) : noise.osn.eval(x, y, fixed(0));
  }

  // Raw totals whose product with 2^17 cannot overflow.
  static constexpr int64_t searchRange = int64_t(1) << 45;

  // The largest raw total t with t / amplitudeSum <= v. Fixed division by a
  // positive amount never falls as the dividend rises, so those totals are
  // one run from the bottom: find its end by halving.
  int64_t lastAtMost(fixed v) const {
    auto under = [&](int64_t t) { return fixed::from_raw_value(t) / amplitudeSum <= v; };
    int64_t lo = -searchRange, hi = searchRange;
    if (!under(lo)) return lo - 1;
    if (under(hi)) return hi;
    while (hi - lo > 1) {  // under(lo), !under(hi)
      int64_t m = lo + (hi - lo) / 2;
      if (under(m)) lo = m; else hi = m;
    }
    return lo;
  }

  // Whether total / amplitudeSum <= v, last being lastAtMost(v): one
  // comparison instead of a division; totals outside the searched range divide.
  bool atMost(fixed total, int64_t last, fixed v) const {
    int64_t t = total.raw_value();
    if (t < -searchRange || t > searchRange) return total / amplitudeSum <= v;
    return t <= last;
  }
};

// Whether a crater starts on the cell: sampleCrater(c) > threshold. Once
// even the most the remaining octaves could add leaves the sum at or under
// the threshold, they are not evaluated.
struct CraterTest {
  const CraterField& field;
  fixed threshold;
  Octaves octaves;
  // Fields the bound does not hold for (no octave, too many, amplitudes
  // that are not positive) take the plain way.
  bool plain = false;
  int64_t notAbove = 0;  // the largest raw total at or under the threshold

  CraterTest(const CraterField& f, const CraterParams& p)
      : field(f), threshold(p.threshold), octaves(f.octaves, p.persistence, p.scale) {
    plain = f.octaves < 1 || f.octaves > Octaves::most || !(p.persistence > fixed(0));
    if (!plain) notAbove = octaves.lastAtMost(threshold);
  }

  // The noise of octave i at c, a sample the walk's table may already hold.
  template <typename Samples>
  fixed octave(int i, CellCoord c, const Samples& samples) const {
    if (int32_t n; samples.find(i, c, n)) return fixed::from_raw_value(n);
    return sample(i, c);
  }

  fixed sample(int i, CellCoord c) const { return octaves.sample(field.noise, i, c); }

  template <typename Samples>
  bool operator()(CellCoord c, const Samples& samples) const {
    if (plain) return sampleCrater(field, CraterParams(field), c) > threshold;
    fixed total;
    for (int i = 0; i < octaves.count; i++) {
      if (octaves.atMost(total + octaves.rest[i], notAbove, threshold)) return false;
      total += octaves.amplitude[i] * octave(i, c, samples);
    }
    return !octaves.atMost(total, notAbove, threshold);
  }
};

// The kind of ground of a cell off the craters: the terrain noise beyond
// +-terrainRise makes hills or valleys. Octaves that cannot change the
// outcome any more are not evaluated.
struct TerrainTest {
  Octaves octaves{terrainOctaves, terrainPersistence, terrainScale};
  int64_t hillAbove = octaves.lastAtMost(terrainRise);  // totals above: hill
  int64_t valleyUpTo = octaves.lastAtMost(-terrainRise - fixed::from_raw_value(1));  // totals up to: valley

  // The noise varies slowly from cell to cell, so each octave keeps a memo
  // of its last lattice hash for the next cell.
  using Memos = std::array<NoiseMemo, terrainOctaves>;

  Terrain operator()(const OpenSimplex<fixed>& noise, CellCoord c, Memos& memos) const {
    fixed total;
    for (int i = 0; i < octaves.count; i++) {
      int64_t lo = (total - octaves.rest[i]).raw_value(), hi = (total + octaves.rest[i]).raw_value();
      if (lo > hillAbove) return Terrain::Hill;
      if (hi <= valleyUpTo) return Terrain::Valley;
      if (lo > valleyUpTo && hi <= hillAbove) return Terrain::Land;
      total += octaves.amplitude[i] * octaves.sample(noise, i, c, &memos[size_t(i)]);
    }
    int64_t t = total.raw_value();
    return t > hillAbove ? Terrain::Hill : t <= valleyUpTo ? Terrain::Valley : Terrain::Land;
  }
};

} // namespace

P2 cellCentre(CellCoord c) { return P2(fixed(c.x) + half, fixed(c.y) + half); }

fixed craterRadius(fixed fraction, int32_t minRadius, int32_t maxRadius) {
  return std::max(fixed(minRadius), fraction * fraction * fixed(maxRadius));
}

Circle craterAt(CellCoord c, int32_t minRadius, int32_t maxRadius) {
  prng g(cellKey(c));
  return Circle(cellCentre(c), craterRadius(choose<fixed>(g), minRadius, maxRadius));
}

fixed craterNoise(const CraterField& field, CellCoord c) { return sampleCrater(field, CraterParams(field), c); }

CellCoord siteCell(ChunkCoord at, fixed radius, prng& g) {
  // A margin of half the chunk or more would leave no cell; keep one.
  int span = std::max(1, 32 - int(radius * 2));
  int offset = int(radius) - 16;
  P2 centre = at.centroid();
  int x = cellOf(centre.x) + offset + choose(g, span);
  int y = cellOf(centre.y) + offset + choose(g, span);
  return CellCoord(x, y);
}

CellRows cellRows(const Circle& area) {
  Box bb = area.boundingBox().grow(fixed(1));
  CellCoord tl(bb.min), br(bb.max);
  return CellRows{tl, std::max<int64_t>(1, int64_t(br.x) - tl.x), std::max<int64_t>(1, int64_t(br.y) - tl.y)};
}

namespace {

// The cells of one row of the walk that meet the circle are one run round the
// centre's column, and the overlap test only turns once on each side: the
// run's ends are found by halving. last < first when the row misses.
void rowRun(const Circle& area, const CellRows& rows, int64_t row, int64_t& first, int64_t& last) {
  first = 0, last = -1;
  int32_t y = int32_t(rows.tl.y + row);
  const Shape areaShape(area);
  auto inside = [&](int64_t col) { return overlaps(Shape(CellCoord(int32_t(rows.tl.x + col), y).box()), areaShape); };
  int64_t mid = std::clamp<int64_t>(int64_t(cellOf(area._c.x)) - rows.tl.x, 0, rows.width - 1);
  if (!inside(mid)) return;
  int64_t lo = 0, hi = mid;  // the first inside lies in [lo, hi]
  while (lo < hi) {
    int64_t m = lo + (hi - lo) / 2;
    if (inside(m)) hi = m; else lo = m + 1;
  }
  first = lo;
  lo = mid, hi = rows.width - 1;  // the last inside lies in [lo, hi]
  while (lo < hi) {
    int64_t m = hi - (hi - lo) / 2;
    if (inside(m)) lo = m; else hi = m - 1;
  }
  last = lo;
}

// A block of whole numbers left uncleared. The walk's table is some 18 MB,
// written once: faulting it in a small page at a time costs a tenth of the
// walk, so on Linux it is asked for in huge pages.
class SampleBlock {
 public:
  explicit SampleBlock(size_t count) : bytes(count * sizeof(int32_t)) {
    if (count == 0) return;
#if defined(__linux__)
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      madvise(p, bytes, MADV_HUGEPAGE);  // a hint; small pages serve as well
      data = static_cast<int32_t*>(p);
      return;
    }
#endif
    data = new int32_t[count];
    mapped = false;
  }
  ~SampleBlock() {
#if defined(__linux__)
    if (mapped && data) {
      munmap(data, bytes);
      return;
    }
#endif
    delete[] data;
  }
  SampleBlock(const SampleBlock&) = delete;
  SampleBlock& operator=(const SampleBlock&) = delete;

  int32_t* get() const { return data; }

 private:
  size_t bytes;
  int32_t* data = nullptr;
  bool mapped = true;
};

// The walk's runs and the octave-1 noise of each of its cells. The
// frequencies double exactly, so octave i samples at a cell c the very point
// octave 1 samples at the cell 2^(i-1) c, and octave 0 at an even cell 2c the
// point octave 1 samples at c: each of those samples is made once here
// instead of once per octave. With the moon's field no bound cuts a cell off
// after a single octave, so the table costs no extra noise.
struct WalkSamples {
  const CellRows rows;
  std::vector<int64_t> first, last;  // each row's run of columns
  bool filled = false;
  SampleBlock one;  // octave-1 noise, raw; a noise value is a few units at most. Only the runs are used.

  WalkSamples(const CellRows& r, bool fill)
      : rows(r), first(size_t(r.height)), last(size_t(r.height)), filled(fill),
        one(fill ? size_t(r.width) * size_t(r.height) : 0) {}

  int32_t* slot(int64_t x, int64_t y) const {
    int64_t row = y - rows.tl.y, col = x - rows.tl.x;
    if (row < 0 || row >= rows.height || col < first[size_t(row)] || col > last[size_t(row)]) return nullptr;
    return one.get() + size_t(row) * size_t(rows.width) + size_t(col);
  }

  // The noise of octave i at c, when the table holds it.
  bool find(int i, CellCoord c, int32_t& n) const {
    if (!filled) return false;
    int64_t x = c.x, y = c.y;
    if (i == 0) {
      if ((x & 1) != 0 || (y & 1) != 0) return false;
      x /= 2, y /= 2;
    } else {
      x *= int64_t(1) << (i - 1), y *= int64_t(1) << (i - 1);
    }
    const int32_t* s = slot(x, y);
    if (!s) return false;
    n = *s;
    return true;
  }

  // Finds the runs of rows [from, to) and fills their octave-1 noise.
  void fillRows(const Circle& area, const CraterTest& crater, int64_t from, int64_t to) {
    for (int64_t row = from; row < to; ++row) {
      rowRun(area, rows, row, first[size_t(row)], last[size_t(row)]);
      if (!filled) continue;
      int32_t* out = one.get() + size_t(row) * size_t(rows.width);
      int32_t y = int32_t(rows.tl.y + row);
      for (int64_t col = first[size_t(row)]; col <= last[size_t(row)]; ++col)
        out[col] = int32_t(crater.sample(1, CellCoord(int32_t(rows.tl.x + col), y)).raw_value());
    }
  }

  // The craters of rows [from, to), in walking order.
  void cratersInRows(const CraterTest& crater, int64_t from, int64_t to, std::vector<Circle>& out) const {
    for (int64_t row = from; row < to; ++row) {
      int32_t y = int32_t(rows.tl.y + row);
      for (int64_t col = first[size_t(row)]; col <= last[size_t(row)]; ++col) {
        CellCoord c(int32_t(rows.tl.x + col), y);
        if (crater(c, *this)) out.push_back(craterAt(c, crater.field.minRadius, crater.field.maxRadius));
      }
    }
  }
};

} // namespace

std::vector<Circle> placeCraters(const CraterField& field, const Circle& area, workers* crew, int bandRows) {
  const CellRows rows = cellRows(area);
  const int64_t step = std::max(1, bandRows);
  const int bands = int((rows.height + step - 1) / step);
  const CraterParams p(field);
  const CraterTest crater(field, p);
  WalkSamples samples(rows, !crater.plain && crater.octaves.count >= 2);
  auto band = [&](int b, auto&& work) { work(b * step, std::min(rows.height, b * step + step)); };
  // Every run and sample is in place before any band reads another's.
  shareOut(crew, bands, [&](int b) {
    band(b, [&](int64_t from, int64_t to) { samples.fillRows(area, crater, from, to); });
  });
  std::vector<std::vector<Circle>> parts(static_cast<size_t>(bands));
  shareOut(crew, bands, [&](int b) {
    band(b, [&](int64_t from, int64_t to) { samples.cratersInRows(crater, from, to, parts[size_t(b)]); });
  });
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<Circle> out;
  out.reserve(total);
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// --- crater buckets ----------------------------------------------------------

namespace {

struct ChunkSpan {
  int x0, y0, x1, y1;  // inclusive
};

ChunkSpan reach(const Circle& c) {
  P2 d(c._r, c._r);
  P2 lo = c._c - d, hi = c._c + d;
  return {chunkOf(lo.x), chunkOf(lo.y), chunkOf(hi.x), chunkOf(hi.y)};
}

} // namespace

void CraterIndex::rebuild(const std::vector<Circle>& craters) {
  source = craters.data();
  count = craters.size();
  starts.clear();
  ids.clear();
  width = height = 0;
  if (craters.empty()) return;

  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const Circle& c : craters) {
    ChunkSpan s = reach(c);
    x0 = std::min(x0, s.x0), y0 = std::min(y0, s.y0);
    x1 = std::max(x1, s.x1), y1 = std::max(y1, s.y1);
  }
  lo = ChunkCoord(int16_t(x0), int16_t(y0));
  width = x1 - x0 + 1;
  height = y1 - y0 + 1;

  // Counting sort into buckets; walking the craters in order keeps each
  // bucket ascending.
  starts.assign(size_t(width) * size_t(height) + 1, 0);
  auto each = [&](const Circle& c, auto&& f) {
    ChunkSpan s = reach(c);
    for (int y = s.y0; y <= s.y1; ++y)
      for (int x = s.x0; x <= s.x1; ++x) f(size_t(y - y0) * size_t(width) + size_t(x - x0));
  };
  for (const Circle& c : craters) each(c, [&](size_t b) { ++starts[b + 1]; });
  for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  ids.resize(starts.back());
  std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
  for (uint32_t i = 0; i < craters.size(); ++i) each(craters[i], [&](size_t b) { ids[fill[b]++] = i; });
}

std::span<const uint32_t> CraterIndex::near(ChunkCoord at) const {
  int x = at.x - lo.x, y = at.y - lo.y;
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  size_t b = size_t(y) * size_t(width) + size_t(x);
  return std::span<const uint32_t>(ids).subspan(starts[b], starts[b + 1] - starts[b]);
}

void cratersOverlapping(const CraterIndex& index, const std::vector<Circle>& craters, ChunkCoord at,
                        std::vector<Circle>& out) {
  out.clear();
  const Shape box(at.box());
  for (uint32_t i : index.near(at))
    if (overlaps(box, Shape(craters[i]))) out.push_back(craters[i]);
}

// --- the surface's and the chunk's generators --------------------------------

Chunk& Surface::chunkAt(ChunkCoord at) {
  if (Chunk* made = pools.chunks.find(at)) return *made;
  TraceGuard guard;
  Chunk& chunk = pools.chunks.emplace(at, *this, at);
  chunk.generateTerrain();
  chunk.generateCrystalSite();
  chunk.generateMineSite();
  chunk.generatePitSite();
  rebuild.chunks.insert(Handle<Chunk>(chunk));
  return chunk;
}

void Surface::generateCraters() { generateCraters(&game.crew); }

namespace {

// The area whose cells are tested for a crater's centre.
Circle craterArea(const Circle& moon, const CraterField& field) { return moon.grow(fixed(2 * field.maxRadius)); }

} // namespace

void Surface::generateCraters(workers* crew) {
  TraceGuard guard;
  craterField.noise.reseed(seed);
  craters = placeCraters(craterField, craterArea(game.moon, craterField), crew);
  craterIndex.rebuild(craters);
}

void Surface::startCraters(EarlyCraters& early, int64_t savedSeed) const {
  CraterField field = craterField;
  field.noise.reseed(savedSeed);
  const Circle area = craterArea(game.moon, field);
  workers* crew = &game.crew;
  early.seed = savedSeed;
  early.job.emplace(crew, [&out = early.craters, field, area, crew] {
    TraceGuard guard;
    out = placeCraters(field, area, crew);
  });
}

void Chunk::generateTerrain() {
  TraceGuard guard;
  static const TerrainTest ground;
  OpenSimplex<fixed> noise;
  noise.reseed(surface.game.seed);

  if (!surface.craterIndex.builtFrom(surface.craters)) surface.craterIndex.rebuild(surface.craters);
  std::vector<Circle> near;
  cratersOverlapping(surface.craterIndex, surface.craters, at, near);

  // The cells whose centres lie inside a crater. A centre strictly inside
  // lies within the crater's box, so only the cells under each box are tested.
  std::array<bool, side * side> inCrater{};
  const int x0 = side * at.x, y0 = side * at.y;
  for (const Circle& c : near) {
    const Shape hole(c);
    const int xa = std::max(x0, int(cellOf(c._c.x - c._r))), xb = std::min(x0 + side - 1, int(cellOf(c._c.x + c._r)));
    const int ya = std::max(y0, int(cellOf(c._c.y - c._r))), yb = std::min(y0 + side - 1, int(cellOf(c._c.y + c._r)));
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x) {
        bool& hit = inCrater[size_t((y - y0) * side + (x - x0))];
        if (!hit) hit = contains(hole, cellCentre(CellCoord(x, y)));
      }
  }

  TerrainTest::Memos memos;
  for (int i = 0; i < side * side; ++i)
    terrain[size_t(i)] =
        inCrater[size_t(i)] ? Terrain::Crater : ground(noise, CellCoord(x0 + i % side, y0 + i / side), memos);
}

void Chunk::generateCrystalSite() {
  crystalSite = CrystalSite{};
  const Game& g = surface.game;
  if (!at.onMoon(g.moon)) return;
  prng draw = keyedPrng(g.seed, crystalDraw, chunkKey(at));
  if (!(choose<fixed>(draw) < g.weightCrystal)) return;
  CellCoord cell = siteCell(at, g.crystalRadius, draw);
  prng beam = keyedPrng(g.seed, beamDraw, cellKey(cell));
  crystalSite.beam = Beam(uint32_t(Beam::Red) + choose(beam, uint32_t(3)));
  crystalSite.pos = cellCentre(cell);
}

void Chunk::generateMineSite() {
  mineSite = MineSite{};
  const Game& g = surface.game;
  if (!at.onMoon(g.moon) || g.ores.empty()) return;
  prng draw = keyedPrng(g.seed, mineDraw, chunkKey(at));
  if (!(choose<fixed>(draw) < g.weightMine)) return;
  CellCoord cell = siteCell(at, g.mineRadius, draw);
  prng ore = keyedPrng(g.seed, oreDraw, cellKey(cell));
  mineSite.item = g.ores.span()[choose(ore, g.ores.size())];
  prng rate = keyedPrng(g.seed, rateDraw, cellKey(cell));
  mineSite.rate = choose(rate, 5) + 5;
  mineSite.pos = cellCentre(cell);
}

void Chunk::generatePitSite() {
  pitSite = PitSite{};
  const Game& g = surface.game;
  if (!at.onMoon(g.moon)) return;
  prng draw = keyedPrng(g.seed, pitDraw, chunkKey(at));
  if (!(choose<fixed>(draw) < g.weightPit)) return;
  pitSite.pos = cellCentre(siteCell(at, g.pitRadius, draw));
}
