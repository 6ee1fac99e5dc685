// The calibration file: what a start reads from it and what it writes.

#include <gtest/gtest.h>

#include <string>

#include "persistence/calibration-file.h"
#include "save-folder.h"

namespace {

using CalibrationFile = SaveFolder;

// Each start adds its figure; the lowest of the latest eight is read.
TEST_F(CalibrationFile, TheLowestOfTheLatestStartsIsRead) {
  EXPECT_EQ(readCalibration(), 0);
  const int64_t starts[] = {90'000, 150'000, 120'000, 110'000, 130'000, 125'000, 140'000, 115'000, 135'000, 118'000};
  for (int64_t figure : starts) ASSERT_TRUE(writeCalibration(figure));
  // 90,000 was the first of ten: gone with the second.
  EXPECT_EQ(readCalibration(), 110'000);
  EXPECT_EQ(read(calibrationPath()),
            R"({"dearestBudgetNanoseconds":[120000,110000,130000,125000,140000,115000,135000,118000]})");
}

// A file the game did not write, or whose figures no machine measures,
// gives nothing, and the next start's figure replaces it.
TEST_F(CalibrationFile, FilesNotOursOrFiguresNoMachineMeasuresAreIgnored) {
  struct Case {
    std::string text;
    int64_t read;
  };
  const Case cases[] = {
      {"", 0},
      {"not json", 0},
      {"[100000]", 0},
      {R"({"dearestBudgetNanoseconds":100000})", 0},
      {R"({"dearestBudgetNanoseconds":[1, -5, 0, 999, 1000000001, 1e300, "100000", null, 2.5e5]})", 0},
      {R"({"dearestBudgetNanoseconds":[1, 200000, 5000000000, 150000]})", 150'000},
      {R"({"dearestBudgetNanoseconds":[)" + std::string(5000, ' ') + "100000]}", 0},
  };
  for (const Case& c : cases) {
    write(calibrationPath(), c.text);
    EXPECT_EQ(readCalibration(), c.read) << c.text.substr(0, 80);
    ASSERT_TRUE(writeCalibration(170'000));
    EXPECT_EQ(readCalibration(), std::min<int64_t>(c.read == 0 ? INT64_MAX : c.read, 170'000));
  }
}

}  // namespace
