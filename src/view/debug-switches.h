#pragma once
// Switches of the world view's debug overlays, set from the debug window;
// all off at start and never saved.

struct DebugSwitches {
  bool chunks = false;
  bool craters = false;
  bool chunkCoords = false;
  bool indexCells = false;
  bool beltPoints = false;
  bool beltSegments = false;
  bool beltsAffected = false;
  bool beltDump = false;
  bool beltFeeds = false;
  bool beltRebuildBox = false;
  bool entityStorage = false;
  bool railPaths = false;
  bool regions = false;
};

// The switches of the debug window (windows/windows.h), which sets them.
extern DebugSwitches& debugSwitches;
