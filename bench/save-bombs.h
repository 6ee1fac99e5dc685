#pragma once
// Save files made to exhaust the loader, generated rather than stored: a
// small gzip file that inflates to a gigabyte, JSON documents of tens of
// millions of values, and real saves with one part enlarged. Shared by the loader's tests and its measurements.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "persistence/flate.h"
#include "persistence/save-json.h"

namespace bombs {

// Raw deflate of bytes, ended with a full flush (no final block: more may
// follow, and nothing after refers back into it) or finished.
inline std::string deflateRaw(const std::string& bytes, bool finish) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, uLong(bytes.size())) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = uInt(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = uInt(out.size());
  deflate(&s, finish ? Z_FINISH : Z_FULL_FLUSH);
  out.erase(out.size() - s.avail_out);
  deflateEnd(&s);
  return out;
}

inline void appendLittle32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out += char((v >> (8 * i)) & 0xFF);
}

// A gzip file of `copies` times `chunk` followed by `tail`, made without
// ever holding the whole: the chunk's deflate bytes repeated.
inline std::string gzipOfRepeats(const std::string& chunk, size_t copies, const std::string& tail) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  std::string packed = deflateRaw(chunk, false);
  uLong crc = crc32(0, nullptr, 0);
  uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()));
  for (size_t i = 0; i < copies; i++) {
    out += packed;
    crc = crc32_combine(crc, chunkCrc, z_off_t(chunk.size()));
  }
  out += deflateRaw(tail, true);
  crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(tail.data()), uInt(tail.size())),
                      z_off_t(tail.size()));
  appendLittle32(out, uint32_t(crc));
  appendLittle32(out, uint32_t(chunk.size() * copies + tail.size()));
  return out;
}

// The gzip file of text.
inline std::string gzip(const std::string& text) {
  std::vector<uint8_t> packed;
  compressGzip({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, packed);
  return {packed.begin(), packed.end()};
}

// open, then n items separated by commas, then close.
inline std::string repeated(const std::string& open, const std::string& item, size_t n, const std::string& close) {
  std::string text = open;
  text.reserve(open.size() + (item.size() + 1) * n + close.size());
  for (size_t i = 0; i < n; i++) {
    if (i) text += ',';
    text += item;
  }
  return text + close;
}

// The real save with entities and record sections added, and each marker
// string "@" in them replaced by the text fill: lists far longer than
// nlohmann's documents hold cheaply are spliced in as text.
inline std::string withWorld(const std::string& realSave, const json& entities, const json& sections,
                             const std::string& fill = "") {
  json doc = json::parse(realSave);
  json& s = doc["surfaces"][0];
  for (const json& e : entities) s["entities"].push_back(e);
  for (auto [name, entries] : sections.items()) s[name] = entries;
  std::string marked = doc.dump(), text;
  size_t from = 0;
  for (size_t at; (at = marked.find("\"@\"", from)) != std::string::npos; from = at + 3)
    text.append(marked, from, at - from).append(fill);
  return text.append(marked, from);
}

// Ids first to last, or last to first.
inline std::string idList(uint32_t first, uint32_t last) {
  std::string text = "[";
  int step = first < last ? 1 : -1;
  for (uint32_t id = first;; id += step) {
    text += std::to_string(id);
    if (id == last) break;
    text += ',';
  }
  return text + "]";
}

// A monorail tower's entity entry at (x, y), facing south unless turned by
// degrees, and its record.
inline json tower(Id id, int x, int y, int degrees = 0) {
  return json::array({id, "monorail_tower", {x << 16, y << 16}, degrees << 16, "Extant"});
}
inline json towerRecord(const json& links) {
  return json::array({links, "", "", 0, 0, 0, json::array({json::array(), json::array(), json::array(), json::array(),
                                                              json::array()}),
                      1, json::array(), json::array()});
}

// The chunks under a square of ground from -32 to extent each way, round
// the hub and the buildings placed from (10, 10).
inline json ground(int extent) {
  json chunks = json::array();
  for (int y = -1; y <= extent / 32; y++)
    for (int x = -1; x <= extent / 32; x++) chunks.push_back({{"at", {x, y}}});
  return chunks;
}

// The raw position of a cell's centre.
inline int64_t cellCentre(int v) { return (int64_t(v) << 16) + (1 << 15); }

// n launchers, each with its catcher on the cell ahead, in columns from
// (10, 10) edge to edge: each catcher hands on to the next pair's launcher,
// so a column is one chain of throws.
inline std::string launcherPairs(const std::string& realSave, int n) {
  int side = 2;
  while (side * side < 2 * n) side += 2;
  json entities = json::array();
  Id next = 2;
  for (int i = 0; i < n; i++) {
    int x = 10 + i / (side / 2), y = 10 + 2 * (i % (side / 2));
    entities.push_back({next++, "belt-launcher", {cellCentre(x), cellCentre(y)}, 0, "Extant"});
    entities.push_back({next++, "belt-catcher", {cellCentre(x), cellCentre(y + 1)}, 0, "Extant"});
  }
  return withWorld(realSave, entities, json{{"chunks", ground(side + 12)}});
}

// Two towers 20 apart and n cars, every one on its way from the second to
// the first with a stack of ice: each car is one of the first tower's
// shipments and claims, and one of the second's. With stacked, all the cars
// stand on the first tower; otherwise each has a place of its own, in a
// block round the hub.
inline std::string carClaims(const std::string& realSave, int n, bool stacked) {
  const Id first = 2, second = 3;
  json entities = json::array({tower(first, 10, 10), tower(second, 10, 30)});
  json cars = json::array(), ids = json::array(), claims = json::array();
  // Cars are 2 wide and 5 long: as many columns as make the block square.
  int columns = 1;
  while (2 * columns * columns < 5 * n) columns++;
  for (int i = 0; i < n; i++) {
    Id car = Id(4 + i);
    int x = stacked ? 10 : 2 * (i % columns - columns / 2), y = stacked ? 10 : 5 * (i / columns - columns / 5);
    entities.push_back({car, "monorail_car", {x << 16, y << 16}, 0, "Extant"});
    cars.push_back({car, {{"ice", 1}, first, second}});
    ids.push_back(car);
    claims.push_back({car, {"ice", 1}});
  }
  json firstRecord = towerRecord(json::array({second})), secondRecord = towerRecord(json::array({first}));
  firstRecord[6][3] = claims;  // promised: on their way in
  firstRecord[8] = ids;        // shipments bound here
  secondRecord[6][4] = claims;  // claimed: taken from its outputs
  firstRecord[7] = secondRecord[7] = n;
  json sections = {{"monorailTowers", {{first, firstRecord}, {second, secondRecord}}},
                   {"monorailCars", cars},
                   {"chunks", ground(40)}};
  return withWorld(realSave, entities, sections);
}

// n control panels edge to edge, one to a cell, in a square round the hub
// (which keeps the cells within 8 of the origin), with a column of washers
// 5 wide after every 35 columns of panels. With a script (content), every
// panel runs it under the name "packed.lua", saved with the file. The
// chunks under the square are listed; the moon must reach the square's
// corners, half returns half its side.
inline std::string packedPanels(const std::string& realSave, int n, const std::string& script, int* half = nullptr) {
  constexpr int period = 40, panelColumns = 35, hub = 8;
  auto washerColumn = [&](int x, int h) { return (x + h) % period >= panelColumns; };
  auto nearHub = [&](int x, int y) { return x > -hub - 1 && x < hub && y > -hub - 1 && y < hub; };
  int h = 10;
  for (;; h += 5) {
    int64_t cells = 0;
    for (int x = -h; x < h; x++)
      if (!washerColumn(x, h)) cells += 2 * h - (x >= -hub && x < hub ? 2 * hub : 0);
    if (cells >= n) break;
  }
  if (half) *half = h;
  json doc = json::parse(realSave);
  json& s = doc["surfaces"][0];
  Id next = 1;
  for (const json& e : s["entities"]) next = std::max(next, e[0].get<Id>() + 1);
  std::string entities = s["entities"].dump(), panels = "[";
  entities.pop_back();
  auto cell = [](int v) { return std::to_string((int64_t(v) << 16) + (1 << 15)); };
  auto entity = [&](const char* spec, int64_t x, int64_t y) {
    entities += ",[" + std::to_string(next++) + ",\"" + spec + "\",[" + std::to_string(x) + "," + std::to_string(y) +
                "],0,\"Extant\"]";
  };
  int placed = 0;
  for (int y = -h; y < h; y++)
    for (int x = -h; x < h && placed < n; x++) {
      if (washerColumn(x, h) || nearHub(x, y)) continue;
      if (!script.empty())
        panels += std::string(placed ? "," : "") + "[" + std::to_string(next) + ",[[],\"packed.lua\",false,[]]]";
      entity("control_panel", std::stoll(cell(x)), std::stoll(cell(y)));
      placed++;
    }
  // The washers, 5 x 5 round the centre of their middle cell.
  for (int x = -h; x + 5 <= h; x++) {
    if ((x + h) % period != panelColumns) continue;
    for (int y = -h; y + 5 <= h; y += 5)
      if (!nearHub(x, y) && !nearHub(x + 4, y + 4) && !nearHub(x, y + 4) && !nearHub(x + 4, y))
        entity("washer", std::stoll(cell(x + 2)), std::stoll(cell(y + 2)));
  }
  entities += "]";
  json chunks = json::array();
  for (int y = (-h) >> 5; y <= (h - 1) >> 5; y++)
    for (int x = (-h) >> 5; x <= (h - 1) >> 5; x++) chunks.push_back({{"at", {x, y}}});
  s["chunks"] = chunks;
  s["entities"] = "@entities";
  s["controlPanels"] = "@panels";
  if (!script.empty()) doc["scripts"].push_back({"packed.lua", script});
  std::string marked = doc.dump();
  marked.replace(marked.find("\"@entities\""), 11, entities);
  marked.replace(marked.find("\"@panels\""), 9, panels + "]");
  return marked;
}

// Wifi towers, 2 x 2 cells each, in a square whose corner cell is (x0, y0),
// spacing cells apart (2: edge to edge). With panels, each tower heads a
// block 4 cells wide and 5 deep whose other 16 cells hold panels, until
// that many stand. Cells of the square skip(x, y) names stay empty.
template <typename Skip>
std::string wifiField(const std::string& realSave, int towers, int panels, int x0, int y0, int spacing, Skip skip) {
  json doc = json::parse(realSave);
  json& s = doc["surfaces"][0];
  Id next = 1;
  for (const json& e : s["entities"]) next = std::max(next, e[0].get<Id>() + 1);
  std::string entities = s["entities"].dump();
  entities.pop_back();
  auto entity = [&](const char* spec, int64_t x, int64_t y) {
    entities += ",[" + std::to_string(next++) + ",\"" + spec + "\",[" + std::to_string(x) + "," +
                std::to_string(y) + "],0,\"Extant\"]";
  };
  const int across = panels ? 4 : spacing, down = panels ? 5 : spacing;
  int side = 1;
  while (side * side < towers) side++;
  int placedTowers = 0, placedPanels = 0;
  for (int k = 0; placedTowers < towers; k++) {
    int x = x0 + k % side * across, y = y0 + k / side * down;
    if (skip(x, y) || skip(x + 1, y) || skip(x, y + 1) || skip(x + 1, y + 1)) continue;
    entity("wifi_tower", int64_t(x + 1) << 16, int64_t(y + 1) << 16);
    placedTowers++;
    for (int j = 0; j < down && placedPanels < panels; j++)
      for (int i = 0; i < across && placedPanels < panels; i++)
        if ((i >= 2 || j >= 2) && !skip(x + i, y + j)) {
          entity("control_panel", (int64_t(x + i) << 16) + (1 << 15), (int64_t(y + j) << 16) + (1 << 15));
          placedPanels++;
        }
  }
  entities += "]";
  s["entities"] = "@entities";
  std::string marked = doc.dump();
  marked.replace(marked.find("\"@entities\""), 11, entities);
  return marked;
}

// A script of 64 KiB that does next to nothing: main returns at once and
// the bulk is the body of a function nothing calls, so compiling it is
// the dearest part of its boot.
inline std::string bulkyScript() {
  std::string text = "function main() end\nlocal function unused()\n  local a = 0\n";
  const std::string line = "  a = a + 1\n", end = "end\n";
  while (text.size() + line.size() + end.size() <= (size_t(64) << 10)) text += line;
  return text + end;
}

}  // namespace bombs
