#pragma once
// Gzip compression of the save file and its inflation, in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Replaces out with the gzip stream of in. False, with one line on standard
// error saying what failed, when the stream could not be made whole; out is
// then unusable.
bool compressGzip(std::span<const uint8_t> in, std::vector<uint8_t>& out);
// That line, from deflate's result and the input it left unread; empty when
// the stream is whole.
std::string deflateFailure(int ret, unsigned leftOver);

// Replaces out with the inflation of in (a gzip or zlib stream; anything
// after its end is ignored). Problems are printed on standard output; out
// keeps what was inflated before them. Inflation stops once out holds more
// than most bytes (a little more: a step's worth), silently: the caller sees
// it in out's size.
void decompressGzip(std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t most = SIZE_MAX);
