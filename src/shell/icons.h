#pragma once
// The interface icons in the installation's "icon" folder, beside the item
// icons that the catalogue names.

#include <array>

inline constexpr std::array<const char*, 13> interfaceIcons = {
    "hub.png",     "crystal.png",  "trashcan.png",      "colors.png", "keyboard.png", "config.png", "recipes.png",
    "upgrades.png", "scripts.png", "skip-tutorial.png", "menu.png",   "save.png",     "exit.png",
};
