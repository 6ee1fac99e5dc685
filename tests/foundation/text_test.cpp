/*
 * Checks the text helpers: cat builds strings, print writes a line to standard output, and
 * roughCount shortens integers. The cat tests compare converted results directly. The print tests
 * first put a Capture in place of std::cout's buffer, so they can see both the exact text and the
 * number of flushes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "foundation/concat.h"
#include "foundation/fixed.h"
#include "foundation/handle.h"
#include "foundation/print.h"

namespace {

// Captures standard output and counts flushes.
struct Capture : std::stringbuf {
  int syncs = 0;
  std::streambuf* saved;
  // rdbuf installs this buffer and returns the previous one, which the destructor must put back
  // before this object is gone.
  Capture() : saved(std::cout.rdbuf(this)) {}
  ~Capture() override { std::cout.rdbuf(saved); }
  int sync() override {
    ++syncs;
    // Zero reports success; -1 would make the flush set badbit on std::cout.
    return 0;
  }
};

TEST(Cat, SeparatorGoesBetweenValues) {
  std::string spaced = cat(' ') << "a" << 1 << 'b';
  std::string plain = cat() << "a" << 1 << 'b';
  EXPECT_EQ(spaced, "a 1 b");
  EXPECT_EQ(plain, "a1b");
  std::string one = cat(',') << 5;
  EXPECT_EQ(one, "5");

  cat named(' ');
  named << "x" << -2;
  EXPECT_EQ(std::string(static_cast<const char*>(named)), "x -2");
}

TEST(Cat, ValueFormatting) {
  std::string numbers = cat() << 1.0 / 3 << ' ' << std::setprecision(2) << 1.0 / 3 << ' ' << 2.5f;
  EXPECT_EQ(numbers, "0.333333 0.33 2.5");
  std::string handle = cat() << Handle<int>();
  EXPECT_EQ(handle, "handle 0");
  std::string path = cat() << std::filesystem::path(R"(C:\a "b")");
  EXPECT_EQ(path, R"("C:\\a \"b\"")");
  // Raw 6554 is 6554 / 65536 = 0.1000061, shown with six significant digits.
  std::string numbersFixed = cat(' ') << fixed(1.5) << fixed::from_raw_value(6554) << -fixed(2);
  EXPECT_EQ(numbersFixed, "1.5 0.100006 -2");
}

TEST(Cat, SecondConversionKeepsAddress) {
  cat c;
  c << "label" << 7;
  const char* a = c;
  const char* b = c;
  EXPECT_EQ(a, b);
  EXPECT_STREQ(b, "label7");
  // Text can still be appended after a conversion, and the next conversion includes it.
  c << "!";
  EXPECT_STREQ(static_cast<const char*>(c), "label7!");
}

TEST(Print, OneLinePerStatement) {
  Capture out;
  print() << "loaded image:" << 3;
  EXPECT_EQ(out.str(), "loaded image: 3\n");
  EXPECT_EQ(out.syncs, 1);
  print();
  EXPECT_EQ(out.str(), "loaded image: 3\n\n");
  EXPECT_EQ(out.syncs, 2);
}

TEST(Print, ValuesAreFormattedAlone) {
  Capture out;
  print() << std::setprecision(2) << 1.0 / 3 << std::string("s") << 'c' << -4 << "";
  // The manipulator counts as an empty value, hence the leading space, and its precision doesn't
  // carry over to 1.0 / 3.
  EXPECT_EQ(out.str(), " 0.333333 s c -4 \n");
  EXPECT_TRUE(std::cout.good());
}

TEST(Print, PathIsQuoted) {
  Capture out;
  print() << "save:" << std::filesystem::path(R"(C:\Users\me\save.json.gz)");
  EXPECT_EQ(out.str(), "save: \"C:\\\\Users\\\\me\\\\save.json.gz\"\n");
}

TEST(RoughCount, Borders) {
  struct Case {
    int n;
    const char* text;
  };
  // Below 10000 one decimal is kept, so 9999 rounds up to 10k. From there on units are cut, so
  // 999999 stays 999k.
  for (auto [n, text] : {Case{0, "0"}, Case{-5, "-5"}, Case{-5000, "-5000"}, Case{999, "999"}, Case{1000, "1k"},
                         Case{1234, "1.2k"}, Case{1500, "1.5k"}, Case{9950, "9.9k"}, Case{9999, "10k"},
                         Case{10000, "10k"}, Case{12345, "12k"}, Case{999999, "999k"}, Case{1000000, "1M"},
                         Case{1234567, "1M"}, Case{2147483647, "2147M"}})
    EXPECT_EQ(roughCount(n), text) << n;
}

} // namespace
