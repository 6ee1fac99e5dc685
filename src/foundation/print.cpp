/*
 * Starts print chains on standard output and shortens counts into labels.
 */
#include "foundation/print.h"

#include <iomanip>
#include <iostream>

#include "foundation/concat.h"

_print print() { return _print{true, true, &std::cout}; }

std::string roughCount(int n) {
  if (n < 1000) return cat() << n;
  // Two significant digits, so 9960 becomes 10k.
  if (n < 10000) return cat() << std::setprecision(2) << n / 1000.0 << "k";
  if (n < 1000000) return cat() << n / 1000 << "k";
  return cat() << n / 1000000 << "M";
}
