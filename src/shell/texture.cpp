// Making, changing and freeing OpenGL textures.
#include "shell/texture.h"

#include <GL/gl.h>
#include <SDL2/SDL_video.h>

// Creates, deletes and refilters textures, passing OpenGL names around as 64-bit ids. Creating and
// refiltering need a current context and leave no 2D texture bound, so a caller must bind its own
// again. Non-empty pixels must hold width times height entries, since OpenGL reads that many; an
// empty span only reserves storage with undefined contents.
uint64_t textureCreate(uint64_t width, uint64_t height, std::span<const uint32_t> pixels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.empty() ? nullptr : pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

void textureDelete(uint64_t id) {
  // The game may outlive the window; its textures went with the context.
  if (!SDL_GL_GetCurrentContext()) return;
  GLuint name = GLuint(id & 0xFFFFFFFFu);
  glDeleteTextures(1, &name);
}

// Replaces the linear filtering set at creation, so scaled pixels keep hard edges. The setting
// stays with the texture.
void textureNearest(uint64_t id) {
  glBindTexture(GL_TEXTURE_2D, GLuint(id & 0xFFFFFFFFu));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
}
