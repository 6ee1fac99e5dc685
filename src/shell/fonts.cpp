// The font atlas and the scaled style for a window height.
#include "shell/fonts.h"

#include <filesystem>
#include <vector>


ImFont* font = nullptr;
ImFont* bold = nullptr;
ImFont* edit = nullptr;
ImFont* subtext = nullptr;

FontSizes fontSizes(float height) {
  float size = 20.0f * (height / 1080.0f);
  return FontSizes{size, float(double(size) * 0.8), 0.75f * size};
}

void buildFonts(float height, const std::string& folder) {
  // ImWchar is 16-bit here: ranges stop at the end of the Basic Multilingual Plane.
  static const ImWchar latin[] = {0x20, 0xFF, 0};
  // From 0xF1: a merged font never replaces a glyph the font already has.
  static const ImWchar unicode[] = {0xF1, 0xFFFF, 0};

  ImFontConfig create;
  create.OversampleH = 2;
  ImFontConfig merge = create;
  merge.MergeMode = true;

  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  FontSizes sizes = fontSizes(height);
  float size = sizes.text;

  // A missing file would assert inside the library: skip it and its merges.
  auto add = [&](const char* file, float px, const ImFontConfig& config, const ImWchar* ranges) -> ImFont* {
    std::string path = folder + file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    return atlas.AddFontFromFileTTF(path.c_str(), px, &config, ranges);
  };

  font = add("NotoSans-Regular.ttf", size, create, latin);
  if (font)
    for (const char* file : {"NotoSans-Regular.ttf", "NotoSansMath-Regular.ttf", "NotoSansSymbols-Regular.ttf",
                             "NotoSansSymbols2-Regular.ttf", "NotoEmoji-Regular.ttf"})
      add(file, size, merge, unicode);
  bold = add("NotoSans-Bold.ttf", size, create, latin);
  if (bold) add("NotoEmoji-Bold.ttf", size, merge, unicode);
  edit = add("DejaVuSansMono.ttf", sizes.edit, create, latin);
  add("NotoSans-Bold.ttf", float(double(size) * 1.2), create, latin);
  add("NotoSans-Bold.ttf", float(double(size) * 1.1), create, latin);
  subtext = add("NotoSans-Regular.ttf", sizes.subtext, create, latin);
  atlas.Build();
}

ImGuiStyle scaledStyle(const ImGuiStyle& base, float height) {
  ImGuiStyle style = base;
  style.ScaleAllSizes(height / 1080.0f);
  style.FrameRounding = style.FramePadding.x;
  style.WindowRounding = style.FramePadding.x;
  style.TabRounding = style.FramePadding.x;
  return style;
}
