#pragma once
// The two folders the program uses: the installation folder (read-only data
// next to the executable) and the per-user folder (saves and settings). Both
// end with a path separator, or are "." when SDL gives none; each call asks
// SDL anew.

#include <string>

std::string installed();
std::string mounted();
