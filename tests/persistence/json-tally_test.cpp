// Counting a JSON text's values from its bytes: for valid JSON the counts
// are exactly the parser's, and counting stops once a cap is passed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "persistence/json-tally.h"

namespace {

using json = nlohmann::json;

// The parser's own counts: every value it hands out, keys and containers
// among them.
struct ParserCount : nlohmann::json_sax<json> {
  // A container adds to both counters, so "[[],{}]" gives three values and three containers.
  uint64_t values = 0, containers = 0;
  // The incremented count converts to true, which tells the parser to go on; a false would end the
  // parse early.
  bool null() override { return ++values; }
  bool boolean(bool) override { return ++values; }
  bool number_integer(number_integer_t) override { return ++values; }
  bool number_unsigned(number_unsigned_t) override { return ++values; }
  bool number_float(number_float_t, const string_t&) override { return ++values; }
  bool string(string_t&) override { return ++values; }
  bool binary(binary_t&) override { return ++values; }
  // The comma operator bumps containers first, then returns the new value count as the go-on
  // answer.
  bool start_object(std::size_t) override { return ++containers, ++values; }
  bool key(string_t&) override { return ++values; }
  // Closing a container adds nothing, as it was counted when it opened.
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return ++containers, ++values; }
  bool end_array() override { return true; }
  // False makes sax_parse return false, so the ASSERT_TRUE round each parse fails instead of
  // comparing partial counts.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

TEST(JsonTally, CountsWhatTheParserCountsInValidJson) {
  const std::string texts[] = {
      "0",
      "  -12.5e+3 ",
      "[]",
      "{}",
      "[[],{},[[]],{\"a\":{}}]",
      "[0,-0,1.5,-2E-7,1e5,true,false,null,\"\"]",
      "[true,false,null,true]",
      R"({"k":"v","n":[1,2,{"t":true,"f":false,"z":null}]})",
      R"(["a\"b","\\","\\\"","\\\\"])",
      R"(["[{1,2}]", "tfn-0", "\u0041\n\t", "x\\"])",
      "[\"é ✓\",\"\\\\\\\\\"]",
      "\n[\r\n1 ,\t2 , 3\n]\n",
      "[1.0e10,-1e-10,123456789012345678901234567890,0.000001]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Only text the library accepts is compared, since the parser gives no full count for anything
    // else.
    if (!json::accept(text)) continue;
    ParserCount parser;
    ASSERT_TRUE(json::sax_parse(text, &parser));
    // No 64-bit count can exceed these caps, so the tally runs to the end of the text and over
    // must stay false.
    JsonTally t = tallyJson(text, UINT64_MAX, UINT64_MAX);
    EXPECT_EQ(t.values, parser.values);
    EXPECT_EQ(t.containers, parser.containers);
    EXPECT_FALSE(t.over);
  }
}

TEST(JsonTally, ADocumentOfEveryKindCountsAsTheParserCountsIt) {
  // Braced pairs that all start with a string become objects; the "log" pairs start with numbers,
  // so they stay arrays within an array.
  json doc = {{"seed", -5},       {"tick", 18446744073709551615ull},
              {"rng", {1, 2, 3}}, {"log", {{60, "quote \" and back\\slash"}, {120, ""}}},
              {"f", 0.25},        {"nested", {{"a", {{"b", {true, false, nullptr}}}}}},
              {"empty", json::array()}};
  // -1 dumps on one line and 2 adds newlines and indentation, which must not alter the counts.
  for (int indent : {-1, 2}) {
    std::string text = doc.dump(indent);
    ParserCount parser;
    ASSERT_TRUE(json::sax_parse(text, &parser));
    JsonTally t = tallyJson(text, UINT64_MAX, UINT64_MAX);
    EXPECT_EQ(t.values, parser.values);
    EXPECT_EQ(t.containers, parser.containers);
  }
}

TEST(JsonTally, StopsOnceACapIsPassed) {
  struct Case {
    std::string text;
    uint64_t valueCap, containerCap;
    bool over;
  } cases[] = {
      {"[0,0,0]", 4, 1, false},    // exactly at both caps
      {"[0,0,0,0]", 4, 1, true},   // one value past
      {"[[],[]]", 9, 2, true},     // one container past
      {"{\"a\":1}", 2, 9, true},   // keys count as values
      {"[\"x\",\"y\"]", 3, 1, false},
  };
  // The array or object itself is a value: "[0,0,0]" makes 1 + 3 = 4, and {"a":1} makes object,
  // key and number, 3 against a cap of 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonTally t = tallyJson(c.text, c.valueCap, c.containerCap);
    EXPECT_EQ(t.over, c.over);
  }
  // It stops where the cap is passed, not at the end of the text.
  std::string zeros = "[" + std::string(1'000'000, '0') + "]";
  // Commas at even indices leave single zeros between them, so the values begin at once and run
  // far past the cap.
  for (size_t i = 2; i < zeros.size() - 2; i += 2) zeros[i] = ',';
  JsonTally t = tallyJson(zeros, 100, 100);
  EXPECT_TRUE(t.over);
  // The array and its first 100 zeros make 101, the first count above 100, reached at index 199 of
  // about a million.
  EXPECT_EQ(t.values, 101u);
}

TEST(JsonTally, AnUnendedStringEndsTheCount) {
  // The backslash escapes the last quote, so the string never closes; it still counts as a value
  // beside the array.
  JsonTally t = tallyJson("[\"abc\\\"", UINT64_MAX, UINT64_MAX);
  EXPECT_EQ(t.values, 2u);
  EXPECT_EQ(t.containers, 1u);
}

}  // namespace
