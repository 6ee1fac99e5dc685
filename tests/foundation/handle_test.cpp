/*
 * Checks how Handle compares, moves and fails when empty, and what stackTrace() prints. The two
 * halves meet in the dereference test, where the exception text carries a whole trace that is then
 * cut apart line by line. The trace is a per-thread list of TraceGuard objects, pushed and popped
 * with their scopes, so the tests open guards in blocks and look at the list in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/handle.h"
#include "foundation/trace.h"

namespace {

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
bool endsWith(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

TEST(Handle, EqualityOrderAndMove) {
  int a = 1, b = 2;
  Handle<int> e1, e2, ha(a), ha2(&a), hb(b);
  EXPECT_TRUE(e1 == e2);
  EXPECT_FALSE(e1 == ha);
  EXPECT_TRUE(ha == ha2);
  EXPECT_TRUE(e1 < ha);
  EXPECT_FALSE(ha < e1);
  // Handle order must agree with address order. Which of two separate locals lies lower is not
  // fixed, so the expected side is computed too.
  EXPECT_EQ(ha < hb, reinterpret_cast<std::uintptr_t>(&a) < reinterpret_cast<std::uintptr_t>(&b));

  Handle<int> moved(std::move(ha));
  EXPECT_FALSE(ha);
  EXPECT_EQ(moved.ptr, &a);
  Handle<int> assigned;
  assigned = std::move(moved);
  EXPECT_FALSE(moved);
  EXPECT_EQ(assigned.ptr, &a);
  Handle<int> copy;
  copy = assigned;
  EXPECT_TRUE(copy == assigned);
  EXPECT_EQ(assigned.ptr, &a);
  assigned = Handle<int>();
  EXPECT_FALSE(assigned);
}

TEST(Handle, EmptyDereferenceThrowsWithTrace) {
  Handle<int> empty;
  try {
    // The last trace line names handle.h, so the handle_test.cpp line looked for below has to come
    // from this guard.
    TraceGuard _trace;
    (void)*empty;
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    std::string text = e.what();
    EXPECT_TRUE(startsWith(text, "attempt to reference an empty Handle\n--- TRACE ---\n")) << text;
    EXPECT_TRUE(endsWith(text, "--- /TRACE ---\n")) << text;
    EXPECT_NE(text.find("handle_test.cpp:"), std::string::npos) << text;
    // The last line before the footer is the crash site, named for the handle's type.
    size_t footer = text.size() - std::string("--- /TRACE ---\n").size();
    // The character at footer - 1 is the newline ending the last line, so the search starts one
    // before it and finds the newline that ends the line above.
    size_t lineStart = text.rfind('\n', footer - 2) + 1;
    std::string last = text.substr(lineStart, footer - lineStart);
    EXPECT_NE(last.find("Handle<T>::crash"), std::string::npos) << last;
    EXPECT_NE(last.find("T = int"), std::string::npos) << last;
    EXPECT_NE(last.find(" handle.h:"), std::string::npos) << last;
  }
}

TEST(Handle, StreamsAddress) {
  std::ostringstream os;
  os << Handle<int>();
  EXPECT_EQ(os.str(), "handle 0");
}

TEST(Trace, EmptyStackHasOneLine) {
  std::string t = stackTrace();
  EXPECT_TRUE(startsWith(t, "--- TRACE ---\n"));
  EXPECT_TRUE(endsWith(t, "--- /TRACE ---\n"));
  int lines = 0;
  for (char c : t) lines += c == '\n';
  EXPECT_EQ(lines, 3);
  // The first slash in the text must be the footer's own, which leaves no room for a path
  // separator in the location line.
  EXPECT_EQ(t.find('/'), t.rfind("/TRACE"));  // directories are dropped
  EXPECT_NE(t.find(" handle_test.cpp:"), std::string::npos) << t;
}

TEST(Trace, LocationWithoutData) {
  EXPECT_EQ(stackTrace(std::source_location{}), "--- TRACE ---\n :0\n--- /TRACE ---\n");
}

TEST(TraceThread, NestedGuardsOutermostFirstAndPerThread) {
  size_t before = trace.size();
  {
    TraceGuard outer;
    {
      TraceGuard inner;
      ASSERT_EQ(trace.size(), before + 2);
      EXPECT_EQ(trace[before], &outer);
      EXPECT_EQ(trace[before + 1], &inner);
      // Starts at a value the worker must overwrite, so the 0 seen later was really read on that
      // thread.
      size_t otherThread = 99;
      std::string otherTrace;
      std::thread([&] {
        otherThread = trace.size();
        TraceGuard _trace;
        otherTrace = stackTrace(std::source_location{});
      }).join();
      EXPECT_EQ(otherThread, 0u);
      // Header, the worker's own guard, the location line, footer.
      EXPECT_EQ(std::count(otherTrace.begin(), otherTrace.end(), '\n'), 4) << otherTrace;
      EXPECT_NE(otherTrace.find("handle_test.cpp:"), std::string::npos) << otherTrace;
    }
  }
  EXPECT_EQ(trace.size(), before);
}

} // namespace
