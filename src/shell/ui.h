#pragma once
// The program's own widget layer beside the GUI library's functions: grids of
// boxes, text variants, window-local drawing, the projection stack, buttons
// and the searchable input. Main thread only.
//
// Sections (all defined in ui.cpp unless noted):
//   grid and boxes        BeginGrid .. Sanity, cursor stack
//   colours and text      Translucent, Print*, Header, Section
//   layout                SpacingV, WindowCentered, BeginTip, Progress, paddings
//   drawing               Draw*
//   projection            PushProjection .. ProjectionBox
//   buttons and search    ui-buttons.cpp

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "content/color.h"
#include "shell/imgui-compat.h"
#include "shell/keys.h"

namespace ImGui {

struct Box {
  ImVec2 opos;   // outer rectangle: the cells the box spans, window-local
  ImVec2 osize;
  ImVec2 ipos;   // inner rectangle: the child window
  ImVec2 isize;
  bool hovering = false;  // the mouse was over the outer rectangle when opened
};

struct UIGrid {
  struct GCell {
    float x = 0, y = 0, w = 0, h = 0;
  };
  struct Next {
    float border = 0;
    float padding = 0;
    ImU32 background = 0;
    ImU32 backgroundHover = 0;
    bool vScrollAuto = false;
    bool vScrollAlways = false;
    bool hScrollAuto = false;
    bool hScrollAlways = false;
    bool mouseScroll = false;
  };

  int id = 0;
  ImVec2 pos;
  ImVec2 size;
  float pad = 0;
  int cols = 0;
  int rows = 0;
  std::string sid;
  std::vector<Box> boxes;
  std::map<int, std::map<int, GCell>> cells;
  Next next;

  UIGrid(int cols, int rows, ImVec2 size, float pad);
  UIGrid(UIGrid&&) = default;
  UIGrid& operator=(UIGrid&&) = default;
  ~UIGrid();

  void BeginBox(int col, int row, int w, int h);
  void EndBox();
  // Window flags of the next box's child window.
  ImGuiWindowFlags boxFlags() const;
};

extern std::deque<UIGrid> grids;
extern int iseq;
extern std::vector<ImVec2> cursorStack;

void BeginGrid(int cols, int rows, ImVec2 size, float pad);
void EndGrid();
void BeginBox(int col, int row, int w = 1, int h = 1);
void EndBox();
void NextBorder(int width);
void NextPadding(int width);
void NextBackground(ImU32 color, ImU32 colorHover = 0);
void NextVScrollAuto();
bool Hovering();
void Sanity();
void PushCursor();
void PopCursor();

// Colours. ImColorLinear (0xRRGGBBAA) lives in content/color.h.
ImU32 Translucent(ImU32 color, float factor);

// Text.
// The red of error text in windows.
inline const ImVec4 errorTextColor{1, 0.4f, 0.4f, 1};
void Print(const std::string& text);
// Error text, wrapped, in errorTextColor.
void PrintError(const std::string& text);
void PrintInline(const std::string& text);
void PrintRight(const std::string& text, float gap = 0);
bool PrintEllipsis(const std::string& text);
void Header(ImU32 col, const std::string& text, const std::string& right = "");
void Section(const std::string& text, const std::string& right = "");

// Layout.
void SpacingV(float px);
bool BeginTip(bool show, ImVec2 size);
void Progress(float fraction, ImU32 color, float height);
float WindowPadding();
float FramePadding();
ImVec2 ScreenSize();

// Drawing, at window-local points on the current window's draw list.
struct ImBox {
  float x = 0, y = 0, w = 0, h = 0;
};

ImVec2 WindowToScreen(ImVec2 p);
void DrawLine(ImVec2 a, ImVec2 b, ImU32 color, float thickness = 1);
void DrawRect(ImVec2 a, ImVec2 b, ImU32 color, float rounding = 0, ImDrawFlags flags = 0, float thickness = 1);
void DrawRectFilled(ImVec2 a, ImVec2 b, ImU32 color, float rounding = 0, ImDrawFlags flags = 0);
void DrawCircle(ImVec2 centre, float radius, ImU32 color, int segments = 0, float thickness = 1);
void DrawCircleFilled(ImVec2 centre, float radius, ImU32 color, int segments = 0);
void DrawPoly(std::span<const ImVec2> points, ImU32 color, float thickness = 1);
void DrawPolyFilled(std::span<const ImVec2> points, ImU32 color);
void DrawTextCenteredOn(ImVec2 centre, ImU32 color, const std::string& text);
void DrawIcon(ImBox box, ImTextureID texture, ImU32 tint);
void DrawTexture(ImBox box, ImTextureID texture);

// Projection of the world onto a view: size and centre in window-local
// pixels, unit in pixels per world unit.
struct Cartesian {
  ImVec2 _size;
  ImVec2 _origin;
  float _unit = 1;
};

extern std::vector<Cartesian> projections;

// zoom is world units across the smaller side of the view.
void PushProjection(ImVec2 size, float zoom);
void PopProjection();
float ProjectionUnit();
ImBox ProjectionBox();

// Buttons filling the innermost open box; true on the frame the left button
// is released over it.
bool BoxButton(const std::string& text, ImU32 bg, ImU32 fg);

}  // namespace ImGui

// Places the next window centred on the display at size, every frame.
void WindowCentered(ImVec2 size);

bool BoxButtonUI(const std::string& text);
bool BoxButtonIcon(ImTextureID icon, const std::string& text, std::string right);

// A read-only field whose pop-up lets the player search options and pick one;
// true in the frame a value is accepted. buffer holds at least 50 bytes.
bool InputTextSearchable(const char* label, char* buffer, int size, std::span<const std::string> options);

// Whether an option matches the search text (words in order, lower case).
bool SearchMatches(const std::string& option, const std::string& text);
