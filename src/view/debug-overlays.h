#pragma once
// What the debug switches add to the world view: marks round the hovered
// belt and its segment, the box of the last belt rebuild, and read-out lines
// of chunks, index cells, belts and storage in the hover tooltip.

#include <string>
#include <vector>

#include "geometry/geometry2D.h"
#include "world/entity.h"

struct Surface;

// The hovered belt's collect and deliver points and its segment's boxes,
// each behind its switch.
void drawBeltDebugMarks(const Surface& surface, Entity hovering);
// The area the last incremental belt rebuild re-segmented.
void drawBeltRebuildBox(const Surface& surface);

// "cell x,y", "chunk x,y" and "rel x,y" of a world point.
std::vector<std::string> chunkLines(P2 mouse);
// The hovered belt's fields and its segment's links and place in the order.
std::vector<std::string> beltDumpLines(const Surface& surface, Entity belt);
// "providing", "requesting" and "containing", each followed by its stacks.
std::vector<std::string> storageLines(Entity e);

// Tooltip pieces: the chunk read-out opens its own tip; the index-cell
// read-out opens or appends to the tip; the other two print into the open one.
void chunkReadout(P2 mouse);
void indexCellReadout(const Surface& surface, P2 mouse);
void beltDump(const Surface& surface, Entity belt);
void storageLists(Entity e);
