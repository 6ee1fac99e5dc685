#pragma once
// Whole files and JSON documents. None of these throws: a missing or
// unreadable file or invalid JSON gives an empty text or false, silently;
// a file that cannot be written keeps its old content and is reported on
// standard error.

#include <cstdint>
#include <filesystem>
#include <span>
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

// Writes the bytes beside the target, makes them durable, then renames
// them over it, so the target is always either the old file or the new
// one. On failure the temporary file is removed and the reason returned;
// empty on success.
std::string replaceFile(const std::filesystem::path& target, std::span<const uint8_t> bytes);

// Writes value compactly, keys sorted, through replaceFile. False when it
// could not (no folder, no room, a value that cannot be written out such as
// invalid UTF-8 text): the old file is kept and the reason is printed on
// standard error.
bool jblurt(const std::filesystem::path& path, const nlohmann::json& value);

// The line a failed write of path for reason why prints: it says the old
// file is kept only when there is one.
std::string notWrittenText(const std::filesystem::path& path, const std::string& why);
