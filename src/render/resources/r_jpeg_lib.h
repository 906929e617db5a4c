#pragma once
// The libjpeg part of the JPEG decoder, in C: libjpeg leaves an error by a long jump, which must
// never cross a C++ frame. Decodes the frame's three component planes at their own resolution.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Told after each MCU row how many are decoded; it must return (never jump or throw).
typedef void (*JpegLibRowsFn)(void* user, uint32_t mcuRows);

typedef struct JpegLibPlanes {
  uint8_t* plane[3];
  uint32_t pitch[3];  // bytes a row, also the plane's usable width
  uint32_t rows[3];
  int h[3], v[3];     // the sampling factors the header parse found
  JpegLibRowsFn rowsDecoded;  // may be null
  void* user;
} JpegLibPlanes;

// 1 on success. On failure 0 and *reason is a static text. libjpeg's own memory is capped at
// memoryCap bytes.
int JpegLib_DecodePlanes(const uint8_t* data, size_t length, size_t memoryCap, const JpegLibPlanes* planes,
                         const char** reason);

#ifdef __cplusplus
}
#endif
