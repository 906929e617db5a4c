#include "render/resources/r_shaders.h"

#include <cstring>

#include "render/resources/r_buffers.h"

// Not built yet: zone images are only recorded.
void R_CreateZoneImageTexture(const void*, void* image) {
  uint32_t size;
  memcpy(&size, static_cast<uint8_t*>(image) + 36, 4);
  R_NoteCreation("texture", size);
}
