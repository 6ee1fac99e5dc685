#pragma once
// The key layer: every keyboard test of the program goes through here. Keys
// are SDL scancodes, which is how the 1.86 SDL backend indexes io.KeysDown;
// letters are looked up through the keyboard layout. The frame loop feeds
// the GUI's key state from SDL's key events through KeyQueue, so that no
// press is lost between two frames.

#include <vector>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>

struct ImGuiIO;

// Key presses, releases and typed text from SDL, oldest first, not yet handed
// to the GUI. The GUI keeps only which keys are down each frame: a key
// pressed and released between two frames would go unseen, and keys
// released in the same frame would all act in it, in the game's order
// rather than the player's. So each frame takes one step of the queue: the
// presses and text up to and including the next release, stopping early
// before a key that already changed in the step. A tap thus shows as held
// in one frame and released in the next, and a release is seen with the
// other keys held as they were when it happened.
struct KeyQueue {
  std::vector<SDL_Event> pending;
};

extern KeyQueue _keys;

// Keeps a key press, release or typed text for the GUI; false for every other
// event. The system's own key repeat is dropped: the GUI repeats held keys
// itself.
bool seeKey(KeyQueue& keys, const SDL_Event& event);
// Hands the next step of the queue to the GUI's key state, its modifier flags
// and its typed characters; before the GUI's new frame.
void feedKeys(KeyQueue& keys, ImGuiIO& io);

namespace ImGui {

bool KeyDown(SDL_Scancode key);
// Went from held to not held since the previous frame; holding never repeats.
bool KeyReleased(SDL_Scancode key);
bool KeyPressed(SDL_Scancode key, bool repeat = false);

// None of left/right Control, Shift or Alt is held (Super is not looked at).
bool NoModKeys();
// key is held and none of the other five Control/Shift/Alt keys is.
bool OnlyModKey(SDL_Scancode key);

// The scancode that types the letter (or digit) on the player's layout; the
// US position while no layout is known.
SDL_Scancode LetterKey(char letter);

}  // namespace ImGui
