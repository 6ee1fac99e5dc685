// The line-plot widget: its read-out under the pointer and its colours.
#include "shell/ui-plot.h"

#include <gtest/gtest.h>

#include <set>

#include "shell/gui-fixture.h"

namespace {

struct Plot : HeadlessGui {
  std::vector<ImGui::PlotLine> lines{{"a", std::vector<float>(60, 1.0f)}, {"b", std::vector<float>(60, 20.0f)}};
  int hovered = -2;

  void draw(ImVec2 mouse) {
    frame([&] { hovered = ImGui::LinePlot("plot", {"frames", "ms", 0, 16.6f}, lines, ImVec2(600, 300)); }, mouse);
  }
};

TEST_F(Plot, ReadsOutTheSampleUnderThePointer) {
  draw(ImVec2(-100, -100));
  EXPECT_EQ(hovered, -1);
  // Left and right ends of the plotting area hold the first and last samples.
  int first = -1, last = -1;
  for (float x = 0; x < 600; x += 2) {
    draw(ImVec2(x, 150));
    if (hovered >= 0 && first < 0) first = hovered;
    if (hovered >= 0) last = hovered;
  }
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 59);
  // The read-out is a tooltip, shown only while the pointer is over the plot.
  draw(ImVec2(300, 150));
  EXPECT_GT(hovered, 0);
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->Active);
  draw(ImVec2(-100, -100));
  EXPECT_FALSE(tip->Active);
}

TEST_F(Plot, EmptyOrTinyPlotsDrawNothingAndReadOutNothing) {
  lines.clear();
  draw(ImVec2(300, 150));
  EXPECT_EQ(hovered, -1);
  frame([&] { hovered = ImGui::LinePlot("tiny", {"x", "y", 0, 1}, lines, ImVec2(3, 3)); }, ImVec2(1, 1));
  EXPECT_EQ(hovered, -1);
}

TEST_F(Plot, SeriesGetDistinctColours) {
  frame([] {
    std::set<ImU32> colours;
    for (size_t i = 0; i < 22; i++) colours.insert(ImGui::PlotColor(i, 22));
    EXPECT_EQ(colours.size(), 22u);
  });
}

}  // namespace
