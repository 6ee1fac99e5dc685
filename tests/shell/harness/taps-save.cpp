// Writes and reads the save the key-tap window test plays in: a new moon
// whose ticks are slow on any machine, with a belt right of the hub.
//   taps-save write [panels]   writes save.json.gz into the per-user folder
//   taps-save overlap          the same with no panels and a second belt on
//                              the belt, a world the loader refuses
//   taps-save show x y ...     prints for each point of the save
//                              "x y spec dir" of the building that stands
//                              there, or "x y none"
// show reads the document alone: loading the whole world would cost seconds
// a look.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/spec.h"
#include "persistence/files.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "scripting/control-panel.h"
#include "shell/folders.h"
#include "world/surface.h"

namespace {

// Each panel's script counts to fifteen hundred every tick, about 3,000 units
// of a call's 5,000, so no panel halts; three hundred of them make every tick,
// and so every frame the game runs, take a while however fast the rest of the
// game becomes. The panels stand below the hub, out of the test's view.
constexpr const char* burnName = "burn.lua";
constexpr const char* burnSource = R"(
function main()
  local x = 0
  for i = 1, 1500 do x = x + i end
end
)";

// The test's belt, facing south; the ground below it is free.
const P2 marker(fixed(9.5), fixed(-2.5));

int write(int panels, bool overlap) {
  game = std::make_unique<Game>();
  Game& g = *game;
  g.init();
  g.create();
  Surface& s = g.surface;
  g.controlPanelAPI.scripts[burnName] = ControlPanelAPI::Script{burnSource, 1, false};
  for (int i = 0; i < panels; i++) {
    Entity panel = s.create(g.getSpec("control_panel"));
    panel.move(P2(fixed(-29.5 + 2 * (i % 30)), fixed(12.5 + 2 * (i / 30))), fixed(0));
    panel.controlPanel().record->script = burnName;
  }
  Entity belt = s.create(g.getSpec("belt"));
  belt.move(marker, fixed(0));
  if (overlap) s.create(g.getSpec("belt")).move(marker, fixed(0));
  bool saved = !g.save().empty();
  g.crew.join();
  game.reset();
  return saved ? 0 : 1;
}

int show(int argc, char** argv) {
  std::string packed = slurp(std::filesystem::path(mounted()) / "save.json.gz");
  std::vector<uint8_t> text;
  decompressGzip(std::span(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()), text);
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return 1;
  using namespace savejson;
  // An entity is [id, spec, position, raw direction, state].
  const json& entities = key(el(key(doc, "surfaces"), 0), "entities");
  for (int i = 0; i + 1 < argc; i += 2) {
    P2 at(fixed(std::atof(argv[i])), fixed(std::atof(argv[i + 1])));
    std::string found = "none";
    for (const json& e : entities)
      if (readP2(el(e, 2)) == at)
        found = string(el(e, 1)) + " " + std::to_string(int(fixed::from_raw_value(el(e, 3).get<int64_t>())));
    std::printf("%s %s %s\n", argv[i], argv[i + 1], found.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write") return write(argc > 2 ? std::atoi(argv[2]) : 300, false);
  if (mode == "overlap") return write(0, true);
  if (mode == "show") return show(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: taps-save write [panels] | overlap | show x y ...\n");
  return 2;
}
