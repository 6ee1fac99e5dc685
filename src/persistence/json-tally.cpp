// Counting a JSON text's values by its bytes.

#include "persistence/json-tally.h"

#include <array>
#include <cstring>

namespace {

enum : uint8_t { plainByte, quoteByte, openByte, scalarByte, tokenByte };

// A scalar starts at -, a digit, t, f or n; a byte inside a number or a
// literal (digits, letters, . + -) never starts one.
constexpr std::array<uint8_t, 256> classes = [] {
  std::array<uint8_t, 256> c{};
  for (int b = '0'; b <= '9'; b++) c[b] = scalarByte;
  for (int b = 'a'; b <= 'z'; b++) c[b] = tokenByte;
  for (int b = 'A'; b <= 'Z'; b++) c[b] = tokenByte;
  c['.'] = c['+'] = tokenByte;
  c['-'] = c['t'] = c['f'] = c['n'] = scalarByte;
  c['"'] = quoteByte;
  c['['] = c['{'] = openByte;
  return c;
}();

}  // namespace

JsonTally tallyJson(std::string_view text, uint64_t valueCap, uint64_t containerCap) {
  JsonTally t;
  const char* p = text.data();
  const char* end = p + text.size();
  uint8_t before = plainByte;  // the class of the byte before p
  while (p < end) {
    uint8_t c = classes[uint8_t(*p)];
    if (c == quoteByte) {
      // A string, key or value: its end is the next quote no backslash escapes.
      const char* q = p + 1;
      for (;; q++) {
        q = static_cast<const char*>(std::memchr(q, '"', size_t(end - q)));
        if (!q) {
          q = end - 1;
          break;
        }
        const char* b = q;
        while (b[-1] == '\\') b--;
        if ((q - b) % 2 == 0) break;
      }
      t.values++;
      p = q + 1;
      before = plainByte;
    } else {
      if (c == openByte) {
        t.values++;
        t.containers++;
      } else if (c == scalarByte && before != scalarByte && before != tokenByte) {
        t.values++;
      }
      before = c;
      p++;
    }
    if (t.values > valueCap || t.containers > containerCap) {
      t.over = true;
      break;
    }
  }
  return t;
}
