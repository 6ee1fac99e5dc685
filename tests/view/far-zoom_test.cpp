// The world view over a big factory from medium distance to the whole moon:
// however many vertices a frame holds, no draw command reaches past what
// 16-bit indices can address.

#include <gtest/gtest.h>

#include "reference-factory.h"
#include "shell/gui-fixture.h"
#include "vertex-runs.h"

namespace {

struct FarZoomTest : HeadlessGui {
  static void SetUpTestSuite() {
    Game& g = reference::newWorld(1700000000, 360);
    buildings = reference::buildFactory(g, 24000).buildings;
    for (int t = 0; t < 30; t++) g.update();
  }
  static void TearDownTestSuite() { game.reset(); }
  static inline size_t buildings = 0;

  void SetUp() override {
    HeadlessGui::SetUp();
    // What the OpenGL 3 backend declares on GL 3.2 and later: a draw list may
    // outgrow 16-bit indices, each command then starting at its own offset.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  }

  // One whole frame of the world at the zoom, ended with the GUI's Render,
  // which stops the program on a list whose indices overflowed.
  const ImDrawList& frameAt(float zoom) {
    game->zoom = zoom;
    game->crossHair = P2();
    begin();
    game->surface.render();
    const ImDrawList* world = ImGui::GetWindowDrawList();
    ImGui::End();
    ImGui::Render();
    return *world;
  }
};

TEST_F(FarZoomTest, NoDrawCommandAddressesMoreVerticesThanSixteenBitIndicesReach) {
  ASSERT_GT(buildings, 20000u);
  const float farthest = float(game->moon._r) * 2.0f * 1.2f;
  for (float zoom : {250.0f, 1000.0f, farthest}) {
    const ImDrawList& list = frameAt(zoom);
    for (int run : vertexRuns(list)) EXPECT_LE(run, 65536) << "zoom " << zoom;
    EXPECT_TRUE(indicesInside(list)) << "zoom " << zoom;
    // The whole factory in view needs more than one range of indices, so the
    // frame has really been split.
    if (zoom == farthest) {
      EXPECT_GT(list.VtxBuffer.Size, 65536);
    }
  }
}

}  // namespace
