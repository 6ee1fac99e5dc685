/*
 * Checks the queue between SDL's events and the GUI: seeKey takes an event in, and feedKeys hands
 * the next step to ImGui's input before a frame is drawn. The fixture puts a whole list of events
 * in at once, runs frames until the queue is empty and writes down what each frame saw. The
 * expected lists therefore fix both the order of the events and how many frames they are spread
 * over.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "gui-fixture.h"
#include "shell/keys.h"

using namespace ImGui;

namespace {

// The event is zeroed first, so the keycode and the modifier field stay 0. Whether Control is held
// can only be learnt from Control's own key events.
SDL_Event keyEvent(Uint32 type, SDL_Scancode key, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = key;
  e.key.repeat = repeat;
  return e;
}

SDL_Event down(SDL_Scancode key) { return keyEvent(SDL_KEYDOWN, key); }
SDL_Event up(SDL_Scancode key) { return keyEvent(SDL_KEYUP, key); }
SDL_Event repeat(SDL_Scancode key) { return keyEvent(SDL_KEYDOWN, key, 1); }

// snprintf cuts the text to SDL's fixed array and ends it with a zero.
SDL_Event text(const char* s) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", s);
  return e;
}

}  // namespace

struct KeyQueueFrames : HeadlessGui {
  KeyQueue queue;

  // One frame after feeding the queue's next step: the characters typed and
  // the keys released in it, a release with left Control held alone written
  // "ctrl+" and the key.
  std::string frame() {
    // Fed before the frame starts, since ImGui works out presses and releases from its input at
    // the start of a frame.
    feedKeys(queue, GetIO());
    std::string seen;
    HeadlessGui::frame([&] {
      for (ImWchar c : GetIO().InputQueueCharacters) seen += std::string("'") + char(c) + "' ";
      // Scancode 0 is SDL's unknown key. Two keys released in the same frame would be listed by
      // scancode, not in the order they went up; the expected lists hold at most one release a
      // frame.
      for (int k = 1; k < SDL_NUM_SCANCODES; k++) {
        if (!KeyReleased(SDL_Scancode(k))) continue;
        if (OnlyModKey(SDL_SCANCODE_LCTRL)) seen += "ctrl+";
        seen += SDL_GetScancodeName(SDL_Scancode(k));
        seen += ' ';
      }
    });
    // Drops the space after the last entry; a frame that saw nothing stays an empty string.
    if (!seen.empty()) seen.pop_back();
    return seen;
  }

  // The events as one frame's poll brings them; then frames until the queue
  // is empty, and one more.
  std::vector<std::string> frames(const std::vector<SDL_Event>& events) {
    // seeKey has to answer true even for the events it then drops, such as a system repeat or a
    // release without a press.
    for (const SDL_Event& e : events) EXPECT_TRUE(seeKey(queue, e));
    // The loop below stops at fifty frames, so a queue that never drains fails the comparison
    // instead of hanging the test.
    std::vector<std::string> seen;
    while (!queue.pending.empty() && seen.size() < 50) seen.push_back(frame());
    // The extra frame shows that the last release is not seen a second time.
    seen.push_back(frame());
    return seen;
  }
};

TEST_F(KeyQueueFrames, EveryKeyEventBetweenTwoFramesActsOnceInOrderWithTheModifiersOfItsMoment) {
  const SDL_Scancode esc = SDL_SCANCODE_ESCAPE, q = SDL_SCANCODE_Q, r = SDL_SCANCODE_R, c = SDL_SCANCODE_C;
  const SDL_Scancode ctrl = SDL_SCANCODE_LCTRL, w = SDL_SCANCODE_W, d = SDL_SCANCODE_D;
  const SDL_Scancode a = SDL_SCANCODE_A, b = SDL_SCANCODE_B, back = SDL_SCANCODE_BACKSPACE;
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<std::string> frames;
  };
  // Presses that follow one another share a frame, a release comes in a later frame than its
  // press, and a press after a release waits for the next frame. With Control and C, both go down
  // in frame one (""), C goes up in frame two ("ctrl+C"), Control in frame three ("Left Ctrl"),
  // and the extra frame is "".
  const Case cases[] = {
      {"a tap shows held, then released once", {down(esc), up(esc)}, {"", "Escape", ""}},
      {"a burst of taps is released in its order", {down(esc), up(esc), down(q), up(q), down(r), up(r)},
       {"", "Escape", "", "Q", "", "R", ""}},
      {"the same key tapped twice is released twice", {down(r), up(r), down(r), up(r)}, {"", "R", "", "R", ""}},
      {"a release sees Control still held", {down(ctrl), down(c), up(c), up(ctrl)}, {"", "ctrl+C", "Left Ctrl", ""}},
      {"a key tapped before Control goes down acts without it", {down(c), up(c), down(ctrl), up(ctrl)},
       {"", "C", "", "Left Ctrl", ""}},
      {"keys held together are released in the order they went up", {down(w), down(d), up(d), up(w)},
       {"", "D", "W", ""}},
      {"the system's repeats of a held key add nothing", {down(r), repeat(r), repeat(r), up(r)}, {"", "R", ""}},
      {"typed text keeps its place among the keys",
       {down(a), text("a"), up(a), down(back), up(back), down(b), text("b"), up(b)},
       {"'a'", "A", "", "Backspace", "'b'", "B", ""}},
      {"a release of a key never seen down is dropped", {up(q), down(r), up(r)}, {"", "R", ""}},
  };
  for (const Case& k : cases) EXPECT_EQ(frames(k.events), k.frames) << k.what;
}

// False tells the caller that the event is still its own to handle, and nothing may be queued for
// it.
TEST_F(KeyQueueFrames, OtherEventsAreLeftToTheFrameLoop) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(seeKey(queue, motion));
  EXPECT_FALSE(seeKey(queue, quit));
  EXPECT_TRUE(queue.pending.empty());
}

TEST_F(KeyQueueFrames, AHeldKeyStaysDownEveryFrameAndTheGuiRepeatsIt) {
  // Held pan keys move the camera every frame; text fields repeat held keys
  // through the GUI's own timing, not the system's repeat events.
  ASSERT_TRUE(seeKey(queue, down(SDL_SCANCODE_W)));
  int heldFrames = 0, presses = 0, repeats = 0;
  for (int i = 0; i < 60; i++) {
    seeKey(queue, repeat(SDL_SCANCODE_W));
    feedKeys(queue, GetIO());
    HeadlessGui::frame([&] {
      heldFrames += KeyDown(SDL_SCANCODE_W);
      presses += KeyPressed(SDL_SCANCODE_W);
      repeats += KeyPressed(SDL_SCANCODE_W, true);
      EXPECT_FALSE(KeyReleased(SDL_SCANCODE_W));
    });
  }
  EXPECT_EQ(heldFrames, 60);
  EXPECT_EQ(presses, 1);
  // Only a lower bound, as the exact count hangs on ImGui's repeat delay and rate and on the
  // length of a frame.
  EXPECT_GT(repeats, 5);
  seeKey(queue, up(SDL_SCANCODE_W));
  // Sixty system repeats came in before this release. Had they been queued, the release would wait
  // behind them and this one frame would not show it.
  EXPECT_EQ(frame(), "W");
}
