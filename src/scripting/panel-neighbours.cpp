// The buildings beside control panels, for one panel or every panel at once.

#include "scripting/panel-neighbours.h"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

namespace {

// A point a panel looks at, under the cell that holds it.
struct PanelProbe {
  CellCoord cell;
  uint32_t panel;  // index into the panels scanned
  P2 at;
  bool near;  // within the half unit round the panel
};

Box nearPanel(const ControlPanel& panel) { return panel.shape().boundingBox().grow(fixed(0.5)); }

}  // namespace

void scanAdjacent(Surface& s, std::span<ControlPanel> panels) {
  TraceGuard _trace;
  uint64_t& visits = s.indexes.panelScanVisits;
  std::vector<PanelProbe> probes;
  std::vector<ChunkCoord> chunks;
  probes.reserve(panels.size() * 4);
  for (uint32_t i = 0; i < panels.size(); i++) {
    ControlPanel& panel = panels[i];
    panel.record->adjacent.clear();
    const P2 pos = panel.hentity->pos;
    // A neighbour covers the centre of one of the four cells beside the
    // panel; diagonal neighbours do not count. A building covering a point
    // is listed under the chunk holding it.
    const Box near = nearPanel(panel);
    for (P2 step : {North, South, East, West}) {
      P2 at = pos + step;
      bool inside = near.min.x <= at.x && at.x <= near.max.x && near.min.y <= at.y && at.y <= near.max.y;
      probes.push_back({CellCoord(at), i, at, inside});
      chunks.push_back(CellCoord(at).chunkCoord());
    }
  }
  std::sort(probes.begin(), probes.end(), [](const PanelProbe& a, const PanelProbe& b) { return a.cell < b.cell; });
  std::sort(chunks.begin(), chunks.end());
  chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());

  // Panel and building pairs, each building tested under the cells its
  // outline's box covers: a probe inside that box lies in one of them. A
  // pair is marked when the building may not reach into the half unit round
  // the panel (not a box, or a probe outside that half unit).
  struct Found {
    uint32_t panel;
    Id id;
    bool check;
    auto operator<=>(const Found&) const = default;
  };
  std::vector<Found> found;
  for (ChunkCoord c : chunks) {
    const vset<Id>* ids = s.indexes.entities.find(c);
    if (!ids) continue;
    for (Id id : *ids) {
      visits++;
      Entity other = s.find(id);
      // Passing cars do not count.
      if (!other || other.spec().monorailCar.has) continue;
      Shape shape = other.shape();
      Box b = shape.boundingBox();
      bool box = std::holds_alternative<Box>(shape.type);
      // The cells of the box, its far edges left out.
      const CellCoord first(b.min), last(b.max - P2(fixed::from_raw_value(1), fixed::from_raw_value(1)));
      for (int32_t y = first.y; y <= last.y; y++)
        for (int32_t x = first.x; x <= last.x; x++) {
          visits++;
          const CellCoord key(x, y);
          auto at = std::lower_bound(probes.begin(), probes.end(), key,
                                     [](const PanelProbe& p, CellCoord k) { return p.cell < k; });
          for (; at != probes.end() && at->cell == key; ++at) {
            const P2 q = at->at;
            if (panels[at->panel].hentity->id != id && b.min.x < q.x && q.x < b.max.x && b.min.y < q.y &&
                q.y < b.max.y)
              found.push_back({at->panel, id, !box || !at->near});
          }
        }
    }
  }
  std::sort(found.begin(), found.end());
  // Only buildings that reach into the half unit round the panel, as a
  // query of that box would give them: a box strictly round a point of it
  // does.
  for (size_t k = 0; k < found.size(); k++) {
    const Found& f = found[k];
    if (k > 0 && found[k - 1].panel == f.panel && found[k - 1].id == f.id) continue;
    // Of a pair's entries the unmarked sorts first.
    if (f.check && !overlaps(s.find(f.id).shape(), Shape(nearPanel(panels[f.panel])))) continue;
    panels[f.panel].record->adjacent.push(f.id);
  }
}

void ControlPanel::scanAdjacent() { ::scanAdjacent(*hsurface, std::span<ControlPanel>(this, 1)); }
