// The key layer over SDL scancodes and ImGui's key-state arrays, and the
// queue that feeds those arrays from SDL's key events.
#include "shell/keys.h"

#include <array>
#include <bitset>

#include "shell/imgui-compat.h"

// Queues SDL's key and text events in order and plays them into ImGui's key-state arrays, which
// are indexed by scancode. Those arrays hold one state per key and frame, so feedKeys may spread a
// burst of events over several frames. The key queries at the end read the same arrays and
// therefore see the keys as of the current frame's batch.
KeyQueue _keys;

namespace {

constexpr std::array<SDL_Scancode, 6> modKeys = {
    SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LSHIFT,
    SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT,
};

constexpr size_t keyCount = IM_ARRAYSIZE(ImGuiIO::KeysDown);

// Excludes 0, SDL_SCANCODE_UNKNOWN, so an unmapped key from LetterKey simply reads as not pressed.
bool inRange(int key) { return key > 0 && size_t(key) < keyCount; }

}  // namespace

bool seeKey(KeyQueue& keys, const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      // Repeats are dropped but still consumed: ImGui makes its own from how long a key is held.
      if (event.key.repeat == 0) keys.pending.push_back(event);
      return true;
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      keys.pending.push_back(event);
      return true;
    default:
      return false;
  }
}

void feedKeys(KeyQueue& keys, ImGuiIO& io) {
  std::bitset<keyCount> changed;
  bool released = false;
  size_t taken = 0;
  for (; taken < keys.pending.size() && !released; taken++) {
    const SDL_Event& e = keys.pending[taken];
    if (e.type == SDL_TEXTINPUT) {
      io.AddInputCharactersUTF8(e.text.text);
      continue;
    }
    int key = e.key.keysym.scancode;
    bool down = e.type == SDL_KEYDOWN;
    if (!inRange(key) || io.KeysDown[key] == down) continue;
    // A second change of one key waits for the next frame. With A down and A up queued together,
    // this frame shows the press and the next the release; otherwise the tap would vanish.
    if (changed[size_t(key)]) break;
    io.KeysDown[key] = down;
    changed[size_t(key)] = true;
    // A release ends the batch: with C up then Ctrl up queued, the frame that reports C released
    // still has Ctrl held.
    released = !down;
  }
  keys.pending.erase(keys.pending.begin(), keys.pending.begin() + std::ptrdiff_t(taken));
  auto held = [&io](SDL_Scancode a, SDL_Scancode b) { return io.KeysDown[a] || io.KeysDown[b]; };
  // Taken from the arrays rather than SDL's current modifier state, which may already be ahead of
  // the queue.
  io.KeyCtrl = held(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
  io.KeyShift = held(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
  io.KeyAlt = held(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
  io.KeySuper = held(SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI);
}

namespace ImGui {

bool KeyDown(SDL_Scancode key) { return inRange(key) && IsKeyDown(key); }
bool KeyReleased(SDL_Scancode key) { return inRange(key) && IsKeyReleased(key); }
bool KeyPressed(SDL_Scancode key, bool repeat) { return inRange(key) && IsKeyPressed(key, repeat); }

bool NoModKeys() {
  for (SDL_Scancode k : modKeys)
    if (KeyDown(k)) return false;
  return true;
}

// The left and right keys count separately: asking for left Ctrl fails while right Ctrl is also
// down.
bool OnlyModKey(SDL_Scancode key) {
  if (!KeyDown(key)) return false;
  for (SDL_Scancode k : modKeys)
    if (k != key && KeyDown(k)) return false;
  return true;
}

SDL_Scancode LetterKey(char letter) {
  // SDL's keycodes for letters are the lowercase characters.
  if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
  SDL_Scancode key = SDL_GetScancodeFromKey(SDL_Keycode(letter));
  if (key != SDL_SCANCODE_UNKNOWN) return key;
  // No keyboard layout before the video system starts (headless tests):
  // the key's position on a US keyboard.
  if (letter >= 'a' && letter <= 'z') return SDL_Scancode(SDL_SCANCODE_A + (letter - 'a'));
  // SDL orders the digit scancodes 1 to 9 and then 0, so 0 needs its own case.
  if (letter == '0') return SDL_SCANCODE_0;
  if (letter >= '1' && letter <= '9') return SDL_Scancode(SDL_SCANCODE_1 + (letter - '1'));
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace ImGui
