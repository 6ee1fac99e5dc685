// The save file: Game::path and oldPath, Game::save (document, compression,
// a write that never leaves a broken file in place) and Game::load (with
// its checks of outside input and the undoing of a failed load).

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include "content/game.h"
#include "foundation/print.h"
#include "foundation/text-cut.h"
#include "foundation/trace.h"
#include "persistence/files.h"
#include "persistence/flate.h"
#include "persistence/save-caps.h"
#include "persistence/save-json.h"
#include "persistence/save-load.h"
#include "persistence/save-write.h"
#include "scripting/luau.h"
#include "shell/folders.h"
#include "world/surface.h"
#include "world/world-check.h"

using namespace savejson;

std::filesystem::path Game::path() const { return std::filesystem::path(mounted()) / "save.json.gz"; }
std::filesystem::path Game::oldPath() const { return std::filesystem::path(mounted()) / "save.json"; }

namespace {

// Builds the document in one pass. The game's seed, when it is a whole
// number that fits 64 bits, is handed to `seen` as soon as it is read, so
// work that needs only the seed can start while the rest is parsed.
// The parser below builds its document through the library's own builder,
// which is no public interface: a version other than the one it was written
// against must be read through again before it is taken.
static_assert(NLOHMANN_JSON_VERSION_MAJOR == 3 && NLOHMANN_JSON_VERSION_MINOR == 11,
              "the seed-watching parser was written against nlohmann-json 3.11");

class SeedParse {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit SeedParse(json& doc, std::function<void(int64_t)> seen = {}) : dom(doc, false), seen(std::move(seen)) {}
  bool null() { return value(), dom.null(); }
  bool boolean(bool v) { return value(), dom.boolean(v); }
  bool number_integer(number_integer_t v) {
    if (value()) seed(v);
    return dom.number_integer(v);
  }
  bool number_unsigned(number_unsigned_t v) {
    if (value() && v <= number_unsigned_t(INT64_MAX)) seed(int64_t(v));
    return dom.number_unsigned(v);
  }
  bool number_float(number_float_t v, const string_t& s) { return value(), dom.number_float(v, s); }
  bool string(string_t& v) { return value(), dom.string(v); }
  bool binary(binary_t& v) { return value(), dom.binary(v); }
  bool key(string_t& v) {
    value();
    atSeed = depth == 1 && seen && v == "seed";
    return dom.key(v);
  }
  bool start_object(std::size_t n) { return value(), ++depth, dom.start_object(n); }
  bool start_array(std::size_t n) { return value(), ++depth, dom.start_array(n); }
  bool end_object() { return --depth, dom.end_object(); }
  bool end_array() { return --depth, dom.end_array(); }
  template <typename Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom.parse_error(at, token, e);
  }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom;
  std::function<void(int64_t)> seen;  // emptied once called
  uint64_t depth = 0;   // 1 inside the document's own object
  bool atSeed = false;  // the next value is the game's seed
  // Whether this value is the seed; the next is not.
  bool value() { return std::exchange(atSeed, false); }
  void seed(int64_t v) { std::exchange(seen, nullptr)(v); }
};

using Category = Upgrade::Category;
// The loader applies bought tiers category by category in this order.
constexpr Category categoryOrder[] = {Category::minerBonus,    Category::beltSpeed,        Category::recipeSpeed,
                                      Category::recipeProd,    Category::monorailSpeed,    Category::monorailCapacity,
                                      Category::warehouseCapacity};

template <typename Out>
void writeLines(Out& o, const char* name, const std::vector<Message>& lines) {
  if (lines.empty()) return;
  o.key(name);
  o.beginArray();
  for (const Message& m : lines) writeArray(o, m.stamp, m.text);
  o.endArray();
}

// [name, locked] per catalogue entry, in key order.
template <typename Out, typename Pool>
void writeLocks(Out& o, const char* name, const Pool& pool) {
  if (pool.empty()) return;
  o.key(name);
  o.beginArray();
  for (const auto& r : pool.vals()) writeArray(o, r.name, r.locked);
  o.endArray();
}

// [name, content] per stored script, in key order. A script past what the
// game runs (only an older save holds one) never runs, so it is left out
// rather than carried from save to save.
template <typename Out>
void writeScripts(Out& o, const kvpool<std::string, ControlPanelAPI::Script>& store) {
  auto kept = [](const ControlPanelAPI::Script& s) { return s.content.size() <= scriptSourceCap; };
  if (std::ranges::none_of(store.vals(), kept)) return;
  o.key("scripts");
  o.beginArray();
  for (auto e : store.each()) {
    if (kept(e.val))
      writeArray(o, e.key, e.val.content);
    else
      print() << "save: script" << e.key << "of" << e.val.content.size() << "bytes, past the" << scriptSourceCap
              << "bytes a script may hold, is left out";
  }
  o.endArray();
}

}  // namespace

// The keys in byte order, as the document form keeps them.
template <typename Out>
void write(Out& o, const Game& g) {
  o.beginObject();
  if (!g.goals.empty()) {
    o.key("goal");
    o.value(g.goals[g.current].name);
  }
  writeLines(o, "log", g.log);
  writeLines(o, "logAt", g.logAt);
  writeLocks(o, "recipes", g.recipes);
  o.key("rng");
  write(o, g.rng);
  writeScripts(o, g.controlPanelAPI.scripts);
  o.key("seed");
  o.value(g.seed);
  o.key("sequence");
  o.value(g.sequence);
  writeLocks(o, "specs", g.specs);
  o.key("surfaces");
  o.beginArray();
  write(o, g.surface);
  o.endArray();
  o.key("tick");
  o.value(g.tick);
  // Tiers by name in byte order; of two tiers of one name the later counts.
  std::vector<const Upgrade*> tiers;
  for (const auto& list : g.upgrades.vals())
    for (const Upgrade& u : list) tiers.push_back(&u);
  std::stable_sort(tiers.begin(), tiers.end(), [](const Upgrade* a, const Upgrade* b) { return a->name < b->name; });
  if (!tiers.empty()) {
    o.key("upgrades");
    o.beginObject();
    for (size_t i = 0; i < tiers.size(); i++) {
      if (i + 1 < tiers.size() && tiers[i + 1]->name == tiers[i]->name) continue;
      o.key(tiers[i]->name);
      o.value(tiers[i]->bought);
    }
    o.endObject();
  }
  o.endObject();
}

template void write(JsonText&, const Game&);
template void write(JsonTree&, const Game&);

namespace {

// What a load changes outside the surface, to put back when it fails.
struct Before {
  int64_t seed;
  uint64_t tick;
  prng rng;
  uint32_t sequence;
  size_t log, logAt, current;
  std::vector<bool> met, recipes, specs, bought;
  Increments increments;

  explicit Before(const Game& g)
      : seed(g.seed), tick(g.tick), rng(g.rng), sequence(g.sequence), log(g.log.size()), logAt(g.logAt.size()),
        current(g.current), increments(g.increments) {
    for (const Goal& goal : g.goals) met.push_back(goal.met);
    for (const Recipe& r : g.recipes.vals()) recipes.push_back(r.locked);
    for (const Spec& s : g.specs.vals()) specs.push_back(s.locked);
    for (const auto& tiers : g.upgrades.vals())
      for (const Upgrade& u : tiers) bought.push_back(u.bought);
  }

  void restore(Game& g) const {
    g.seed = seed;
    g.tick = tick;
    g.rng = rng;
    g.sequence = sequence;
    g.log.resize(log);
    g.logAt.resize(logAt);
    g.current = current;
    g.increments = increments;
    size_t i = 0;
    for (Goal& goal : g.goals) goal.met = met[i++];
    i = 0;
    for (Recipe& r : g.recipes.vals()) r.locked = recipes[i++];
    i = 0;
    for (Spec& s : g.specs.vals()) s.locked = specs[i++];
    i = 0;
    for (auto& tiers : g.upgrades.vals())
      for (Upgrade& u : tiers) u.bought = bought[i++];
  }
};

// Back to a surface without chunks or entities, as a new game has it before
// its world is made or loaded.
void emptyWorld(Surface& s, int64_t seed) {
  s.pools.clear();
  s.removing.clear();
  s.rebuild = Surface::Rebuild();
  Surface::Indexes& x = s.indexes;
  x.entities.clear();
  x.beamInstances.clear();
  x.beltSegments.clear();
  x.beltSegmentOrder.clear();
  x.ioGroups.clear();
  x.ioGroupsStale = true;
  x.indexCells.reset(x.indexCells.size());
  x.monorailRoutes.clear();
  x.wifiNetworks.clear();
  x.wifiField = WifiField();
  x.cableNetworks.clear();
  x.pitChunks.clear();
  x.mineChunks.clear();
  x.crystalChunks.clear();
  s.chunkJobs.clear();
  s.regions.clear();
  s.craters.clear();
  s.craterIndex.rebuild(s.craters);
  s.deferred = Surface::Deferred();
  s.seed = seed;
  s.rng = prng(uint64_t(seed));
}

bool worldEmpty(const Surface& s) {
  if (s.pools.chunks.size() != 0) return false;
  for (uint32_t id : s.pools.entities.indicesUsed())
    if (id != 0) return false;
  return true;
}

void readLines(const json& doc, const char* name, std::vector<Message>& out) {
  auto it = doc.find(name);
  if (it == doc.end()) return;
  each(*it, [&](const json& e) { out.push_back({unsignedInteger(el(e, 0)), string(el(e, 1))}); });
}

// Locks of the catalogue entries the save names; others keep theirs.
template <typename Pool>
void readLocks(const json& doc, const char* name, Pool& pool) {
  auto it = doc.find(name);
  if (it == doc.end()) return;
  each(*it, [&](const json& e) {
    if (auto* record = pool.find(string(el(e, 0)))) record->locked = boolean(el(e, 1));
  });
}

// Everything after the document is parsed: the game's own keys, then the
// surface, then the checks of what a playable world needs.
// A saved script joins the store unless one of its name is there. A built-in
// of that name with other text takes the name; the saved text is kept under
// a new one, as it may be the player's own.
void restoreScript(Game& g, const std::string& name, const std::string& content, std::vector<std::string>& added) {
  auto& store = g.controlPanelAPI.scripts;
  const ControlPanelAPI::Script* held = store.find(name);
  if (held && (!held->bundled || held->content == content)) return;
  std::string kept = name;
  for (int n = 1; store.has(kept); n++) kept = name + " (saved" + (n > 1 ? " " + std::to_string(n) : "") + ")";
  ControlPanelAPI::Script& script = store[kept];
  script.content = content;
  script.version = 1;
  script.bundled = false;
  added.push_back(kept);
  if (kept != name)
    g.log.push_back({g.tick, "Script \"" + name + "\" is built in now; the saved one is kept as \"" + kept + "\""});
  // Only a save from before imports were held to the cap holds such a one.
  if (content.size() > scriptSourceCap)
    g.log.push_back({g.tick, "Script \"" + kept + "\" holds " + std::to_string((content.size() + 1023) >> 10) +
                                 " KiB, more than the " + std::to_string(scriptSourceCap >> 10) +
                                 " KiB a script may hold: it does not run, and saves leave it out"});
}

void restore(Game& g, const json& doc, std::vector<std::string>& added) {
  g.seed = integer(key(doc, "seed"), INT64_MIN, INT64_MAX);
  g.tick = unsignedInteger(key(doc, "tick"));
  prng rng(0);
  from_json(key(doc, "rng"), rng);
  g.rng = rng;
  g.sequence = id(key(doc, "sequence"));
  from_json(el(key(doc, "surfaces"), 0), g.surface);
  Entity hub = g.surface.find(1);
  if (!hub || !hub.spec().hub.has || !g.surface.pools.hub || !g.surface.pools.sinks.has(1))
    throw std::runtime_error("the save has no hub (entity 1 with its sink)");
  g.loading.stage = 2;

  readLines(doc, "log", g.log);
  g.loading.stage = 3;
  readLines(doc, "logAt", g.logAt);
  g.loading.stage = 4;

  const std::string& goal = string(key(doc, "goal"));
  size_t current = 0;
  while (current < g.goals.size() && g.goals[current].name != goal) current++;
  if (!g.goals.empty()) g.toGoal(std::min(current, g.goals.size() - 1));
  g.loading.stage = 5;

  readLocks(doc, "recipes", g.recipes);
  g.loading.stage = 6;
  readLocks(doc, "specs", g.specs);
  g.loading.stage = 7;

  if (auto it = doc.find("upgrades"); it != doc.end()) {
    for (Category c : categoryOrder) {
      auto* tiers = g.upgrades.find(c);
      if (!tiers || !it->is_object()) continue;
      for (Upgrade& u : *tiers) {
        auto m = it->find(u.name);
        if (m == it->end()) continue;
        u.bought = boolean(*m);
        if (u.bought) g.upgradeApply(Handle<Upgrade>(&u));
      }
    }
  }
  if (auto it = doc.find("scripts"); it != doc.end())
    each(*it, [&](const json& e) { restoreScript(g, string(el(e, 0)), string(el(e, 1)), added); });
  // Checked once the upgrades, which size what holders take, are in, and
  // before the world is indexed and linked.
  dropDangling(g.surface);
  if (std::string why = impossibility(g.surface); !why.empty())
    throw std::runtime_error("the save holds a world no game makes: " + why);
  g.loading.stage = 8;
}

}  // namespace

std::vector<uint8_t> Game::save() {
  TraceGuard _trace;
  // A failure keeps what was on disk, which may be nothing at all.
  auto failed = [&](SaveFailure why, const std::string& what) {
    std::error_code ec;
    lastSave = {why, std::filesystem::is_regular_file(path(), ec) || std::filesystem::is_regular_file(oldPath(), ec)};
    std::cerr << "save failed: " << what
              << (lastSave.oldKept ? "; the previous save is kept" : "; nothing was saved (there was no previous save)")
              << std::endl;
    return std::vector<uint8_t>();
  };
  try {
    // Straight to text, as a document of the save's million values would
    // cost an allocation each. Text that is not UTF-8 (an imported script, a
    // tower name) is written with replacement characters rather than failing
    // the save.
    JsonText out;
    write(out, *this);
    std::string text = std::move(out.text);
    print() << "udata" << text.size();
    // Held to what a load takes, so the file it would replace is never
    // traded for one that cannot be loaded.
    switch (saveFit(text)) {
      case SaveFit::fits: break;
      case SaveFit::tooLong:
        return failed(SaveFailure::tooLarge, "the world is too large to save (" + std::to_string(text.size()) +
                                                 " bytes of text, more than the " + std::to_string(saveCaps.text) +
                                                 " a load takes)");
      case SaveFit::tooManyValues:
        return failed(SaveFailure::tooLarge, "the world is too large to save (more values than the " +
                                                 std::to_string(saveCaps.values) + " a load takes, or blocks than its " +
                                                 std::to_string(saveCaps.containers) + ")");
    }
    std::vector<uint8_t> bytes;
    bool compressed = compressGzip({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, bytes);
    print() << "cdata" << bytes.size();
    if (!compressed) return failed(SaveFailure::unwritten, "the save could not be compressed");
    if (std::string why = replaceFile(path(), bytes); !why.empty()) return failed(SaveFailure::unwritten, why);
    lastSave = {};
    std::error_code ec;
    std::filesystem::remove(oldPath(), ec);
    // The new save is in place and is read first, so a leftover old one is harmless.
    if (ec) std::cerr << "save: cannot remove " << oldPath() << ": " << ec.message() << std::endl;
    print() << "save:" << path();
    return bytes;
  } catch (const std::exception& e) {
    return failed(SaveFailure::unwritten, e.what());
  }
}

bool Game::load() { return load(path(), oldPath()); }

bool Game::load(const std::filesystem::path& packed, const std::filesystem::path& plain) {
  return loadSave(*this, packed, plain).empty();
}

std::string sentence(std::string text) {
  // The library's errors start with a tag such as "[json.exception.type_error.302] ".
  if (text.starts_with("[json.exception.")) {
    size_t end = text.find("] ");
    text.erase(0, end == std::string::npos ? 0 : end + 2);
  }
  if (text.size() > sentenceCap) {
    text.resize(characterCut(text, sentenceCap - 3));
    text += "...";
  }
  if (text.empty()) return text;
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
  char last = text.back();
  if (last != '.' && last != '!' && last != '?') text += '.';
  return text;
}

std::string loadSave(Game& g, const std::filesystem::path& packed, const std::filesystem::path& plain) {
  TraceGuard _trace;
  g.loading.total = 16;
  g.loading.stage = 0;
  if (!worldEmpty(g.surface)) {
    print() << "load: a save loads only into a new game";
    return "A save loads only into a new game.";
  }
  Before before(g);
  std::vector<std::string> addedScripts;
  try {
    json doc;
    // The text, from the packed file or else the plain one; either is refused
    // when it is longer than any save, before it is all read or parsed.
    std::vector<uint8_t> text;
    std::filesystem::path from = packed;
    std::ifstream file(packed, std::ios::binary);
    if (!file) {
      from = plain;
      file.open(plain, std::ios::binary);
      if (!file) return "The save file could not be opened.";
    }
    std::error_code ec;
    bool tooLong = std::filesystem::file_size(from, ec) > saveCaps.text && !ec;
    if (!tooLong) {
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (from == packed)
        decompressGzip(bytes, text, saveCaps.text);
      else
        text = std::move(bytes);
    }
    std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    // Counted from the bytes before anything is parsed or started, so a
    // refusal costs a pass over the text and no more.
    SaveFit fit = tooLong ? SaveFit::tooLong : saveFit(view);
    if (fit == SaveFit::tooLong) {
      print() << "load:" << from << "holds more than" << saveCaps.text << "bytes of save, more than any world needs";
      return "The file holds more than " + std::to_string(saveCaps.text >> 20) + " MiB of save, more than any world needs.";
    }
    if (fit == SaveFit::tooManyValues) {
      print() << "load:" << from << "holds more values than any world needs";
      return "The file holds more values than any world needs.";
    }
    // The craters need only the seed and take longest of all the load, so
    // they start on the crew while the rest is parsed and restored. However
    // this block is left, they are waited for here.
    EarlyCraters early;
    SeedParse parse(doc, [&](int64_t seed) { g.surface.startCraters(early, seed); });
    if (!json::sax_parse(view, &parse)) {
      doc = json();
      if (from == packed) print() << "load:" << packed << "does not hold a readable save";
      return "The file holds no readable save.";
    }
    // The document holds it all now: the text goes before the world is built.
    std::vector<uint8_t>().swap(text);
    g.loading.stage = 1;
    restore(g, doc, addedScripts);
    // Nothing reads the document again; freed now, it is freed while the
    // craters are still being made instead of after the ground is done.
    doc = json();
    g.surface.loaded(&early);
  } catch (const std::exception& e) {
    print() << e.what();
    emptyWorld(g.surface, before.seed);
    before.restore(g);
    for (const std::string& name : addedScripts) g.controlPanelAPI.scripts.erase(name);
    std::string why = sentence(e.what());
    return why.empty() ? "The save could not be read." : why;
  }
  print() << "load" << (packed.empty() ? plain : packed);
  g.showLog = false;
  return "";
}
