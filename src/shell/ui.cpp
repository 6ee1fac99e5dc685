// The widget layer: grids of boxes, the cursor stack, text, layout helpers,
// window-local drawing and the projection stack.
#include "shell/ui.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <source_location>

#include "foundation/concat.h"
#include "shell/die.h"
#include "shell/fonts.h"

namespace ImGui {

// Lays a window out as grids of boxes on top of ImGui and adds text, drawing and projection
// helpers. BeginGrid computes the cells and pushes a grid; the Next calls collect settings for its
// next box; BeginBox opens a child window over the cells, and EndBox closes it, draws the border
// and clears those settings. Once a grid is pushed, these calls act on the last one in the deque,
// so they must nest strictly, and an end without its begin stops the program. Cursor positions and
// projections have stacks of their own with the same pairing rule.
std::deque<UIGrid> grids;
// Numbers grids and boxes alike and becomes part of their names. ImGui finds a child window's
// state, such as its scroll position, by name, so grids and boxes must open in the same order
// after each reset in Sanity to keep it.
int iseq = 0;
std::vector<ImVec2> cursorStack;
std::vector<Cartesian> projections;

namespace {

// Misuse of the layer's stacks: names this file, the line and the operation.
[[noreturn]] void abortAt(const char* op, std::source_location loc = std::source_location::current()) {
  std::string file = std::filesystem::path(loc.file_name()).stem().string();
  die(cat(' ') << "\"" + file + "\"" << loc.line() << op << "(abort)");
}

UIGrid& innermost(const char* op, std::source_location loc = std::source_location::current()) {
  // loc was filled in where innermost was called, so the message names the line of the public
  // function and not this one.
  if (grids.empty()) abortAt(op, loc);
  return grids.back();
}

bool transparent(ImU32 color) { return (color & IM_COL32_A_MASK) == 0; }

}  // namespace

// ---- grid and boxes

UIGrid::UIGrid(int c, int r, ImVec2 s, float p)
    : id(++iseq), pos(GetCursorPos()), size(s), pad(p), cols(c), rows(r), sid(cat() << "##grid-" << id) {
  // The gaps are taken off before dividing: 320 pixels, 3 columns and a pad of 10 give cells 100
  // wide at offsets 0, 110 and 220.
  float w = (size.x - float(cols - 1) * pad) / float(cols);
  float h = (size.y - float(rows - 1) * pad) / float(rows);
  for (int x = 0; x < cols; x++)
    for (int y = 0; y < rows; y++)
      cells[x][y] = GCell{pos.x + float(x) * w + float(x) * pad, pos.y + float(y) * h + float(y) * pad, w, h};
}

UIGrid::~UIGrid() {
  // EndGrid destroys the grid by popping it, which is where a box left open is noticed.
  if (!boxes.empty()) abortAt("~UIGrid");
}

ImGuiWindowFlags UIGrid::boxFlags() const {
  ImGuiWindowFlags flags = 0;
  if (next.vScrollAlways) flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
  if (next.hScrollAlways) flags |= ImGuiWindowFlags_AlwaysHorizontalScrollbar;
  if (next.hScrollAuto) {
    flags |= ImGuiWindowFlags_HorizontalScrollbar;
    if (!next.vScrollAuto) flags |= ImGuiWindowFlags_NoScrollbar;
  } else if (!next.vScrollAuto) {
    flags |= ImGuiWindowFlags_NoScrollbar;
    // With nothing requested the box gets neither a scrollbar nor wheel scrolling; mouseScroll
    // keeps the wheel without a bar. vScrollAuto alone sets no flag at all, which leaves ImGui's
    // own bar on overflow.
    if (!next.vScrollAlways && !next.hScrollAlways && !next.mouseScroll) flags |= ImGuiWindowFlags_NoScrollWithMouse;
  }
  return flags;
}

void UIGrid::BeginBox(int col, int row, int w, int h) {
  // A cell outside the grid reads as an empty rectangle at the origin.
  GCell first = cells[col][row];
  GCell last = cells[col + w - 1][row + h - 1];
  Box box;
  box.opos = ImVec2(first.x, first.y);
  box.osize = ImVec2(last.x + last.w - box.opos.x, last.y + last.h - box.opos.y);
  box.ipos = box.opos;
  box.isize = box.osize;
  if (next.border > 0 || next.padding > 0) {
    // The border's width is part of the inset, which leaves room around the child window for the
    // frame that EndBox draws: border 2 and padding 4 shrink a 100 pixel box to 88.
    float inset = next.border + next.padding;
    box.ipos = box.opos + ImVec2(inset, inset);
    box.isize = ImVec2(std::ceil(box.osize.x - 2 * inset), std::ceil(box.osize.y - 2 * inset));
  }
  std::string name = cat() << sid << "-box-" << ++iseq;

  ImVec2 a = WindowToScreen(box.opos);
  // Measured while the parent is still the current window. The ChildWindows flag is needed because
  // the pointer is usually over the box's own child window, which would otherwise not count as
  // hovering the parent.
  box.hovering = IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && IsMouseHoveringRect(a, a + box.osize, true);

  ImU32 bg = box.hovering && next.backgroundHover ? next.backgroundHover : next.background;
  if (bg) GetWindowDrawList()->AddRectFilled(a, a + box.osize, bg, GetStyle().FrameRounding);

  SetCursorPos(box.ipos);
  ImGui::BeginChild(name.c_str(), box.isize, false, boxFlags());
  PushID(name.c_str());
  // next is left as it is until EndBox, which still needs the border. A Next call made inside the
  // box without an inner grid can therefore only change this box's border, and is forgotten
  // afterwards.
  boxes.push_back(box);
}

void UIGrid::EndBox() {
  PopID();
  ImGui::EndChild();
  const Box& box = boxes.back();
  if (next.border != 0) {
    float b = next.border;
    ImVec2 a = WindowToScreen(box.opos);
    // A stroke is centred on its path, so moving the path in by half the thickness keeps it within
    // the box.
    GetWindowDrawList()->AddRect(a + ImVec2(b / 2, b / 2), a + box.osize - ImVec2(b / 2, b / 2),
                                 GetColorU32(ImGuiCol_Border), GetStyle().FrameRounding, 0, b);
  }
  boxes.pop_back();
  next = Next{};
}

void BeginGrid(int cols, int rows, ImVec2 size, float pad) { grids.emplace_back(cols, rows, size, pad); }

void EndGrid() {
  UIGrid& grid = innermost("EndGrid");
  // Copied before the pop, which destroys the grid that the reference points to. The cursor ends
  // at the lower left corner, so content continues below the grid.
  ImVec2 corner(grid.pos.x, grid.pos.y + grid.size.y);
  grids.pop_back();
  SetCursorPos(corner);
}

void BeginBox(int col, int row, int w, int h) { innermost("BeginBox").BeginBox(col, row, w, h); }

void EndBox() {
  UIGrid& grid = innermost("EndBox");
  if (grid.boxes.empty()) abortAt("EndBox");
  grid.EndBox();
}

void NextBorder(int width) { innermost("NextBorder").next.border = float(width); }
void NextPadding(int width) { innermost("NextPadding").next.padding = float(width); }

void NextBackground(ImU32 color, ImU32 colorHover) {
  UIGrid& grid = innermost("NextBackground");
  grid.next.background = color;
  grid.next.backgroundHover = colorHover;
}

void NextVScrollAuto() { innermost("NextVScrollAuto").next.vScrollAuto = true; }

// Answers from the value BeginBox stored. It asks the innermost grid, so inside a grid that has no
// open box yet it aborts, even when an outer box is open.
bool Hovering() {
  UIGrid& grid = innermost("Hovering");
  if (grid.boxes.empty()) abortAt("Hovering");
  return grid.boxes.back().hovering;
}

void Sanity() {
  if (!grids.empty()) abortAt("Sanity");
  // Restarting the numbers while a grid is open could give two boxes one name, hence the check
  // first.
  iseq = 0;
}

// Positions are local to the current window, so the matching PopCursor has to run in the same
// window.
void PushCursor() { cursorStack.push_back(GetCursorPos()); }

void PopCursor() {
  if (cursorStack.empty()) abortAt("PopCursor");
  SetCursorPos(cursorStack.back());
  cursorStack.pop_back();
}

// ---- colours and text

ImU32 Translucent(ImU32 color, float factor) {
  ImVec4 c = ColorConvertU32ToFloat4(color);
  c.w *= factor;
  return ColorConvertFloat4ToU32(c);
}

void Print(const std::string& text) {
  TextEx(text.data(), text.data() + text.size(), ImGuiTextFlags_NoWidthForLargeClippedText);
}

void PrintError(const std::string& text) {
  PushStyleColor(ImGuiCol_Text, errorTextColor);
  TextWrapped("%s", text.c_str());
  PopStyleColor();
}

void PrintInline(const std::string& text) {
  Print(text);
  SameLine(0, 0);
}

void PrintRight(const std::string& text, float gap) {
  float width = CalcTextSize(text.c_str(), nullptr, true).x;
  SetCursorPosX(GetContentRegionMax().x - width - gap);
  Print(text);
}

bool PrintEllipsis(const std::string& text) {
  auto width = [](const std::string& s, size_t n) { return CalcTextSize(s.data(), s.data() + n).x; };
  float avail = GetContentRegionAvail().x;
  if (width(text, text.size()) <= avail) {
    Print(text);
    return false;
  }
  float dots = CalcTextSize("...").x;
  // Halves the range of byte counts, keeping in best the longest prefix tried that fits with the
  // dots. With ten letters of 10 pixels, dots of 15 and 70 available, 5 fits at 65 while 8 and 6
  // do not, so five letters remain.
  size_t low = 0, high = text.size(), best = 0;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    if (avail >= width(text, mid) + dots) {
      best = mid;
      low = mid + 1;
    } else {
      // mid is 0 only when low is 0; then nothing fits.
      if (mid == 0) break;
      high = mid - 1;
    }
  }
  Print(text.substr(0, std::min(text.size(), best)) + "...");
  return true;
}

void Header(ImU32 col, const std::string& text, const std::string& right) {
  const ImGuiStyle& style = GetStyle();
  float p = style.ItemInnerSpacing.y;
  float m = std::max(style.ItemInnerSpacing.x, style.ItemInnerSpacing.y);
  PushFont(bold ? bold : GetFont());
  BeginGrid(1, 1, ImVec2(GetContentRegionAvail().x, GetFontSize() + 2 * p), m);
  NextPadding(int(m));
  NextBackground(col, 0);
  BeginBox(0, 0);
  SetCursorPosX(GetCursorPosX() + style.ItemInnerSpacing.x);
  Print(text);
  if (!right.empty()) {
    // Saves the place below the title, since SameLine and PrintRight go back up to its line.
    PushCursor();
    PushFont(font ? font : GetFont());
    SameLine();
    PrintRight(right, style.ItemInnerSpacing.x);
    PopFont();
    PopCursor();
  }
  EndBox();
  EndGrid();
  PopFont();
}

void Section(const std::string& text, const std::string& right) {
  ImU32 col = ColorConvertFloat4ToU32(ImVec4(0.19046287f, 0.19397216f, 0.18354899f, GetStyle().Alpha));
  Header(col, text, right);
}

// ---- layout

void SpacingV(float px) { SetCursorPos(GetCursorPos() + ImVec2(0, px)); }

bool BeginTip(bool show, ImVec2 size) {
  // No window is begun here, so the caller must call End only after a true result.
  if (!show) return false;
  ImVec2 display = GetIO().DisplaySize;
  ImVec2 mouse = GetIO().MousePos;
  float f = GetFontSize();
  // Keeps the tip on the display: at 800 wide, a tip of 300 with the pointer at 700 moves back to
  // 500. Zero is applied last, so a tip larger than the display still shows its upper left corner.
  ImVec2 at(std::max(0.0f, std::min(display.x - size.x, mouse.x + f)),
            std::max(0.0f, std::min(display.y - size.y, mouse.y + f)));
  SetNextWindowPos(at, ImGuiCond_Always);
  SetNextWindowSize(size, ImGuiCond_Always);
  Begin("##tip", nullptr,
        ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize |
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs);
  return true;
}

void Progress(float fraction, ImU32 color, float height) {
  ImVec2 p = GetCursorPos();
  float w = GetContentRegionAvail().x;
  DrawRectFilled(p, p + ImVec2(w, height), ImColorLinear(0x000000FF));
  float filled = std::max(w * std::clamp(fraction, 0.0f, 1.0f), 1.0f);
  DrawRectFilled(p, p + ImVec2(filled, height), color);
  SetCursorPos(p + ImVec2(0, height));
}

float WindowPadding() { return std::max(GetStyle().WindowPadding.x, GetStyle().WindowPadding.y); }
float FramePadding() { return std::max(GetStyle().FramePadding.x, GetStyle().FramePadding.y); }
ImVec2 ScreenSize() { return GetIO().DisplaySize; }

// ---- drawing

ImVec2 WindowToScreen(ImVec2 p) { return GetWindowPos() + p - ImVec2(GetScrollX(), GetScrollY()); }

void DrawLine(ImVec2 a, ImVec2 b, ImU32 color, float thickness) {
  if (transparent(color)) return;
  GetWindowDrawList()->AddLine(WindowToScreen(a), WindowToScreen(b), color, thickness);
}

void DrawRect(ImVec2 a, ImVec2 b, ImU32 color, float rounding, ImDrawFlags flags, float thickness) {
  if (transparent(color)) return;
  GetWindowDrawList()->AddRect(WindowToScreen(a), WindowToScreen(b), color, rounding, flags, thickness);
}

void DrawRectFilled(ImVec2 a, ImVec2 b, ImU32 color, float rounding, ImDrawFlags flags) {
  GetWindowDrawList()->AddRectFilled(WindowToScreen(a), WindowToScreen(b), color, rounding, flags);
}

void DrawCircle(ImVec2 centre, float radius, ImU32 color, int segments, float thickness) {
  if (transparent(color) || radius < 0.5f) return;
  GetWindowDrawList()->AddCircle(WindowToScreen(centre), radius, color, segments, thickness);
}

void DrawCircleFilled(ImVec2 centre, float radius, ImU32 color, int segments) {
  if (transparent(color) || radius < 0.5f) return;
  GetWindowDrawList()->AddCircleFilled(WindowToScreen(centre), radius, color, segments);
}

namespace {

// Reused from call to call: the world view draws thousands of polygons a frame.
std::span<const ImVec2> toScreen(std::span<const ImVec2> points) {
  // The span returned views this vector, so it holds only until the next call on the same thread;
  // the callers pass it on at once.
  thread_local std::vector<ImVec2> scratch;
  scratch.clear();
  ImVec2 offset = WindowToScreen(ImVec2(0, 0));
  for (ImVec2 p : points) scratch.push_back(p + offset);
  return scratch;
}

}  // namespace

void DrawPoly(std::span<const ImVec2> points, ImU32 color, float thickness) {
  if (points.size() < 2 || transparent(color)) return;
  auto s = toScreen(points);
  GetWindowDrawList()->AddPolyline(s.data(), int(s.size()), color, ImDrawFlags_Closed, thickness);
}

void DrawPolyFilled(std::span<const ImVec2> points, ImU32 color) {
  if (points.size() < 3 || transparent(color)) return;
  auto s = toScreen(points);
  GetWindowDrawList()->AddConvexPolyFilled(s.data(), int(s.size()), color);
}

void DrawTextCenteredOn(ImVec2 centre, ImU32 color, const std::string& text) {
  ImVec2 size = CalcTextSize(text.data(), text.data() + text.size());
  GetWindowDrawList()->AddText(WindowToScreen(centre - size * 0.5f), color, text.data(), text.data() + text.size());
}

void DrawIcon(ImBox box, ImTextureID texture, ImU32 tint) {
  if (transparent(tint)) return;
  // AddImage switches the current texture only when it differs.
  ImVec2 a = WindowToScreen(ImVec2(box.x, box.y));
  GetWindowDrawList()->AddImage(texture, a, a + ImVec2(box.w, box.h), ImVec2(0, 0), ImVec2(1, 1), tint);
}

void DrawTexture(ImBox box, ImTextureID texture) {
  DrawIcon(box, texture, ColorConvertFloat4ToU32(ImVec4(1, 1, 1, GetStyle().Alpha)));
}

// ---- projection

void PushProjection(ImVec2 size, float zoom) {
  // The smaller side shows zoom units: 800 by 600 with a zoom of 20 gives 30 pixels per unit, and
  // the wider side shows more. zoom must not be 0.
  projections.push_back(Cartesian{size, size * 0.5f, std::min(size.x, size.y) / zoom});
}

void PopProjection() {
  if (projections.empty()) std::terminate();
  projections.pop_back();
}

float ProjectionUnit() {
  if (projections.empty()) std::terminate();
  return projections.back()._unit;
}

ImBox ProjectionBox() {
  if (projections.empty()) std::terminate();
  const Cartesian& c = projections.back();
  return ImBox{c._origin.x - c._size.x * 0.5f, c._origin.y - c._size.y * 0.5f, c._size.x, c._size.y};
}

}  // namespace ImGui

void WindowCentered(ImVec2 size) {
  ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f - size.x * 0.5f, display.y * 0.5f - size.y * 0.5f), ImGuiCond_Always);
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
}
