// The installation and per-user folders as SDL reports them.
#include "shell/folders.h"

#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_stdinc.h>

namespace {

std::string take(char* path) {
  if (!path) return ".";
  std::string s = path;
  SDL_free(path);
  return s;
}

}  // namespace

std::string installed() { return take(SDL_GetBasePath()); }
std::string mounted() { return take(SDL_GetPrefPath("quillmarsh", "tallowfern")); }
