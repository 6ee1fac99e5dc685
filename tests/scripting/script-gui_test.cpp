// A script's gui read into a document, and a panel's fields rebuilt from it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "content/new-game.h"
#include "scripting/control-panel.h"
#include "scripting/luau.h"
#include "scripting/script-gui.h"
#include "world/surface.h"

namespace {

using nlohmann::json;

// Turns short Lua sources into gui documents through scriptGUI and checks what is kept, converted
// or refused. Such results then go to a panel's fieldsRebuild, to see which names, values and
// options the panel ends up with. The last world-based cases let g.update() boot panels itself,
// and compare the shared guiCopied counters and the units spent before and after each tick. The
// fixtures build on one another: the base holds a game and its script store, and the derived ones
// add a panel or a way to make one.
struct GuiTest : testing::Test {
  Game& g = newGame();
  ControlPanelAPI& api = g.controlPanelAPI;

  Result<json> gui(const std::string& source) {
    // The new entry takes the version after that of the one it replaces, so consecutive sources
    // under this one name differ in version.
    api.scripts["gui.lua"] = ControlPanelAPI::Script{source, api.scripts["gui.lua"].version + 1, false};
    return api.scriptGUI("gui.lua");
  }

  // The document of a gui with one field entry written as given.
  json field(const std::string& entry) {
    // The entry is pasted in as Lua text, so it may be any expression, not just a table.
    Result<json> r = gui("gui = {title = 't', description = 'd', fields = {f = " + entry + "}}");
    EXPECT_TRUE(r.ok) << r.value;
    // A failed read holds its error text here, and contains() is false on a string, so the result
    // is null. A field that the reader dropped gives null as well; the expectation above tells the
    // two apart.
    return r.value.contains("fields") ? r.value["fields"].value("f", json()) : json();
  }
};

TEST_F(GuiTest, TheThreeGuiErrorsComeBackAsText) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"", "gui not found"},
      {"gui = 5", "gui not found"},
      {"gui = {description = 'd'}", "gui.title not found"},
      {"gui = {title = {}, description = 'd'}", "gui.title not found"},
      {"gui = {title = 't'}", "gui.description not found"},
      {"error('boom')", "[string \"gui.lua\"]:2: boom"},
  };
  for (const Case& c : cases) {
    Result<json> r = gui(c.source);
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_EQ(r.value, json(c.error)) << c.source;
  }
}

TEST_F(GuiTest, EachGameCountsWhatItsOwnGuiReadsCopied) {
  ASSERT_TRUE(field("{title = 'T', type = 'string', default = 'x'}").is_object());
  // One field table read means a count of one. The first game's counters are checked before the
  // second game is made, and api is not used after that.
  EXPECT_EQ(api.guiCopied.fields, 1u);
  EXPECT_GT(api.guiCopied.bytes, 0u);
  const ControlPanelAPI& next = newGame().controlPanelAPI;
  EXPECT_EQ(next.guiCopied.fields, 0u);
  EXPECT_EQ(next.guiCopied.options, 0u);
  EXPECT_EQ(next.guiCopied.bytes, 0u);
}

TEST_F(GuiTest, TitleAndDescriptionMayBeNumbersAndFieldsMayBeAbsent) {
  Result<json> r = gui("gui = {title = 12, description = 'd', fields = {}}");
  ASSERT_TRUE(r.ok);
  // Whole documents are compared: the number 12 has become the text "12", and the empty fields
  // table leaves no "fields" key at all.
  EXPECT_EQ(r.value, (json{{"title", "12"}, {"description", "d"}}));
}

TEST_F(GuiTest, FieldKindsAndDefaultsFollowTheirType) {
  struct Case {
    const char* entry;
    json expected;  // null when the field is left out
  };
  // Description and order are present as empty strings even when the entry names neither, while
  // options has no key unless given.
  auto f = [](const char* type, json def) {
    return json{{"title", "T"}, {"type", type}, {"description", ""}, {"order", ""}, {"default", def}};
  };
  // Integers are cut toward zero (2.9 gives 2, -2.9 gives -2), held to the range of a 32-bit int
  // (1e12 gives 2147483647), and NaN becomes 0. A numeric string is converted, but 'many' drops
  // the field. An unknown item name stays in the document, since it is not looked up here. The
  // lowest int is written as a subtraction because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"{title = 'T', type = 'string', default = 'x'}", f("string", "x")},
      {"{title = 'T', type = 'string', default = 5}", f("string", "5")},
      {"{title = 'T', type = 'integer', default = 2.9}", f("integer", 2)},
      {"{title = 'T', type = 'integer', default = -2.9}", f("integer", -2)},
      {"{title = 'T', type = 'integer', default = '7'}", f("integer", 7)},
      {"{title = 'T', type = 'integer', default = 1e12}", f("integer", 2147483647)},
      {"{title = 'T', type = 'integer', default = -1e12}", f("integer", -2147483647 - 1)},
      {"{title = 'T', type = 'integer', default = 0/0}", f("integer", 0)},
      {"{title = 'T', type = 'boolean', default = true}", f("boolean", true)},
      {"{title = 'T', type = 'item', default = 'ice'}", f("item", "ice")},
      {"{title = 'T', type = 'item', default = 'no_such_item'}", f("item", "no_such_item")},
      {"{title = '', type = 'string', default = 'x'}", nullptr},
      {"{type = 'string', default = 'x'}", nullptr},
      {"{title = 'T', default = 'x'}", nullptr},
      {"{title = 'T', type = 'number', default = 1}", nullptr},
      {"{title = 'T', type = 'String', default = 'x'}", nullptr},
      {"{title = 'T', type = 'boolean', default = 'true'}", nullptr},
      {"{title = 'T', type = 'integer', default = 'many'}", nullptr},
      {"{title = 'T', type = 'string'}", nullptr},
      {"'not a table'", nullptr},
  };
  // field() also expects the read to succeed, so a bad entry must vanish without failing the gui
  // around it.
  for (const Case& c : cases) EXPECT_EQ(field(c.entry), c.expected) << c.entry;
}

TEST_F(GuiTest, DescriptionOrderAndOptionsAreCarried) {
  json f = field(
      "{title = 'T', type = 'string', default = 'a', description = 'help', order = 'b',"
      " options = {a = 'Alpha', b = 'Beta', c = 3, d = {}, [true] = 'x'}}");
  EXPECT_EQ(f["description"], "help");
  EXPECT_EQ(f["order"], "b");
  // The number 3 becomes text, while the option whose value is a table and the one whose key is a
  // boolean are left out.
  EXPECT_EQ(f["options"], (json{{"a", "Alpha"}, {"b", "Beta"}, {"c", "3"}}));
  // An options array is keyed by zero-based index.
  f = field("{title = 'T', type = 'string', default = 'a', options = {'x', 'y'}}");
  EXPECT_EQ(f["options"], (json{{"0", "x"}, {"1", "y"}}));
}

TEST_F(GuiTest, AMetamethodThatRaisesWhileTheGuiIsReadFailsTheRead) {
  // Merely looking up a member runs the script's code here, so an error can come from the reading
  // itself and must return as a failed result.
  Result<json> r = gui("gui = setmetatable({}, {__index = function() error('no gui') end})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, json("[string \"gui.lua\"]:2: no gui"));
  // Unlike a field of a wrong type, which is dropped alone, a field that raises takes the whole
  // gui down.
  r = gui("gui = {title = 't', description = 'd', fields = {f = setmetatable({}, {__index = function() error('x') end})}}");
  EXPECT_FALSE(r.ok);
}

// A panel standing on the game's own surface.
struct FieldTest : GuiTest {
  ControlPanel panel = g.surface.create(g.getSpec("control_panel")).controlPanel();

  void boot(const std::string& fields) {
    Result<json> r = gui("gui = {title = 't', description = 'd', fields = {" + fields + "}}");
    // The result is passed on unchecked, so a mistake in the fields text shows up as missing
    // fields.
    panel.fieldsRebuild(r);
  }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& f : panel.fields()) out.push_back(f.name);
    return out;
  }
};

TEST_F(FieldTest, FieldsComeInNameOrderWithTheirDefaults) {
  boot("zeta = {title = 'Z', type = 'integer', default = 3},"
       "alpha = {title = 'A', type = 'item', default = 'ice', order = 'z'},"
       "mid = {title = 'M', type = 'item', default = 'nothing'},"
       "flag = {title = 'F', type = 'boolean', default = true}");
  // Names decide the sequence, not the source's order nor the order key: alpha comes first
  // although its order is 'z'.
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "flag", "mid", "zeta"}));
  auto f = panel.fields();
  EXPECT_EQ(std::get<Handle<Item>>(f[0].value), g.findItem("ice"));
  EXPECT_EQ(f[0].order, "z");
  EXPECT_EQ(std::get<bool>(f[1].value), true);
  // The document would keep the unknown name 'nothing', but the panel holds an item handle, which
  // is empty when no such item exists.
  EXPECT_FALSE(std::get<Handle<Item>>(f[2].value));
  EXPECT_EQ(std::get<int>(f[3].value), 3);
}

TEST_F(FieldTest, APlayersValueSurvivesARebootWhileNameAndKindStay) {
  boot("speed = {title = 'S', type = 'integer', default = 1}, gone = {title = 'G', type = 'boolean', default = false}");
  panel.fieldSet("speed", 5);
  panel.fieldSet("nosuch", 9);
  // Index 1, because "gone" sorts before "speed".
  EXPECT_EQ(std::get<int>(panel.fields()[1].value), 5);

  boot("speed = {title = 'Speed', type = 'integer', default = 1}");
  // Neither the field the new gui lacks nor the unknown name set above remains.
  ASSERT_EQ(names(), (std::vector<std::string>{"speed"}));
  // The player's 5 wins over the default of 1, while the title is taken from the new gui.
  EXPECT_EQ(std::get<int>(panel.fields()[0].value), 5);
  EXPECT_EQ(panel.fields()[0].title, "Speed");

  boot("speed = {title = 'S', type = 'string', default = 'fast'}");
  // The kind went from integer to string, so the 5 is discarded for the new default instead of
  // being turned into text.
  EXPECT_EQ(std::get<std::string>(panel.fields()[0].value), "fast");
}

TEST_F(FieldTest, OptionsAreThoseOfTheLatestGui) {
  boot("mode = {title = 'M', type = 'string', default = 'a', options = {a = 'A', b = 'B'}}");
  boot("mode = {title = 'M', type = 'string', default = 'a', options = {c = 'C'}}");
  using Option = std::tuple<std::string, std::string>;
  // Options are replaced, not merged: a and b are gone.
  EXPECT_EQ(panel.fields()[0].options, (std::vector<Option>{{"c", "C"}}));
  boot("mode = {title = 'M', type = 'string', default = 'a'}");
  EXPECT_TRUE(panel.fields()[0].options.empty());
}

TEST_F(FieldTest, AnUnreadableGuiLeavesNoFields) {
  boot("x = {title = 'X', type = 'boolean', default = true}");
  ASSERT_EQ(panel.fields().size(), 1u);
  panel.fieldsRebuild(gui("error('broken')"));
  EXPECT_TRUE(panel.fields().empty());
  // Filled again, so that the next check starts from a panel that has something to lose.
  boot("x = {title = 'X', type = 'boolean', default = true}");
  panel.fieldsRebuild(gui("gui = {title = 't', description = 'd'}"));
  EXPECT_TRUE(panel.fields().empty());
}

TEST_F(FieldTest, FieldSetChangesTheKindWithTheValue) {
  boot("x = {title = 'X', type = 'boolean', default = true}");
  // The kind declared in the gui does not restrict what is set: a boolean field now holds a
  // string.
  panel.fieldSet("x", std::string("text"));
  EXPECT_EQ(std::get<std::string>(panel.fields()[0].value), "text");
}

// A text of the name written n times over, as a list: {name,name,...}.
std::string times(const std::string& name, int n) {
  std::string list;
  // The trailing comma is legal in a Lua table. Each entry names the same value, so a short source
  // can demand a very large copy.
  for (int i = 0; i < n; i++) list += name + ",";
  return "{" + list + "}";
}

// A panel of a real world booting a gui that copies much or little.
struct GuiInAWorld : GuiTest {
  ControlPanel panel(const std::string& content) {
    api.scripts["big-gui.lua"] = ControlPanelAPI::Script{content, 1, false};
    Entity e = g.surface.create(g.getSpec("control_panel"));
    e.move(P2(fixed(10.5), fixed(10.5)), fixed(0));
    ControlPanel p = e.controlPanel();
    // Nothing boots here; that happens in the next g.update().
    p.record->script = "big-gui.lua";
    return p;
  }
  static std::string lastLine(const ControlPanel& p) { return p.log().empty() ? "" : p.log().back().text; }
};

struct BigGui {
  const char* what;
  std::string source;
  const char* error;  // nullptr: the panel boots and runs
  size_t fields;      // the fields a panel that runs has
  size_t options;     // and their options together
};

TEST_F(GuiInAWorld, AGuiReadCopiesWithinItsCapsAndIsChargedForWhatItCopies) {
  const std::string x500 = "local s = string.rep('x', 500)\n";
  const std::string tail = "function main() end\n";
  // In the first case thirty-three strings of 500 bytes make 16,500, so the text cap is passed
  // within the first field's options, before 257 options or 65 fields are reached. The case at
  // both caps has 64 fields times 4 options, exactly 256, and must still boot.
  const BigGui cases[] = {
      {"one field table 300 times, its options one 500-byte string 300 times",
       x500 + "local f = {title = 'F', type = 'string', default = 'x', options = " + times("s", 300) +
           "}\ngui = {title = 't', description = 'd', fields = " + times("f", 300) + "}\n" + tail,
       "gui: more than 16384 bytes of text", 0, 0},
      {"65 fields", "local f = {title = 'F', type = 'boolean', default = true}\n"
                    "gui = {title = 't', description = 'd', fields = " + times("f", 65) + "}\n" + tail,
       "gui: more than 64 fields", 0, 0},
      {"65 entries that are not fields", "gui = {title = 't', description = 'd', fields = " + times("1", 65) + "}\n" + tail,
       "gui: more than 64 fields", 0, 0},
      {"257 options", "local f = {title = 'F', type = 'string', default = 'x', options = " + times("'o'", 257) +
                          "}\ngui = {title = 't', description = 'd', fields = {f = f}}\n" + tail,
       "gui: more than 256 options", 0, 0},
      {"a field whose members the script works out for ever",
       "gui = {title = 't', description = 'd', fields = {f = setmetatable({}, {__index = function() while true do end "
       "end})}}\n" + tail,
       "ran too long without returning", 0, 0},
      {"64 fields of 4 options each, at both caps",
       "local f = {title = 'F', type = 'string', default = 'a', options = {a = 'A', b = 'B', c = 'C', d = 'D'}}\n"
       "gui = {title = 't', description = 'd', fields = " + times("f", 64) + "}\n" + tail,
       nullptr, 64, 256},
      {"an item choice listing every item",
       "local o = {} for k, item in pairs(api.items) do if type(k) == 'string' then o[k] = item.name end end\n"
       "gui = {title = 't', description = 'd', fields = {item = {title = 'Item', type = 'string', default = 'ice', "
       "options = o}, n = {title = 'N', type = 'integer', default = 3}}}\n" + tail,
       nullptr, 2, g.items.size()},
  };
  for (const BigGui& c : cases) {
    SCOPED_TRACE(c.what);
    ControlPanel p = panel(c.source);
    // A panel that fails to boot tries again every tick, once a tick.
    for (int t = 0; t < 10; t++) {
      // Taken by value, since the game's counters keep growing and only this tick's share is
      // wanted.
      ControlPanelAPI::GuiCopied before = api.guiCopied;
      uint64_t spent = luauUnitsSpent(api.L);
      uint64_t tick = g.tick;
      g.update();
      EXPECT_EQ(g.tick, tick + 1);
      // A boot that fails must leave the Lua stack as balanced as one that succeeds.
      EXPECT_EQ(lua_gettop(api.L), 0);
      // Boots are counted from this tick's log lines, one "error: " or "running " line for each
      // attempt.
      uint64_t boots = 0;
      for (const Message& m : p.log())
        if (m.stamp == g.tick && (m.text.rfind("error: ", 0) == 0 || m.text.rfind("running ", 0) == 0)) boots++;
      uint64_t fields = api.guiCopied.fields - before.fields, options = api.guiCopied.options - before.options,
               bytes = api.guiCopied.bytes - before.bytes;
      // The caps hold per boot. In a tick with no boot the bounds are zero, so a panel already
      // running may copy nothing more.
      EXPECT_LE(fields, boots * guiFieldsCap);
      EXPECT_LE(options, boots * guiOptionsCap);
      EXPECT_LE(bytes, boots * guiTextCap);
      // Every copy was charged: a field 16 units, an option 4, text 1 per 8 bytes.
      EXPECT_GE(luauUnitsSpent(api.L) - spent, fields * 16 + options * 4 + bytes / 8);
      if (t == 0) {
        // Without this the upper bounds would hold for a gui never read. It also shows that an
        // entry counts before it proves to be a field, as with the list of numbers.
        EXPECT_GT(fields, 0u);
      }
    }
    if (c.error) {
      EXPECT_FALSE(p.record->running);
      EXPECT_EQ(lastLine(p).rfind("error: ", 0), 0u) << lastLine(p);
      EXPECT_NE(lastLine(p).find(c.error), std::string::npos) << lastLine(p);
      // What was copied before the cap was hit must not appear as a partial set of fields.
      EXPECT_TRUE(p.fields().empty());
    } else {
      EXPECT_TRUE(p.record->running) << lastLine(p);
      EXPECT_EQ(p.fields().size(), c.fields);
      size_t offered = 0;
      for (const auto& f : p.fields()) offered += f.options.size();
      EXPECT_EQ(offered, c.options);
    }
    // A failing panel retries each tick, so one left standing would add its copies to the next
    // case's counters.
    g.surface.destroy(p);
    g.update();
  }
}

TEST_F(GuiTest, TheBuiltInScriptsDescribeThemselves) {
  for (auto [name, script] : api.scripts.each()) {
    if (!script.bundled) continue;
    Result<json> r = api.scriptGUI(name);
    EXPECT_TRUE(r.ok) << name << ": " << r.value;
    // An empty fields table leaves no key, so this requires at least one field that was accepted.
    EXPECT_TRUE(r.value.contains("fields")) << name;
  }
}

}  // namespace
