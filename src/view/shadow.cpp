// The shadow direction, colours and offsets shared by the world view.

#include "view/shadow.h"

#include "shell/ui.h"
#include "view/theme.h"

P2 shadowDir() { return normalize(East + South); }

ImU32 shadowColor() { return ImGui::Translucent(black(), 0.2f); }
ImU32 shadowColorHigh() { return ImGui::Translucent(black(), 0.1f); }

P2 shadowOffset(fixed h) { return scale(shadowDir(), h); }
