#pragma once
// Named pictures drawn over the world: a square texture centred on a world
// point, and the loaded pictures by file name.

#include <string>

#include "foundation/fixed.h"
#include "foundation/kvpool.h"
#include "geometry/geometry2D.h"
#include "shell/imgui-compat.h"
#include "view/image.h"

// Placeholder until the game keeps its loaded pictures itself: the starting
// screen's icon jobs fill this pool by file name.
extern kvpool<std::string, Image> images;

// The picture of that name, size world units square, centred on pos and
// tinted. Nothing for an empty name or a picture without a texture (not
// loaded yet, or failed), which would otherwise show as a solid square.
void drawIcon(const std::string& name, P2 pos, fixed size, ImU32 tint);
