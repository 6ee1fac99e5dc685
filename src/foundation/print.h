#pragma once
// Console printer: print() << a << b writes the values to standard output
// separated by single spaces, then a newline and a flush when the statement ends.

#include <ostream>
#include <sstream>
#include <string>

struct _print {
  bool first = true;
  bool last = true;
  std::ostream* stream = nullptr;

  // Only the final link of a statement still has last set.
  ~_print() {
    if (last) {
      *stream << '\n';
      stream->flush();
    }
  }
};

_print print();

// Each value is formatted on its own, so no formatting state carries over.
template <typename V>
_print operator<<(_print link, const V& value) {
  if (link.first)
    link.first = false;
  else
    *link.stream << ' ';
  std::stringstream text;
  text << value;
  *link.stream << text.str();
  link.last = false;
  return _print{false, true, link.stream};
}

// A short count label for the interface: 1234 becomes 1.2k.
std::string roughCount(int n);
