#pragma once
// Returns that end in a call, made ordinary calls. LuaJIT runs `return f()`
// as a tail call: the returning function's frame is gone before f starts,
// so a library function called there that stops the script has no line of
// the script to name. Passing the results through a function of our own
// keeps the frame, and the line, while f runs.

#include <cstddef>
#include <string>

// The source with each `return` whose values end in a call (a single
// expression ending in ')', '}' or a string) rewritten as
// `return __returns__(...)`, each on the lines it was, the whole made the
// body of `local __returns__ = ... return function(...) <source>\nend`: a
// chunk that, called with a function passing its arguments on, gives the
// script as a function. Empty when no return needs it, or when the source
// cannot be read so far (the compiler then reports it as it is).
std::string passReturnsThrough(const char* source, size_t size);
