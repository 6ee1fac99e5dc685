// The line-plot widget.
#include "shell/ui-plot.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstdio>

namespace ImGui {

namespace {

// Draws a line plot as a single ImGui item and reports the sample under the pointer. LinePlot
// reserves its rectangle, takes margins for the title, labels and tick numbers off it and gives
// the legend a strip on the right; what is left is the plotting area. Two local functions map a
// sample index and a value to screen positions there, and grid, lines and read-out go through
// them, so they agree. PlotColor gives a series the same hue in line, legend and tooltip.
std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(v));
  return text;
}

// Longest sample count of the series.
size_t samples(std::span<const PlotLine> lines) {
  size_t n = 0;
  for (const PlotLine& l : lines) n = std::max(n, l.values.size());
  return n;
}

// The legend: a swatch and a label per series at 0.8 of the text size, in
// as many columns as the height needs, right of the plotting area.
struct Legend {
  float text = 0;   // label size
  float line = 0;   // row height
  size_t rows = 0;
  float colWidth = 0;
  float width = 0;  // all columns, with their padding

  Legend(std::span<const PlotLine> lines, float height) {
    if (lines.empty()) return;
    text = GetFontSize() * 0.8f;
    line = text + 2;
    // At least one row, because the column count and draw divide by it. With a row height of 18, a
    // height of 100 gives 5 rows, and 12 series then need (12 + 4) / 5 = 3 columns.
    rows = std::max<size_t>(1, size_t(height / line));
    size_t cols = (lines.size() + rows - 1) / rows;
    float widest = 0;
    for (const PlotLine& l : lines)
      widest = std::max(widest, GetFont()->CalcTextSizeA(text, FLT_MAX, 0, l.label.c_str()).x);
    colWidth = text + widest + text;
    width = float(cols) * colWidth;
  }

  void draw(ImDrawList* list, ImVec2 at, std::span<const PlotLine> lines) const {
    float swatch = text * 0.7f;
    for (size_t i = 0; i < lines.size(); i++) {
      // Series fill a column downwards before the next one starts: with 5 rows, series 7 is in
      // column 1, row 2.
      ImVec2 p = at + ImVec2(float(i / rows) * colWidth, float(i % rows) * line);
      float inset = (line - swatch) / 2;
      list->AddRectFilled(p + ImVec2(0, inset), p + ImVec2(swatch, inset + swatch), PlotColor(i, lines.size()));
      list->AddText(GetFont(), text, p + ImVec2(text, 1), GetColorU32(ImGuiCol_Text), lines[i].label.c_str());
    }
  }
};

}  // namespace

ImU32 PlotColor(size_t i, size_t n) {
  float r = 0, g = 0, b = 0;
  // Dividing by n rather than n - 1 keeps the last hue short of 1, which is the same red as 0;
  // four series get 0, 0.25, 0.5 and 0.75.
  ColorConvertHSVtoRGB(n ? float(i) / float(n) : 0.0f, 0.65f, 0.95f, r, g, b);
  return ColorConvertFloat4ToU32(ImVec4(r, g, b, GetStyle().Alpha));
}

int LinePlot(const char* title, const PlotAxes& axes, std::span<const PlotLine> lines, ImVec2 size) {
  ImGuiWindow* window = GetCurrentWindow();
  if (window->SkipItems) return -1;
  ImVec2 avail = GetContentRegionAvail();
  if (size.x <= 0) size.x = std::max(avail.x, 1.0f);
  if (size.y <= 0) size.y = std::max(avail.y, 1.0f);
  ImVec2 pos = window->DC.CursorPos;
  ImRect bb(pos, pos + size);
  ImGuiID id = window->GetID(title);
  // The space is claimed before the visibility test, so the layout below stays the same when the
  // plot is scrolled out of view.
  ItemSize(bb);
  if (!ItemAdd(bb, id)) return -1;

  ImDrawList* draw = window->DrawList;
  const ImGuiStyle& style = GetStyle();
  float line = GetTextLineHeight();
  ImU32 text = GetColorU32(ImGuiCol_Text);
  ImU32 grid = GetColorU32(ImGuiCol_Border);

  // Title on top, the x label below, the y label and tick numbers left.
  float tickWidth = std::max(CalcTextSize(number(axes.yMax).c_str()).x, CalcTextSize(number(axes.yMin).c_str()).x);
  float left = std::max(tickWidth, CalcTextSize(axes.y.c_str()).x) + style.ItemInnerSpacing.x;
  // Room for the title and, below it, the top tick's number.
  float top = 1.5f * line + style.ItemInnerSpacing.y;
  float bottom = 2 * line + style.ItemInnerSpacing.y;
  Legend key(lines, size.y - top - bottom);
  // The legend never takes more than half the width; what does not fit is cut.
  float legendWidth = std::min(key.width, size.x / 2);
  ImRect area(bb.Min + ImVec2(left, top), bb.Max - ImVec2(style.ItemInnerSpacing.x + legendWidth, bottom));
  if (area.GetWidth() < 2 || area.GetHeight() < 2) return -1;

  // The title doubles as the ID, so anything after ## is left out of both the width and the drawn
  // text.
  float titleWidth = CalcTextSize(title, nullptr, true).x;
  draw->AddText(ImVec2(area.GetCenter().x - titleWidth / 2, bb.Min.y), text, title, FindRenderedTextEnd(title));
  draw->AddRectFilled(area.Min, area.Max, GetColorU32(ImGuiCol_FrameBg));

  size_t n = samples(lines);
  float span = axes.yMax - axes.yMin;
  auto xAt = [&](size_t i) { return n > 1 ? area.Min.x + area.GetWidth() * float(i) / float(n - 1) : area.Min.x; };
  // Screen y grows downwards, so values are measured up from the bottom edge: over a range of 0 to
  // 10, 2.5 lies a quarter of the height above it. An empty range puts every value on the bottom.
  auto yAt = [&](float v) { return area.Max.y - (span != 0 ? (v - axes.yMin) / span : 0) * area.GetHeight(); };

  // Four grid steps on each axis, numbered.
  for (int k = 0; k <= 4; k++) {
    float v = axes.yMin + span * float(k) / 4;
    float y = yAt(v);
    draw->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), grid);
    std::string label = number(v);
    ImVec2 w = CalcTextSize(label.c_str());
    draw->AddText(ImVec2(area.Min.x - w.x - style.ItemInnerSpacing.x, y - w.y / 2), text, label.c_str());
    if (n > 1) {
      // The vertical lines stand on whole samples, so their spacing can be uneven: six samples
      // give 0, 1, 3, 4 and 5.
      size_t i = size_t(std::lround(float(n - 1) * float(k) / 4));
      float x = xAt(i);
      draw->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y), grid);
      std::string at = std::to_string(i);
      float tw = CalcTextSize(at.c_str()).x;
      draw->AddText(ImVec2(std::clamp(x - tw / 2, bb.Min.x, bb.Max.x - tw), area.Max.y + style.ItemInnerSpacing.y),
                    text, at.c_str());
    }
  }
  draw->AddText(bb.Min, text, axes.y.c_str());
  float xWidth = CalcTextSize(axes.x.c_str()).x;
  draw->AddText(ImVec2(area.GetCenter().x - xWidth / 2, area.Max.y + line + style.ItemInnerSpacing.y), text,
                axes.x.c_str());

  draw->PushClipRect(area.Min, area.Max, true);
  std::vector<ImVec2> points;
  for (size_t s = 0; s < lines.size(); s++) {
    points.clear();
    for (size_t i = 0; i < lines[s].values.size(); i++) points.emplace_back(xAt(i), yAt(lines[s].values[i]));
    if (points.size() >= 2) draw->AddPolyline(points.data(), int(points.size()), PlotColor(s, lines.size()), 0, 1.5f);
  }
  draw->PopClipRect();
  draw->AddRect(area.Min, area.Max, grid);
  // The legend gets its own clip, from the plotting area to the widget's edge, which cuts the
  // columns that its capped width has no room for.
  draw->PushClipRect(ImVec2(area.Max.x, bb.Min.y), bb.Max, true);
  key.draw(draw, ImVec2(area.Max.x + style.ItemInnerSpacing.x, area.Min.y), lines);
  draw->PopClipRect();

  // The read-out: the nearest sample under the pointer, every series' value.
  ImVec2 mouse = GetIO().MousePos;
  if (n == 0 || !ItemHoverable(bb, id) || !area.Contains(mouse)) return -1;
  // The inverse of xAt: 47 pixels into an area 200 wide with 11 samples is 2.35, which rounds to
  // sample 2.
  int at = n > 1 ? int(std::lround((mouse.x - area.Min.x) / area.GetWidth() * float(n - 1))) : 0;
  at = std::clamp(at, 0, int(n) - 1);
  draw->AddLine(ImVec2(xAt(size_t(at)), area.Min.y), ImVec2(xAt(size_t(at)), area.Max.y), text);
  BeginTooltip();
  Text("%s %d", axes.x.c_str(), at);
  for (size_t s = 0; s < lines.size(); s++) {
    const std::vector<float>& v = lines[s].values;
    ColorButton(("##" + lines[s].label).c_str(), ColorConvertU32ToFloat4(PlotColor(s, lines.size())),
                ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoPicker, ImVec2(line * 0.6f, line * 0.6f));
    SameLine();
    // The longest series sets the range of at, so a shorter one has no sample past its own end and
    // shows 0 there.
    Text("%s %.3f %s", lines[s].label.c_str(), size_t(at) < v.size() ? double(v[size_t(at)]) : 0.0, axes.y.c_str());
  }
  EndTooltip();
  return at;
}

}  // namespace ImGui
