#pragma once
// The configuration window: music on and off, single tracks played or left
// out of the random choice, toolbar hints and the camera speeds. A change of
// one of the five settings applies at once and rewrites "config.json" when
// its edit ends: a box ticked at once, a slider when it is let go.

#include "windows/window.h"

struct Config;

struct WindowConfig : Window {
  bool writeFailed = false;  // the last rewrite of the file failed
  bool oldKept = false;      // and a settings file from before is still there
  bool unsaved = false;      // a setting changed since the file was last written
  void draw() override;
};

// What a tab did in this frame to the saved settings (a track's enable box
// is not one of them).
struct ConfigEdit {
  bool changed = false;  // one of them took a new value
  bool ended = false;    // an edit ended: a box toggled, a slider let go or a typed value entered
  ConfigEdit& operator|=(ConfigEdit o) {
    changed |= o.changed;
    ended |= o.ended;
    return *this;
  }
};
ConfigEdit configSoundTab(Config& config);
// The line of a failed rewrite: whether a file from before was kept, or the
// next start goes back to the defaults.
const char* configFailureText(bool oldKept);
ConfigEdit configMiscTab(Config& config);
