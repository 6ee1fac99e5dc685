// The key layer over SDL scancodes and ImGui's key-state arrays.
#include "shell/keys.h"

#include <array>

#include "shell/imgui-compat.h"

namespace ImGui {

namespace {

constexpr std::array<SDL_Scancode, 6> modKeys = {
    SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LSHIFT,
    SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT,
};

bool inRange(SDL_Scancode key) { return key > 0 && key < IM_ARRAYSIZE(ImGuiIO::KeysDown); }

}  // namespace

bool KeyDown(SDL_Scancode key) { return inRange(key) && IsKeyDown(key); }
bool KeyReleased(SDL_Scancode key) { return inRange(key) && IsKeyReleased(key); }
bool KeyPressed(SDL_Scancode key, bool repeat) { return inRange(key) && IsKeyPressed(key, repeat); }

bool NoModKeys() {
  for (SDL_Scancode k : modKeys)
    if (KeyDown(k)) return false;
  return true;
}

bool OnlyModKey(SDL_Scancode key) {
  if (!KeyDown(key)) return false;
  for (SDL_Scancode k : modKeys)
    if (k != key && KeyDown(k)) return false;
  return true;
}

SDL_Scancode LetterKey(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
  SDL_Scancode key = SDL_GetScancodeFromKey(SDL_Keycode(letter));
  if (key != SDL_SCANCODE_UNKNOWN) return key;
  // No keyboard layout before the video system starts (headless tests):
  // the key's position on a US keyboard.
  if (letter >= 'a' && letter <= 'z') return SDL_Scancode(SDL_SCANCODE_A + (letter - 'a'));
  if (letter == '0') return SDL_SCANCODE_0;
  if (letter >= '1' && letter <= '9') return SDL_Scancode(SDL_SCANCODE_1 + (letter - '1'));
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace ImGui
