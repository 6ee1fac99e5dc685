/*
 * Checks the colour helpers, text output, drawing operations and projection stack by comparing
 * returned values, cursor positions and the vertices added to a draw list. Widget calls run inside
 * a headless frame, where the current window supplies the cursor and the list. Vertex counts are
 * differences from a count taken just before, because the list may already hold other shapes. The
 * projection queries need no frame and answer for the top of their own stack.
 */
#include "gui-fixture.h"

using namespace ImGui;

using Colours = HeadlessGui;

TEST_F(Colours, LinearColoursFollowTheStyleAlpha) {
  // The argument is written red, green, blue, alpha from the high byte down, whatever order the
  // library packs its colours in.
  EXPECT_EQ(ImColorLinear(0x009900FF), IM_COL32(0x00, 0x99, 0x00, 255));
  GetStyle().Alpha = 0.5f;
  // 255 * 0.5 is 127.5, which rounds up to 128.
  EXPECT_EQ(ImColorLinear(0x009900FF) >> IM_COL32_A_SHIFT, 128u);
}

TEST_F(Colours, TranslucentScalesOnlyTheAlpha) {
  ImU32 c = Translucent(IM_COL32(10, 20, 30, 255), 0.75f);
  // 255 * 0.75 is 191.25, which becomes 191.
  EXPECT_EQ(c, IM_COL32(10, 20, 30, 191));
}

using TextOutput = HeadlessGui;

TEST_F(TextOutput, PrintEllipsisCutsOnlyWhenTheTextIsWiderThanTheRoom) {
  frame([] {
    // The measured width is the exact limit: a child this wide shows the text whole, and one pixel
    // less forces the cut.
    float w = CalcTextSize("abcdef").x;
    BeginChild("exact", ImVec2(w, 40), false, ImGuiWindowFlags_None);
    EXPECT_FALSE(PrintEllipsis("abcdef"));
    EndChild();
    BeginChild("narrow", ImVec2(w - 1, 40), false, ImGuiWindowFlags_None);
    EXPECT_TRUE(PrintEllipsis("abcdef"));
    EndChild();
  });
}

TEST_F(TextOutput, PrintInlineKeepsTheCursorRightAfterTheText) {
  frame([] {
    SetCursorPos(ImVec2(10, 10));
    PrintInline("abc");
    Print("d");
    // The last item is the "d", and it must start where "abc" ends, with no item spacing between
    // them.
    EXPECT_NEAR(GetItemRectMin().x, 10 + CalcTextSize("abc").x, 0.01);
  });
}

TEST_F(TextOutput, ProgressDrawsAtLeastASliverAndMovesTheCursorBelowTheBar) {
  // One fraction from each end: 0 still gives one pixel, and 2 is held to the full width of 1920.
  for (float fraction : {0.0f, 2.0f}) {
    frame([&] {
      SetCursorPos(ImVec2(0, 20));
      ImDrawList* list = GetWindowDrawList();
      int before = list->VtxBuffer.Size;
      Progress(fraction, IM_COL32(255, 0, 0, 255), 8);
      EXPECT_FLOAT_EQ(GetCursorPos().y, 28);
      EXPECT_FLOAT_EQ(GetCursorPos().x, 0);
      // The coloured rectangle's right edge: one pixel, or the whole width.
      float right = 0;
      for (int i = before; i < list->VtxBuffer.Size; i++)
        if (list->VtxBuffer[i].col == IM_COL32(255, 0, 0, 255)) right = std::max(right, list->VtxBuffer[i].pos.x);
      EXPECT_FLOAT_EQ(right, fraction == 0 ? 1 : 1920);
    });
  }
}

TEST_F(TextOutput, TheTipStaysInsideTheDisplay) {
  struct Case {
    ImVec2 mouse;
    ImVec2 at;
  };
  float f = 13;  // the default font's size
  // At (1900, 1070) a tip of 200 x 100 would run off the 1920 x 1080 display, so it is pushed back
  // to 1720 and 980. At (10, 10) there is room, and it sits one font size right and down of the
  // mouse.
  for (Case c : {Case{{1900, 1070}, {1720, 980}}, Case{{10, 10}, {10 + f, 10 + f}}}) {
    frame(
        [&] {
          ASSERT_TRUE(BeginTip(true, ImVec2(200, 100)));
          EXPECT_FLOAT_EQ(GetWindowPos().x, c.at.x);
          EXPECT_FLOAT_EQ(GetWindowPos().y, c.at.y);
          End();
          // A false return opens no window, so no End follows it.
          EXPECT_FALSE(BeginTip(false, ImVec2(200, 100)));
        },
        c.mouse);
  }
}

using DrawingOps = HeadlessGui;

TEST_F(DrawingOps, InvisibleShapesAddNothingToTheDrawList) {
  frame([] {
    ImDrawList* list = GetWindowDrawList();
    int before = list->VtxBuffer.Size;
    ImU32 red = IM_COL32(255, 0, 0, 255), clear = IM_COL32(255, 0, 0, 0);
    ImVec2 two[] = {{0, 0}, {10, 10}};
    // These calls fall short of what can be seen: a radius under half a pixel, zero alpha, two
    // points for a filled shape, one point for a line. The two calls after the check sit just on
    // the visible side.
    DrawCircleFilled(ImVec2(50, 50), 0.4f, red);
    DrawCircle(ImVec2(50, 50), 5, clear);
    DrawPolyFilled(two, red);
    DrawPoly(std::span<const ImVec2>(two, 1), red);
    DrawLine(ImVec2(0, 0), ImVec2(5, 5), clear);
    DrawIcon(ImBox{0, 0, 5, 5}, ToTextureID(3), clear);
    EXPECT_EQ(list->VtxBuffer.Size, before);
    DrawCircleFilled(ImVec2(50, 50), 0.5f, red);
    DrawPoly(two, red);
    EXPECT_GT(list->VtxBuffer.Size, before);
  });
}

TEST_F(DrawingOps, IconsShareTheDrawCommandOfTheirTexture) {
  frame([] {
    ImDrawList* list = GetWindowDrawList();
    // With the texture already current, neither icon needs a new command. Two icons of two
    // triangles each make the 12 indices expected below.
    list->PushTextureID(ToTextureID(7));
    DrawIcon(ImBox{0, 0, 5, 5}, ToTextureID(7), IM_COL32_WHITE);
    DrawIcon(ImBox{5, 0, 5, 5}, ToTextureID(7), IM_COL32_WHITE);
    list->PopTextureID();
    int commands = 0;
    for (const ImDrawCmd& cmd : list->CmdBuffer)
      if (cmd.TextureId == ToTextureID(7)) {
        commands++;
        EXPECT_EQ(cmd.ElemCount, 12u) << "both icons in one command";
      }
    EXPECT_EQ(commands, 1);
  });
}

TEST_F(DrawingOps, WindowLocalPointsFollowTheWindowAndItsScroll) {
  frame([] {
    SetCursorPos(ImVec2(100, 50));
    BeginChild("moved", ImVec2(40, 40), false, ImGuiWindowFlags_None);
    // The child opens at the cursor, (100, 50), and is not scrolled, so its local (3, 4) is (103,
    // 54) on the screen.
    ImVec2 s = WindowToScreen(ImVec2(3, 4));
    EXPECT_FLOAT_EQ(s.x, 103);
    EXPECT_FLOAT_EQ(s.y, 54);
    EndChild();
  });
}

using Projection = HeadlessGui;

TEST_F(Projection, TheTopProjectionGivesItsBoxAndUnit) {
  PushProjection(ImVec2(800, 600), 20);
  ImBox box = ProjectionBox();
  EXPECT_FLOAT_EQ(box.x, 0);
  EXPECT_FLOAT_EQ(box.y, 0);
  EXPECT_FLOAT_EQ(box.w, 800);
  EXPECT_FLOAT_EQ(box.h, 600);
  // The unit is the shorter side divided by the second argument: 600 / 20 = 30 here, and 100 / 10
  // = 10 for the tall projection pushed next.
  EXPECT_FLOAT_EQ(ProjectionUnit(), 30);
  PushProjection(ImVec2(100, 200), 10);
  EXPECT_FLOAT_EQ(ProjectionUnit(), 10);
  PopProjection();
  EXPECT_FLOAT_EQ(ProjectionUnit(), 30);
}

TEST(ProjectionDeathTest, QueriesOfAnEmptyStackEndTheProgram) {
  // Each statement runs in a child process, so the first death does not keep the others from being
  // tried.
  EXPECT_DEATH(ProjectionUnit(), "");
  EXPECT_DEATH(ProjectionBox(), "");
  EXPECT_DEATH(PopProjection(), "");
}
