#include "machines/route.h"

#include "world/entity.h"

// The two searches of the monorail: towers by id, and rail construction states.
template class PathFinder<Id>;
template class PathFinder<PNode>;
