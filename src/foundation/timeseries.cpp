#include "foundation/timeseries.h"

#include <SDL_timer.h>

TimeTracker::TimeTracker(TimeSeries<unsigned long long>& s) : series(s), start(SDL_GetPerformanceCounter()) {}

TimeTracker::~TimeTracker() { series.add(SDL_GetPerformanceCounter() - start); }
