#pragma once
// What a JSON text holds, counted from its bytes alone, without parsing or
// building anything: a size check cheap enough to come before the parse.

#include <cstdint>
#include <string_view>

struct JsonTally {
  uint64_t values = 0;      // every value, object keys and containers among them
  uint64_t containers = 0;  // arrays and objects
  bool over = false;        // counting stopped once a count passed its cap
};

// For valid JSON the counts are exactly those a parser meets; for any other
// text they are what its tokens would give, and the parser fails on it at
// the first token they might differ by. Stops as soon as values passes
// valueCap or containers passes containerCap.
JsonTally tallyJson(std::string_view text, uint64_t valueCap, uint64_t containerCap);
