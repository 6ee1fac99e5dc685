#pragma once
// The two folders the program reads and writes.

#include <string>

// The folder of the executable, with a trailing separator, or ".".
std::string installed();
// The per-user folder for saves and settings (SDL creates it), or ".".
std::string mounted();
