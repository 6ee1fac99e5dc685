// The two ends of the save's writers: fed the same calls, the text end
// writes exactly what the JSON library dumps of the document the other builds.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "persistence/json-out.h"

namespace {

using json = nlohmann::json;

std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Strings are escaped as the library escapes them, and text that is not UTF-8
// gets the same replacement characters.
TEST(JsonText, StringsComeOutAsTheLibraryDumpsThem) {
  const std::string cases[] = {
      "",
      "plain-name_1",
      "quote \" and backslash \\",
      std::string("nul \0 inside", 12),
      "\b\f\n\r\t \x01\x1f \x7f",
      "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80",
      "bad \xff\xfe byte",
      "cut \xc3",
      "cut \xe2\x82",
      "stray \x80 continuation",
      "overlong \xc0\xaf and \xe0\x80\xaf",
      "surrogate \xed\xa0\x80",
      "\xc3\x28 restarts",
      "mixed \"\xff\" \n\xc3\xa9\\",
  };
  for (const std::string& s : cases) {
    JsonText t;
    t.value(s);
    EXPECT_EQ(t.text, dumped(json(s))) << s;
  }
}

// Numbers at their limits, booleans, null, and nesting with empty
// containers, keys escaped too.
TEST(JsonText, TheSameCallsGiveTheTextOfTheDocument) {
  auto feed = [](auto& o) {
    o.beginObject();
    o.key("a\"b");
    o.beginArray();
    o.value(INT64_MIN);
    o.value(INT64_MAX);
    o.value(UINT64_MAX);
    o.value(0);
    o.value(-1);
    o.value(uint32_t(4000000000u));
    o.value(int16_t(-32768));
    o.value(true);
    o.value(false);
    o.null();
    o.beginArray();
    o.endArray();
    o.beginObject();
    o.endObject();
    o.beginArray();
    o.beginArray();
    o.value("x");
    o.endArray();
    o.endArray();
    o.endArray();
    o.key("b");
    o.beginObject();
    o.key("c");
    o.value("d");
    o.key("e");
    o.null();
    o.endObject();
    o.endObject();
  };
  JsonText text;
  JsonTree tree;
  feed(text);
  feed(tree);
  EXPECT_EQ(text.text, dumped(tree.root));
  EXPECT_EQ(tree.root["a\"b"][2], json(UINT64_MAX));
  EXPECT_TRUE(tree.root["a\"b"][0].is_number_integer());
  EXPECT_TRUE(tree.root["a\"b"][5].is_number_unsigned());
}

}  // namespace
