#pragma once
// The configuration window: music on and off, single tracks played or left
// out of the random choice, toolbar hints and the camera speeds. Every
// change of one of the five settings rewrites "config.json" at once.

#include "windows/window.h"

struct Config;

struct WindowConfig : Window {
  bool writeFailed = false;  // the last rewrite of the file failed
  void draw() override;
};

// The bodies of the two tabs; each is true when one of the saved settings
// changed in this frame (a track's enable box is not one of them).
bool configSoundTab(Config& config);
bool configMiscTab(Config& config);
