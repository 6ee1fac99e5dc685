#include "machines/rail.h"

bool Rail::valid() const { return !(origin == depart || depart == arrive || arrive == target || target == origin); }

// Placeholder until the monorail path finder lands: that work replaces this
// with the search over the two curve rings. Until then no rail has a path.
Rail::Path Rail::findPath() const { return {}; }
