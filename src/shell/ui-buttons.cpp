// Box buttons and the searchable text input of the widget layer.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "shell/ui.h"
#include "view/theme.h"

namespace ImGui {

// Draws clickable buttons that fill the open grid box, and a text field whose pop-up filters a
// list of options. The buttons take their colours from the box's hover state, paint over its whole
// content area and report a click when the left button is released during that state, so they must
// be called between BeginBox and EndBox. The input field edits the caller's buffer directly, and
// SearchMatches decides which options its pop-up lists.
bool BoxButton(const std::string& text, ImU32 bg, ImU32 fg) {
  ImVec2 avail = GetContentRegionAvail();
  DrawRectFilled(ImVec2(0, 0), avail, bg, GetStyle().FrameRounding);
  if (!text.empty()) DrawTextCenteredOn(avail * 0.5f, fg, text);
  return Hovering() && IsMouseReleased(ImGuiMouseButton_Left);
}

}  // namespace ImGui

namespace {

struct ButtonColors {
  ImU32 bg = 0;
  ImU32 fg = 0;
};

// The theme's button colours for the pointer's state over the box.
ButtonColors buttonColors() {
  bool hovered = ImGui::Hovering();
  // The pressed state is tested first because it implies hovering; after the hover test it would
  // never be reached.
  if (hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left))
    return ButtonColors{theme.color(UIColor::ButtonActive), theme.color(UIColor::ButtonTextActive)};
  if (hovered) return ButtonColors{theme.color(UIColor::ButtonHover), theme.color(UIColor::ButtonTextHover)};
  return ButtonColors{theme.color(UIColor::Button), theme.color(UIColor::ButtonText)};
}

bool releasedOver() { return ImGui::Hovering() && ImGui::IsMouseReleased(ImGuiMouseButton_Left); }

}  // namespace

bool BoxButtonUI(const std::string& text) {
  ButtonColors c = buttonColors();
  return ImGui::BoxButton(text, c.bg, c.fg);
}

bool BoxButtonIcon(ImTextureID icon, const std::string& text, std::string right) {
  using namespace ImGui;
  ButtonColors c = buttonColors();
  ImVec2 avail = GetContentRegionAvail();
  DrawRectFilled(ImVec2(0, 0), avail, c.bg, GetStyle().FrameRounding);
  float m = GetStyle().ItemSpacing.x / 2;
  float f = GetFontSize();
  SetCursorPos(ImVec2(m, avail.y / 2 - f / 2));
  ImVec2 at = GetCursorPos();
  // The icon is 0.7 of the font size and centred in a square one font size wide: for a 20 pixel
  // font the side is 14, placed 3 pixels in from at.
  float side = f / 2 * 1.4f;
  DrawIcon(ImBox{at.x + f / 2 - side / 2, at.y + f / 2 - side / 2, side, side}, icon,
           ColorConvertFloat4ToU32(ImVec4(1, 1, 1, GetStyle().Alpha)));
  SetCursorPos(ImVec2(at.x + f + m / 2, at.y));
  PushStyleColor(ImGuiCol_Text, c.fg);
  // PrintInline leaves the cursor on this line, so PrintRight below only has to move it sideways.
  PrintInline(text);
  PushStyleColor(ImGuiCol_Text, Translucent(c.fg, 0.75f));
  PrintRight(right, m);
  PopStyleColor(2);
  return releasedOver();
}

bool SearchMatches(const std::string& option, const std::string& text) {
  if (text.empty()) return true;
  auto lower = [](std::string s) {
    // The cast keeps bytes above 127 in the range tolower accepts; a negative char would be
    // undefined behaviour.
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  std::string haystack = lower(option);
  std::string needle = lower(text);
  size_t previous = 0;
  size_t start = 0;
  while (true) {
    size_t end = needle.find(' ', start);
    std::string word = needle.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Each word is looked up from the start of the option, and its first position may not lie
    // before the previous word's. With "Iron Sword", "ir sw" finds 0 then 5 and matches, while "sw
    // ir" finds 5 then 0 and fails.
    size_t at = haystack.find(word);
    if (at == std::string::npos || at < previous) return false;
    previous = at;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool InputTextSearchable(const char* label, char* buffer, int size, std::span<const std::string> options) {
  using namespace ImGui;
  static int current = -1;
  // Never more than the caller's buffer holds, and the 50 every caller uses.
  const int room = std::min(size, 50);
  auto copy = [&](const std::string& option) {
    size_t n = std::min(option.size(), size_t(room - 1));
    std::memcpy(buffer, option.data(), n);
    buffer[n] = 0;
  };

  ImVec2 entry = GetCursorPos();
  float width = GetContentRegionAvail().x;
  bool accepted = false;

  if (IsPopupOpen(label)) {
    std::vector<std::string> filtered;
    for (const std::string& option : options)
      if (SearchMatches(option, buffer)) filtered.push_back(option);
    int last = int(filtered.size()) - 1;
    // The list may have shrunk since the last frame, so the selection is pulled back into range;
    // -1 means no row, the only value left when nothing matches.
    current = std::clamp(current, -1, std::max(last, -1));

    const ImGuiStyle& style = GetStyle();
    SetNextWindowPos(GetWindowPos() + entry);
    SetNextWindowSize(ImVec2(width, GetFrameHeight() + style.ItemSpacing.y + 5 * GetTextLineHeightWithSpacing() +
                                        2 * style.WindowPadding.y));
    if (BeginPopup(label)) {
      if (IsWindowAppearing()) {
        // The index is static and may hold another field's row, so a fresh pop-up starts without a
        // selection.
        current = -1;
        SetKeyboardFocusHere();
      }
      SetNextItemWidth(GetContentRegionAvail().x - 1.5f * GetFrameHeight());
      InputText((std::string(label) + "-edit").c_str(), buffer, size_t(room), ImGuiInputTextFlags_AutoSelectAll);
      SameLine();
      bool enter = KeyReleased(SDL_SCANCODE_RETURN) || KeyReleased(SDL_SCANCODE_KP_ENTER);
      // Enter accepts even with no row selected, in which case the buffer keeps the text as typed.
      accepted = Button("⏎", ImVec2(GetContentRegionAvail().x, 0)) || enter;

      // The move is held back until after the loop, so Enter in the same frame still takes the row
      // that was highlighted.
      int next = current;
      if (KeyReleased(SDL_SCANCODE_UP)) next = std::max(current - 1, -1);
      if (KeyReleased(SDL_SCANCODE_DOWN)) next = std::min(current + 1, last);

      BeginGrid(1, 1, GetContentRegionAvail(), 0);
      NextVScrollAuto();
      BeginBox(0, 0);
      for (int i = 0; i <= last; i++) {
        PushID(i);
        if (Selectable(filtered[i].c_str(), i == current)) {
          copy(filtered[i]);
          accepted = true;
        }
        PopID();
        if (i == current && enter) {
          copy(filtered[i]);
          accepted = true;
        }
        if (i == next) SetScrollHereY(0.5f);
      }
      EndBox();
      EndGrid();

      current = next;
      if (accepted || KeyReleased(SDL_SCANCODE_ESCAPE)) CloseCurrentPopup();
      EndPopup();
    }
  }

  SetNextItemWidth(-1);
  InputText((std::string(label) + "-placeholder").c_str(), buffer, size_t(room), ImGuiInputTextFlags_ReadOnly);
  if (IsItemClicked(ImGuiMouseButton_Left)) OpenPopup(label);
  return accepted;
}
