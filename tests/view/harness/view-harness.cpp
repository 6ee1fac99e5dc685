// The world view drawn in a real window, for the picture tests run under
// Xvfb. Each scene sets up a game, draws it, writes the picture as a PNG for
// a person to look at and checks pixels at projected positions:
//   view-harness ground <folder>   a new game's ground at zoom 60 and 300: the
//                                  moon's disc, terrain colours, a site icon
//   view-harness belts <out.png>   a belt line with items, a monorail car on
//                                  its way, item rings: the items and the car show
//   view-harness factory <out.png> emitter, deflector, excavator on its site,
//                                  crafter and warehouse at zoom 20: the beams,
//                                  the structures and their parts show
//   view-harness far <folder>      a factory of some 24k buildings at zoom 1000
//                                  and over the whole moon: the frame outgrows
//                                  16-bit indices and its commands still fit
//                                  them; belt items and warehouses show

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "content/item.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/miner.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "machines/warehouse.h"
#include "reference-factory.h"
#include "shot-window.h"
#include "view/theme.h"
#include "view/vertex-runs.h"
#include "view/visible.h"
#include "world/query.h"

using namespace shot;

namespace {

P2 pt(double x, double y) { return P2(fixed(x), fixed(y)); }

Entity place(const char* spec, double x, double y, double dir) {
  Entity e = game->surface.create(game->getSpec(spec));
  e.move(pt(x, y), fixed(dir));
  return e;
}

// --- ground ------------------------------------------------------------------

Box viewAt(P2 centre, float zoom) {
  float unit = float(height) / zoom;
  fixed hw(float(width) / 2 / unit), hh(float(height) / 2 / unit);
  return Box(centre - P2(hw, hh), centre + P2(hw, hh));
}

void generateChunks(const Box& view) {
  Surface& s = game->surface;
  for (ChunkCoord at : queryChunkCoords(view))
    if (at.onMoon(game->moon) || overlaps(Shape(at.box()), Shape(game->moon))) s.chunkAt(at);
}

struct Site {
  P2 pos;
  fixed inner;  // offset from pos inside the inner mark, outside the icon
  ImU32 color;  // the inner mark's colour
  fixed icon;   // icon side
  std::string kind;
};

// A site whose marks lie wholly inside the view.
std::optional<Site> siteIn(const Box& view) {
  Surface& s = game->surface;
  Game& g = *game;
  Box inner = view.grow(fixed(-5));
  for (Chunk& c : s.pools.chunks.vals()) {
    if (c.crystalSite.beam != Beam::None && contains(inner, c.crystalSite.pos))
      return Site{c.crystalSite.pos, g.crystalRadius - fixed(0.45), theme.color(c.crystalSite.beam),
                  g.crystalRadius * fixed(1.25), "crystal"};
    if (c.mineSite.item && contains(inner, c.mineSite.pos) && !c.mineSite.item->icon.empty())
      return Site{c.mineSite.pos, g.mineRadius - fixed(0.45), theme.color(*c.mineSite.item), g.mineRadius * fixed(1.25),
                  "mine of " + c.mineSite.item->name};
    if (query_detail::HasPit{}(&c) && contains(inner, c.pitSite.pos))
      return Site{c.pitSite.pos, g.pitRadius - fixed(0.45), ImGui::ImColorLinear(0x666666ff), g.pitRadius * fixed(1.25),
                  "pit"};
  }
  return std::nullopt;
}

bool underSite(P2 p) {
  Game& g = *game;
  fixed reach = std::max({g.crystalRadius, g.mineRadius, g.pitRadius}) + fixed(1);
  for (Chunk& c : game->surface.pools.chunks.vals())
    for (P2 q : {c.crystalSite.pos, c.mineSite.pos, c.pitSite.pos})
      if (q != P2() && distance(p, q) < reach) return true;
  return distance(p, P2()) < fixed(6);  // the hub
}

// A background apart from the moon's colour, so the disc's edge shows.
const ImVec4 groundBackground(0.2f, 0.25f, 0.4f, 1);

void shootGround(Window& w, float zoom, const std::string& file) {
  Game& g = *game;
  const fixed R = g.moon._r;
  g.zoom = g.zoomTarget = zoom;
  // Along the rim, a place whose view holds a site; the rim shows 0.3 zoom
  // above the centre.
  std::optional<Site> site;
  for (int i = 0; i < 64 && !site; i++) {
    double a = double(i) * 0.37;
    P2 rimward(fixed(std::sin(a)), fixed(-std::cos(a)));
    g.crossHair = rimward * (R - fixed(zoom * 0.3f));
    Box view = viewAt(g.crossHair, zoom);
    generateChunks(view);
    site = siteIn(view);
  }
  check(bool(site), "a site in view at zoom " + std::to_string(int(zoom)));
  if (!site) return;

  w.frame(groundBackground);
  Picture shot = w.frame(groundBackground);
  shot.write(file);

  ImGui::PushProjection(ImVec2(float(width), float(height)), zoom);
  std::string z = " at zoom " + std::to_string(int(zoom));

  // The moon's disc reaches 5 units past the playable rim.
  P2 dir = normalize(g.crossHair);
  Rgb moon = rgbOf(theme.color(UIColor::Moon));
  Rgb ring = shot.at(project(dir * (R + fixed(2.5))));
  check(near(ring, moon), "moon disc past the rim" + z + " (" + text(ring) + " against " + text(moon) + ")");
  Rgb beyond = shot.at(project(dir * (R + fixed(zoom * 0.05f + 6))));
  check(!near(beyond, moon), "no disc beyond it" + z + " (" + text(beyond) + ")");

  // Terrain: the centres of some cells between the view's centre and its
  // bottom, away from sites and the hub, show their terrain's colour.
  int matched = 0, tried = 0;
  for (int k = 0; k < 40; k++) {
    P2 p = g.crossHair + P2(fixed(float(k - 20) * zoom * 0.02f), fixed(zoom * 0.2f));
    CellCoord cell(p);
    if (!cell.onMoon(g.moon) || underSite(p)) continue;
    const Chunk* c = g.surface.pools.chunks.find(cell.chunkCoord());
    if (!c) continue;
    P2 centre(fixed(cell.x) + fixed(0.5), fixed(cell.y) + fixed(0.5));
    tried++;
    if (near(shot.at(project(centre)), rgbOf(theme.color(c->terrain[size_t(c->terrainIndex(cell))])), 4)) matched++;
  }
  check(tried >= 10 && matched == tried,
        "terrain colours" + z + " (" + std::to_string(matched) + " of " + std::to_string(tried) + ")");

  // The site: its inner mark beside the icon, and the icon's dark pixels.
  Rgb mark = shot.at(project(site->pos + P2(site->inner, fixed(0))));
  check(near(mark, rgbOf(site->color)),
        site->kind + " mark" + z + " (" + text(mark) + " against " + text(rgbOf(site->color)) + ")");
  ImVec2 c = project(site->pos);
  float half = pixelLength(site->icon) / 2;
  int dark = 0, all = 0;
  for (int y = int(c.y - half) + 1; y < int(c.y + half); y++)
    for (int x = int(c.x - half) + 1; x < int(c.x + half); x++) {
      Rgb p = shot.at(ImVec2(float(x), float(y)));
      all++;
      if (p.r + p.g + p.b < 60) dark++;
    }
  check(all > 0 && dark * 20 > all,
        site->kind + " icon" + z + " (" + std::to_string(dark) + " dark of " + std::to_string(all) + " pixels)");
  ImGui::PopProjection();
}

void ground(Window& w, const std::string& folder) {
  theme.load();  // the installation's theme: its moon colour
  game->seed = game->surface.seed = 20261214;
  game->create();
  game->speed = 1;
  loadIcons();
  shootGround(w, 60, folder + "/ground-zoom-60.png");
  shootGround(w, 300, folder + "/ground-zoom-300.png");
}

// --- belts -------------------------------------------------------------------

const ImVec4 plainBackground(40 / 255.0f, 40 / 255.0f, 48 / 255.0f, 1);

void belts(Window& w, const std::string& file) {
  game->moon = Circle(P2(), fixed(300));
  theme.load();
  loadIcons();

  // A belt line running East, fed at its tail and emptied at its head.
  std::vector<Belt> line;
  for (int i = 0; i < 16; i++) line.push_back(place("belt", -9.5 + i, -3.5, 270).belt());
  Handle<Item> ice = game->findItem("ice"), ore = game->idToItem[2];
  // Two towers and a car on its way between them.
  MonorailTower a = place("monorail_tower", -12, 5, 270).monorailTower();
  MonorailTower b = place("monorail_tower", 12, 5, 270).monorailTower();
  check(a.link(b), "the towers linked");
  MonorailCar car = place("monorail_car", -12, 5, 270).monorailCar();
  car.record->controller = a.hentity->id;
  car.record->deliver = b.hentity->id;
  car.record->stack = {ice, 50};
  a.record->car = car.hentity->id;
  b.record->shipments.insert(car.hentity->id);
  // Inventory rings.
  Warehouse store = place("warehouse", 10.5, -10.5, 0).warehouse();
  for (int id = 1; id <= 5; id++) store.record->stacks.insert(game->idToItem[id]).count = 10;
  Crafter crafter = place("washer", -10.5, -10.5, 0).crafter();
  for (Recipe& r : game->recipes.vals())
    if (r.inputs.size() + r.outputs.size() >= 3) {
      crafter.record->recipe = Handle<Recipe>(&r);
      break;
    }

  game->zoom = game->zoomTarget = 36;
  game->crossHair = pt(0, -2);
  P2 carStart = car.hentity->pos;
  for (int tick = 0; tick < 70; tick++) {
    Belt& tail = line.front();
    if (tick % 3 == 0 && !tail.record->item) tail.record->item = tick % 2 ? ice : ore;
    line.back().record->item = Handle<Item>();
    game->update();
    w.frame(plainBackground);
  }
  Picture px = w.frame(plainBackground);
  px.write(file);

  P2 carNow = car.hentity->pos;
  double moved = double(distance(carStart, carNow));
  check(moved >= 3, "the car moved " + std::to_string(moved) + " units");
  check(px.shows(pixelOf(carNow), 6, rgbOf(theme.color(SpriteColor::MonorailCarBase2))), "the car body at the car");
  int items = 0, shown = 0;
  for (const Belt& belt : line) {
    if (!belt.record->item) continue;
    items++;
    if (px.shows(pixelOf(belt.payload()), 8, rgbOf(belt.record->item->color))) shown++;
  }
  check(items >= 3 && shown == items, "belt items " + std::to_string(items) + ", shown " + std::to_string(shown));
  check(px.shows(pixelOf(pt(0, -3.5)), 2, rgbOf(theme.color(SpriteColor::BeltSurface))), "belt surface under the line");
}

// --- factory -----------------------------------------------------------------

// Cell centres.
P2 at(int x, int y) { return P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5)); }

void factory(Window& w, const std::string& file) {
  Game& g = *game;
  Surface& s = g.surface;
  g.moon = Circle(P2(), fixed(300));
  theme.load();
  loadIcons();
  for (int16_t y = 0; y <= 1; y++)
    for (int16_t x = 0; x <= 1; x++) s.pools.chunks.emplace(ChunkCoord(x, y), s, ChunkCoord(x, y));
  Chunk& chunk = *s.pools.chunks.find(ChunkCoord(0, 0));
  Handle<Item> ore = g.findItem("weapon");
  chunk.crystalSite = {ore->beam, at(3, 6)};
  chunk.mineSite = {ore, at(11, 6), 2};

  // The beam runs East over the excavator, a deflector turns it South over
  // the washer; the warehouse stands beside.
  place("emitter", 3.5, 6.5, 270);
  place("excavator", 11.5, 6.5, 0);
  place("emitter-deflector", 19.5, 6.5, 90);
  Entity washer = place("washer", 19.5, 14.5, 0);
  washer.crafter().recipe(g.recipes.find("machine_washing"));
  Entity store = place("warehouse", 31.5, 11.5, 0);
  for (int id = 1; id <= 4; id++) store.warehouse().record->stacks.insert(g.idToItem[id]).count = 10;
  for (int y = 9; y <= 18; y++) place("belt", 11.5, y + 0.5, 0);
  for (int y = 3; y <= 11; y++) {
    place("belt", 17.5, y + 0.5, 0).belt().record->item = g.findItem("machine");
    place("belt", 21.5, y + 0.5, 0).belt().record->item = g.findItem("ice");
  }

  g.zoom = g.zoomTarget = 20;
  g.crossHair = pt(19, 11);
  for (int tick = 0; tick < 120; tick++) {
    g.update();
    w.frame(plainBackground);
  }
  Picture px = w.frame(plainBackground);
  px.write(file);

  check(!s.indexes.beamInstances.empty(), "the emitter sends a beam");
  check(washer.beams().has(ore->beam), "the beam lights the washer");
  check(ore->production.total > 0, "the excavator digs");
  // Along the beams the glow lies over the white core: East of the emitter,
  // and South of the deflector after the turn.
  ImU32 glow = theme.color(ore->beam);
  float a = float((glow >> 24) & 0xff) / 255.0f * 0.5f;
  Rgb beam = rgbOf(glow), lit{int(255 * (1 - a) + float(beam.r) * a), int(255 * (1 - a) + float(beam.g) * a),
                              int(255 * (1 - a) + float(beam.b) * a)};
  check(px.shows(pixelOf(at(7, 6)), 1, lit, 30), "the beam East of the emitter (" + text(lit) + ")");
  check(px.shows(pixelOf(P2(fixed(19.5), fixed(9))), 1, lit, 30), "the beam South of the deflector");
  check(!px.shows(pixelOf(at(7, 8)), 1, lit, 30), "no beam off its line");
  // Plates between the outer edge and the inner plate.
  check(px.shows(pixelOf(pt(27.3, 11.5)), 1, rgbOf(theme.color(SpriteColor::WarehouseBase)), 6), "the warehouse's plate");
  check(px.shows(pixelOf(pt(18.5, 12.25)), 1, rgbOf(theme.color(SpriteColor::StructureBase)), 6), "the washer's plate");
  check(px.shows(pixelOf(at(3, 6)), 6, rgbOf(theme.color(SpriteColor::EmitterBase)), 6), "the emitter's disc");
}

// --- far ---------------------------------------------------------------------

// The share of the items whose colour shows within a pixel of where they ride.
double beltItemsShown(const Picture& px, const std::vector<Id>& belts) {
  int items = 0, shown = 0;
  for (Id id : belts) {
    Entity e = game->surface.find(id);
    if (!e || !e.belt().record->item) continue;
    ImVec2 at = pixelOf(e.belt().payload());
    if (at.x < 0 || at.y < 0 || at.x >= width || at.y >= height) continue;
    items++;
    if (px.shows(at, 1, rgbOf(e.belt().record->item->color), 4)) shown++;
  }
  return items ? double(shown) / items : 0;
}

void shootFar(Window& w, const reference::Factory& f, float zoom, const std::string& file) {
  Game& g = *game;
  g.zoom = g.zoomTarget = zoom;
  g.crossHair = P2();
  // The pointer off the moon, in a corner: no tooltip covers the factory.
  SDL_WarpMouseInWindow(w.window, width - 1, height - 1);
  w.frame(plainBackground);
  Picture px = w.frame(plainBackground);
  px.write(file);
  std::string z = " at zoom " + std::to_string(int(zoom));

  const ImDrawData& data = *ImGui::GetDrawData();
  bool fits = true;
  for (int i = 0; i < data.CmdListsCount; i++) {
    for (int run : vertexRuns(*data.CmdLists[i])) fits = fits && run <= 65536;
    fits = fits && indicesInside(*data.CmdLists[i]);
  }
  check(data.TotalVtxCount > 65536, "the frame holds " + std::to_string(data.TotalVtxCount) + " vertices" + z);
  check(fits, "every command's vertices within 16-bit indices" + z);

  double items = beltItemsShown(px, f.belts);
  check(items > 0.5, "belt items shown: " + std::to_string(int(items * 100)) + "%" + z);
  int stores = 0, seen = 0;
  Rgb outer = rgbOf(theme.color(SpriteColor::WarehouseBase)), inner = rgbOf(theme.color(SpriteColor::StructureBase2));
  for (Id id : f.warehouses) {
    ImVec2 at = pixelOf(g.surface.find(id).hentity->pos);
    if (at.x < 2 || at.y < 2 || at.x >= width - 2 || at.y >= height - 2) continue;
    stores++;
    if (px.shows(at, 2, outer, 6) || px.shows(at, 2, inner, 6)) seen++;
  }
  check(stores > 10 && seen == stores, "warehouses " + std::to_string(stores) + ", shown " + std::to_string(seen) + z);
}

void far(Window& w, const std::string& folder) {
  reference::newWorld(1700000000, 360);
  reference::Factory f = reference::buildFactory(*game, 24000);
  for (int t = 0; t < 30; t++) game->update();
  theme.load();
  loadIcons();
  check(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset,
        "the renderer draws lists past 64k vertices through command offsets");
  shootFar(w, f, 1000, folder + "/far-zoom-1000.png");
  shootFar(w, f, float(game->moon._r) * 2.0f * 1.2f, folder + "/far-zoom-2400.png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: view-harness ground|belts|factory|far <where>\n");
    return 2;
  }
  std::string scene = argv[1], out = argv[2];
  if (scene != "ground" && scene != "belts" && scene != "factory" && scene != "far") {
    std::fprintf(stderr, "view-harness: no scene %s\n", scene.c_str());
    return 2;
  }
  Window w;
  if (!w.open("view-harness")) return 2;
  // The far scene makes its own world.
  if (scene != "far") {
    game = std::make_unique<Game>();
    game->init();
  }
  if (scene == "ground") ground(w, out);
  else if (scene == "belts") belts(w, out);
  else if (scene == "factory") factory(w, out);
  else far(w, out);
  w.close();
  std::printf("%s %s\n", scene.c_str(), failures ? "failed" : "passed");
  return failures ? 1 : 0;
}
