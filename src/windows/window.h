#pragma once
// The base of every game window: open and close requests are flags that the
// window pass applies at two fixed points, so a window is never opened or
// closed halfway through its own drawing.

#include <SDL2/SDL_scancode.h>

struct Window {
  bool active = false;      // open: drawn every frame
  bool activate = false;    // open request, applied by the next pass
  bool deactivate = false;  // close request, applied at the end of a pass
  bool appearing = false;   // the window opened in this frame
  bool modifying = false;   // a widget is in use (pressed, dragged, edited or keyboard-focused)
  bool modal = true;        // while open: no wheel zoom, no world editing, Escape closes all
  SDL_Scancode toggle = SDL_SCANCODE_UNKNOWN;  // the key that opens and closes it; unknown for none

  Window() = default;
  explicit Window(SDL_Scancode key) : toggle(key) {}

  // The whole window for this frame; called only while active.
  virtual void draw() = 0;

  // At the end of a drawn body, before the window ends: records whether a
  // widget is in use, and asks to close when the window is hovered, nothing
  // is in use, no modifier is held and Escape or the window's key was released.
  void toggleCheck();

 protected:
  // Windows live by value in their set and are never deleted through a Window.
  Window(const Window&) = default;
  Window& operator=(const Window&) = default;
  ~Window() = default;
};

// Some widget is pressed, dragged or edited, or has keyboard focus with the
// navigation cursor shown; anywhere in the GUI.
bool anyWidgetInUse();
// A text field anywhere in the GUI has the keyboard.
bool textInputActive();
// Begins a game window of fixed size relative to the display, centred,
// neither resizable nor collapsible, its close button bound to w.active.
// The caller ends it whatever this returns.
bool beginCentered(const char* title, Window& w, float widthShare, float heightShare);
