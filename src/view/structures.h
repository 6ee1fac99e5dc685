#pragma once
// The buildings' base plates by role and zoom, with their shadows, outlines
// and IO chevrons, and the sprite layers of their animated parts.

#include "content/animation.h"
#include "shell/imgui-compat.h"

struct Surface;
struct ControlPanel;

// A panel's screen: the colour its script set, else the theme's screen colour.
ImU32 screenColor(const ControlPanel& panel);

// The base plates of every visible structure at the zoom's level of detail.
void renderEntitiesStructures(const Surface& surface);

// One layer of sprite components of every visible structure: the shadows
// (close in only) and the bodies.
void drawLayerShadow(RenderLayer layer);
void drawLayer(RenderLayer layer);
// Sprite shadows then bodies, below the far zoom only.
void renderEntitiesMechanisms();
