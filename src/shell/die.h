#pragma once
// The fatal stop: "die: <message>" on standard error, then exit status 1.

#include <string>

[[noreturn]] void die(const std::string& message);

// Set once the process has begun its exit-time destruction; a die from a
// destructor then ends the process without running exit a second time.
void markExiting();
