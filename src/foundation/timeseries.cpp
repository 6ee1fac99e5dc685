/*
 * Supplies the raw SDL counter readings that TimeTracker subtracts.
 */
#include "foundation/timeseries.h"

#include <SDL_timer.h>

uint64_t performanceCounter() { return SDL_GetPerformanceCounter(); }
