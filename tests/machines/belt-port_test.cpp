#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "machines/belt-port.h"
#include "world/machine-fixture.h"

// The IO step answers a plain belt straight from its records; every other
// caller asks the entity. Both must leave the belt and the machine alike.
struct BeltPortTest : MachineTest {
  Spec beltSink;  // a belt that is a sink too

  BeltPortTest() {
    ore.name = "ore";
    plate.name = "plate";
    beltSink = belt;
    beltSink.name = "belt-sink";
    beltSink.sink.has = true;
  }

  static std::string text(Stack s) { return s.empty() ? "-" : s.item->name + "x" + std::to_string(s.count); }
  static std::string text(std::span<const Stack> stacks) {
    std::string out = "[";
    for (const Stack& s : stacks) out += text(s) + " ";
    return out + "]";
  }
  // The belt's record as the next steps read it.
  std::string state(Id id) {
    const BeltRecord& r = *surface.find(id).belt().record;
    return " item " + (r.item ? r.item->name : std::string("-")) + " offset " + std::to_string(r.offset.raw_value()) +
           " delay " + std::to_string(int(r.delay));
  }
};

TEST_F(BeltPortTest, TheDirectPathAnswersAsTheEntityDoes) {
  struct Kind {
    const char* name;
    Spec* spec;
  };
  struct Load {
    const char* name;
    bool holding;
    uint8_t delay;
  };
  struct Op {
    const char* name;
    std::function<std::string(BeltPort&)> run;
  };
  const Kind kinds[] = {{"plain", &belt}, {"splitter", &splitter}, {"launcher", &launcher}};
  const Load loads[] = {{"empty", false, 0}, {"holding", true, 0}, {"delayed", true, 3}};
  const Op ops[] = {
      {"accepting", [&](BeltPort& p) { return std::to_string(p.accepting(Handle<Item>(&plate))); }},
      {"providing", [&](BeltPort& p) { return text(p.providing()); }},
      {"insert 3", [&](BeltPort& p) { return text(p.insert(st(plate, 3))); }},
      {"insert 1", [&](BeltPort& p) { return text(p.insert(st(plate, 1))); }},
      {"insert none", [&](BeltPort& p) { return text(p.insert(Stack{})); }},
      {"remove its item", [&](BeltPort& p) { return text(p.remove(st(ore, 5))); }},
      {"remove another", [&](BeltPort& p) { return text(p.remove(st(plate, 1))); }},
      {"remove none", [&](BeltPort& p) { return text(p.remove(Stack{})); }},
  };

  surface.game.increments.beltSpeed = fixed(0.25);
  std::map<std::string, std::string> seen;
  Id id = 10;
  int x = 0;
  for (const Kind& k : kinds)
    for (const Load& l : loads)
      for (const Op& op : ops) {
        // Twin belts: one traded with through its records, one through the entity.
        Entity direct = beltAt(id, x, 0, 0, k.spec), viaEntity = beltAt(id + 1, x, 2, 0, k.spec);
        for (Entity e : {direct, viaEntity}) {
          if (l.holding) load(e, ore, l.delay);
          e.belt().record->offset = fixed(0.375);
        }
        BeltPort fast = beltPort(surface, id);
        ASSERT_NE(fast.belt, nullptr) << k.name;
        EXPECT_EQ(fast.splitter, k.spec == &splitter);
        BeltPort slow{viaEntity};
        std::string got = op.run(fast);
        got += state(id);
        std::string want = op.run(slow);
        want += state(id + 1);
        EXPECT_EQ(got, want) << k.name << ", " << l.name << ", " << op.name;
        seen[std::string(k.name) + ", " + l.name + ", " + op.name] = got;
        id += 2;
        x += 1;
      }
  // The cases reach each rule: a waiting item is not offered, an empty belt
  // takes one item and starts its delay, a belt gives only its own item.
  EXPECT_EQ(seen["plain, delayed, providing"], "[] item ore offset 24576 delay 3");
  EXPECT_EQ(seen["splitter, holding, providing"], "[orex1 ] item ore offset 24576 delay 0");
  EXPECT_EQ(seen["plain, empty, insert 3"], "platex2 item plate offset 0 delay 4");
  EXPECT_EQ(seen["launcher, holding, insert 1"], "platex1 item ore offset 24576 delay 0");
  EXPECT_EQ(seen["plain, delayed, remove its item"], "orex1 item - offset 0 delay 3");
  EXPECT_EQ(seen["splitter, holding, remove another"], "- item ore offset 24576 delay 0");
}

TEST_F(BeltPortTest, OnlyAStandingBeltOfNoOtherRoleIsAnsweredDirectly) {
  beltAt(10, 0, 0, 0);
  beltAt(11, 1, 0, 0, &beltSink);
  Entity gone = beltAt(12, 2, 0, 0);
  gone.hentity->state = Removing;
  EXPECT_NE(beltPort(surface, 10).belt, nullptr);
  BeltPort both = beltPort(surface, 11);
  EXPECT_TRUE(both);
  EXPECT_EQ(both.belt, nullptr);
  EXPECT_FALSE(beltPort(surface, 12));
  EXPECT_FALSE(beltPort(surface, 13));
}
