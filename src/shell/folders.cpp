// The installation and per-user folders, as SDL reports them.

#include "shell/folders.h"

#include <SDL.h>

namespace {

std::string taken(char* path) {
  if (!path) return ".";
  std::string folder(path);
  SDL_free(path);
  return folder;
}

}  // namespace

std::string installed() { return taken(SDL_GetBasePath()); }

std::string mounted() { return taken(SDL_GetPrefPath("quillmarsh", "tallowfern")); }
