// Compact JSON text written straight from values, and the document built
// from the same calls.

#include "persistence/json-out.h"

#include <charconv>

void JsonText::number(int64_t n) {
  separate();
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  fresh = false;
}

void JsonText::number(uint64_t n) {
  separate();
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  fresh = false;
}

void JsonText::quoted(std::string_view s) {
  // Text that is not plain ASCII goes through the library's own writer, which
  // puts replacement characters where the bytes are not UTF-8. Plain ASCII,
  // all that names and numbers hold, is escaped here as it would escape it.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) {
      text += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
  static constexpr char hex[] = "0123456789abcdef";
  text += '"';
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    text.append(s.data() + from, i - from);
    from = i + 1;
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\b': text += "\\b"; break;
      case '\t': text += "\\t"; break;
      case '\n': text += "\\n"; break;
      case '\f': text += "\\f"; break;
      case '\r': text += "\\r"; break;
      default:
        text += "\\u00";
        text += hex[c >> 4];
        text += hex[c & 15];
    }
  }
  text.append(s.data() + from, s.size() - from);
  text += '"';
}

nlohmann::json& JsonTree::slot() {
  if (open.empty()) return root;
  nlohmann::json& top = *open.back();
  if (top.is_object()) return top[pending];
  top.push_back(nullptr);
  return top.back();
}
