/*
 * Checks the grid layout by opening grids and boxes inside a headless frame and reading the shared
 * grid stack while they are still open. BeginGrid pushes a grid and works out its cells, the Next
 * calls set up the box to come, and BeginBox turns one or more cells into a child window. Boxes
 * close before their grid, and Sanity runs once the grids are closed. The death tests break this
 * order and expect the program to stop with the name of the operation.
 */
#include <cmath>

#include "gui-fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace ImGui;

namespace {

// A grid that dies in its own destructor leaves its boxes to the static
// destructors exit() runs, which free the list that held it: what the dying
// child allocates from here on is not the program's leak.
void leaksIgnored() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

}  // namespace

using GridLayout = HeadlessGui;

TEST_F(GridLayout, ThreeColumnsOfWidth300WithGap10HaveEqualCellsAtTheirOffsets) {
  frame([] {
    BeginGrid(3, 1, ImVec2(300, 50), 10);
    const UIGrid& g = grids.back();
    // Two gaps of 10 leave 280 for three columns, 93.333 each. A column starts one width and one
    // gap after the last, so the second is at 103.333.
    const float w = (300 - 20) / 3.0f;
    const float xs[] = {0, 103.333f, 206.667f};
    for (int c = 0; c < 3; c++) {
      EXPECT_NEAR(g.cells.at(c).at(0).x - g.pos.x, xs[c], 0.001) << c;
      EXPECT_NEAR(g.cells.at(c).at(0).w, w, 0.001) << c;
      EXPECT_FLOAT_EQ(g.cells.at(c).at(0).h, 50);
    }
    EndGrid();
  });
}

TEST_F(GridLayout, ABoxOverTwoColumnsSpansBothCellsAndTheGap) {
  frame([] {
    BeginGrid(3, 1, ImVec2(300, 50), 10);
    // The third argument is the number of columns covered: 2 * 93.333 plus the gap of 10 between
    // them gives 196.667.
    BeginBox(1, 0, 2);
    const ImGui::Box& b = grids.back().boxes.back();
    EXPECT_NEAR(b.osize.x, 196.667, 0.001);
    EXPECT_NEAR(b.opos.x, 103.333, 0.001);
    EndBox();
    EndGrid();
  });
}

TEST_F(GridLayout, BorderAndPaddingInsetTheChildAndRoundItsSizeUp) {
  struct Case {
    ImVec2 grid;
    ImVec2 inner;
  };
  // Border 1 and padding 4 take 5 from each side, 10 in total. 100 becomes 90 exactly, while 100.5
  // leaves 90.5, rounded up to 91, and 40.25 leaves 30.25, rounded up to 31.
  for (Case c : {Case{{100, 40}, {90, 30}}, Case{{100.5f, 40.25f}, {91, 31}}}) {
    frame([&] {
      BeginGrid(1, 1, c.grid, 0);
      // Both settings have to precede BeginBox, which uses them for the box it opens.
      NextBorder(1);
      NextPadding(4);
      BeginBox(0, 0);
      const ImGui::Box& b = grids.back().boxes.back();
      EXPECT_FLOAT_EQ(b.ipos.x - b.opos.x, 5);
      EXPECT_FLOAT_EQ(b.ipos.y - b.opos.y, 5);
      EXPECT_FLOAT_EQ(b.isize.x, c.inner.x);
      EXPECT_FLOAT_EQ(b.isize.y, c.inner.y);
      EXPECT_FLOAT_EQ(GetWindowSize().x, c.inner.x) << "the child window has the inner size";
      EndBox();
      EndGrid();
    });
  }
}

TEST_F(GridLayout, ABoxWithoutSettingsHasNoBackgroundBorderOrScrolling) {
  frame([] {
    BeginGrid(1, 1, ImVec2(100, 40), 0);
    const UIGrid& g = grids.back();
    // The flags come from the pending settings, so they can be read before a box is open.
    EXPECT_EQ(g.boxFlags(), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    NextVScrollAuto();
    EXPECT_EQ(g.boxFlags(), 0) << "the library's automatic vertical scroll bar";
    BeginBox(0, 0);
    EndBox();
    EXPECT_FALSE(g.next.vScrollAuto) << "settings reset when the box closes";
    EXPECT_EQ(g.next.background, 0u);
    EndGrid();
  });
}

TEST_F(GridLayout, GridAndBoxNamesRestartAfterSanity) {
  // Grids and boxes take numbers from one counter: the grid gets 1 and its boxes 2 and 3. The
  // second round finds 1 again only because the first ended with Sanity.
  for (int round = 0; round < 2; round++) {
    frame([] {
      BeginGrid(2, 1, ImVec2(200, 40), 0);
      EXPECT_EQ(grids.back().id, 1);
      EXPECT_EQ(grids.back().sid, "##grid-1");
      BeginBox(0, 0);
      // The library puts the parent window's name in front of a child's, so the box name is
      // searched for within the full name.
      EXPECT_EQ(std::string(GetCurrentWindow()->Name).find("##grid-1-box-2") != std::string::npos, true)
          << GetCurrentWindow()->Name;
      EndBox();
      BeginBox(1, 0);
      EXPECT_NE(std::string(GetCurrentWindow()->Name).find("##grid-1-box-3"), std::string::npos);
      EndBox();
      EndGrid();
      // Has to follow EndGrid, because Sanity stops the program while a grid is open.
      Sanity();
    });
  }
}

TEST_F(GridLayout, EndGridLeavesTheCursorAtTheGridsBottomLeft) {
  frame([] {
    SetCursorPos(ImVec2(20, 30));
    BeginGrid(2, 2, ImVec2(200, 80), 4);
    BeginBox(1, 1);
    EndBox();
    EndGrid();
    EXPECT_FLOAT_EQ(GetCursorPos().x, 20);
    // 30 + 80 = 110. Only one of the four cells holds a box, so the position follows from the
    // grid's size and not from its contents.
    EXPECT_FLOAT_EQ(GetCursorPos().y, 110);
  });
}

TEST_F(GridLayout, TheHoverBackgroundAppliesOnlyToTheNextBoxUnderTheMouse) {
  ImU32 plain = IM_COL32(1, 2, 3, 255), hover = IM_COL32(4, 5, 6, 255);
  frame([] {}, ImVec2(50, 20));  // the library learns which window is hovered
  frame(
      [&] {
        BeginGrid(2, 1, ImVec2(200, 40), 0);
        NextBackground(plain, hover);
        BeginBox(0, 0);
        EXPECT_TRUE(Hovering());
        EndBox();
        // The same cell again without NextBackground. The mouse is over it too, but the colours
        // went with the first box.
        BeginBox(0, 0);
        EXPECT_TRUE(Hovering());
        EndBox();
        EndGrid();
        // The first box filled its rectangle in the hover colour; the second drew nothing.
        ImDrawList* list = GetWindowDrawList();
        // EndGrid has made the outer window current again, and its draw list is the one that
        // received the box's background.
        int hovered = 0, plainFills = 0;
        for (const ImDrawVert& v : list->VtxBuffer) {
          hovered += v.col == hover;
          plainFills += v.col == plain;
        }
        EXPECT_GT(hovered, 0);
        EXPECT_EQ(plainFills, 0);
      },
      ImVec2(50, 20));
}

TEST_F(GridLayout, CursorStackRestoresTheSavedPosition) {
  frame([] {
    SetCursorPos(ImVec2(7, 9));
    PushCursor();
    SetCursorPos(ImVec2(70, 90));
    PopCursor();
    EXPECT_FLOAT_EQ(GetCursorPos().x, 7);
    EXPECT_FLOAT_EQ(GetCursorPos().y, 9);
    EXPECT_TRUE(cursorStack.empty());
  });
}

using GridLayoutDeathTest = HeadlessGui;

TEST_F(GridLayoutDeathTest, MisuseOfTheStacksStopsTheProgramNamingTheOperation) {
  struct Case {
    const char* op;
    void (*misuse)();
  };
  // Each row leaves the stacks in a state its operation must refuse. EndBox and Hovering appear
  // twice because they need an open grid and also an open box in it.
  const Case cases[] = {
      {"EndGrid", [] { EndGrid(); }},
      {"EndBox", [] { EndBox(); }},
      {"EndBox", [] { BeginGrid(1, 1, ImVec2(10, 10), 0); EndBox(); }},
      {"NextBorder", [] { NextBorder(1); }},
      {"NextPadding", [] { NextPadding(1); }},
      {"NextBackground", [] { NextBackground(1); }},
      {"NextVScrollAuto", [] { NextVScrollAuto(); }},
      {"Hovering", [] { Hovering(); }},
      {"Hovering", [] { BeginGrid(1, 1, ImVec2(10, 10), 0); Hovering(); }},
      {"Sanity", [] { BeginGrid(1, 1, ImVec2(10, 10), 0); Sanity(); }},
      {"~UIGrid", [] { leaksIgnored(); BeginGrid(1, 1, ImVec2(10, 10), 0); BeginBox(0, 0); grids.pop_back(); }},
  };
  for (const Case& c : cases) {
    std::string pattern = std::string("die: \"ui\" [0-9]+ ") + c.op + " \\(abort\\)";
    // The statement runs in a child process, so the broken stacks end with it and the next case
    // starts from the parent's intact ones. The child has to open a frame itself before the
    // misuse.
    EXPECT_EXIT(
        {
          begin();
          c.misuse();
        },
        ::testing::ExitedWithCode(1), pattern)
        << c.op;
  }
}
