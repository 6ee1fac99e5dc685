// Whole-file reading and writing, and the JSON helpers over them.

#include "persistence/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "foundation/trace.h"

// Reads go through a stream into one string, which jslurp hands to jparse; writes go from jblurt's
// dumped text to replaceFile, which works on raw descriptors because it needs fsync. Failures
// travel back as a reason string, empty meaning success, and jblurt turns that into a bool and a
// printed line.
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

std::string replaceFile(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
  std::filesystem::path temp = target;
  // The same folder means the same file system, which rename needs to swap the files in one step.
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + temp.string() + ": " + std::strerror(errno);
  // Every failure removes the temporary file and says which step failed.
  auto fail = [&](const char* what) {
    // Built before close and unlink, since either may overwrite errno.
    std::string why = std::string(what) + " " + temp.string() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return why;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part: if 4 of 10 bytes go, the next call starts at byte 4 with 6 left.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    done += size_t(n);
  }
  // Synced before the rename, or a crash could leave the target's name on a file whose data never
  // reached the disk.
  if (::fsync(fd) != 0) return fail("cannot sync");
  int closed = ::close(fd);
  // Cleared before the result is checked, so that fail does not close the descriptor a second
  // time.
  fd = -1;
  if (closed != 0) return fail("cannot close");
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot rename");
  // The rename itself survives a crash only once the folder is synced.
  int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so a folder that cannot be opened or synced does not
  // count as a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

bool jblurt(const std::filesystem::path& path, const nlohmann::json& value) {
  TraceGuard _trace;
  std::string why;
  try {
    // Invalid UTF-8 throws here, before any file is touched.
    std::string text = value.dump();
    why = replaceFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (why.empty()) return true;
  std::cerr << notWrittenText(path, why) << std::endl;
  return false;
}

std::string notWrittenText(const std::filesystem::path& path, const std::string& why) {
  // A failed write leaves what was there, which may be nothing.
  std::error_code ec;
  // With an error code this does not throw; a path that cannot be examined counts as no old file.
  bool old = std::filesystem::is_regular_file(path, ec);
  return "could not write " + path.string() + ": " + why +
         (old ? "; the old file is kept" : "; nothing was written (there was no old file)");
}
