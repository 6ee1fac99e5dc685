#pragma once
// Whole files and JSON documents. None of these throws: a missing or
// unreadable file or invalid JSON gives an empty text or false, silently;
// only an exception caught while reading or writing is printed, on standard
// error.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The file's bytes; empty when it cannot be opened.
std::string slurp(const std::filesystem::path& path);

// True when text is exactly one JSON value (white space around it allowed, no
// comments); out then holds it. Otherwise out is left as it was.
bool jparse(std::string_view text, nlohmann::json& out);

// slurp and jparse together.
bool jslurp(const std::filesystem::path& path, nlohmann::json& out);

// Writes value compactly, keys sorted, creating or truncating the file. A file
// that cannot be opened is left alone without a word; so is the old file when
// the value cannot be written out (invalid UTF-8 text).
void jblurt(const std::filesystem::path& path, const nlohmann::json& value);
