// The loader over damaged saves: a seeded loop of mutations of a real save
// document and of its compressed bytes. Every round must end in a complete
// load of a world the game could make or a refusal, with the file on disk
// unchanged. ./test.sh runs a short loop; TALLOWFERN_FUZZ_ROUNDS and
// TALLOWFERN_FUZZ_SEED run longer or other ones by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "busy-world.h"
#include "content/new-game.h"
#include "foundation/rng.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "save-folder.h"
#include "world/world-check.h"

namespace {


std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool emptyWorld(const Surface& s) {
  if (s.pools.chunks.size() != 0 || s.pools.hub) return false;
  for (uint32_t id : s.pools.entities.indicesUsed())
    if (id != 0) return false;
  return true;
}

// Writes the bytes as "save.json.gz" when they start like a gzip stream,
// else as "save.json" (with no compressed save beside it), loads them into
// the global game and, when that worked, runs two ticks. Returns an empty
// text when all held, else what went wrong. A game that loaded is replaced
// by a new one, ready for the next round.
std::string loadOnce(std::span<const uint8_t> bytes, bool* loaded = nullptr) {
  bool packed = bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
  std::filesystem::path target = packed ? game->path() : game->oldPath();
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::remove(game->path());
  std::filesystem::remove(game->oldPath());
  std::string written(bytes.begin(), bytes.end());
  {
    std::ofstream f(target, std::ios::binary | std::ios::trunc);
    f << written;
  }
  uint64_t tick = game->tick;
  size_t log = game->log.size();
  bool ok = game->load();
  if (loaded) *loaded = ok;
  if (fileBytes(target) != written) return "the save file changed";
  if (std::filesystem::exists(packed ? game->oldPath() : game->path())) return "a second save file appeared";
  if (!ok) {
    if (!emptyWorld(game->surface)) return "a failed load left a world behind";
    if (game->tick != tick || game->log.size() != log) return "a failed load changed the game";
    return {};
  }
  if (!game->surface.find(1)) return "a loaded world has no hub";
  if (std::string why = impossibility(game->surface); !why.empty()) return "a loaded world no game makes: " + why;
  for (int t = 0; t < 2; t++) game->update();
  smallGame();
  return {};
}


// A random node of the document, reached by random steps down from the top.
json* pick(json& doc, prng& rng) {
  json* at = &doc;
  while ((at->is_array() || at->is_object()) && !at->empty() && choose(rng, 4) != 0) {
    size_t i = choose(rng, at->size());
    auto it = at->begin();
    std::advance(it, i);
    at = &*it;
  }
  return at;
}

json oddValue(prng& rng) {
  static const char* values[] = {"null", "true", "false", "0", "-1", "1", "2.5", "-2.5", "1e300", "-1e300",
                                 "4294967295", "4294967296", "18446744073709551615", "-9223372036854775808",
                                 "4000000", "\"\"", "\"Removing\"", "\"hub\"", "\"belt\"", "\"ice\"",
                                 "\"(no-item)\"", "[]", "{}", "[0]", "[0,0]", "[[]]", "{\"at\":[1,1]}",
                                 "\"\\u0000\"", "[4611686018427387904,0]", "[-1,\"x\",[0,0],0,null]"};
  return json::parse(values[choose(rng, std::size(values))]);
}

// One structural change somewhere in the document.
void mutate(json& doc, prng& rng) {
  json* node = pick(doc, rng);
  switch (choose(rng, 4)) {
    case 0: *node = oddValue(rng); break;
    case 1:
      if (node->is_array() && !node->empty()) node->erase(choose(rng, node->size()));
      else if (node->is_object() && !node->empty()) node->erase(node->begin());
      else *node = oddValue(rng);
      break;
    case 2:
      if (node->is_array() && !node->empty()) node->push_back((*node)[choose(rng, node->size())]);
      else *node = oddValue(rng);
      break;
    default: *node = *pick(doc, rng); break;
  }
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

struct LoadFuzz : SaveFolder {};

TEST_F(LoadFuzz, DamagedSavesLoadWholeOrAreRefusedAndTheFileStaysAsItWas) {
  smallGame();
  buildBusyWorld(*game);
  ::testing::internal::CaptureStdout();
  std::vector<uint8_t> packed = game->save();
  std::string text = json::parse([&] {
    std::vector<uint8_t> t;
    decompressGzip(packed, t);
    return std::string(t.begin(), t.end());
  }()).dump();
  smallGame();
  const json seed = json::parse(text);

  const char* seedText = std::getenv("TALLOWFERN_FUZZ_SEED");
  const char* roundsText = std::getenv("TALLOWFERN_FUZZ_ROUNDS");
  prng rng(seedText ? std::strtoull(seedText, nullptr, 10) : 20261214);
  int rounds = roundsText ? std::atoi(roundsText) : 40;
  int loaded = 0, refused = 0;
  for (int round = 0; round < rounds; round++) {
    std::vector<uint8_t> input;
    if (round % 8 == 7) {
      // The compressed bytes, with a few bytes changed or the tail cut.
      input = packed;
      if (choose(rng, 2) == 0)
        input.resize(choose(rng, input.size()));
      else
        for (int k = 0; k < 3; k++) input[choose(rng, input.size())] ^= uint8_t(1 + choose(rng, 255));
    } else {
      json doc = seed;
      for (int k = 0, n = 1 + int(choose(rng, 3)); k < n; k++) mutate(doc, rng);
      input = bytesOf(doc.dump(-1, ' ', false, json::error_handler_t::replace));
      if (round % 2 == 1) compressGzip(std::vector<uint8_t>(input), input);
    }
    bool ok = false;
    std::string problem = loadOnce(input, &ok);
    ASSERT_EQ(problem, "") << "round " << round;
    (ok ? loaded : refused)++;
  }
  std::string said = ::testing::internal::GetCapturedStdout();
  // The loop reached both outcomes.
  EXPECT_GT(refused, 4);
  EXPECT_GT(loaded, 4);
}

}  // namespace
