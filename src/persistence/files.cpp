// Whole-file reading and writing, and the JSON helpers over them.

#include "persistence/files.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "foundation/trace.h"

std::string slurp(const std::filesystem::path& path) {
  TraceGuard _trace;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

bool jparse(std::string_view text, nlohmann::json& out) {
  TraceGuard _trace;
  // One pass: text that is not exactly one value parses to a discarded one.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return false;
  out = std::move(value);
  return true;
}

bool jslurp(const std::filesystem::path& path, nlohmann::json& out) {
  TraceGuard _trace;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return jparse(text, out);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return false;
  }
}

void jblurt(const std::filesystem::path& path, const nlohmann::json& value) {
  TraceGuard _trace;
  try {
    // Serialised before the file is opened: a value that cannot be written
    // out must not leave the old file truncated.
    std::string text = value.dump();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << text;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  }
}
