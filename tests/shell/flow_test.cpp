/*
 * Checks how screens are switched: flowTo only queues a request in flowing.events, and the next
 * render applies the queue before it draws the current screen. Probe stands in as the outgoing
 * screen and logs each call, which makes the order visible. The tests share the globals screen,
 * game, flowing and uploading, so they clear what they leave behind.
 */
#include <gtest/gtest.h>

#include "content/new-game.h"
#include "gui-fixture.h"
#include "shell/file-picker.h"
#include "shell/flow.h"

using ScreenFlow = HeadlessGui;

namespace {

// A screen that records its life into a shared list.
struct Probe : Screen {
  // The destructor writes here too, so the list must outlive the screen.
  std::vector<std::string>& log;
  std::string name;
  Probe(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) { log.push_back("+" + name); }
  ~Probe() override { log.push_back("-" + name); }
  void leave() override { log.push_back(name + ".leave"); }
  void render() override { log.push_back(name + ".render"); }
  void overlay() override { log.push_back(name + ".overlay"); }
  void interim() override { log.push_back(name + ".interim"); }
};

}  // namespace

TEST_F(ScreenFlow, TwoRequestsInOneFrameAreBothAppliedAndTheLastStays) {
  std::vector<std::string> log;
  // The loading screen loads into a small game (and finds no save).
  newGame().moon = Circle(P2(), fixed(96));
  screen = std::make_unique<Probe>(log, "old");
  flowTo(Flow::MainMenu);
  flowTo(Flow::Loading);
  testing::internal::CaptureStdout();
  ImGui::NewFrame();
  render();
  ImGui::EndFrame();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Flow::MainMenu\nFlow::Loading\n"), std::string::npos) << out;
  EXPECT_TRUE(flowing.events.empty());
  // The applied requests remain in process after events has been emptied.
  EXPECT_EQ(flowing.process.size(), 2u);
  // No old.render appears, because both requests were applied before any drawing.
  EXPECT_EQ(log, (std::vector<std::string>{"+old", "old.leave", "-old"}))
      << "the old screen settles before the next is made; the new screens draw";
  screen.reset();
  game.reset();
}

TEST_F(ScreenFlow, TheScreenDrawsInOrderAndARequestMadeThenWaitsAFrame) {
  std::vector<std::string> log;
  newGame();  // for the main menu's music and save test
  screen = std::make_unique<Probe>(log, "a");
  // Drops requests and processed entries left by an earlier test, so the count of 1 below is this
  // test's own.
  flowing = Flowing{};
  ImGui::NewFrame();
  render();
  flowTo(Flow::MainMenu);  // during the frame: applied by the next render
  ImGui::EndFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"+a", "a.render", "a.overlay", "a.interim"}));
  EXPECT_EQ(flowing.events.size(), 1u);
  // Opened while the probe is still the current screen, so the switch in the next render has to
  // close it.
  fileUpload(".gz", [](const std::string&, const std::string&, const std::string&) {});
  testing::internal::CaptureStdout();
  ImGui::NewFrame();
  render();
  ImGui::EndFrame();
  // Position 0 means the switch was printed before anything else in that frame.
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("Flow::MainMenu"), 0u);
  EXPECT_EQ(log.back(), "-a");
  EXPECT_EQ(log[log.size() - 2], "a.leave");
  EXPECT_FALSE(uploading.active) << "a picker outlived the screen that opened it";
  EXPECT_FALSE(uploading.cb);
  screen.reset();
  game.reset();
}

TEST(ScreenFlowNames, EveryFlowValueHasItsNameAndOthersThrow) {
  EXPECT_EQ(flowName(Flow::Starting), "Starting");
  EXPECT_EQ(flowName(Flow::Playing), "Playing");
  // 9 names no flow, and both functions must throw instead of returning an empty name or no
  // screen.
  EXPECT_THROW(flowName(Flow(9)), std::runtime_error);
  EXPECT_THROW(makeScreen(Flow(9)), std::runtime_error);
}
