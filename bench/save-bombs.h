#pragma once
// Save files made to exhaust the loader, generated rather than stored: a
// small gzip file that inflates to a gigabyte, JSON documents of tens of
// millions of values, and real saves with one part enlarged. Shared by the loader's tests and its measurements.

#include <zlib.h>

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

}  // namespace bombs
