/*
 * Renders the calling thread's open guards as text, one line each between two marker lines.
 */
#include "foundation/trace.h"

#include <string_view>

thread_local std::vector<TraceGuard*> trace;

namespace {

void appendLine(std::string& out, const std::source_location& loc) {
  std::string_view file = loc.file_name() ? loc.file_name() : "";
  // Cuts after the last slash of either kind: src/a/b.cpp gives b.cpp, a bare name stays whole.
  if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  out += loc.function_name() ? loc.function_name() : "";
  out += ' ';
  out += file;
  out += ':';
  out += std::to_string(loc.line());
  out += '\n';
}

} // namespace

std::string stackTrace(std::source_location loc) {
  std::string out = "--- TRACE ---\n";
  for (const TraceGuard* guard : trace) appendLine(out, guard->loc);
  // The innermost place goes last; with no guard open it is the only entry.
  appendLine(out, loc);
  out += "--- /TRACE ---\n";
  return out;
}
