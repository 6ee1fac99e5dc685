#pragma once
// Per-thread stack of source locations, so that impossible-case errors can say
// where they happened. Guards are scoped locals named _trace.

#include <source_location>
#include <string>
#include <vector>

struct TraceGuard {
  std::source_location loc;

  TraceGuard(std::source_location loc = std::source_location::current());
  ~TraceGuard();
  TraceGuard(const TraceGuard&) = delete;
  TraceGuard& operator=(const TraceGuard&) = delete;
};

// The guards open on the calling thread, outermost first.
extern thread_local std::vector<TraceGuard*> trace;

std::string stackTrace(std::source_location loc = std::source_location::current());

inline TraceGuard::TraceGuard(std::source_location l) : loc(l) { trace.push_back(this); }
inline TraceGuard::~TraceGuard() { trace.pop_back(); }
