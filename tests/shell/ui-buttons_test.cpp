/*
 * Drives the searchable text input, the box buttons, the key tests and the font and style scaling
 * through headless frames. Input is written into the library's io state before a frame, and the
 * widgets are called inside that frame, so a press and its release take two frames in that order.
 * The searchable tests share a fixture that keeps the text buffer and the last frame's results
 * between steps. The font tests rebuild the atlas in one context and read the shared font pointers
 * afterwards.
 */
#include <cstring>
#include <string>
#include <vector>

#include "gui-fixture.h"
#include "shell/fonts.h"

using namespace ImGui;

TEST(SearchableInput, OptionsMatchTheWordsInOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> matches;
  };
  const std::vector<std::string> options = {"North Hub", "South Dock", "Hub South", "Dock Yard"};
  // Case is ignored and the words must come in the typed order. A trailing space needs something
  // after the word, so "dock " finds Dock Yard but not South Dock, while two spaces between words
  // still match a single one.
  const Case cases[] = {
      {"", {"North Hub", "South Dock", "Hub South", "Dock Yard"}},
      {"hub", {"North Hub", "Hub South"}},
      {"HUB", {"North Hub", "Hub South"}},
      {"hub south", {"Hub South"}},
      {"south hub", {}},
      {"dock ", {"Dock Yard"}},
      {"south  dock", {"South Dock"}},
      {"south dock ", {}},
      {"o", {"North Hub", "South Dock", "Hub South", "Dock Yard"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const std::string& o : options)
      if (SearchMatches(o, c.text)) got.push_back(o);
    EXPECT_EQ(got, c.matches) << '"' << c.text << '"';
  }
}

// Holds what the widget edits and what it last reported. Both result flags are overwritten by each
// step, so a test has to read them before it steps again.
struct Searchable : HeadlessGui {
  char buffer[50] = "";
  // The last option is longer than the 50-byte buffer, so that copying it has to cut it.
  std::vector<std::string> options = {"alpha", "beta", std::string(60, 'x')};
  bool accepted = false;
  bool popupOpen = false;

  // One frame with the given scancodes held.
  void step(std::vector<SDL_Scancode> held = {}, ImVec2 mouse = ImVec2(-1, -1), bool click = false) {
    ImGuiIO& io = GetIO();
    // Keys stay down in the io state until cleared. Wiping them here makes a step without a key
    // the release of the one held before.
    std::memset(io.KeysDown, 0, sizeof io.KeysDown);
    for (SDL_Scancode k : held) io.KeysDown[k] = true;
    frame(
        [&] {
          accepted = InputTextSearchable("pick", buffer, 50, options);
          // Asked inside the frame because the popup's id is derived from the current window.
          popupOpen = IsPopupOpen("pick");
        },
        mouse, click);
  }

  // Brings the widget to the state where typing reaches it: hover, press, release, then one more
  // frame for the focus. The assertion at the end leaves only this helper, so a calling test still
  // runs on after a failure.
  void open() {
    step({}, ImVec2(10, 5));  // the library learns which window is hovered
    step({}, ImVec2(10, 5), true);
    step();
    step();  // the search field takes the keyboard focus
    ASSERT_TRUE(popupOpen);
  }
  // Characters typed into the search field, which has the keyboard focus.
  void type(const char* text) {
    // The characters wait in the library's input queue until the next frame reads them, hence the
    // step.
    GetIO().AddInputCharactersUTF8(text);
    step();
  }
  // Press and release a key: it acts on release.
  void tap(SDL_Scancode key) {
    step({key});
    EXPECT_FALSE(accepted);
    // This is the release frame, so accepted holds the key's effect when tap() returns.
    step();
  }
};

TEST_F(Searchable, EnterWithNoRowHighlightedAcceptsTheTypedText) {
  open();
  type("gamma");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(accepted);
  EXPECT_STREQ(buffer, "gamma");
}

TEST_F(Searchable, ArrowsMoveTheHighlightWithinTheListAndEnterCopiesTheRow) {
  open();
  tap(SDL_SCANCODE_UP);  // already none: stays none
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_DOWN);  // past the last row: stays on it
  tap(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(accepted);
  // The buffer has 50 bytes, and the terminating zero takes the last one.
  EXPECT_EQ(std::string(buffer), std::string(49, 'x')) << "a long option is cut to 49 characters";
  step();
  EXPECT_FALSE(popupOpen);
}

TEST_F(Searchable, UpFromTheFirstRowRemovesTheHighlight) {
  open();
  // Down highlights the first row and Up takes the highlight off again. If it stayed, Enter would
  // copy "alpha" over the typed text.
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_UP);
  type("typed");
  tap(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(buffer, "typed");
}

TEST_F(Searchable, EscapeClosesKeepingTheText) {
  open();
  type("be");
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(accepted);
  step();
  EXPECT_FALSE(popupOpen);
  EXPECT_STREQ(buffer, "be");
}

using BoxButtons = HeadlessGui;

TEST_F(BoxButtons, AButtonFiresWhenTheMouseIsReleasedOverIt) {
  struct Step {
    ImVec2 mouse;
    bool down;
    bool fires;
  };
  const Step inside[] = {{{50, 20}, false, false}, {{50, 20}, true, false}, {{50, 20}, false, true}};
  const Step outside[] = {{{50, 20}, true, false}, {{500, 500}, false, false}};
  // Both runs use the same context, inside first. It ends with the mouse up, so the second run
  // starts with a fresh press, which is then released away from the button.
  for (auto steps : {std::span<const Step>(inside), std::span<const Step>(outside)}) {
    for (const Step& s : steps) {
      frame(
          [&] {
            BeginGrid(1, 1, ImVec2(100, 40), 0);
            BeginBox(0, 0);
            EXPECT_EQ(BoxButtonUI("Go"), s.fires);
            EndBox();
            EndGrid();
          },
          s.mouse, s.down);
    }
  }
}

TEST_F(BoxButtons, AnEmptyTextOnlyFillsTheBox) {
  frame([] {
    BeginGrid(1, 1, ImVec2(100, 40), 0);
    BeginBox(0, 0);
    ImDrawList* list = GetWindowDrawList();
    // Measured after BeginBox, since the box is a child window with a draw list of its own. Four
    // vertices are one filled rectangle; any glyph would add four more.
    int before = list->VtxBuffer.Size;
    BoxButton("", IM_COL32(1, 2, 3, 255), IM_COL32_WHITE);
    EXPECT_EQ(list->VtxBuffer.Size - before, 4) << "one rectangle";
    EndBox();
    EndGrid();
  });
}

using Keys = HeadlessGui;

TEST_F(Keys, ModifierTestsLookAtBothSidesOfControlShiftAndAlt) {
  struct Case {
    std::vector<SDL_Scancode> held;
    bool none;
    bool onlyLeftControl;
  };
  // Left control with right shift fails the "only" test because shift counts from either side. The
  // GUI key and ordinary letters are not modifiers here, so holding both still counts as none.
  const Case cases[] = {
      {{}, true, false},
      {{SDL_SCANCODE_LCTRL}, false, true},
      {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_RSHIFT}, false, false},
      {{SDL_SCANCODE_RALT}, false, false},
      {{SDL_SCANCODE_LGUI, SDL_SCANCODE_A}, true, false},
  };
  for (const Case& c : cases) {
    // The previous case's keys are still down in the io state and would leak into this one.
    std::memset(GetIO().KeysDown, 0, sizeof GetIO().KeysDown);
    for (SDL_Scancode k : c.held) GetIO().KeysDown[k] = true;
    frame([&] {
      EXPECT_EQ(NoModKeys(), c.none);
      EXPECT_EQ(OnlyModKey(SDL_SCANCODE_LCTRL), c.onlyLeftControl);
    });
  }
}

TEST_F(Keys, AKeyIsReleasedOnlyInTheFrameAfterItWasHeld) {
  GetIO().KeysDown[SDL_SCANCODE_F] = true;
  frame([] { EXPECT_FALSE(KeyReleased(SDL_SCANCODE_F)); });
  GetIO().KeysDown[SDL_SCANCODE_F] = false;
  frame([] { EXPECT_TRUE(KeyReleased(SDL_SCANCODE_F)); });
  // The key state is the same as in the frame before, yet nothing is reported: a release is the
  // change from held to not held.
  frame([] { EXPECT_FALSE(KeyReleased(SDL_SCANCODE_F)); });
}

TEST(FontSizes, FollowTheWindowHeight) {
  struct Case {
    float height, text, edit, subtext;
  };
  // Sizes are proportional to the height with 1080 as the base, so 2160 doubles 20, 16 and 15 to
  // 40, 32 and 30.
  for (Case c : {Case{1080, 20, 16, 15}, Case{2160, 40, 32, 30}}) {
    FontSizes s = fontSizes(c.height);
    EXPECT_FLOAT_EQ(s.text, c.text);
    EXPECT_FLOAT_EQ(s.edit, c.edit);
    EXPECT_FLOAT_EQ(s.subtext, c.subtext);
  }
}

using Fonts = HeadlessGui;

TEST_F(Fonts, MissingFontFilesAreSkippedAndTheAtlasStillBuilds) {
  buildFonts(1080, "/nonexistent/");
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(bold, nullptr);
  EXPECT_TRUE(GetIO().Fonts->IsBuilt());
}

TEST_F(Fonts, TheGameFontsHaveTheirSizesAtEachHeight) {
  const std::string folder = TALLOWFERN_BUILD_DIR "/font/";
  for (float height : {1080.0f, 2160.0f}) {
    buildFonts(height, folder);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(subtext, nullptr);
    EXPECT_FLOAT_EQ(font->FontSize, 20 * height / 1080);
    EXPECT_FLOAT_EQ(edit->FontSize, 16 * height / 1080);
    EXPECT_FLOAT_EQ(subtext->FontSize, 15 * height / 1080);
    // The second pass rebuilds in the same context, so a count of 6 there also shows that the old
    // fonts were replaced; adding to them would give 12.
    EXPECT_EQ(GetIO().Fonts->Fonts.Size, 6) << "font, bold, edit, two larger bold ones, subtext";
    // The library falls back to the first font in the atlas when no default is set, so the order
    // of loading matters.
    EXPECT_EQ(GetIO().Fonts->Fonts[0], font);
    // U+00F1 comes from NotoSans itself; U+23CE from a merged symbol font.
    ASSERT_NE(font->FindGlyphNoFallback(0xF1), nullptr);
    EXPECT_NE(font->FindGlyphNoFallback(0x23CE), nullptr);
  }
}

TEST(Style, ScalingStartsFromTheDefaultEveryTime) {
  ImGuiStyle base;
  ImGuiStyle once = scaledStyle(base, 2160);
  // The same base must give a factor of 2 again. Scaling an already scaled style would compound to
  // 4.
  ImGuiStyle twice = scaledStyle(base, 2160);
  EXPECT_FLOAT_EQ(once.FramePadding.x, base.FramePadding.x * 2);
  EXPECT_FLOAT_EQ(twice.WindowPadding.y, once.WindowPadding.y);
  EXPECT_FLOAT_EQ(once.FrameRounding, once.FramePadding.x);
  EXPECT_FLOAT_EQ(once.WindowRounding, once.FramePadding.x);
  EXPECT_FLOAT_EQ(once.TabRounding, once.FramePadding.x);
}
