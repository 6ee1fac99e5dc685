// Named pictures over the world and the pool they come from.

#include "view/icon.h"

#include "shell/ui.h"
#include "view/projection.h"

kvpool<std::string, Image> images;

void drawIcon(const std::string& name, P2 pos, fixed size, ImU32 tint) {
  if (name.empty()) return;
  const Image& image = images[name];
  if (!image.texture) return;
  float s = pixelLength(size);
  ImVec2 c = project(pos);
  ImGui::DrawIcon(ImGui::ImBox{c.x - s / 2, c.y - s / 2, s, s}, ImTextureID(uintptr_t(image.texture)), tint);
}
