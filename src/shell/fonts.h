#pragma once
// The font atlas and the style, both proportional to the window height with
// 1080 pixels as the reference.

#include <string>

#include "shell/imgui-compat.h"

extern ImFont* font;     // regular text, symbol fonts merged in; the default font
extern ImFont* bold;     // bold text
extern ImFont* edit;     // monospace script text at 0.8 of the text size
extern ImFont* subtext;  // small print at 0.75 of the text size

struct FontSizes {
  float text = 0;     // font and bold
  float edit = 0;
  float subtext = 0;
};

// The sizes scale() uses for a window height in pixels.
FontSizes fontSizes(float height);

// Clears the current context's atlas and adds the game's fonts for a window
// height, reading the files from folder (normally "font/"). A missing file
// is skipped with its merges; the atlas is built before returning.
void buildFonts(float height, const std::string& folder = "font/");

// The style for a height: the saved default style scaled, with rounded corners.
ImGuiStyle scaledStyle(const ImGuiStyle& base, float height);

// Rebuilds fonts and style for the window height and resets the frame-rate meter.
void scale();
