#pragma once
// How a draw list's vertices fall into the ranges its commands address: the
// commands that share one vertex offset reach from that offset to the next
// command's offset, or to the end of the buffer. With 16-bit indices no
// range may hold more than 65536 vertices.

#include <vector>

#include "shell/imgui-compat.h"

inline std::vector<int> vertexRuns(const ImDrawList& list) {
  std::vector<int> runs;
  for (int i = 0; i < list.CmdBuffer.Size; i++) {
    unsigned start = list.CmdBuffer[i].VtxOffset;
    if (i > 0 && list.CmdBuffer[i - 1].VtxOffset == start) continue;
    unsigned end = unsigned(list.VtxBuffer.Size);
    for (int j = i + 1; j < list.CmdBuffer.Size; j++)
      if (list.CmdBuffer[j].VtxOffset != start) {
        end = list.CmdBuffer[j].VtxOffset;
        break;
      }
    runs.push_back(int(end - start));
  }
  return runs;
}

// Whether every index of every command, moved by the command's offset,
// names a vertex of the list.
inline bool indicesInside(const ImDrawList& list) {
  for (const ImDrawCmd& cmd : list.CmdBuffer)
    for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount; k++)
      if (cmd.VtxOffset + list.IdxBuffer[int(k)] >= unsigned(list.VtxBuffer.Size)) return false;
  return true;
}
