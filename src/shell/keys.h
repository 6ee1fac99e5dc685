#pragma once
// The key layer: every keyboard test of the program goes through here. Keys
// are SDL scancodes, which is how the 1.86 SDL backend indexes io.KeysDown;
// letters are looked up through the keyboard layout.

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>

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
